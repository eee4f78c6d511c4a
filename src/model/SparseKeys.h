#pragma once

#include "foundation/Exceptions.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>

// Sparse order keys of a sibling list (the children of a task, the flags): Int32 keys that
// increase along the list with room between them, so that an entry can be placed between two
// others by giving it the key halfway between theirs. Only when no key is left in between are
// the following entries renumbered.
namespace SparseKeys {

constexpr qint64 KeyStep = 100;
constexpr qint64 KeyMax = std::numeric_limits<qint32>::max();

// The step for aCount keys from aStart on: 100, or less where 100 would carry the last key
// past the Int32 range.
inline qint64 StepThatFits(qint64 aStart, qint64 aCount)
{
    if (aCount <= 1)
        return KeyStep;
    return std::clamp<qint64>((KeyMax - aStart) / (aCount - 1), 0, KeyStep);
}

// The key for a new entry at position aIndex (out of range: the end) of a list of aCount
// entries. aKeyAt(i) reads the key of entry i; aRenumber(aFrom, aStart, aStep) gives the
// entries from aFrom on the keys aStart, aStart + aStep, ... Entries before aFirstMovable keep
// their keys (the flags' built-in first entry).
template <typename KeyAt, typename Renumber>
qint32 KeyForNewEntryAt(int aCount, int aIndex, int aFirstMovable, KeyAt aKeyAt, Renumber aRenumber)
{
    if (aIndex < 0 || aIndex > aCount)
        aIndex = aCount;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const qint64 prev = aIndex == 0 ? 0 : aKeyAt(aIndex - 1);
        const qint64 next = aIndex == aCount ? prev + 2 * KeyStep : aKeyAt(aIndex);
        if (next - prev > 1) {
            const qint64 mid = (prev + next) / 2;
            if (mid <= KeyMax)
                return static_cast<qint32>(mid);
        } else if (next + KeyStep * (qint64(aCount) - aIndex + 1) <= KeyMax) {
            aRenumber(aIndex, next + 2 * KeyStep, KeyStep);
            return static_cast<qint32>(next + KeyStep);
        }
        // Keys at the top of the range, as a file or a device may give them: the whole list
        // is renumbered from the bottom, in its order, which leaves room at every position.
        const qint64 places = qint64(aCount) - aFirstMovable + 2;
        const qint64 step = std::clamp<qint64>(KeyMax / places, 2, KeyStep);
        aRenumber(aFirstMovable, step, step);
    }
    throw TZUVInternalError(QStringLiteral("Internal error: no sort key left for a new entry"));
}

} // namespace SparseKeys
