#pragma once

#include <QIODevice>

// The outline column sets of old data files: read and discarded; an empty block is written
// in their place.
class TOutlineViewsColumns_Deprecated
{
public:
    void SaveToStream(QIODevice &aStream) const;
    void LoadFromStream(QIODevice &aStream);
};
