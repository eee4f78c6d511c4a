#pragma once

#include <QByteArray>
#include <QString>

// The stored form of a compiled script. It keeps the program's source, not machine-level
// code, so that any later version of the engine can rebuild the program; the executor
// recompiles it on load behind a cache. Layout (little-endian):
//   "ZSBC"                     magic
//   UInt32 format version      1
//   UInt32 flags               bit 0: Boolean short-circuit evaluation
//   UInt32 length + bytes      user data (declarations the user needs to rebuild the program)
//   UInt32 length + bytes      source text, UTF-8
//   UInt32 CRC-32              of every byte before it
// A reader accepts every version up to its own; sections a later version appends behind the
// source are skipped.

constexpr quint32 ScriptByteCodeVersion = 1;
constexpr quint32 sbfShortCircuit = 1;

struct TScriptByteCodeData
{
    quint32 Flags = 0;
    QByteArray UserData;
    QByteArray Source;
};

// True when aData starts with the magic of this format (foreign byte code does not).
bool IsScriptByteCode(const QByteArray &aData);
QByteArray WriteScriptByteCode(const TScriptByteCodeData &aData);
// False with a reason in aError for anything damaged, truncated or too new.
bool ReadScriptByteCode(const QByteArray &aBytes, TScriptByteCodeData &aData, QString &aError);
