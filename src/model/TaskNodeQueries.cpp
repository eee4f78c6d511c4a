// What a task node tells about itself and its place in the tree, copying between nodes,
// project totals and reviews.

#include "model/TaskNode.h"

#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "model/TaskFlags.h"
#include "model/TaskPlaces.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace {
// The largest value puts tasks without a goal or flag last in an ascending sort.
constexpr qint32 KNoValueForSorting = std::numeric_limits<qint32>::max();

// A due date without time is overdue only once its whole day has passed.
bool IsOverdueAt(TDateTime aDue, TDateTime aNow)
{
    if (aDue == 0)
        return false;
    // Due at 45000 without a time, a task is not overdue at 45000.5 and becomes so just after
    // 45001. Due at 45000.5, it is overdue right after that moment.
    return aNow > aDue + 1 || (aNow > aDue && HasTimePart(aDue));
}

// The class name and message go into the new text because the original exception is replaced.
[[noreturn]] void ThrowColorCodingError(const QString &aWhere, const Exception &aError)
{
    throw TZUVInternalError(aWhere + QLatin1String(aError.ClassName()) + QLatin1Char(' ') + aError.Message());
}
} // namespace

// ---- Place in the tree ---------------------------------------------------------------------

int TTaskNode::Level() const
{
    // Counts ancestors, so a node without a parent is at level 0.
    int level = 0;
    for (const TTaskNode *p = FParent; p; p = p->FParent)
        ++level;
    return level;
}

int TTaskNode::Position() const
{
    // A node without a parent has no position and gives -1. Otherwise the index counts among its
    // siblings, which is where CompleteRecurringOccurrence places its copy.
    return FParent ? FParent->IndexOfChild(this) : -1;
}

// Lists the ancestors from the top down, without the task itself, each followed by a backslash.
// Backslashes inside captions become spaces so that they cannot pass for separators: a parent "C"
// below "A\B" gives "A B\C\".
QString TTaskNode::Path() const
{
    QString path;
    for (const TTaskNode *p = FParent; p; p = p->FParent) {
        QString caption = p->FCaption;
        caption.replace(QLatin1Char('\\'), QLatin1Char(' '));
        path.prepend(caption + QLatin1Char('\\'));
    }
    return path;
}

bool TTaskNode::HasAsParent(const TTaskNode *aTaskNode) const
{
    return aTaskNode && IsDescendantOf(aTaskNode);
}

// The search starts at the task itself, so its own GUID counts as a match too.
bool TTaskNode::HasGUIDAsParent(const TGUID &aGUID) const
{
    for (const TTaskNode *n = this; n; n = n->FParent)
        if (n->FGUID == aGUID)
            return true;
    return false;
}

// Tasks directly below the topmost node get an empty GUID, just as that node does, so the topmost
// node's GUID is not reported as a parent.
TGUID TTaskNode::GetParentGUID() const
{
    if (!FParent || !FParent->FParent)
        return TGUID();
    return FParent->FGUID;
}

// Climbs until a node's parent is the chosen root: the given one, else the database's tree root,
// else the topmost ancestor. The result is null for the root itself and for a task that does not
// lie below it.
TTaskNode *TTaskNode::GetMyTopLevelTask(const TTaskNode *aVirtualRootTask) const
{
    const TTaskNode *root = aVirtualRootTask;
    if (!root) {
        root = FZUVDatabase ? FZUVDatabase->TaskTreeRoot() : nullptr;
        if (!root) {
            root = this;
            while (root->FParent)
                root = root->FParent;
        }
    }
    for (const TTaskNode *n = this; n; n = n->FParent)
        if (n->FParent == root)
            return const_cast<TTaskNode *>(n);
    return nullptr;
}

// The index of the task in a walk over the whole tree, with the topmost node left out: its first
// child has index 0. The topmost node itself gives -1. The cost grows with the number of nodes
// before the task.
int TTaskNode::GetAbsoluteIndex() const
{
    const TTaskNode *top = this;
    while (top->FParent)
        top = top->FParent;
    if (top == this)
        return -1;
    int index = -1;
    int found = -1;
    const_cast<TTaskNode *>(top)->IterateThroughAllChildrenBool(
        [&](TTaskNode *n) {
            // Once the task is found, further calls must leave index and found as they are.
            if (found >= 0)
                return false;
            ++index;
            if (n == this)
                found = index;
            return found < 0;
        },
        false);
    return found;
}

