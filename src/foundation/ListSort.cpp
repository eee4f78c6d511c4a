/*
 * Orders signed 32-bit values by comparing, because a subtraction could overflow for distant
 * values.
 */
#include "foundation/ListSort.h"

int TListSortedInt32::Compare(const qint32 &aItem1, const qint32 &aItem2) const
{
    return aItem1 < aItem2 ? -1 : (aItem1 > aItem2 ? 1 : 0);
}
