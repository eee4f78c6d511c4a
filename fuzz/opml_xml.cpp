#include "ImportCommon.h"

#include "conversion/OPMLXML.h"

void FuzzOneInput(const QByteArray &aInput)
{
    zuvfuzz::CheckXMLImport(aInput, [](TTavoroDataBase &aDataBase, const TXMLNode &aRoot) {
        TXMLImportExportSettings settings;
        TOPMLHelper helper;
        QStringList errors;
        // As the converter reads: each outline leaves the document once read.
        LoadDataBaseFromOPMLXML(aDataBase, aRoot, nullptr, settings, helper, 0, true, false, &errors, true);
    });
}
