#pragma once

#include <QBuffer>
#include <QIODevice>

// Copies state by writing it to a memory stream and reading it back: the copy is exactly what
// a save and a load of the source would give, and no field list is kept twice.
template <class TSave, class TLoad>
void CopyThroughStream(TSave aSave, TLoad aLoad)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    aSave(static_cast<QIODevice &>(buffer));
    buffer.seek(0);
    aLoad(static_cast<QIODevice &>(buffer));
}

// The usual form: aSource.SaveToStream(stream, aSaveArgs...), then aTarget.LoadFromStream(stream);
// nothing happens when both are the same object.
template <class T, class... TSaveArgs>
void AssignThroughStream(T &aTarget, const T &aSource, const TSaveArgs &...aSaveArgs)
{
    if (&aSource == &aTarget)
        return;
    CopyThroughStream([&](QIODevice &aStream) { aSource.SaveToStream(aStream, aSaveArgs...); },
                      [&](QIODevice &aStream) { aTarget.LoadFromStream(aStream); });
}
