/*
 * Keeps one task as a node in a tree of parent and child pointers, where a node frees the children
 * that name it as their parent. Construction appends a node to its parent; later changes of place
 * go through one routine that checks depth and cycles, relinks, gives a sparse sibling key and
 * then lets dates, hide mark and goal flow in from the new parent. Date, hide and goal changes run
 * down the tree and stop at nodes with settings of their own. An optional database pointer, shared
 * by the whole subtree, receives stamps, undo records and deletions, so nodes also work without
 * one.
 */
#include "model/TaskNode.h"

#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"
#include "model/SparseKeys.h"

#include <algorithm>
#include <utility>

const TTaskNodeRare TTaskNode::KRareDefaults;
const TMPriorityCalc TTaskNode::KNoPriorityCalc(nullptr);

TTaskNode::TTaskNode(TTaskNode *aParent)
{
    Init(aParent, aParent ? aParent->FZUVDatabase : nullptr, Now());
}

TTaskNode::TTaskNode(std::nullptr_t, ITaskDatabaseServices *aDatabase)
{
    // Init runs without the database, so creating this parentless node reads no review defaults,
    // marks no GUID list and takes no stamp; the pointer is set only afterwards.
    Init(nullptr, nullptr, Now());
    FZUVDatabase = aDatabase;
}

TTaskNode::TTaskNode(TTaskNode *aParent, TDateTime aNow)
{
    // aParent must not be null here, unlike in the constructor that takes the parent alone.
    Init(aParent, aParent->FZUVDatabase, aNow);
}

void TTaskNode::Init(TTaskNode *aParent, ITaskDatabaseServices *aDatabase, TDateTime aNow)
{
    FParent = aParent;
    FZUVDatabase = aDatabase;
    FModifiedDateTime = aNow;
    FCreatedDateTime = FModifiedDateTime;
    if (FZUVDatabase) {
        FZUVDatabase->MarkToRebuildTaskNodesGUIDList();
        FReviewEvery = FZUVDatabase->DefaultReviewEvery();
        FReviewRecurrenceType = static_cast<TRecurrenceType>(FZUVDatabase->DefaultReviewRecurrenceType());
    }
    // This hands the half-built node to the database: it has no GUID yet and is not yet in its
    // parent's child list. NewChild suspends stamp processing around construction.
    UpdateModificationStamp();
    try {
        FGUID = TEnvironment::Get().NewGUID();
    } catch (const Exception &) {
        throw TZUVInternalError(QStringLiteral("Can not generate GUID for a task"));
    }
    // A null GUID is refused like a failed call, since tasks are found by GUID.
    if (IsNullGUID(FGUID))
        throw TZUVInternalError(QStringLiteral("Can not generate GUID for a task"));
    FTmpHideInToDo = false;
    // Joining the parent comes last: if anything above throws, the destructor does not run, and
    // the parent would be left with a pointer to freed memory.
    if (aParent)
        aParent->FChildren.append(this);
}

TTaskNode::~TTaskNode()
{
    // The database is told first, while the node is still in its tree.
    if (FZUVDatabase)
        FZUVDatabase->NotifyTaskNodeDeleted(this);
    if (FParent) {
        // ClearChildren frees the last child first: taking it off the end keeps freeing a
        // large family linear.
        QList<TTaskNode *> &siblings = FParent->FChildren;
        if (!siblings.isEmpty() && siblings.last() == this)
            siblings.removeLast();
        else
            siblings.removeOne(this);
        FParent = nullptr;
    }
    // Cleared after the report, so nothing below can reach the database through this node.
    FZUVDatabase = nullptr;
    // Children keep their database pointer, so each of them is reported on its own.
    ClearChildren();
}

bool TTaskNode::IsDatabaseRoot() const
{
    // False without a database. The date setters use this to keep the root without dates, as these
    // would be inherited by the tasks below it.
    return FZUVDatabase && FZUVDatabase->TaskTreeRoot() == this;
}

// ---- Setters with rules ------------------------------------------------------------------

void TTaskNode::SetPriority(qint32 aValue)
{
    // Out-of-range input is pulled to the nearest bound, not rejected: 250 becomes 200 and -5
    // becomes 0.
    FPriority = std::clamp(aValue, 0, 200);
}

void TTaskNode::SetUrgency(qint32 aValue)
{
    FUrgency = std::clamp(aValue, 0, 200);
}

void TTaskNode::SetEffort(qint32 aValue)
{
    // Effort ends at 100, not at 200 as priority and urgency do.
    FEffort = std::clamp(aValue, 0, 100);
}

