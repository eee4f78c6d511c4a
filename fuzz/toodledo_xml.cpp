/*
 * Hands the input to the shared XML import check, with LoadFromToodledoXML reading the parsed
 * root.
 */
#include "ImportCommon.h"

#include "conversion/ToodledoImport.h"

void FuzzOneInput(const QByteArray &aInput)
{
    zuvfuzz::CheckXMLImport(aInput, [](TTavoroDataBase &aDataBase, const TXMLNode &aRoot) {
        QStringList errors;
        LoadFromToodledoXML(aDataBase, aRoot, nullptr, false, &errors);
    });
}
