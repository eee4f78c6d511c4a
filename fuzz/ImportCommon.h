#pragma once

// The importers' targets: read the input into a fresh database with one reader; what reads
// without an error must convert to the product XML, and that must convert again.

#include "FuzzSupport.h"
#include "ProductXMLCheck.h"

#include "foundation/XmlLayer.h"

namespace zuvfuzz {

template <typename F> void CheckImport(F aRead)
{
    std::unique_ptr<TTavoroDataBase> db = NewDataBase();
    try {
        aRead(*db);
    } catch (const Exception &) {
        return;
    }
    CheckImportConvertsAgain(ProductXMLOf(*db, false));
}

// For the XML importers: the input parsed (as the converter parses that format), its root
// element handed to aRead.
template <typename F> void CheckXMLImport(const QByteArray &aInput, F aRead, bool aKeepWhiteSpaceText = false)
{
    CheckImport([&](TTavoroDataBase &aDataBase) {
        TXMLDocument document;
        document.LoadFromBytes(aInput, aKeepWhiteSpaceText);
        aRead(aDataBase, document.DocumentElement());
    });
}

} // namespace zuvfuzz
