/*
 * Tallies attribute IDs in a sorted list with one entry per ID, which both counting and look-up
 * find through a key holding just the ID.
 */
#include "dbsettings/AttribCounters.h"

// Counter takes no part, so raising it never disturbs the order. Comparing instead of subtracting
// avoids overflow for IDs far apart, such as 2147483647 and -20.
int TAttribsInTaskCounterList::Compare(const TAttribsInTaskCounterItem &aItem1,
                                       const TAttribsInTaskCounterItem &aItem2) const
{
    return aItem1.AttribID < aItem2.AttribID ? -1 : (aItem1.AttribID > aItem2.AttribID ? 1 : 0);
}

void TAttribsInTaskCounterList::UpdateCounter(qint32 aAttribID)
{
    TAttribsInTaskCounterItem key;
    key.AttribID = aAttribID;
    int index = 0;
    if (!FindObject(key, index)) {
        key.Counter = 0;
        index = Add(key);
    }
    ++ItemRef(index).Counter;
}

void TAttribsInTaskCounterList::UpdateCounters(const QList<qint32> &aAttribIDs, qint32 aIDIfEmptyList)
{
    if (aAttribIDs.isEmpty()) {
        UpdateCounter(aIDIfEmptyList);
        return;
    }
    for (qint32 id : aAttribIDs)
        UpdateCounter(id);
}

qint32 TAttribsInTaskCounterList::GetCounter(qint32 aAttribID) const
{
    TAttribsInTaskCounterItem key;
    key.AttribID = aAttribID;
    int index = 0;
    return FindObject(key, index) ? (*this)[index].Counter : 0;
}