// The node counts itself, so a task without children gives 1.
int TTaskNode::GetTotalCount() const
{
    int count = 1;
    for (const TTaskNode *child : FChildren)
        count += child->GetTotalCount();
    return count;
}

TDateTime TTaskNode::GetMinCreationDate() const
{
    TDateTime result = FCreatedDateTime;
    for (const TTaskNode *child : FChildren)
        result = std::min(result, child->GetMinCreationDate());
    return result;
}

void TTaskNode::AddTaskAndAllSubtasksToList(TListSorted<TTaskNode *> &aList, bool bAddMyself)
{
    IterateThroughAllChildren([&aList](TTaskNode *n) { aList.Add(n); }, bAddMyself);
}

// Adds to the caller's lists without emptying them and without duplicates. Nothing is collected
// unless the database offers both the contexts and the flags.
void TTaskNode::AddAssignedContextsFlagsRecursively(QList<TTaskPlace *> &aContexts, QList<TTaskFlag *> &aFlags) const
{
    const TTaskPlacesList *places = FZUVDatabase ? FZUVDatabase->TaskPlacesList() : nullptr;
    const TTaskFlagList *flags = FZUVDatabase ? FZUVDatabase->TaskFlagsList() : nullptr;
    if (!places || !flags)
        return;
    // Included contexts are followed through a work list; each context is visited once, so a
    // cycle of inclusions ends.
    QSet<qint32> visited;
    // The visited set is shared by all tasks of the branch, so a context used by many is expanded
    // once. It is kept apart from aContexts because a context the caller had already listed must
    // still have its inclusions followed.
    auto addContext = [&](qint32 aID) {
        QList<qint32> pending{aID};
        while (!pending.isEmpty()) {
            const qint32 id = pending.takeLast();
            TTaskPlace *place = visited.contains(id) ? nullptr : places->FindByID(id);
            if (!place)
                continue;
            visited.insert(id);
            if (!aContexts.contains(place))
                aContexts.append(place);
            pending.append(place->IncludedIDs());
        }
    };
    const_cast<TTaskNode *>(this)->IterateThroughAllChildren(
        [&](TTaskNode *n) {
            for (qint32 id : n->FPlaces)
                addContext(id);
            if (n->FFlag != -1)
                if (TTaskFlag *flag = flags->FindByID(n->FFlag); flag && !aFlags.contains(flag))
                    aFlags.append(flag);
        },
        true);
}

// ---- Children --------------------------------------------------------------------------------

int TTaskNode::UncompletedChildCount() const
{
    // Only direct children count, and an open folder counts like any other open child.
    int count = 0;
    for (const TTaskNode *child : FChildren)
        if (child->FCompletionDateTime == 0)
            ++count;
    return count;
}

// True without children as well. The recurrence rules in SetCompletionDateTimeEx and
// UnCompleteRecurenceChildrenIfNeeded build on this test, so a change here alters when recurring
// parents advance.
bool TTaskNode::MyChildrenCompleted() const
{
    return UncompletedChildCount() == 0;
}

// A completed child does not vouch for its own subtasks: one open task further down makes the
// result false.
bool TTaskNode::AllMyChildrenCompletedRecursively() const
{
    for (const TTaskNode *child : FChildren)
        if (child->FCompletionDateTime == 0 || !child->AllMyChildrenCompletedRecursively())
            return false;
    return true;
}

// A child hidden in the to-do list is left out with its whole branch. A folder need not be
// completed itself, but its contents are still checked.
bool TTaskNode::AllMyChildrenCompletedRecursivelyIgnoreFolders() const
{
    for (const TTaskNode *child : FChildren) {
        if (child->FHideInToDo)
            continue;
        if (!child->FIsFolder && child->FCompletionDateTime == 0)
            return false;
        if (!child->AllMyChildrenCompletedRecursivelyIgnoreFolders())
            return false;
    }
    return true;
}

