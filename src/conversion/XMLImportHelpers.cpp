#include "conversion/XMLImportHelpers.h"

#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"
#include "foundation/XmlLayer.h"
#include "model/TaskNode.h"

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