void TTaskNode::SetEstimate(double aValue)
{
    // Keeps Estimate at or below EstimateMax. With 2 and 3 stored, setting 5 makes both 5, setting
    // 1 leaves the maximum at 3, and setting 0 clears both. Negative input counts as 0.
    const double estimate = aValue < 0 ? 0 : aValue;
    SetRare(&TTaskNodeRare::Estimate, estimate);
    if (EstimateMax() < estimate || estimate == 0)
        SetRare(&TTaskNodeRare::EstimateMax, estimate);
}

void TTaskNode::SetEstimateMax(double aValue)
{
    // The mirror of SetEstimate. With 2 and 5 stored, a maximum of 4 leaves the estimate at 2,
    // while 1 lowers both to 1. If no estimate is set, it takes the value of the maximum.
    const double estimateMax = aValue < 0 ? 0 : aValue;
    SetRare(&TTaskNodeRare::EstimateMax, estimateMax);
    if (estimateMax < Estimate() || Estimate() == 0 || estimateMax == 0)
        SetRare(&TTaskNodeRare::Estimate, estimateMax);
}

void TTaskNode::SetIsFolder(bool aValue)
{
    // A folder has no completion date: turning a task into a folder drops the date, and turning it
    // back does not restore it.
    FIsFolder = aValue;
    if (aValue && FCompletionDateTime != 0)
        FCompletionDateTime = 0;
}

void TTaskNode::SetCompletionDateTimeRaw(TDateTime aValue)
{
    // Completing a folder is ignored without an error; writing 0 still passes.
    if (FIsFolder && aValue != 0)
        return;
    FCompletionDateTime = aValue;
}

void TTaskNode::SetStarred(bool aValue)
{
    // The toggle time is renewed even when the value stays the same.
    FStarred = aValue;
    SetStarToggleDateTime(Now());
}

void TTaskNode::SetModifiedDateTime(TDateTime aValue)
{
    // Besides storing the time this renews the sync stamp and, for a task whose number is still
    // negative, draws the next number from the database. Without a database the number stays
    // negative until a later call.
    FModifiedDateTime = aValue;
    UpdateModificationStamp();
    if (FTaskNumber < 0 && FZUVDatabase)
        FTaskNumber = FZUVDatabase->GetNextTaskNumber();
}

void TTaskNode::SetOutlookEntryID(const QString &aValue)
{
    if (OutlookEntryID() != aValue)
        SetRare(&TTaskNodeRare::OutlookEntryID, aValue);
}

void TTaskNode::SetGUID(const TGUID &aValue)
{
    // The database's GUID list would still lead to the old value, so it is marked for rebuilding.
    FGUID = aValue;
    if (FZUVDatabase)
        FZUVDatabase->MarkToRebuildTaskNodesGUIDList();
}

void TTaskNode::UpdateModificationStamp()
{
    if (FZUVDatabase)
        FZUVDatabase->UpdateTaskModificationStamp(this, false);
}

void TTaskNode::NotifyBeforeUpdate()
{
    // Must come before the change, with NotifyAfterUpdate following it, so that undo sees both
    // states. SetDueDateTime and SetStartDateTime wrap each inheriting child this way.
    if (FZUVDatabase)
        FZUVDatabase->DoUndoBeforeTaskUpdate(this);
}

void TTaskNode::NotifyAfterUpdate()
{
    if (FZUVDatabase)
        FZUVDatabase->DoUndoAfterTaskUpdate(this);
}

void TTaskNode::NotifyInserted()
{
    if (FZUVDatabase)
        FZUVDatabase->DoUndoTaskInsert(this);
}

void TTaskNode::ResetRootAttributes()
{
    // Fields are written directly because SetDueDateTime and SetStartDateTime refuse the database
    // root. Nothing is passed on to the children either.
    FDueDateTime = 0;
    FStartDateTime = 0;
    FScheduleType = 0;
    SetRoutineSchedule(0);
    FTheGoal = 0;
    FGoalInherited = 0;
    FCompleteSubTasksInOrder = false;
    FIsProject = false;
    FFlag = -1;
}

// ---- Value objects ---------------------------------------------------------------------------

TRecurrencePattern &TTaskNode::RecurrencePattern()
{
    // Created on first access, so merely asking for the pattern allocates one.
    if (!FRecurrencePattern)
        FRecurrencePattern = std::make_unique<TRecurrencePattern>();
    return *FRecurrencePattern;
}

