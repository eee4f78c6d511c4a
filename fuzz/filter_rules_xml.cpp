// A filter's rules as XML ("RootRule" below a view, an auto-format or a trigger), compiled
// against the task fields.

#include "FilterCheck.h"
#include "FuzzSupport.h"

#include "foundation/XmlLayer.h"

void FuzzOneInput(const QByteArray &aInput)
{
    const zuvfuzz::TFilterWorld &world = zuvfuzz::FilterWorld();
    IZUVFilterManagerPtr manager = CreateFilterManager();
    QStringList errors;
    try {
        TXMLDocument document;
        document.LoadFromBytes(aInput);
        if (!manager->LoadFromXML(document.DocumentElement(), world.FieldDefs, &errors))
            return;
    } catch (const Exception &) {
        return;
    }
    zuvfuzz::CheckFilterManager(*manager);
}
