// The stored filter ("qzfs" stream): header, byte code, used fields, rule tree, expression.

#include "FilterCheck.h"
#include "FuzzSupport.h"

#include <QBuffer>

void FuzzOneInput(const QByteArray &aInput)
{
    zuvfuzz::FilterWorld();
    IZUVFilterManagerPtr manager = CreateFilterManager();
    QByteArray bytes = aInput;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        manager->LoadFromStream(buffer);
    } catch (const Exception &) {
        // The evaluator reads the stream itself and must refuse it as well.
        zuvfuzz::EvaluateFilterStream(aInput);
        return;
    }
    zuvfuzz::CheckFilterManager(*manager);
}
