#include "ImportCommon.h"

#include "conversion/OPMLXML.h"

void FuzzOneInput(const QByteArray &aInput)
{
    zuvfuzz::CheckXMLImport(aInput, [](TTavoroDataBase &aDataBase, const TXMLNode &aRoot) {
        TXMLImportExportSettings settings;
        TOPMLHelper helper;
        QStringList errors;
        LoadDataBaseFromOPMLXML(aDataBase, aRoot, nullptr, settings, helper, 0, true, false, &errors);
    });
}