TReminderItem &TTaskNode::ReminderItem()
{
    // Created on first access. Code that must not create a reminder tests FReminderItem itself, as
    // the date setters do.
    if (!FReminderItem)
        FReminderItem = std::make_unique<TReminderItem>();
    return *FReminderItem;
}

// ---- Dates -------------------------------------------------------------------------------

void TTaskNode::MoveReminderWithDate(TDateTime aOld, TDateTime aNew)
{
    // Needs an existing FReminderItem. The state is read before the new time is set, so that only
    // a reminder that was enabled is enabled again.
    const TReminderState state = FReminderItem->ReminderState();
    auto minutes = [](TDateTime v) { return TruncateDateTime(true, true, v); };
    // Keeps the distance to the date in whole minutes: with the old date at 10:00 and the reminder
    // at 9:45, a new date of 14:30 moves the reminder to 14:15.
    const TDateTime moved = minutes(aNew) - (minutes(aOld) - minutes(FReminderItem->ReminderDateTime()));
    FReminderItem->SetNewReminderDateTime(moved, state == TReminderState::rstEnabled);
}

void TTaskNode::SetDueDateTime(TDateTime aValue)
{
    // Also ends the mutual calls between the due and start setters once both dates agree.
    if (aValue == FDueDateTime)
        return;
    if (IsDatabaseRoot())
        return;
    // The reminder follows the due date only while there is no start date; otherwise it follows
    // the start date in SetStartDateTime. Thus a change that shifts both dates does not move it
    // twice. This must run before FDueDateTime is overwritten, as the old date is needed for the
    // distance.
    if (FZUVDatabase && FZUVDatabase->ApplyCSVMode() == 0 && FStartDateTime == 0 && FReminderItem
        && FDueDateTime != 0 && aValue != 0 && FReminderItem->ReminderState() != TReminderState::rstDisabled)
        MoveReminderWithDate(FDueDateTime, aValue);
    FDueDateTime = aValue;
    // Walks a copy of the list, so changes to FChildren during the calls do not disturb the loop.
    for (TTaskNode *child : TTaskNodeList(FChildren)) {
        // Schedule type 0 means the dates are inherited. A child of another type keeps its dates,
        // and nothing below it is reached.
        if (child->FScheduleType != 0)
            continue;
        child->NotifyBeforeUpdate();
        child->SetDueDateTime(aValue);
        child->SetModifiedDateTime(Now());
        child->NotifyAfterUpdate();
    }
    // Start may not lie after due: with start on the 10th, a due date on the 5th pulls the start
    // to the 5th.
    if (FDueDateTime != 0 && FStartDateTime != 0 && FDueDateTime < FStartDateTime)
        SetStartDateTime(FDueDateTime);
}

void TTaskNode::SetStartDateTime(TDateTime aValue)
{
    if (aValue == FStartDateTime)
        return;
    if (IsDatabaseRoot())
        return;
    // Here a due date does not matter, only that there was a start date to measure the distance
    // from.
    if (FZUVDatabase && FZUVDatabase->ApplyCSVMode() == 0 && FReminderItem && FStartDateTime != 0
        && aValue != 0 && FReminderItem->ReminderState() != TReminderState::rstDisabled)
        MoveReminderWithDate(FStartDateTime, aValue);
    FStartDateTime = aValue;
    for (TTaskNode *child : TTaskNodeList(FChildren)) {
        if (child->FScheduleType != 0)
            continue;
        child->NotifyBeforeUpdate();
        child->SetStartDateTime(aValue);
        child->SetModifiedDateTime(Now());
        child->NotifyAfterUpdate();
    }
    // The other direction of the same rule: with due on the 10th, a start on the 12th pushes due
    // to the 12th. The nested call finds a start date set and so leaves the reminder alone.
    if (FDueDateTime != 0 && FDueDateTime < FStartDateTime)
        SetDueDateTime(FStartDateTime);
}

TDateTime TTaskNode::LeadTime() const
{
    if (FDueDateTime == 0 || FStartDateTime == 0)
        return 0;
    // The difference of two whole-minute values is truncated again to shed rounding noise.
    const TDateTime diff = TruncateDateTime(true, true, FDueDateTime) - TruncateDateTime(true, true, FStartDateTime);
    return TruncateDateTime(true, true, diff);
}