// For a folder with open work inside, the folder is returned rather than the inner task, because
// EnabledByCompleteSubtasksInOrder compares the result with a direct child. An empty or finished
// folder is passed over and so does not hold up the tasks after it.
TTaskNode *TTaskNode::FirstOpenChild() const
{
    for (TTaskNode *child : FChildren) {
        if (child->FCompletionDateTime != 0)
            continue;
        if (child->FIsFolder) {
            if (child->FirstOpenChild())
                return child;
        } else if (!child->FTmpHideInToDo) {
            return child;
        }
    }
    return nullptr;
}

// ---- Ancestors -------------------------------------------------------------------------------

bool TTaskNode::IsAnyMyParentHideInTodo() const
{
    // Looks at ancestors only; the task's own flag is tested separately by IsActiveAction.
    for (const TTaskNode *p = FParent; p; p = p->FParent)
        if (p->FHideInToDo)
            return true;
    return false;
}

bool TTaskNode::IsAnyMyParentGoalMarked() const
{
    for (const TTaskNode *p = FParent; p; p = p->FParent)
        if (p->FTheGoal == 1)
            return true;
    return false;
}

bool TTaskNode::IsAnyMyParentCompleted() const
{
    for (const TTaskNode *p = FParent; p; p = p->FParent)
        if (p->FCompletionDateTime != 0)
            return true;
    return false;
}

// Under a parent that wants its subtasks done in order, only the first open child is enabled. With
// children A completed, B and C open, B is enabled and C waits.
bool TTaskNode::EnabledByCompleteSubtasksInOrder() const
{
    return !FParent || !FParent->FCompleteSubTasksInOrder || FParent->FirstOpenChild() == this;
}

// Despite the name, every ancestor must be enabled: one that waits its turn makes the result false
// for everything below it.
bool TTaskNode::IsAnyMyParentEnabledByCompleteSubtasksInOrder() const
{
    for (const TTaskNode *p = FParent; p; p = p->FParent)
        if (!p->EnabledByCompleteSubtasksInOrder())
            return false;
    return true;
}

// A task is active when nothing about itself, its ancestors, its children or its dependencies
// holds it back. The method is not const because HasIncompleteDependency drops list entries whose
// target no longer exists. The dependency tests run only after the ones before them have passed.
bool TTaskNode::IsActiveAction()
{
    return FCompletionDateTime == 0 && !IsAnyMyParentCompleted() && !ComplexHideInToDo() && !IsAnyMyParentHideInTodo()
           && MyChildrenCompletedExceptHideInToDo() && !HasIncompleteDependency()
           && !IsAnyMyParentHasIncompleteDependency() && EnabledByCompleteSubtasksInOrder()
           && IsAnyMyParentEnabledByCompleteSubtasksInOrder();
}

// The nearest ancestor with schedule type 1 or 2 decides. Ancestors of another type are passed
// over, and the task's own type plays no part.
bool TTaskNode::IsMyDateDependOnRecurring() const
{
    for (const TTaskNode *p = FParent; p; p = p->FParent) {
        if (p->FScheduleType == 2)
            return true;
        if (p->FScheduleType == 1)
            return false;
    }
    return false;
}

// Gives the nearest project above the task, or the topmost one when asked. The task itself is not
// considered even if it is a project, so callers such as StatusOfMyProject test that first.
TTaskNode *TTaskNode::GetMyProjectTask(bool aGetTopLevelProject) const
{
    TTaskNode *result = nullptr;
    for (TTaskNode *p = FParent; p; p = p->FParent)
        if (p->FIsProject) {
            result = p;
            if (!aGetTopLevelProject)
                break;
        }
    return result;
}

TTaskNode *TTaskNode::GetMyFolder(bool aTopLevel) const
{
    TTaskNode *result = nullptr;
    for (TTaskNode *p = FParent; p; p = p->FParent)
        if (p->FIsFolder) {
            result = p;
            if (!aTopLevel)
                break;
        }
    return result;
}

