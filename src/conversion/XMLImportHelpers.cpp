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

TLeftOut::TEntry &TLeftOut::Entry(TKind aKind, const QString &aKey, const QString &aOne, const QString &aMany,
                                  const QString &aReason)
{
    const auto same = [&](const TEntry &e) { return e.Kind == aKind && e.Key == aKey; };
    // A large file repeats one kind many times over: the entry met last is tried first.
    if (FLast < FEntries.size() && same(FEntries[FLast]))
        return FEntries[FLast];
    const auto it = std::find_if(FEntries.begin(), FEntries.end(), same);
    if (it != FEntries.end()) {
        FLast = it - FEntries.begin();
        return *it;
    }
    FLast = FEntries.size();
    TEntry &e = FEntries.emplace_back();
    e.Kind = aKind;
    e.Key = aKey;
    e.One = aOne;
    e.Many = aMany;
    e.Reason = aReason;
    return e;
}

TLeftOut::TEntry &TLeftOut::ColumnEntry(const QString &aColumn, const QString &aReason)
{
    TEntry &e = Entry(TKind::Column, aColumn, QString(), QString(), aReason);
    if (e.One.isEmpty()) {
        e.One = QStringLiteral("value of the \"%1\" column was").arg(aColumn);
        e.Many = QStringLiteral("values of the \"%1\" column were").arg(aColumn);
    }
    return e;
}

void TLeftOut::AddExample(TEntry &aEntry, const QString &aValue, const QString &aItem)
{
    // One line each, and short: the examples only show what kind of value it was.
    QString example = aItem;
    if (aEntry.Kind != TKind::Items) {
        example = QLatin1Char('"') + QuotedExcerpt(SplitLines(aValue).join(QLatin1Char(' ')), 60) + QLatin1Char('"');
        if (!aItem.isEmpty())
            example += QStringLiteral(" of ") + aItem;
    }
    if (!aEntry.Examples.contains(example))
        aEntry.Examples << example;
}

void TLeftOut::Add(const QString &aKey, const QString &aOne, const QString &aMany, const QString &aReason,
                   const QString &aValue)
{
    TEntry &e = Entry(TKind::Values, aKey, aOne, aMany, aReason);
    ++e.Count;
    if (e.Examples.size() < 2)
        AddExample(e, aValue, QString());
}

void TLeftOut::AddColumn(const QString &aColumn, const QString &aValue, const QString &aReason)
{
    AddColumn(aColumn, aValue, aReason, [] { return QString(); });
}

void TLeftOut::AddColumnIfVaried(const QString &aColumn, const QString &aValue)
{
    TEntry &e = ColumnEntry(aColumn, QString());
    e.OnlyIfVaried = true;
    if (e.Count++ == 0)
        e.First = aValue;
    else if (aValue == e.First)
        return; // the common case, the same value again, builds nothing
    else
        e.Varied = true;
    if (e.Examples.size() < 2)
        AddExample(e, aValue, QString());
}

void TLeftOut::Report(QStringList &aErrors) const
{
    for (const TEntry &e : FEntries) {
        if (e.OnlyIfVaried && !e.Varied)
            continue;
        const QString &what = e.Count == 1 ? e.One : e.Many;
        const QString examples = e.Examples.join(QStringLiteral(", "));
        if (e.Kind == TKind::Items)
            aErrors << QStringLiteral("ERROR: %1 %2, e.g. %3.").arg(QString::number(e.Count), what, examples);
        else
            aErrors << QStringLiteral("ERROR: %1 %2 not converted%3, e.g. %4.")
                           .arg(QString::number(e.Count), what, e.Reason, examples);
    }
}
