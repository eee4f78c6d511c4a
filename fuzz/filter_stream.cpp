// The stored filter ("qzfs" stream): header, byte code, used fields, rule tree, expression.

#include "FilterCheck.h"
#include "FuzzSupport.h"

void FuzzOneInput(const QByteArray &aInput)
{
    zuvfuzz::FilterWorld();
    IZUVFilterManagerPtr manager = CreateFilterManager();
    try {
        zuvfuzz::LoadFilterStream(*manager, aInput);
    } catch (const Exception &) {
        // The evaluator reads the stream itself and must refuse it as well.
        zuvfuzz::EvaluateFilterStream(aInput);
        return;
    }
    zuvfuzz::CheckFilterManager(*manager);
}