// The second highest project above the task. With projects P3, P2 and P1 met on the way up, below
// ends as P2 and topmost as P1. With a single project above, the result is null.
TTaskNode *TTaskNode::GetMyTopLevelSubProjectTask() const
{
    TTaskNode *topmost = nullptr;
    TTaskNode *below = nullptr;
    for (TTaskNode *p = FParent; p; p = p->FParent)
        if (p->FIsProject) {
            below = topmost;
            topmost = p;
        }
    return below;
}

QString TTaskNode::MyImmediateProject() const
{
    const TTaskNode *p = GetMyProjectTask(false);
    return p ? p->FCaption : QString();
}

QString TTaskNode::MyTopLevelProject() const
{
    const TTaskNode *p = GetMyProjectTask(true);
    return p ? p->FCaption : QString();
}

// A project answers with its own status, other tasks with that of the nearest project above; -10
// stands for no project at all.
qint32 TTaskNode::StatusOfMyProject() const
{
    if (FIsProject)
        return FProjectStatus;
    const TTaskNode *p = GetMyProjectTask(false);
    return p ? p->FProjectStatus : -10;
}

double TTaskNode::GetCompletionPercentOfMyProject() const
{
    if (FIsProject)
        return PrjCompletionPercent();
    const TTaskNode *p = GetMyProjectTask(false);
    return p ? p->PrjCompletionPercent() : 0;
}

qint32 TTaskNode::ProjectStatusCodeForSort() const
{
    // In progress sorts before not started.
    switch (FProjectStatus) {
    // Only codes 0 and 1 swap places; the others sort by their own value.
    case 1:
        return 0;
    case 0:
        return 1;
    default:
        return FProjectStatus;
    }
}

// ---- Dates and values ------------------------------------------------------------------------

bool TTaskNode::IsTaskOverdue(TDateTime aDueDateTime) const
{
    // The parameter is the moment to compare with, not a due date.
    return IsOverdueAt(FDueDateTime, aDueDateTime);
}

bool TTaskNode::IsTaskStarted(TDateTime aNow) const
{
    return FStartDateTime != 0 && FStartDateTime < aNow;
}

// A completed task ends the search for its whole branch, even with overdue subtasks below. The
// flag applies to this task alone, as the children are called with true.
bool TTaskNode::HasDueSubtasks(TDateTime aDueDate, bool aCheckDueForParent) const
{
    if (FCompletionDateTime != 0)
        return false;
    if (aCheckDueForParent && IsTaskOverdue(aDueDate))
        return true;
    for (const TTaskNode *child : FChildren)
        if (child->HasDueSubtasks(aDueDate, true))
            return true;
    return false;
}

bool TTaskNode::HideIfCompletedOlderThen(TDateTime aHowOldToHide) const
{
    // The span is in days and inclusive: with 7, a task completed exactly 7 days ago is hidden.
    // The absolute value lets a completion date in the future count by its distance as well.
    return FCompletionDateTime != 0 && std::fabs(Now() - FCompletionDateTime) >= aHowOldToHide;
}

// Gives -1 without a due date, 2 when overdue, 1 when at most a third of the span is left,
// otherwise 0. With a span of 6 days, a task due in 2 days gives 1 and one due in 3 days gives 0.
// A date without time that falls today also gives 1, as its difference is not positive.
int TTaskNode::DateStyle(TDateTime aNow, TDateTime aDueDateTime, TDateTime aSpan)
{
    if (aDueDateTime == 0)
        return -1;
    if (IsOverdueAt(aDueDateTime, aNow))
        return 2;
    if (aSpan / 3 >= aDueDateTime - aNow)
        return 1;
    return 0;
}

bool TTaskNode::IsReminderActive() const
{
    return FReminderItem && FReminderItem->ReminderState() == rstEnabled;
}

bool TTaskNode::IsReminderCreatedNotDisabled() const
{
    // Unlike IsReminderActive this accepts a dismissed reminder too, provided it has a date.
    return FReminderItem && FReminderItem->ReminderState() != rstDisabled && FReminderItem->ReminderDateTime() != 0;
}

