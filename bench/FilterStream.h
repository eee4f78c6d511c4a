#pragma once

#include "foundation/Streams.h"

#include <QBuffer>
#include <QByteArray>

// A stored filter ("qzfs", version 2) that holds only a compiled program and the fields it
// reads: what the benchmarks hand to the evaluator factory.
inline QByteArray ProgramOnlyFilterStream(const QByteArray &aCode, const QByteArray &aUsedFields)
{
    QByteArray stream;
    QBuffer b(&stream);
    b.open(QIODevice::WriteOnly);
    b.write("qzfs", 4);
    WriteInt32(b, 2);
    WriteInt32(b, static_cast<qint32>(aCode.size()));
    WriteBytes(b, aCode);
    WriteInt32(b, static_cast<qint32>(aUsedFields.size()));
    WriteBytes(b, aUsedFields);
    WriteInt32(b, 0); // no rule tree
    WriteInt32(b, 0); // no expression text
    return stream;
}
