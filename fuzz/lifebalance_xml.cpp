/*
 * Hands the input to the shared XML import check, with LoadFromLBXML reading the parsed root.
 */
#include "ImportCommon.h"

#include "conversion/LifeBalanceImport.h"

void FuzzOneInput(const QByteArray &aInput)
{
    zuvfuzz::CheckXMLImport(aInput, [](TTavoroDataBase &aDataBase, const TXMLNode &aRoot) {
        QStringList errors;
        LoadFromLBXML(aDataBase, aRoot, nullptr, &errors);
    });
}