void TTaskNode::SetLeadTime(TDateTime aValue)
{
    // The due date is the anchor when present: due on the 10th with a lead of 3 days gives a start
    // on the 7th. With only a start date, due is counted forward from it; with neither, nothing
    // happens. A zero lead does not create a missing date.
    if (FDueDateTime != 0) {
        if (!(FStartDateTime == 0 && aValue == 0))
            SetStartDateTime(FDueDateTime - aValue);
    } else if (FStartDateTime != 0 && aValue != 0) {
        SetDueDateTime(FStartDateTime + aValue);
    }
}

// ---- Hide and goal marks -----------------------------------------------------------------

void TTaskNode::PropagateTmpHide(bool aValue)
{
    for (TTaskNode *child : std::as_const(FChildren)) {
        // FHideInToDo is the task's own mark, FTmpHideInToDo the effective state including
        // ancestors. A child with its own mark is already hidden with its subtree, whatever
        // happens above, so it is skipped.
        if (child->FHideInToDo)
            continue;
        child->FTmpHideInToDo = aValue;
        child->PropagateTmpHide(aValue);
    }
}

void TTaskNode::ApplyHideMark(bool aValue, bool bForce)
{
    if (!bForce && aValue == FHideInToDo)
        return;
    FHideInToDo = aValue;
    // Removing the mark below a marked ancestor clears only the own mark; the effective state
    // stays hidden for this node and its subtree.
    if (!aValue)
        for (TTaskNode *p = FParent; p; p = p->FParent)
            if (p->FHideInToDo)
                return;
    FTmpHideInToDo = aValue;
    PropagateTmpHide(aValue);
}

void TTaskNode::PropagateGoal(qint32 aValue)
{
    for (TTaskNode *child : std::as_const(FChildren)) {
        // A child with a goal of its own decides for its subtree, so the value from above stops
        // there.
        if (child->FTheGoal != 0)
            continue;
        child->FGoalInherited = aValue;
        child->PropagateGoal(aValue);
    }
}

void TTaskNode::ApplyGoalMark(qint32 aValue, bool bForce)
{
    if (!bForce && aValue == FTheGoal)
        return;
    FTheGoal = aValue;
    // Only goal value 1 is passed down. A task with goal 2 hands 0 to its children, and a task
    // whose goal is cleared takes 1 again if its parent's effective goal is 1.
    qint32 pass = 0;
    if (aValue != 0)
        pass = aValue == 1 ? 1 : 0;
    else
        pass = (FParent && FParent->FGoalInherited == 1) ? 1 : 0;
    FGoalInherited = pass;
    PropagateGoal(pass);
    // Set after the propagation: the node itself shows its own goal, for example 2, although its
    // children received 0.
    if (FTheGoal != 0)
        FGoalInherited = FTheGoal;
}

// ---- Tree operations ---------------------------------------------------------------------

bool TTaskNode::IsDescendantOf(const TTaskNode *aNode) const
{
    // Starts at the parent, so a node is not its own descendant; MoveToNewParentEx therefore tests
    // for equality separately.
    for (const TTaskNode *p = FParent; p; p = p->FParent)
        if (p == aNode)
            return true;
    return false;
}

void TTaskNode::SetDatabaseRecursive(ITaskDatabaseServices *aDatabase)
{
    FZUVDatabase = aDatabase;
    for (TTaskNode *child : std::as_const(FChildren))
        child->SetDatabaseRecursive(aDatabase);
}

TTaskNode *TTaskNode::AddChild(const QString &aCaption, int aPosition)
{
    return AddChildEx(aCaption, aPosition, true);
}

TTaskNode *TTaskNode::NewChild(TDateTime aNow)
{
    // The constructor takes a stamp before the child has a caption or place. Processing is
    // suspended meanwhile and must be resumed on the throwing path too; the stamp comes with the
    // move that places the child.
    ITaskDatabaseServices *db = FZUVDatabase;
    if (db)
        db->StopProcessingModifStamp();
    TTaskNode *child = nullptr;
    try {
        child = new TTaskNode(this, aNow);
    } catch (...) {
        if (db)
            db->ResumeProcessingModifStamp();
        throw;
    }
    if (db)
        db->ResumeProcessingModifStamp();
    return child;
}

