#include "ImportCommon.h"

#include "conversion/MindManagerXML.h"

void FuzzOneInput(const QByteArray &aInput)
{
    // Maps are parsed keeping the white space between elements, as the converter does.
    zuvfuzz::CheckXMLImport(
        aInput,
        [](TTavoroDataBase &aDataBase, const TXMLNode &aRoot) {
            QStringList errors;
            LoadFromMindManagerXML(aDataBase, aRoot, nullptr, true, &errors);
        },
        true);
}
