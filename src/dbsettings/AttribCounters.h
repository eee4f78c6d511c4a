#pragma once

#include "foundation/ListSort.h"

#include <QList>
#include <QtGlobal>

// How many tasks of a view carry each context or flag ID; the host does the counting.

struct TAttribsInTaskCounterItem
{
    qint32 AttribID = -20;
    qint32 Counter = 0;
};

class TAttribsInTaskCounterList : public TListSorted<TAttribsInTaskCounterItem>
{
public:
    // Adds 1 to the counter of aAttribID (a new ID starts at 0).
    void UpdateCounter(qint32 aAttribID);
    // UpdateCounter for each ID; an empty list counts once for aIDIfEmptyList.
    void UpdateCounters(const QList<qint32> &aAttribIDs, qint32 aIDIfEmptyList);
    // 0 for an ID never counted.
    qint32 GetCounter(qint32 aAttribID) const;

protected:
    int Compare(const TAttribsInTaskCounterItem &aItem1, const TAttribsInTaskCounterItem &aItem2) const override;
};
