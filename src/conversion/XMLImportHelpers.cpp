#include "conversion/XMLImportHelpers.h"

#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"
#include "foundation/XmlLayer.h"
#include "model/TaskNode.h"

#include <algorithm>

QString ImportSummaryText(int aNewTasks, int aNewContexts)
{
    return QStringLiteral("New tasks: ") + QString::number(aNewTasks) + QStringLiteral(". New contexts: ")
        + QString::number(aNewContexts) + QStringLiteral(".");
}

TTaskNode *ImportTargetNode(TTavoroDataBase &aDataBase, TTaskNode *aTaskNode)
{
    return aTaskNode ? aTaskNode : aDataBase.TaskTreeRootNode();
}

void SetTaskNoteText(TTaskNode &aTaskNode, const QString &aText)
{
    aTaskNode.Note() = SplitLines(aText);
}

QString TaskNoteText(const TTaskNode &aTaskNode)
{
    return JoinLines(aTaskNode.Note());
}

void CheckImportNestingDepth(int aDepth)
{
    if (aDepth >= kMaxTaskTreeDepth)
        throw EXMLError(QStringLiteral("The outline is nested too deeply (more than %1 levels).").arg(kMaxTaskTreeDepth));
}

TDateTime CheckedImportedDate(TDateTime aValue, const QString &aSource)
{
    if (!IsCalendarDateTime(aValue))
        throw EConvertError(QStringLiteral("%1 gives a date outside the calendar.").arg(aSource));
    return aValue;
}

TDateTime ImportedStartDate(TDateTime aDueDate, double aLeadTime)
{
    return CheckedImportedDate(aDueDate - aLeadTime,
                               QStringLiteral("Lead time %1").arg(QString::number(aLeadTime, 'g', 12)));
}

void SetImportedPriority(TTaskNode &aTask, TImportedPriority aPriority)
{
    switch (aPriority) {
    case TImportedPriority::Low:
        aTask.SetPriority(25);
        break;
    case TImportedPriority::Medium:
        aTask.SetPriority(150);
        break;
    case TImportedPriority::High:
        aTask.SetPriority(175);
        aTask.SetTheGoal(1);
        break;
    }
}

QString LeftOutValueLine(const QString &aName, const QString &aValue, const QString &aItem, const QString &aReason)
{
    return QStringLiteral("ERROR: Could not read the \"%1\" value \"%2\" of %3; it is left out (%4).")
        .arg(aName, aValue, aItem, aReason);
}

QString LoadErrorCauseText(const std::exception &aError)
{
    // A load error raised further down already starts with its class name: say it once.
    const QString prefix = ExceptionClassName(aError) + QStringLiteral(": ");
    const QString message = ExceptionMessage(aError);
    if (dynamic_cast<const ExLoadError *>(&aError) && message.startsWith(prefix))
        return message;
    return prefix + message;
}

TBackwardsChildBatch::TBackwardsChildBatch(TTaskNode &aParent, int aPosition)
    : FParent(aParent), FFirst(aParent.ChildCount()), FPosition(aPosition)
{
}

TBackwardsChildBatch::~TBackwardsChildBatch()
{
    Finish();
}

void TBackwardsChildBatch::Finish()
{
    if (FFinished)
        return;
    FFinished = true;
    FParent.PlaceChildrenAddedBackwards(FFirst, FPosition);
}

int TLeftOut::Kind(const QString &aKey, const QString &aOne, const QString &aMany, const QString &aReason)
{
    const auto it = FKinds.constFind(aKey);
    if (it != FKinds.constEnd())
        return it.value();
    const int kind = static_cast<int>(FEntries.size());
    FEntries.push_back({aKey, aOne, aMany, aReason, 0, {}, -1});
    FKinds.insert(aKey, kind);
    return kind;
}

int TLeftOut::ColumnKind(const QString &aColumn, const QString &aReason)
{
    return Kind(QStringLiteral("column ") + aColumn, QStringLiteral("value of the \"%1\" column was").arg(aColumn),
                QStringLiteral("values of the \"%1\" column were").arg(aColumn), aReason);
}

bool TLeftOut::Count(int aKind)
{
    TEntry &e = FEntries[aKind];
    if (e.Count++ == 0)
        e.FirstMet = FMet++;
    // A large file repeats a kind many times: no text is built once two are kept.
    return e.Examples.size() < 2;
}

void TLeftOut::AddExample(int aKind, const QString &aValue)
{
    // One line each, and short: the examples only show what kind of value it was.
    const QString example = QuotedExcerpt(SplitLines(aValue).join(QLatin1Char(' ')), 60);
    QStringList &examples = FEntries[aKind].Examples;
    if (!examples.contains(example))
        examples << example;
}

void TLeftOut::Add(int aKind, const QString &aValue)
{
    if (Count(aKind))
        AddExample(aKind, aValue);
}

void TLeftOut::Add(const QString &aKey, const QString &aOne, const QString &aMany, const QString &aReason,
                   const QString &aValue)
{
    Add(Kind(aKey, aOne, aMany, aReason), aValue);
}

void TLeftOut::AddColumn(const QString &aColumn, const QString &aValue, const QString &aReason)
{
    Add(ColumnKind(aColumn, aReason), aValue);
}

void TLeftOut::Report(QStringList &aErrors) const
{
    std::vector<const TEntry *> met;
    for (const TEntry &e : FEntries)
        if (e.Count > 0)
            met.push_back(&e);
    std::sort(met.begin(), met.end(), [](const TEntry *a, const TEntry *b) { return a->FirstMet < b->FirstMet; });
    for (const TEntry *entry : met) {
        const TEntry &e = *entry;
        QStringList examples;
        for (const QString &example : e.Examples)
            examples << QLatin1Char('"') + example + QLatin1Char('"');
        aErrors << QStringLiteral("ERROR: %1 %2 not converted%3, e.g. %4.")
                       .arg(QString::number(e.Count), e.Count == 1 ? e.One : e.Many, e.Reason,
                            examples.join(QStringLiteral(", ")));
    }
}