TTaskNode *TTaskNode::AddChildEx(const QString &aCaption, int aPosition, bool aGiveIndex)
{
    // Checked here because MoveToNewParentEx skips the depth check when the parent does not
    // change, which is the case for a fresh child. With aGiveIndex false, neither check nor key
    // applies.
    if (aGiveIndex && Level() + 1 > KMaxTreeDepth)
        throw TZUVExceptionNoOnlineReport(
            QStringLiteral("Could not add a task deeper than %1 levels. Task \"%2\"; Parent \"%3\" ID=%4")
                .arg(KMaxTreeDepth)
                .arg(aCaption, FCaption, GUIDToStrAlways(FGUID)));
    TTaskNode *child = NewChild(Now());
    child->FCaption = aCaption;
    // The constructor has already appended the child; this call puts it at aPosition, gives the
    // key and lets it inherit dates, hide state and goal.
    child->MoveToNewParentEx(this, aPosition, true, aGiveIndex);
    return child;
}

void TTaskNode::MoveToNewParent(TTaskNode *aNewParent, int aPosition, bool aUpdateModifDateTime)
{
    MoveToNewParentEx(aNewParent, aPosition, aUpdateModifDateTime, true);
}

void TTaskNode::MoveToNewParentKeepingIndex(TTaskNode *aNewParent, int aPosition, bool aUpdateModifDateTime)
{
    // FIndex stays as it is, so the key need not match the position until the siblings are sorted
    // or renumbered.
    MoveToNewParentEx(aNewParent, aPosition, aUpdateModifDateTime, false);
}

int TTaskNode::SubtreeHeight() const
{
    int height = 0;
    // An explicit stack takes the place of recursion. A node without children has height 0.
    std::vector<std::pair<const TTaskNode *, int>> stack{{this, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        height = std::max(height, depth);
        for (const TTaskNode *child : node->FChildren)
            stack.emplace_back(child, depth + 1);
    }
    return height;
}

bool TTaskNode::FitsBelow(const TTaskNode *aNewParent) const
{
    // The deepest node decides: moving a subtree of height 2 below a parent at level 5 puts its
    // lowest tasks at level 8. Without a new parent there is no limit.
    return !aNewParent || aNewParent->Level() + 1 + SubtreeHeight() <= KMaxTreeDepth;
}

namespace {

// aNode's place in aSiblings, -1 when it is not there.
int PositionAmong(const QList<TTaskNode *> &aSiblings, const TTaskNode *aNode)
{
    const qsizetype count = aSiblings.size();
    // A new child (AddChild) stands last, so adding stays linear.
    if (count > 0 && aSiblings.last() == aNode)
        return static_cast<int>(count - 1);
    // Keys ascend with the position as a rule, so a move out of a long family halves its way
    // there; keys out of order (kept from a file, or not given yet) fall back to a full search.
    qsizetype low = 0, high = count;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (aSiblings.at(middle)->Index() < aNode->Index())
            low = middle + 1;
        else
            high = middle;
    }
    // The search ends at the first key not below aNode's. Among equal keys that can be another
    // sibling, so the pointer itself is compared.
    if (low < count && aSiblings.at(low) == aNode)
        return static_cast<int>(low);
    return static_cast<int>(aSiblings.lastIndexOf(const_cast<TTaskNode *>(aNode)));
}

} // namespace

