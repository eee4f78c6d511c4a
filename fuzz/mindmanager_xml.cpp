#include "ImportCommon.h"

#include "conversion/MindManagerXML.h"

void FuzzOneInput(const QByteArray &aInput)
{
    zuvfuzz::CheckXMLImport(aInput, [](TTavoroDataBase &aDataBase, const TXMLNode &aRoot) {
        LoadFromMindManagerXML(aDataBase, aRoot, nullptr, true);
    });
}
