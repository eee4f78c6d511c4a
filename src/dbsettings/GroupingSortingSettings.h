#pragma once

#include "foundation/XmlLayer.h"

#include <QIODevice>
#include <QString>
#include <QtGlobal>

// How a to-do view groups its tasks (up to four levels) and sorts them (up to four keys or
// the manual order). The codes are the task grid's; they are stored, not interpreted.

constexpr qint32 GroupByNone = 1;
constexpr qint32 SortByCleared = 1;
// The manual order of old files, kept in SortBy1 before ManualSorting existed.
constexpr qint32 SortByOldManualOrder = 25;

struct recGroupBy
{
    qint32 GroupBy = GroupByNone;
    bool SortAscending = true;
    bool Expanded = true;
};

class TGroupingSettings
{
public:
    static constexpr qint32 StreamVersion = 6;

    TGroupingSettings() { Clear(); }

    void Clear();
    void Assign(const TGroupingSettings &aSrc) { *this = aSrc; }

    // The reader keeps the fields an older record lacks.
    void SaveToStream(QIODevice &aStream) const;
    void LoadFromStream(QIODevice &aStream);
    // The element aElementName below aXMLNodeParent.
    void SaveToXML(TXMLNode &aXMLNodeParent, const QString &aElementName = QStringLiteral("Group")) const;
    void LoadFromXML(const TXMLNode &aXMLNodeParent, const QString &aElementName = QStringLiteral("Group"));

    // Levels 1 to 4.
    recGroupBy &GroupBy(int aLevel);
    const recGroupBy &GroupBy(int aLevel) const;

    recGroupBy GroupBy1, GroupBy2, GroupBy3, GroupBy4;
    bool GroupShowNumberOfItems = true;
    bool GroupShowName = true;
    bool GroupOnlyByDays = false;
};

class TSortingSettings
{
public:
    static constexpr qint32 StreamVersion = 5;

    TSortingSettings() { Clear(); }

    void Clear();
    void Assign(const TSortingSettings &aSrc) { *this = aSrc; }

    void SaveToStream(QIODevice &aStream) const;
    void LoadFromStream(QIODevice &aStream);
    void SaveToXML(TXMLNode &aXMLNodeParent, const QString &aElementName = QStringLiteral("Sort")) const;
    void LoadFromXML(const TXMLNode &aXMLNodeParent, const QString &aElementName = QStringLiteral("Sort"));

    // True when one of the four keys sorts by aSortType, in either direction.
    bool ContainsSortType(qint32 aSortType) const;

    qint32 SortBy1 = SortByCleared;
    qint32 SortBy2 = SortByCleared;
    qint32 SortBy3 = SortByCleared;
    qint32 SortBy4 = SortByCleared;
    bool ManualSorting = false;
};