void TTaskNode::MoveToNewParentEx(TTaskNode *aNewParent, int aPosition, bool aUpdateModifDateTime, bool aGiveIndex)
{
    // All refusals above the removal from the old parent leave the tree untouched. A null
    // aNewParent is allowed and detaches the subtree, which then has no parent to free it.
    if (aNewParent && (aNewParent == this || aNewParent->IsDescendantOf(this)))
        throw TZUVExceptionNoOnlineReport(
            QStringLiteral("Could not move a task to its child task or to itself. Task \"%1\" ID=%2; New Parent \"%3\" ID=%4")
                .arg(FCaption, GUIDToStrAlways(FGUID), aNewParent->FCaption, GUIDToStrAlways(aNewParent->FGUID)));
    // A move among the same siblings keeps the depth; a new child (AddChild) checked its own.
    if (aNewParent && aNewParent != FParent && !FitsBelow(aNewParent))
        throw TZUVExceptionNoOnlineReport(
            QStringLiteral("Could not move a task deeper than %1 levels. Task \"%2\" ID=%3; New Parent \"%4\" ID=%5")
                .arg(KMaxTreeDepth)
                .arg(FCaption, GUIDToStrAlways(FGUID), aNewParent->FCaption, GUIDToStrAlways(aNewParent->FGUID)));
    TTaskNode *oldParent = FParent;
    int oldPosition = -1;
    if (oldParent) {
        oldPosition = PositionAmong(oldParent->FChildren, this);
        if (oldPosition < 0)
            throw TZUVInternalError(QStringLiteral("Internal error. Node \"%1\" is not a child of node \"%2\"")
                                        .arg(FCaption, oldParent->FCaption));
        oldParent->FChildren.removeAt(oldPosition);
    }
    // Positions are counted with the node still in place. In A, B, C, moving A to position 2 means
    // before C; once A is taken out, C stands at 1, so A goes in at 1.
    if (aNewParent && aNewParent == oldParent && oldPosition < aPosition)
        --aPosition;
    // A subtree that leaves its database keeps no pointer to it (it may outlive it), and the
    // database drops what it holds of nodes it will not hear of again.
    ITaskDatabaseServices *oldDatabase = FZUVDatabase;
    ITaskDatabaseServices *newDatabase = aNewParent ? aNewParent->FZUVDatabase : nullptr;
    // At this point the node is out of the old child list, but its parent and database pointers
    // still hold the old values.
    if (oldDatabase && oldDatabase != newDatabase)
        oldDatabase->TaskNodeLeavesDatabase(this);
    if (newDatabase && newDatabase != oldDatabase)
        newDatabase->MarkToRebuildTaskNodesGUIDList();
    FParent = aNewParent;
    SetDatabaseRecursive(newDatabase);
    // A detached subtree keeps its dates, marks and key as they were.
    if (!aNewParent)
        return;
    if (aPosition < 0 || aPosition > aNewParent->ChildCount())
        aPosition = aNewParent->ChildCount();
    // The key is worked out before the insertion, because the list must hold only the other
    // siblings; they may get new keys on the way.
    if (aGiveIndex)
        FIndex = aNewParent->IndexForNewChildAt(aPosition);
    aNewParent->FChildren.insert(aPosition, this);

    // Runs after linking. A task that inherits its dates takes those of the new parent, even when
    // they are 0, and passes them on.
    if (FScheduleType == 0) {
        SetDueDateTime(aNewParent->FDueDateTime);
        SetStartDateTime(aNewParent->FStartDateTime);
    }
    // ApplyHideMark writes the own mark as well as the effective state. The hiding comes only from
    // the parent here, so the own mark is set back.
    if (!FHideInToDo) {
        ApplyHideMark(aNewParent->FTmpHideInToDo, true);
        FHideInToDo = false;
    }
    // Forced, since the goal itself is unchanged but what is inherited from the new parent may
    // differ.
    ApplyGoalMark(FTheGoal, true);
    if (aUpdateModifDateTime)
        SetModifiedDateTime(Now());
}

bool TTaskNode::MoveAllSubtasksToNewParent(TTaskNode *aNewParent)
{
    if (FChildren.isEmpty())
        return false;
    // Going from last to first and inserting at 0 keeps the order: of A, B, C first C moves, then
    // B before it, then A. They end up ahead of the children already there. If a move throws,
    // those already moved stay moved.
    for (int i = ChildCount() - 1; i >= 0; --i)
        if (i < ChildCount())
            FChildren.at(i)->MoveToNewParent(aNewParent, 0, true);
    return true;
}

void TTaskNode::MoveTo(TTaskNode *aAnchorTaskNode, int aAttachMode)
{
    switch (aAttachMode) {
    case tnamAddChildFirst:
        MoveToNewParent(aAnchorTaskNode, 0, true);
        break;
    case tnamInsertAfter:
    case tnamInsertBefore: {
        TTaskNode *p = aAnchorTaskNode->FParent;
        // The position is taken with this node still in the list; MoveToNewParentEx corrects it if
        // both are siblings.
        int pos = p ? p->IndexOfChild(aAnchorTaskNode) : 0;
        MoveToNewParent(p, aAttachMode == tnamInsertAfter ? pos + 1 : pos, true);
        break;
    }
    case tnamAddChildLast:
        MoveToNewParent(aAnchorTaskNode, aAnchorTaskNode->ChildCount(), true);
        break;
    default:
        throw TZUVInternalError(QStringLiteral("Internal error: TTaskNodeAttachMode not processed"));
    }
}

