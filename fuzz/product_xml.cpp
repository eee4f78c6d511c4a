// The product XML document with every settings object it carries: what reads is written,
// read back and written again unchanged; the converter's narrower reading is checked too.

#include "FuzzSupport.h"
#include "ProductXMLCheck.h"

void FuzzOneInput(const QByteArray &aInput)
{
    for (const bool all : {true, false}) {
        std::unique_ptr<TTavoroDataBase> db = zuvfuzz::NewDataBase();
        try {
            zuvfuzz::ReadProductXML(*db, aInput, all);
        } catch (const Exception &) {
            return;
        }
        zuvfuzz::CheckConvertsAgain(zuvfuzz::ProductXMLOf(*db, all), all);
    }
}
