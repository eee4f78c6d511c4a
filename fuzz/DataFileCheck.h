#pragma once

// The data file body: what reads is written (plain and packed with a password), read back and
// written again unchanged.

#include <QByteArray>

namespace zuvfuzz {

// The password of the packed seeds; a protected body read without one is asked for it.
inline const QByteArray kFuzzPassword = QByteArrayLiteral("fuzz");

void CheckDataFileBody(const QByteArray &aInput, const QByteArray &aPassword);

} // namespace zuvfuzz