int TTaskNode::RecurrencePatternType()
{
    // A pattern left from an earlier schedule type does not count. The two monthly forms share one
    // code, and so do the two yearly ones.
    if (FScheduleType != 2)
        return 0;
    switch (RecurrencePattern().RecurrenceType()) {
    case olRecursHourly:
        return 1;
    case olRecursDaily:
        return 2;
    case olRecursWeekly:
        return 3;
    case olRecursMonthly:
    case olRecursMonthNth:
        return 4;
    case olRecursYearly:
    case olRecursYearNth:
        return 5;
    default:
        return 0;
    }
}

int TTaskNode::RecurOccurrencesLeft()
{
    if (FCompletionDateTime != 0 || FScheduleType != 2)
        return 0;
    const TRecurrencePattern &pattern = RecurrencePattern();
    // A count of -1 means no limit, which also gives 0, so 0 alone does not say that the series
    // has ended. With 10 occurrences and 3 generated the result is 10 - 3 + 1 = 8.
    if (pattern.Occurrences() == -1)
        return 0;
    return pattern.Occurrences() - pattern.GeneratedCount() + 1;
}

qint32 TTaskNode::GoalForSorting() const
{
    return FGoalInherited == 0 ? KNoValueForSorting : FGoalInherited;
}

int TTaskNode::FlagImageIndex() const
{
    const TTaskFlagList *flags = FZUVDatabase ? FZUVDatabase->TaskFlagsList() : nullptr;
    if (FFlag == -1 || !flags)
        return -1;
    return flags->FindIndexByID(FFlag);
}

// Differs from FlagImageIndex only for a task without a flag or a flag list: -1 would sort it
// first, so the largest value is used instead.
int TTaskNode::FlagIndexForSorting() const
{
    const TTaskFlagList *flags = FZUVDatabase ? FZUVDatabase->TaskFlagsList() : nullptr;
    if (FFlag == -1 || !flags)
        return KNoValueForSorting;
    return flags->FindIndexByID(FFlag);
}

int TTaskNode::BookmarkIndex() const
{
    return FZUVDatabase ? FZUVDatabase->OutlineBookmarkIndexOf(FGUID) : -1;
}

QString TTaskNode::URLShortcut() const
{
    // Escaped in the source, the prefix reads \\zuv: in the result.
    return QStringLiteral("\\\\zuv:") + GUIDToStrAlways(FGUID);
}

QString TTaskNode::NoteAsTextLinuxLineBreak() const
{
    QString text;
    // Each line gets a line break, the last one too; an empty note gives an empty text.
    for (const QString &line : FNote)
        text += line + QLatin1Char('\n');
    return text;
}

// ---- Project totals --------------------------------------------------------------------------

void TTaskNode::UpdateProjectProperties()
{
    // Totals are gathered in local variables and stored once the walk is done, so the walk does
    // not read half-updated values.
    double estimateMin = 0;
    double estimateMax = 0;
    qint32 totalTasks = 0;
    qint32 completedTasks = 0;
    qint32 projects = 0;
    double totalEffort = 0;
    double completedEffort = 0;
    IterateThroughAllChildrenBool(
        [&](TTaskNode *n) {
            // A hidden task adds nothing to the totals.
            if (n->FHideInToDo)
                return false;
            // A node without a parent is not counted itself, but the walk goes on to its children.
            if (!n->FParent)
                return true;
            // Folders count as tasks and add their estimates, but not their effort or completion.
            // One folder with two completed tasks therefore gives 3 tasks of which 2 are
            // completed. The project being updated is part of the walk, so it counts itself.
            if (!n->FIsFolder) {
                totalEffort += n->FEffort;
                if (n->FCompletionDateTime != 0) {
                    completedEffort += n->FEffort;
                    ++completedTasks;
                }
            }
            ++totalTasks;
            if (n->FIsProject)
                ++projects;
            estimateMin += n->Estimate();
            estimateMax += n->EstimateMax();
            return true;
        },
        true);
    // The percent is weighted by effort, not by the number of tasks: with efforts 2, 3 and 5 and
    // the first two completed it is 5 / 10 * 100 = 50.
    SetPrjTotalEstimateMin(estimateMin);
    SetPrjTotalEstimateMax(estimateMax);
    SetPrjTotalTasks(totalTasks);
    SetPrjTotalCompletedTasks(completedTasks);
    SetPrjNumberOfProjects(projects);
    // Without effort (only folders) the percent keeps its last value.
    if (totalEffort != 0)
        SetPrjCompletionPercent(completedEffort / totalEffort * 100);
}