bool TTaskNode::IndentMoveTaskNode(int aOperation)
{
    if (!FParent)
        return false;
    // 1 moves the task into the sibling above it, 2 places it right after its parent, 3 moves it
    // up, and other values move it down. False means there is no such place; a move that gets too
    // deep throws instead.
    const int pos = FParent->IndexOfChild(this);
    switch (aOperation) {
    case 1: {
        if (pos <= 0)
            return false;
        TTaskNode *prev = FParent->FChildren.at(pos - 1);
        MoveToNewParent(prev, prev->ChildCount(), true);
        return true;
    }
    case 2: {
        TTaskNode *grand = FParent->FParent;
        if (!grand)
            return false;
        MoveToNewParent(grand, grand->IndexOfChild(FParent) + 1, true);
        return true;
    }
    case 3:
        if (pos <= 0)
            return false;
        MoveToNewParent(FParent, pos - 1, true);
        return true;
    default:
        if (pos >= FParent->ChildCount() - 1)
            return false;
        // In A, B, C, moving A down asks for position 2, which becomes 1 once A is taken out and
        // gives B, A, C. With pos + 1 the task would stay where it is.
        MoveToNewParent(FParent, pos + 2, true);
        return true;
    }
}

void TTaskNode::ClearChildren()
{
    // Each child removes itself from this list as it is freed.
    while (!FChildren.isEmpty()) {
        TTaskNode *last = FChildren.last();
        // A listed node that names another parent is not owned here: it is dropped from the list
        // but not deleted, and dropping it keeps the loop from running forever.
        if (last->FParent != this) {
            FChildren.removeLast();
            continue;
        }
        delete last;
    }
}

void TTaskNode::FreeChildrenUnreported()
{
    // Nodes waiting to be freed, linked through their parent pointers: no list is allocated
    // and no depth limit applies. A node goes right after its children were taken over, in
    // tree order, which is about the order in which a reader allocated the nodes: freeing
    // them in that order costs the allocator far less than freeing them last-first.
    TTaskNode *pending = nullptr;
    auto takeChildren = [&pending](TTaskNode *aNode) {
        // Pushing from last to first leaves the first child on top. For A with A1 and A2, followed
        // by B, the nodes are freed as A, A1, A2, B.
        for (qsizetype i = aNode->FChildren.size(); i-- > 0;) {
            TTaskNode *child = aNode->FChildren.at(i);
            if (child->FParent != aNode)
                continue; // not owned here
            child->FParent = pending;
            pending = child;
        }
        aNode->FChildren = TTaskNodeList();
    };
    takeChildren(this);
    while (pending) {
        TTaskNode *node = pending;
        // The node must be unlinked before takeChildren puts its children on top of the chain.
        pending = node->FParent;
        takeChildren(node);
        // The parent pointer is only a chain link by now. With both pointers null the destructor
        // neither reports the node nor looks for it among siblings.
        node->FParent = nullptr;
        node->FZUVDatabase = nullptr;
        delete node;
    }
}

TTaskNode *TTaskNode::GetFirstChild() const
{
    return FChildren.isEmpty() ? nullptr : FChildren.first();
}

TTaskNode *TTaskNode::GetNextSibling() const
{
    if (!FParent)
        return nullptr;
    const int i = FParent->IndexOfChild(this);
    return (i >= 0 && i + 1 < FParent->ChildCount()) ? FParent->FChildren.at(i + 1) : nullptr;
}

TTaskNode *TTaskNode::GetPrevSibling() const
{
    if (!FParent)
        return nullptr;
    const int i = FParent->IndexOfChild(this);
    return i > 0 ? FParent->FChildren.at(i - 1) : nullptr;
}

qint32 TTaskNode::IndexForNewChildAt(int aIndex)
{
    // When keys have to be spread again, the renumbering stamps the siblings it touches, because
    // their stored keys change as well.
    return SparseKeys::KeyForNewEntryAt(
        ChildCount(), aIndex, 0, [this](int i) { return FChildren.at(i)->FIndex; },
        [this](int aFrom, qint64 aStart, qint64 aStep) { RenumberChildIndexesBy(true, aFrom, aStart, aStep); });
}

void TTaskNode::RenumberChildIndexes(bool bUpdateStamps, int aFromPosition, qint32 aStartValue)
{
    if (aFromPosition < 0)
        aFromPosition = 0;
    // The step is chosen for the number of children from aFromPosition on, so that their keys fit.
    RenumberChildIndexesBy(bUpdateStamps, aFromPosition, aStartValue,
                           SparseKeys::StepThatFits(aStartValue, ChildCount() - aFromPosition));
}

void TTaskNode::RenumberChildIndexesBy(bool bUpdateStamps, int aFromPosition, qint64 aStartValue, qint64 aStep)
{
    // Counted in 64 bits, because the value is stepped once more after the last child and could
    // then leave the 32-bit range.
    qint64 value = aStartValue;
    for (int i = aFromPosition; i < ChildCount(); ++i) {
        FChildren.at(i)->FIndex = static_cast<qint32>(value);
        value += aStep;
        if (bUpdateStamps)
            FChildren.at(i)->UpdateModificationStamp();
    }
}

