#pragma once

#include "foundation/ListSort.h"
#include "foundation/XmlLayer.h"

#include <QIODevice>
#include <QString>
#include <QtGlobal>

// The columns a task grid shows: identifier, display position and width, kept in order of
// position (equal positions keep the order in which they were given).

struct TVTVColumn
{
    qint32 ID = 0;
    qint32 Position = 0;
    qint32 Width = 0;

    bool operator==(const TVTVColumn &) const = default;
};

class TVTVColumnsSortedByPosition : public TListSorted<TVTVColumn>
{
public:
    TVTVColumnsSortedByPosition() { SetDuplicates(dupAccept); }

protected:
    int Compare(const TVTVColumn &aItem1, const TVTVColumn &aItem2) const override;
};

class TVTVColumns : public TVTVColumnsSortedByPosition
{
public:
    const TVTVColumn &VTVColumn(int aIndex) const { return (*this)[aIndex]; }
    // Replaces the column at aIndex and restores the order by position.
    void SetVTVColumn(int aIndex, const TVTVColumn &aColumn);

    // A copy through the binary form.
    void AssignColumns(const TVTVColumns &aSrc);

    void SaveToStream(QIODevice &aStream) const;
    // Replaces the columns; a damaged record leaves them unchanged.
    void LoadFromStream(QIODevice &aStream);
    void SaveToXML(TXMLNode &aXMLNodeParent, const QString &aElementName = QStringLiteral("Columns")) const;
    // A missing element leaves the columns unchanged.
    void LoadFromXML(const TXMLNode &aXMLNodeParent, const QString &aElementName = QStringLiteral("Columns"));

    // Adds the columns in order and sorts once, stably, so that columns of equal position
    // keep their given order (and so survive a round trip unchanged).
    void SetColumns(const std::vector<TVTVColumn> &aColumns);
};