// ---- Copying ---------------------------------------------------------------------------------

void TTaskNode::AssignMainData(const TTaskNode &aTaskNode, bool bAssignNotes, bool bAssignDatesIfOnce)
{
    const TTaskNode &src = aTaskNode;
    FCaption = src.FCaption;
    SetPriority(src.FPriority);
    SetTheGoal(src.FTheGoal);
    SetFlag(src.FFlag);
    SetStarred(src.FStarred);
    SetEffort(src.FEffort);
    SetUrgency(src.FUrgency);
    SetEstimate(src.Estimate());
    SetEstimateMax(src.EstimateMax());
    SetTextTag(src.TextTag());
    SetScheduleType(src.FScheduleType);
    // The type tested is the one just copied from the source. For type 0 without
    // bAssignDatesIfOnce the target keeps its own dates.
    if (FScheduleType != 0 || bAssignDatesIfOnce) {
        SetDueDateTime(src.FDueDateTime);
        SetStartDateTime(src.FStartDateTime);
    }
    SetHideInToDo(src.FHideInToDo);
    SetCompleteSubTasksInOrder(src.FCompleteSubTasksInOrder);
    if (bAssignNotes)
        FNote = src.FNote;
    FPlaces = src.FPlaces;
    // Written to the field directly: SetCompletionDateTime would refuse folders, advance a
    // recurring task and cascade to the parent, none of which belongs to copying.
    FCompletionDateTime = src.FCompletionDateTime;
    SetIsFolder(src.FIsFolder);
    FCreatedDateTime = src.FCreatedDateTime;
    SetModifiedDateTime(src.FModifiedDateTime);
    FExpandedInTree = src.FExpandedInTree;
    SetStarToggleDateTime(src.StarToggleDateTime());
    FIsProject = src.FIsProject;
    FProjectStatus = src.FProjectStatus;
    SetNextReviewDate(src.NextReviewDate());
    SetLastReviewed(src.LastReviewed());
    FReviewEvery = src.FReviewEvery;
    FReviewRecurrenceType = src.FReviewRecurrenceType;
    FDoNotArchiveBranch = src.FDoNotArchiveBranch;
    SetDependencyPostpone(src.DependencyPostpone());
    SetTag1(src.Tag1());
    // The colour record is copied, so each task owns its own and can change it without touching
    // the other.
    if (&src != this) {
        FpCustomColorCoding = src.FpCustomColorCoding
            ? std::make_unique<recColorCodingData>(*src.FpCustomColorCoding)
            : nullptr;
        // The resulting look depends on the own record.
        FColorCodingCalculated = false;
    }
}

// Adds recurrence, reminder and dependencies to the main data. AssignMainData must come first
// because the copied schedule type decides about the pattern. Whatever the source lacks is cleared
// or disabled here, so nothing of the target's earlier state stays in force.
void TTaskNode::AssignAllParams(const TTaskNode &aTaskNode, bool bAssignNotes, bool bAssignDatesIfOnce)
{
    AssignMainData(aTaskNode, bAssignNotes, bAssignDatesIfOnce);
    if (FScheduleType == 2) {
        if (aTaskNode.FRecurrencePattern)
            RecurrencePattern().Assign(*aTaskNode.FRecurrencePattern);
        else
            RecurrencePattern().Clear();
    } else if (FRecurrencePattern) {
        FRecurrencePattern->Clear();
    }
    if (aTaskNode.FReminderItem)
        ReminderItem().Assign(*aTaskNode.FReminderItem, false, false);
    else if (FReminderItem)
        FReminderItem->SetReminderState(rstDisabled);
    // The list alone is copied; dependency counters follow when the database rebuilds them.
    if (aTaskNode.HasDependency())
        DependencyList().AssignCopy(*aTaskNode.FDependencyList);
    else if (FDependencyList)
        FDependencyList->Clear();
}

