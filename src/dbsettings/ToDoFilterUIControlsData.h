#pragma once

#include "model/ColorCodingTypes.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/GUIDs.h"
#include "foundation/XmlLayer.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// The state of a view's filter panel: task states, effort and time-required ranges, date
// range texts, contexts and flags, text search, dependencies and how the hierarchy shows.

enum TToDoActionFilter : quint8 {
    tdafActive = 0,
    tdafAvailable = 1,
    tdafNextActions = 2,
    tdafCompleted = 3,
    tdafAll = 4
};

// "Not set" for HideCompletedTasksDateTimeOrCode.
constexpr double HideCompletedNotSet = 2147483647.0;
// Context list items with a meaning of their own.
constexpr qint32 FilterContextAll = 0;
constexpr qint32 FilterContextNone = -10;
constexpr qint32 FilterFlagNone = -1;

class ToDoFilterUIData
{
public:
    static constexpr qint32 StreamVersion = 6;

    ToDoFilterUIData() { Clear(); }

    void Clear();
    void AddDependencyGuid(const TGUID &aGUID) { DependenciesGuids.push_back(aGUID); }

    // The effort and time-required bounds as a filter-script condition; empty without bounds.
    QString GetFilteringExpression() const;

    // aStreamVersion 5 or 6.
    void SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const;
    // Reads any version up to 6; fields of later versions keep their cleared values.
    void LoadFromStream(QIODevice &aStream);
    // Attributes and children of aXMLNodeParent (the element the owner made).
    void SaveToXML(TXMLNode aXMLNodeParent) const;
    // False for a missing element or an unknown context or flag name (its message goes to
    // aErrors when given).
    bool LoadFromXML(const TXMLNode &aXMLNodeParent, QStringList *aErrors);

    TToDoActionFilter ToDoActionFilter = tdafAll;
    qint32 EffortMin = -1;
    qint32 EffortMax = -1;
    TDateTime DateTimeMin = 0;
    QString DateTimeMinStr;
    TDateTime DateTimeMax = 0;
    QString DateTimeMaxStr;
    bool HideUndated = false;
    TDateTime TimeRequiredMin = 0;
    TDateTime TimeRequiredMax = 0;
    QList<qint32> Contexts;
    bool IncludeClosedContexts = true;
    bool OperationAND = true;
    bool UseAdvancedFilter = false;
    bool UseHierarchy = true;
    bool IncludeParentTasks = true;
    bool IncludeChildTasks = false;
    bool ProcessIncludedBranch = false;
    bool HighlightMatched = false;
    recColorCodingData HighlightMatchedFormat;
    TDateTime HideCompletedTasksDateTimeOrCode = HideCompletedNotSet;
    QString TextFilterStr;
    bool TextFilterCaption = true;
    bool TextFilterNotes = true;
    bool TextFilterContexts = false;
    bool TextFilterTextTag = false;
    std::vector<TGUID> DependenciesGuids;
    bool Dependencies = true;
    bool DependenciesLinks = true;
    QList<qint32> Flags;
};