void TTaskNode::PlaceChildrenAddedBackwards(int aFirst, int aPosition)
{
    // Children from aFirst on were appended in reverse order. With A, B, Z, Y, X, aFirst 2 and
    // aPosition 1, reversing gives A, B, X, Y, Z and rotating gives A, X, Y, Z, B. An aPosition
    // outside 0 to aFirst leaves the block at the end.
    const int n = ChildCount();
    if (aFirst < 0 || aFirst >= n)
        return;
    if (aPosition < 0 || aPosition > aFirst)
        aPosition = aFirst;
    std::reverse(FChildren.begin() + aFirst, FChildren.end());
    std::rotate(FChildren.begin() + aPosition, FChildren.begin() + aFirst, FChildren.end());
    const qint64 prev = aPosition == 0 ? 0 : FChildren.at(aPosition - 1)->FIndex;
    // Keys go on from the sibling before; without room for one step each above it, the whole
    // list is keyed again from the bottom.
    if (prev + SparseKeys::KeyStep + (n - aPosition) <= SparseKeys::KeyMax)
        RenumberChildIndexes(true, aPosition, static_cast<qint32>(prev + SparseKeys::KeyStep));
    else
        RenumberChildIndexes(true, 0, static_cast<qint32>(SparseKeys::KeyStep));
}

void TTaskNode::SortChildrenByIndex()
{
    // Equal keys are ordered by caption, and full ties keep their present order. The keys
    // themselves are not changed, so duplicates remain.
    std::stable_sort(FChildren.begin(), FChildren.end(), [](const TTaskNode *a, const TTaskNode *b) {
        if (a->FIndex != b->FIndex)
            return a->FIndex < b->FIndex;
        return AnsiCompareText(a->FCaption, b->FCaption) < 0;
    });
}

void TTaskNode::IterateThroughAllChildren(const TTaskNodeIterateFunc &aFunc, bool bApplyToParent)
{
    IterateThroughAllChildrenBool([&aFunc](TTaskNode *n) { aFunc(n); return true; }, bApplyToParent);
}

void TTaskNode::IterateThroughAllChildrenBool(const TTaskNodeIterateFuncBool &aFunc, bool bApplyToParent)
{
    // A false result skips the subtree of that node only; the walk goes on with its siblings.
    // Without bApplyToParent the function sees just the descendants.
    if (bApplyToParent && !aFunc(this))
        return;
    // The count is read again at every step, so children appended during the walk are visited.
    for (int i = 0; i < ChildCount(); ++i)
        FChildren.at(i)->IterateThroughAllChildrenBool(aFunc, true);
}

TTaskNode *TTaskNode::FindTaskByGUIDExSearch(const TGUID &aGUID)
{
    // Searches depth first from this node itself, without using the database's GUID list.
    if (FGUID == aGUID)
        return this;
    for (TTaskNode *child : FChildren)
        if (TTaskNode *found = child->FindTaskByGUIDExSearch(aGUID))
            return found;
    return nullptr;
}

TTaskNode *TTaskNode::FindTaskByCalEventIDExSearch(const QString &aCalendarEventID)
{
    // If several tasks carry the ID, the first in tree order is found, which is also the one that
    // keeps it in CreateCalendarEventIDIndex.
    if (CalendarEventID() == aCalendarEventID)
        return this;
    for (TTaskNode *child : FChildren)
        if (TTaskNode *found = child->FindTaskByCalEventIDExSearch(aCalendarEventID))
            return found;
    return nullptr;
}

void TTaskNode::CreateCalendarEventIDIndex(QHash<QString, TTaskNode *> &aIndexToCreate)
{
    // This may change tasks: the first one in tree order keeps an event ID, and later ones with
    // the same ID lose theirs. Entries already in the index take precedence over tasks met here.
    IterateThroughAllChildren(
        [&aIndexToCreate](TTaskNode *n) {
            const QString &eventID = n->CalendarEventID();
            if (eventID.isEmpty())
                return;
            const auto it = aIndexToCreate.constFind(eventID);
            if (it == aIndexToCreate.constEnd())
                aIndexToCreate.insert(eventID, n);
            else if (it.value() != n) // a second fill of the same index is no duplicate
                n->SetCalendarEventID(QString()); // one event belongs to one task
        },
        true);
}
