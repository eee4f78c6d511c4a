#pragma once

// What every fuzz target shares: a private, repeatable environment (per-user folders in a
// temporary folder, a fixed clock, sequential GUIDs, fixed format settings), scratch files for
// the readers that take a file name, and the check that stops the run on a wrong result.

#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// Each target defines this: one input, in a freshly reset environment. An Exception from
// the reader is the reader's answer to bad input; anything else that escapes is a finding.
void FuzzOneInput(const QByteArray &aInput);

namespace zuvfuzz {

// Once per process, from LLVMFuzzerInitialize.
void Initialise();
// Before every input: the clock, the GUID counter and the settings start afresh, so that one
// input's result never depends on the inputs before it.
void ResetEnvironment();

// A file of this process in its private folder, holding aBytes; the same name each time.
QString WriteScratchFile(const QString &aName, const QByteArray &aBytes);
QString ScratchPath(const QString &aName);
QByteArray ReadWholeFile(const QString &aPath);

inline QByteArray Bytes(const uint8_t *aData, size_t aSize)
{
    return QByteArray(reinterpret_cast<const char *>(aData), static_cast<qsizetype>(aSize));
}

// Prints what differs and aborts: libFuzzer keeps the input as a finding.
[[noreturn]] void Fail(const char *aWhat, const QByteArray &aFirst, const QByteArray &aSecond);
inline void CheckSame(const char *aWhat, const QByteArray &aFirst, const QByteArray &aSecond)
{
    if (aFirst != aSecond)
        Fail(aWhat, aFirst, aSecond);
}
inline void Check(bool aCondition, const char *aWhat)
{
    if (!aCondition)
        Fail(aWhat, QByteArray(), QByteArray());
}

} // namespace zuvfuzz