// Also takes over the GUID, index and calendar event ID, so both nodes then stand for the same
// task. For an independent copy AssignAllParams is the one to use.
void TTaskNode::AssignFullDuplicate(const TTaskNode &aTaskNode, bool bAssignNotes, bool bAssignDatesIfOnce)
{
    AssignAllParams(aTaskNode, bAssignNotes, bAssignDatesIfOnce);
    SetGUID(aTaskNode.FGUID);
    FIndex = aTaskNode.FIndex;
    SetCalendarEventID(aTaskNode.CalendarEventID());
}

void TTaskNode::AssignForUndo(const TTaskNode &aTaskNode, bool aAssignNotes)
{
    AssignFullDuplicate(aTaskNode, aAssignNotes, true);
    // Copied after everything else, so the stamp ends up equal to the source's whatever the
    // setters did before.
    FModificationStamp = aTaskNode.FModificationStamp;
}

// ---- Reviews ---------------------------------------------------------------------------------

TDateTime TTaskNode::CalcNextReviewDate() const
{
    // A temporary pattern borrows the recurrence rules for the review interval. It counts from the
    // present moment rather than the planned review date, so a late review does not shorten the
    // next interval. DateOf drops the time.
    TRecurrencePattern pattern;
    pattern.SetUseCompletionDate(true);
    pattern.SetRecurrenceType(FReviewRecurrenceType);
    pattern.SetInterval(FReviewEvery);
    const TDateTime now = Now();
    return DateOf(pattern.RegenerateNextDate(now, now, true, true, 1));
}

void TTaskNode::MarkReviewed()
{
    SetLastReviewed(Now());
    SetNextReviewDate(CalcNextReviewDate());
}

// ---- Resulting colour coding ---------------------------------------------------------------

const TColorCodingIcons *TTaskNode::GetColorCodeIcons()
{
    // The list belongs to the task and is refilled by the next recalculation, so callers should
    // not hold on to it. It is null until a rule has matched for the first time, and later it can
    // be empty.
    RecalculateColorCodingIfNeeded();
    return FColorCodingIcons.get();
}

recColorCodingData &TTaskNode::GetResultedColorCodingFont()
{
    RecalculateColorCodingIfNeeded();
    return ResultColorCoding();
}

void TTaskNode::RecalculateColorCodingIfNeeded()
{
    if (!FColorCodingCalculated)
        RecalculateColorCoding();
}

void TTaskNode::RecalculateColorCoding()
{
    // Old icons go first, even without a database, so that a second run does not append to them.
    // The list object itself is kept and reused.
    if (FColorCodingIcons)
        FColorCodingIcons->clear();
    if (!FZUVDatabase)
        return;
    try {
        std::unique_ptr<TColorCodingIconList> matched;
        // The list may come back null or empty when no rule matches. Icons are evaluated before
        // the colours, and a failure here skips the colour step; each step has its own handler so
        // that the error text tells which one failed.
        FZUVDatabase->EvaluateColorCodingIcons(this, matched);
        // The rules' records can be freed or replaced while this task still counts as
        // calculated, so the task keeps copies rather than the references.
        if (matched && !matched->empty()) {
            if (!FColorCodingIcons)
                FColorCodingIcons = std::make_unique<TColorCodingIcons>();
            for (const recColorCodingIcon *icon : *matched)
                FColorCodingIcons->push_back(*icon);
        }
    } catch (const Exception &e) {
        ThrowColorCodingError(QStringLiteral("Internal error: FZUVDatabase.FAutoFormatManager.EvaluateColorCodingIcons: "), e);
    }
    try {
        FZUVDatabase->CalcTaskColorCoding(this);
    } catch (const Exception &e) {
        ThrowColorCodingError(QStringLiteral("Internal error: FZUVDatabase.FZUVDatabase.RecalculateTaskColorCoding. "), e);
    }
}
