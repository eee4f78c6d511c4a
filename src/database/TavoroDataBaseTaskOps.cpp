// Operations of the database that walk or change many tasks at once.

#include "database/TavoroDataBase.h"

#include "dbsettings/AutoFormatMng.h"
#include "dbsettings/ManualSortIndex.h"
#include "dbsettings/ToDoViewsManager.h"
#include "dbsettings/ZUVdbInfo.h"

#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Walks the task tree to edit contexts, flags, dates and texts in bulk, and to sort, search,
// colour, check and count tasks. Tree walks use an explicit stack; where a change may add tasks or
// move several dates, the tasks are first collected in a list. Lookups by GUID rely on a shared
// index that must be rebuilt before it is read, while assignment counters of contexts and flags
// are reset and recounted from the tree. Edits of contexts and flags compare first, so that an
// untouched task keeps its modified date. Manual orders of views and the profile date parameter
// are kept in step with the tasks and the creation date.
const QString kProfileDateParam = QStringLiteral("ProfileDate_Desktop6");

// Pre-order over aRoot's subtree (aRoot itself with bIncludeRoot) with an explicit stack, so
// that the depth of the tree never matters. The children of a node are read when the node is
// left, so a visit may change the node's own children but not those of others.
void WalkPreOrder(TTaskNode *aRoot, bool bIncludeRoot, const std::function<void(TTaskNode *)> &aVisit)
{
    // A null root ends the walk at once, so callers such as ClearPlacesInAllSubtasks and
    // ClearColorCodingRecalculationFlagForBranch can pass their argument on without a test of
    // their own.
    if (!aRoot)
        return;
    std::vector<TTaskNode *> stack;
    if (bIncludeRoot)
        stack.push_back(aRoot);
    else
        for (int i = aRoot->ChildCount() - 1; i >= 0; --i)
            stack.push_back(aRoot->Child(i));
    // The last child is pushed first, so the first child is popped first. For a root with children
    // A and B, the stack holds B, A: A and its whole subtree are visited before B.
    while (!stack.empty()) {
        TTaskNode *n = stack.back();
        stack.pop_back();
        // The node is used again right after the visit to read its children, so a visit must not
        // free the node it is given. Children that the visit adds to this node are walked too.
        aVisit(n);
        for (int i = n->ChildCount() - 1; i >= 0; --i)
            stack.push_back(n->Child(i));
    }
}

// The subtree as a list, so that visits that change the tree cannot disturb the walk.
std::vector<TTaskNode *> CollectPreOrder(TTaskNode *aRoot, bool bIncludeRoot)
{
    // The list is a snapshot of addresses: tasks added later are not in it, and no collected task
    // may be freed before its turn in the caller's loop.
    std::vector<TTaskNode *> nodes;
    WalkPreOrder(aRoot, bIncludeRoot, [&nodes](TTaskNode *n) { nodes.push_back(n); });
    return nodes;
}

// Appends to aTarget the IDs of aSource it lacks; true when it added any.
bool AddMissingIDs(const QList<qint32> &aSource, QList<qint32> &aTarget)
{
    // The test runs against the growing target, so an ID repeated in the source is added once:
    // source {3, 3, 5} and target {5} give {5, 3}. The result tells callers whether the task needs
    // a new modified date.
    bool added = false;
    for (qint32 id : aSource)
        if (!aTarget.contains(id)) {
            aTarget.append(id);
            added = true;
        }
    return added;
}

// Empty dates sort last; a date without time of day counts as 23:59:50 of its day.
double DateKey(TDateTime d)
{
    // The largest double puts a task without a date behind those with one in ascending order. Two
    // empty dates get equal keys and tie, which leaves the decision to the next sort key.
    if (d == 0)
        return std::numeric_limits<double>::max();
    // Day 45000 without a time becomes about 45000.99988, so it follows 45000.5 (noon of that day)
    // and still comes before 45001.
    if (!HasTimePart(d))
        return d + 86390.0 / 86400.0;
    return d;
}

// Uses comparison rather than subtraction, so values far apart cannot overflow. The result is
// exactly -1, 0 or 1, which CompareTasksForSort can negate for descending order.
template <typename T> int CompareValues(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareDates(TDateTime a, TDateTime b)
{
    return CompareValues(DateKey(a), DateKey(b));
}

// Brings the result of a text comparison, whose size is not fixed, to -1, 0 or 1, so that negating
// it for descending order cannot overflow.
int Sign(int aValue)
{
    return aValue < 0 ? -1 : (aValue > 0 ? 1 : 0);
}

// Stands in an empty text for a missing task, so that sorting by folder works for tasks that lie
// in none; two such tasks tie.
QString CaptionOrEmpty(const TTaskNode *aTask)
{
    return aTask ? aTask->Caption() : QString();
}

// The task itself when it is a project, else its nearest project ancestor, else the task.
const TTaskNode *ProjectForSort(const TTaskNode *aTask)
{
    if (aTask->IsProject())
        return aTask;
    const TTaskNode *p = aTask->GetMyProjectTask(false);
    return p ? p : aTask;
}

// An inactive reminder yields 0, which CompareDates treats as an empty date, so under key 16 such
// tasks follow those with an alert. The reminder item is touched only after the activity test.
TDateTime ActiveReminderAlert(const TTaskNode *aTask)
{
    return aTask->IsReminderActive() ? const_cast<TTaskNode *>(aTask)->ReminderItem().NextAlertDateTime() : 0;
}

// Ascending comparison of one key (its absolute value).
int CompareByKey(TTaskNode *a, TTaskNode *b, qint32 aKey)
{
    switch (aKey) {
    // These keys are accepted but order nothing: the pair ties and the next key decides. They can
    // fill the unused places among the four sort keys, which 0 cannot.
    case 1:
    case 6:
    case 25:
        return 0;
    case 2:
        return CompareDates(a->CompletionDateTime(), b->CompletionDateTime());
    case 3:
        return CompareValues(a->Priority(), b->Priority());
    case 4:
        return CompareDates(a->DueDateTime(), b->DueDateTime());
    case 5:
        return CompareValues(a->Effort(), b->Effort());
    case 7:
        return CompareValues(a->Estimate(), b->Estimate());
    case 8:
        return Sign(AnsiCompareText(a->Caption(), b->Caption()));
    case 9:
        return CompareValues(a->Urgency(), b->Urgency());
    case 10:
        return CompareDates(a->ModifiedDateTime(), b->ModifiedDateTime());
    case 11:
        return CompareDates(a->CreatedDateTime(), b->CreatedDateTime());
    case 12:
        if (!a->ReminderCreated() || !b->ReminderCreated())
            return 0;
        return CompareValues(a->ReminderItem().NextAlertDateTime(), b->ReminderItem().NextAlertDateTime());
    case 14:
        return CompareDates(a->StartDateTime(), b->StartDateTime());
    case 15:
        return CompareValues(a->EstimateMax(), b->EstimateMax());
    case 16:
        return CompareDates(ActiveReminderAlert(a), ActiveReminderAlert(b));
    case 17:
        // The operands are swapped here, so a positive key puts the larger goal first: with goals
        // 3 for a and 1 for b, the comparison of 1 with 3 gives -1 and a precedes b.
        return CompareValues(b->GoalForSorting(), a->GoalForSorting());
    case 18:
        // The status comes from the task's own project, so subtasks take the rank of the project
        // they belong to. A task outside any project is asked for its own code.
        return CompareValues(ProjectForSort(a)->ProjectStatusCodeForSort(),
                             ProjectForSort(b)->ProjectStatusCodeForSort());
    case 19: {
        const TTaskNode *ta = a->GetMyTopLevelTask(nullptr);
        const TTaskNode *tb = b->GetMyTopLevelTask(nullptr);
        if (!ta || !tb)
            return 0;
        return Sign(AnsiCompareText(ta->Caption(), tb->Caption()));
    }
    case 20:
        return Sign(AnsiCompareText(a->MyImmediateProject(), b->MyImmediateProject()));
    case 21:
        return CompareValues(a->RecurrencePatternType(), b->RecurrencePatternType());
    case 22:
        return CompareValues(a->FlagIndexForSorting(), b->FlagIndexForSorting());
    case 23:
        // The star counts as 1 and its absence as 0, so starred tasks come last with key 23 and
        // first with key -23.
        return CompareValues(a->Starred() ? 1 : 0, b->Starred() ? 1 : 0);
    case 24:
        return CompareDates(a->StarToggleDateTime(), b->StarToggleDateTime());
    case 26:
        return CompareDates(a->NextReviewDate(), b->NextReviewDate());
    case 27:
        return Sign(AnsiCompareStr(a->TextTag(), b->TextTag()));
    case 28:
        return CompareValues(a->PrjCompletionPercent(), b->PrjCompletionPercent());
    case 29: {
        // A parent that has no parent itself is the root. Its caption is replaced with an empty
        // text, so the top-level tasks tie with one another whatever the root is called.
        auto parentCaption = [](const TTaskNode *t) {
            const TTaskNode *p = t->Parent();
            return (p && p->Parent()) ? p->Caption() : QString();
        };
        return Sign(AnsiCompareText(parentCaption(a), parentCaption(b)));
    }
    case 30:
        return Sign(AnsiCompareText(a->Path(), b->Path()));
    case 31:
        return Sign(AnsiCompareText(CaptionOrEmpty(a->GetMyFolder(false)), CaptionOrEmpty(b->GetMyFolder(false))));
    case 32:
        return Sign(AnsiCompareText(CaptionOrEmpty(a->GetMyFolder(true)), CaptionOrEmpty(b->GetMyFolder(true))));
    case 33: {
        // The start date decides when there is one, otherwise the due date. A task with neither
        // gives 0 and goes last in ascending order.
        auto startOrDue = [](const TTaskNode *t) {
            return t->StartDateTime() != 0 ? t->StartDateTime() : t->DueDateTime();
        };
        return CompareDates(startOrDue(a), startOrDue(b));
    }
    case 34:
        return CompareDates(a->LastReviewed(), b->LastReviewed());
    case 35:
        return Sign(AnsiCompareText(a->MyTopLevelProject(), b->MyTopLevelProject()));
    case 36:
        return Sign(AnsiCompareStr(a->ContextsToStr(QStringLiteral(";")), b->ContextsToStr(QStringLiteral(";"))));
    default:
        // Key 0 ends here too, so unused places must hold a key that ties, such as 1. The
        // exception is raised only when this key is reached, that is, when the keys before it tie
        // for some pair.
        throw TZUVInternalError(QStringLiteral("Internal error: wrong sort setting param ") + QString::number(aKey));
    }
}

void RequireNoDuplicates(TDuplicates aDuplicates)
{
    // The list helpers rely on an item being present at most once: GetTasksWithAllSubtasks stops
    // at a task when Add refuses it, and an accepting list would take the same subtree again.
    if (aDuplicates == dupAccept)
        throw TZUVInternalError(QStringLiteral("Internal error: this list must not contain duplicates"));
}

bool HasAncestorIn(const TTaskNode *aTask, const TListSortedPointers &aList)
{
    // The climb starts at the parent, so a task in the list is not taken for its own ancestor. It
    // goes up to the top, so an ancestor counts even when the levels between are not in the list.
    for (const TTaskNode *p = aTask->Parent(); p; p = p->Parent())
        if (aList.FindObject(p) >= 0)
            return true;
    return false;
}

// Views below aRoot in pre-order.
std::vector<TToDoView *> CollectViews(TToDoView *aRoot)
{
    // The given root view is not part of the result. The views are gathered before the caller
    // handles the first one, in the order in which WalkPreOrder goes through tasks.
    std::vector<TToDoView *> views;
    std::vector<TToDoView *> stack;
    for (int i = aRoot->ChildViews().Count() - 1; i >= 0; --i)
        stack.push_back(aRoot->ChildViews()[i]);
    while (!stack.empty()) {
        TToDoView *v = stack.back();
        stack.pop_back();
        views.push_back(v);
        for (int i = v->ChildViews().Count() - 1; i >= 0; --i)
            stack.push_back(v->ChildViews()[i]);
    }
    return views;
}

// One candidate of FindMostMatchedTask with its ranking values, which are worked out once during
// the walk so that comparisons need not climb the tree again. The fields stand in the order in
// which they decide.
struct TTaskMatchItem
{
    bool CompletedParent = false;
    bool FullMatch = false;
    // Place of the searched text in the caption, counted from 1; a 1 means that the caption begins
    // with it.
    qint32 PosPos = 0;
    qint32 Level = 0;
    qint32 PosInLevel = 0;
    TTaskNode *TaskNode = nullptr;
};

bool MatchesMode(const TTaskNode *aTask, TTaskTypeMatchMode aMode)
{
    switch (aMode) {
    case ttmmProject:
        return aTask->IsProject();
    case ttmmFolder:
        return aTask->IsFolder();
    // Modes other than project and folder put no limit on the kind of task.
    default:
        return true;
    }
}

// The text length of a note as stored (every line ends with CR LF), in bytes of UTF-16.
qint32 NoteSize(const QStringList &aNote)
{
    // Two lines "abc" and "" count (3 + 2) + (0 + 2) = 7 characters, so 14 bytes. The sum is kept
    // in 64 bits and capped at the largest 32-bit value, so a huge note cannot turn the size
    // negative.
    qint64 chars = 0;
    for (const QString &line : aNote)
        chars += line.size() + 2;
    return static_cast<qint32>(std::min<qint64>(chars * 2, std::numeric_limits<qint32>::max()));
}

} // namespace

// ---- Contexts and flags ----------------------------------------------------------------------

void TTavoroDataBase::AddPlacesToAllSubtasks(TTaskNode *aParentTaskNode)
{
    if (!aParentTaskNode)
        return;
    // The parent is the source and is left out of the walk. Subtasks keep the contexts they had,
    // and those that already hold the whole set keep their modified date.
    const QList<qint32> ids = aParentTaskNode->PlacesIDs();
    WalkPreOrder(aParentTaskNode, false, [&ids](TTaskNode *n) {
        if (AddMissingIDs(ids, n->PlacesIDs()))
            n->SetModifiedDateTime(Now());
    });
}

void TTavoroDataBase::AddPlacesFromSourceTaskToTargetTask(TTaskNode *aSourceTaskNode, TTaskNode *aTargetTaskNode,
                                                          bool bAddToSubtasks)
{
    if (!aSourceTaskNode || !aTargetTaskNode)
        return;
    // The IDs are copied before the walk, so the set handed out stays the same even if the source
    // lies in the target's subtree; the source itself lacks none of them and is left unmarked.
    const QList<qint32> ids = aSourceTaskNode->PlacesIDs();
    auto add = [&ids](TTaskNode *n) {
        if (AddMissingIDs(ids, n->PlacesIDs()))
            n->SetModifiedDateTime(Now());
    };
    if (bAddToSubtasks)
        WalkPreOrder(aTargetTaskNode, true, add);
    else
        add(aTargetTaskNode);
}

void TTavoroDataBase::ReplacePlacesInAllSubtasks(TTaskNode *aParentTaskNode)
{
    if (!aParentTaskNode)
        return;
    const QList<qint32> ids = aParentTaskNode->PlacesIDs();
    // Every task whose contexts change is marked modified, also when they become empty.
    WalkPreOrder(aParentTaskNode, false, [&ids](TTaskNode *n) {
        // The lists are compared with their order: {1, 2} against {2, 1} counts as a difference,
        // so the task gets the parent's order and is marked as modified.
        if (n->PlacesIDs() == ids)
            return;
        n->PlacesIDs() = ids;
        n->SetModifiedDateTime(Now());
    });
}

void TTavoroDataBase::ClearPlacesInAllSubtasks(TTaskNode *aParentTaskNode)
{
    // The given task loses its contexts too, unlike in ReplacePlacesInAllSubtasks, where it serves
    // as the source and stays as it is.
    WalkPreOrder(aParentTaskNode, true, [](TTaskNode *n) {
        if (n->PlacesIDs().isEmpty())
            return;
        n->PlacesIDs().clear();
        n->SetModifiedDateTime(Now());
    });
}

void TTavoroDataBase::ForEachTaskUnderStampLimit(qint64 aModifStampLimit,
                                                 const std::function<void(TTaskNode *)> &aVisit)
{
    WalkPreOrder(FTaskTreeRoot.get(), true, [&](TTaskNode *n) {
        // A limit of -10 switches the filter off. With a limit of 500, a task stamped 500 is
        // visited and one stamped 501 is not, but the subtasks of a skipped task are still
        // examined, since the return leaves just this visit.
        if (aModifStampLimit != -10 && n->ModificationStamp() > aModifStampLimit)
            return;
        aVisit(n);
    });
}

void TTavoroDataBase::RemovePlaceIDFromAllTasks(qint32 aPlaceID)
{
    ForEachTaskUnderStampLimit(-10, [aPlaceID](TTaskNode *n) {
        if (n->PlacesIDs().removeAll(aPlaceID) > 0)
            n->SetModifiedDateTime(Now());
    });
}

void TTavoroDataBase::ReplacePlaceIDToPlaceID(qint32 aCurPlaceID, qint32 aNewPlaceID)
{
    // Without this test, equal IDs would be harmful: the new ID would be found in the list below
    // and removeAll would then take the context off the task.
    if (aCurPlaceID == aNewPlaceID)
        return;
    ForEachTaskUnderStampLimit(-10, [aCurPlaceID, aNewPlaceID](TTaskNode *n) {
        QList<qint32> &ids = n->PlacesIDs();
        const qsizetype i = ids.indexOf(aCurPlaceID);
        if (i < 0)
            return;
        // A task that already has the new context just loses the old one; otherwise the new ID
        // takes the old one's position. Replacing 4 with 7 turns {4, 7, 9} into {7, 9}; replacing
        // 4 with 8 gives {8, 7, 9}.
        if (ids.contains(aNewPlaceID))
            ids.removeAll(aCurPlaceID);
        else
            ids[i] = aNewPlaceID;
        n->SetModifiedDateTime(Now());
    });
}

void TTavoroDataBase::RemoveFlagIDFromAllTasks(qint32 aFlagID)
{
    ForEachTaskUnderStampLimit(-10, [aFlagID](TTaskNode *n) {
        // -1 stands for no flag. Without the second test, a call with -1 would mark every
        // unflagged task as modified although nothing changed.
        if (n->Flag() != aFlagID || aFlagID == -1)
            return;
        n->SetFlag(-1);
        n->SetModifiedDateTime(Now());
    });
}

void TTavoroDataBase::ReplaceFlagIDToFlagID(qint32 aCurFlagID, qint32 aNewFlagID)
{
    if (aCurFlagID == aNewFlagID)
        return;
    ForEachTaskUnderStampLimit(-10, [aCurFlagID, aNewFlagID](TTaskNode *n) {
        // There is no exception for -1 here: with -1 as the current ID, the tasks without a flag
        // receive the new one.
        if (n->Flag() != aCurFlagID)
            return;
        n->SetFlag(aNewFlagID);
        n->SetModifiedDateTime(Now());
    });
}

void TTavoroDataBase::UpdateTaskCountAssignedToContexts()
{
    // The counters are increased one by one during the walk, so they must start from 0 or a
    // repeated call would count the same tasks again.
    for (int i = 0; i < FPlacesList->Count(); ++i)
        FPlacesList->GetTaskPlace(i)->SetNumberOfTasksAssigned(0);
    WalkPreOrder(FTaskTreeRoot.get(), false, [this](TTaskNode *n) {
        QList<qint32> &ids = n->PlacesIDs();
        if (ids.isEmpty())
            return;
        QSet<qint32> met;
        // Counting also tidies the list: unknown and repeated IDs are removed without marking the
        // task as modified. Going backwards keeps the positions still to be read valid. With 9
        // unknown, {5, 9, 5} counts the last 5, drops 9, then drops the first 5 and leaves {5}.
        for (qsizetype i = ids.size() - 1; i >= 0; --i) {
            TTaskPlace *place = FPlacesList->FindByID(ids.at(i));
            if (!place || met.contains(ids.at(i))) {
                ids.removeAt(i);
                continue;
            }
            met.insert(ids.at(i));
            place->SetNumberOfTasksAssigned(place->NumberOfTasksAssigned() + 1);
        }
    });
}

void TTavoroDataBase::UpdateTaskCountAssignedToFlags()
{
    for (int i = 0; i < FFlagsList->Count(); ++i)
        FFlagsList->GetTaskFlag(i)->SetNumberOfTasksAssigned(0);
    WalkPreOrder(FTaskTreeRoot.get(), false, [this](TTaskNode *n) {
        if (n->Flag() == -1)
            return;
        // A flag ID missing from the list is passed over and stays on the task;
        // CheckFlagsIntegrity is what resets it.
        if (TTaskFlag *flag = FFlagsList->FindByID(n->Flag()))
            flag->SetNumberOfTasksAssigned(flag->NumberOfTasksAssigned() + 1);
    });
}

// ---- Subtasks and task lists -------------------------------------------------------------------

void TTavoroDataBase::CompleteUncompleteSubtasks(TTaskNode *aTaskNode, bool aComplete)
{
    if (!aTaskNode)
        return;
    // Completing may add occurrences to the tree: the walk works on the tasks there were.
    for (TTaskNode *n : CollectPreOrder(aTaskNode, true)) {
        if (aComplete)
            n->CompleteBranchTask();
        else
            n->UncompleteBranchTask();
    }
}

void TTavoroDataBase::StoreImediateSubtasks(TTaskNode *aParentTaskNode, TTaskNodeList &aListToStoreState)
{
    // First half of a pair: call this before tasks are added, then give the same list to
    // IdentifyNewSubtasks. With a null parent the list is left empty rather than holding an older
    // state.
    aListToStoreState.clear();
    if (aParentTaskNode)
        aListToStoreState = aParentTaskNode->Children();
}

void TTavoroDataBase::IdentifyNewSubtasks(TTaskNode *aParentTaskNode, TTaskNodeList &aListOfPrevStateAndResult)
{
    // The argument is both the earlier state and the answer, so the new children are gathered
    // apart and put into it at the end. An empty earlier state makes each present child new; a
    // null parent gives an empty result.
    TTaskNodeList result;
    if (aParentTaskNode) {
        // Only addresses are compared: earlier children may have been freed since.
        const QSet<const TTaskNode *> before(aListOfPrevStateAndResult.cbegin(), aListOfPrevStateAndResult.cend());
        for (TTaskNode *child : aParentTaskNode->Children())
            if (!before.contains(child))
                result.append(child);
    }
    aListOfPrevStateAndResult = result;
}

void TTavoroDataBase::GetTasksWithAllSubtasks(const TTaskNodeList &aInTaskList, TListSortedPointers &aOutTaskList)
{
    RequireNoDuplicates(aOutTaskList.Duplicates());
    for (TTaskNode *task : aInTaskList) {
        // A task already in the output is skipped along with its subtree, so a list that is not
        // empty at the call must hold whole subtrees. Within one call either order works: after a
        // child, its parent is still added, and the walk stops where it meets the child again.
        if (!task || aOutTaskList.FindObject(task) >= 0)
            continue;
        std::vector<TTaskNode *> stack{task};
        while (!stack.empty()) {
            TTaskNode *n = stack.back();
            stack.pop_back();
            if (aOutTaskList.Add(n) < 0)
                continue; // met before: its subtree is in already
            for (int i = n->ChildCount() - 1; i >= 0; --i)
                stack.push_back(n->Child(i));
        }
    }
}

void TTavoroDataBase::GetTopParentsOnly(const TListSortedPointers &aInTaskList, TTaskNodeList &aOutTaskList)
{
    RequireNoDuplicates(aInTaskList.Duplicates());
    // The output is appended to, not cleared. For a chain A, B, C with A and C in the list, C is
    // left out although its direct parent B is not listed.
    for (const void *item : aInTaskList) {
        auto *task = static_cast<TTaskNode *>(const_cast<void *>(item));
        if (!HasAncestorIn(task, aInTaskList))
            aOutTaskList.append(task);
    }
}

void TTavoroDataBase::LeaveTopParentsOnly(TListSortedPointers &aTaskList)
{
    RequireNoDuplicates(aTaskList.Duplicates());
    // A task's top ancestor in the list is never removed, so deciding first changes nothing.
    std::vector<int> toRemove;
    // Positions are gathered from the highest down, so each deletion leaves the remaining ones
    // valid: with 4 and 1 to go, deleting 4 does not move the item at 1.
    for (int i = aTaskList.Count() - 1; i >= 0; --i)
        if (HasAncestorIn(static_cast<const TTaskNode *>(aTaskList[i]), aTaskList))
            toRemove.push_back(i);
    for (int i : toRemove)
        aTaskList.Delete(i);
}

int TTavoroDataBase::CompareTasksForSort(TTaskNode *aTask1, TTaskNode *aTask2, const std::array<qint32, 4> &aSortKeys)
{
    // The first key that does not tie decides, and a negative key reverses the order. With keys
    // {-3, 4, 1, 1}, priority 200 precedes 100, and equal priorities go by due date. The reversal
    // covers empty dates as well: key -4 puts tasks without a due date first.
    for (qint32 key : aSortKeys) {
        const qint32 k = key < 0 ? -key : key;
        const int c = CompareByKey(aTask1, aTask2, k);
        if (c != 0)
            return key < 0 ? -c : c;
    }
    return 0;
}

void TTavoroDataBase::SortSubtasks(TTaskNode *aTaskNode, qint32 aSort1, qint32 aSort2, qint32 aSort3, qint32 aSort4,
                                   bool bRecursively)
{
    if (!aTaskNode)
        return;
    // The keys travel with the comparison: no shared state, so sorts may nest or overlap.
    const std::array<qint32, 4> keys{aSort1, aSort2, aSort3, aSort4};
    std::vector<TTaskNode *> stack{aTaskNode};
    while (!stack.empty()) {
        TTaskNode *parent = stack.back();
        stack.pop_back();
        // Sorted aside: a comparison that raises leaves the children as they were.
        std::vector<TTaskNode *> order(parent->Children().cbegin(), parent->Children().cend());
        // The sort is stable, so tasks that tie on the four keys keep their present order among
        // themselves.
        std::stable_sort(order.begin(), order.end(), [&keys](TTaskNode *a, TTaskNode *b) {
            return CompareTasksForSort(a, b, keys) < 0;
        });
        // The new positions 0, 1, 2 and so on are first written into the tasks;
        // SortChildrenByIndex then moves the children to match. Sorting before this loop would
        // restore the order of the old indexes, and renumbering has to follow the move for the
        // same reason.
        for (size_t i = 0; i < order.size(); ++i)
            order[i]->SetIndexRaw(static_cast<qint32>(i));
        parent->SortChildrenByIndex();
        parent->RenumberChildIndexes(true, 0, 100);
        parent->SetModifiedDateTime(Now());
        if (bRecursively)
            for (int i = parent->ChildCount() - 1; i >= 0; --i)
                stack.push_back(parent->Child(i));
    }
}

// ---- Colour coding -----------------------------------------------------------------------------

TTaskNode *TTavoroDataBase::CalcTaskColorCoding(TTaskNode *aTaskNode)
{
    if (!aTaskNode)
        return nullptr;
    // The look is built in layers, strongest first: the task's own settings, then its ancestors
    // from the nearest up, then the automatic format, then the formats for the task's state. The
    // ancestor and state layers fill what is still unset.
    recColorCodingData work;
    InitColorCodingData(work);
    if (const recColorCodingData *own = aTaskNode->GetCustomColorCoding())
        CopyColorCodingData(*own, work, true);
    // Ancestors below the root lay their inherited look under the task's.
    const TTaskNode *root = FTaskTreeRoot.get();
    // The climb begins at the task itself and stops before the root. It also stops at a node
    // without a parent, so a task outside the tree is handled without reaching the database root.
    for (const TTaskNode *n = aTaskNode; n && n != root && n->Parent(); n = n->Parent()) {
        const recColorCodingData *rec = n->GetCustomColorCoding();
        if (!rec)
            continue;
        if (rec->ChildrenIheritColorCoding != 0)
            FillUnsetColorCodingData(*rec, work);
        // The side bar colour comes down from the nearest task that has one, even if that task
        // does not pass on the rest of its colours; this is why the test stands outside the
        // inheritance condition.
        if (work.SideBarColor == ccUnsetInt)
            work.SideBarColor = rec->SideBarColor;
    }
    recColorCodingData &result = aTaskNode->ResultColorCoding();
    CopyColorCodingData(work, result, true);
    FAutoFormatManager->EvaluateColorCodingFormat(aTaskNode, result);
    // The order of these state formats is their priority, since each fills just what is unset. A
    // completed project takes the look of completed tasks, and the project format adds what that
    // one leaves open.
    if (aTaskNode->IsCompleted())
        FillUnsetColorCodingData(CompletedTasksFormat, result);
    if (aTaskNode->TmpHideInToDo())
        FillUnsetColorCodingData(HideBranchInTodoFormat, result);
    if (aTaskNode->IsFolder())
        FillUnsetColorCodingData(NonActionableTasksFormat, result);
    if (aTaskNode->IsProject())
        FillUnsetColorCodingData(ProjectsFormat, result);
    if ((aTaskNode->StartDateTime() == 0 || aTaskNode->StartDateTime() <= Now()) && aTaskNode->IsActiveAction()
        && !aTaskNode->AllAssignedContextsClosed())
        FillUnsetColorCodingData(ActiveTasksFormat, result);
    if (aTaskNode->IsProject())
        aTaskNode->UpdateProjectProperties();
    aTaskNode->SetColorCodingCalculated(true);
    return aTaskNode;
}

bool TTavoroDataBase::EvaluateColorCodingIcons(TTaskNode *aTaskNode,
                                               std::unique_ptr<TColorCodingIconList> &aColorCodingIcons)
{
    return FAutoFormatManager->EvaluateColorCodingIcons(aTaskNode, aColorCodingIcons);
}

void TTavoroDataBase::ClearColorCodingRecalculationFlagForBranch(TTaskNode *aTaskRoot)
{
    // Colours are inherited, so a change to one task can alter the look of those below it; the
    // flag is therefore reset for the task and its whole branch. CalcTaskColorCoding sets it
    // again.
    WalkPreOrder(aTaskRoot, true, [](TTaskNode *n) { n->SetColorCodingCalculated(false); });
}

// ---- Integrity -----------------------------------------------------------------------------------

void TTavoroDataBase::CheckAllDatabaseIntegrity()
{
    // Contexts are not part of this check: unknown context IDs are dropped by
    // UpdateTaskCountAssignedToContexts when it recounts.
    CheckFlagsIntegrity();
}

void TTavoroDataBase::CheckFlagsIntegrity()
{
    WalkPreOrder(FTaskTreeRoot.get(), false, [this](TTaskNode *n) {
        // The root is not visited. A flag that is still in the list stays as it is, and a task
        // without a flag needs no lookup; the rest lose an ID that leads nowhere.
        if (n->Flag() == -1 || FFlagsList->FindByID(n->Flag()))
            return;
        n->SetFlag(-1);
        n->UpdateModificationStamp();
    });
}

void TTavoroDataBase::CheckTaskGuidsUnique(QStringList &aStringList, TTaskNode *aTaskNode)
{
    TTaskNode *start = aTaskNode ? aTaskNode : FTaskTreeRoot.get();
    // The lock is held from clearing to the end of the walk, because the shared index serves here
    // as the set of GUIDs met so far and is incomplete in between.
    std::lock_guard lock(FTaskNodesSortedByGUIDs.CriticalSection());
    FTaskNodesSortedByGUIDs.Clear();
    // Marked before the walk, so that the partial index is never taken for a whole one.
    FTasksGUIDIndexRebuildNeeded = true;
    WalkPreOrder(start, true, [&](TTaskNode *n) {
        // The later task is reported against the first one met and is not added to the index.
        // Three tasks with one GUID thus give two lines, both naming the first task.
        if (TTaskNode *other = FTaskNodesSortedByGUIDs.FindTaskNode(n->GUID())) {
            aStringList.append(n->Caption() + QLatin1Char(' ') + GUIDToStrAlways(n->GUID()) + QStringLiteral(" | ")
                               + other->Caption() + QLatin1Char(' ') + GUIDToStrAlways(other->GUID()));
            return;
        }
        FTaskNodesSortedByGUIDs.Add(n);
    });
    FTasksGUIDIndexRebuildNeeded = true;
}

void TTavoroDataBase::CheckFixManualOderingIngegrity()
{
    for (qint32 id : FToDoViewManager->ManualOrderingList().ViewIDs())
        if (!FToDoViewManager->GetViewByID(id))
            FToDoViewManager->RemoveManualSortIndex(id);
}

// ---- Manual order of views ---------------------------------------------------------------------

TToDoManualSortIndex *TTavoroDataBase::GetToDoManualSortIndexForView(const QString &aViewName)
{
    TToDoView *view = FToDoViewManager->GetViewByName(aViewName);
    return view ? view->ToDoManualSortIndex() : nullptr;
}

void TTavoroDataBase::ReplaceToDoManualSortIndex(const QString &aViewName,
                                                 std::unique_ptr<TToDoManualSortIndex> aNewToDoManualSortIndex)
{
    // The new index is owned by this method from the call on: when no view has the given name, it
    // is destroyed on return and nothing is replaced.
    if (TToDoView *view = FToDoViewManager->GetViewByName(aViewName))
        view->ReplaceToDoManualSortIndex(std::move(aNewToDoManualSortIndex));
}

bool TTavoroDataBase::IsViewInManualSortingMode_ToDoViewManager(const QString &aViewName) const
{
    TToDoView *view = FToDoViewManager->GetViewByName(aViewName);
    return view && view->Sorting().ManualSorting;
}

qint32 TTavoroDataBase::CompactManualSortIndexesForView(const QString &aViewName)
{
    return CompactManualSortIndexesForView(FToDoViewManager->GetViewByName(aViewName));
}

qint32 TTavoroDataBase::CompactManualSortIndexesForView(TToDoView *aToDoView)
{
    // A view without an ID of its own has no manual order.
    if (!aToDoView || aToDoView->ID() < 1)
        return 0;
    // A view that is not sorted by hand has its stored order cleared as a whole. The entries lost
    // this way are not in the returned count, which covers just the ones removed singly below.
    if (!aToDoView->Sorting().ManualSorting) {
        if (aToDoView->IsToDoManualSortIndexExists())
            aToDoView->ClearManualSorting();
        return 0;
    }
    if (!aToDoView->IsToDoManualSortIndexExists())
        return 0;
    TToDoManualSortIndex *index = aToDoView->ToDoManualSortIndex();
    if (!index)
        return 0;
    // The index must be current before the loop, since a task it does not find is taken to be
    // gone. With an outdated index, entries of existing tasks would be dropped and their manual
    // places lost.
    RebuildTaskNodesGUIDListIfNeeded();
    const bool starredView = aToDoView->ToDoViewType() == tdvtStarred;
    // Dates count in days, so a task whose star was taken off keeps its place in a starred view
    // for five days: toggled two days ago it stays, six days ago it goes. Starring it again in
    // time finds the old place.
    const TDateTime keepSince = Now() - 5;
    qint32 removed = 0;
    for (int g = 0; g < index->Count(); ++g) {
        TGroupManualSortIndex *group = index->Group(g);
        // Runs from the last item to the first, so that a removal shifts only items that were
        // already examined.
        for (int i = group->Count() - 1; i >= 0; --i) {
            const TTaskNode *task = FTaskNodesSortedByGUIDs.FindTaskNode((*group)[i]->GUID);
            const bool drop = !task
                              || (starredView && !task->Starred() && task->StarToggleDateTime() < keepSince);
            if (drop) {
                group->RemoveItemIndex(i);
                ++removed;
            }
        }
    }
    return removed;
}

qint32 TTavoroDataBase::CompactManualSortIndexesAllViews()
{
    qint32 removed = 0;
    for (TToDoView *view : CollectViews(FToDoViewManager->RootView()))
        removed += CompactManualSortIndexesForView(view);
    return removed;
}

TVTVColumns *TTavoroDataBase::GetColumnsForToDoView(qint32 aToDoViewID) const
{
    TToDoView *view = FToDoViewManager->GetViewByID(aToDoViewID);
    return view ? &view->Columns() : nullptr;
}

// ---- GUID replacements of an import --------------------------------------------------------------

void TTavoroDataBase::AddDependencyGUIDReplacement(const TGUID &aGUIDfrom, const TGUID &aGUIDto)
{
    // The list is created with the first replacement; until then, and after
    // ClearGUIDReplacementLists, the pointer is null and has to be tested before use.
    if (!FDependencyGUIDReplacementList)
        FDependencyGUIDReplacementList = std::make_unique<TGUIDReplacementItemList>();
    FDependencyGUIDReplacementList->AddReplacementGUID(aGUIDfrom, aGUIDto);
}

void TTavoroDataBase::AddTaskForGUIDReplacement(TTaskNode *aTaskNode)
{
    if (!aTaskNode)
        return;
    if (!FTasksWhereGUIDReplacementNeeded)
        FTasksWhereGUIDReplacementNeeded = std::make_unique<TTaskNodeList>();
    FTasksWhereGUIDReplacementNeeded->append(aTaskNode);
}

void TTavoroDataBase::ClearGUIDReplacementLists()
{
    FDependencyGUIDReplacementList.reset();
    FTasksWhereGUIDReplacementNeeded.reset();
}

void TTavoroDataBase::ForgetTaskInTaskOps(const TTaskNode *aTaskNode)
{
    // The list holds plain pointers without owning the tasks, so a task about to be freed has to
    // be taken out. The same task may have been added more than once, hence removeAll.
    if (FTasksWhereGUIDReplacementNeeded)
        FTasksWhereGUIDReplacementNeeded->removeAll(const_cast<TTaskNode *>(aTaskNode));
}

// ---- Search and statistics -----------------------------------------------------------------------

TTaskNode *TTavoroDataBase::FindMostMatchedTask(const QString &aTaskCaption, TTaskTypeMatchMode aWhatToFind,
                                                TTaskNode *aCurrentTask)
{
    const QString s = Trim(aTaskCaption).toLower();
    std::vector<TTaskMatchItem> candidates;
    WalkPreOrder(FTaskTreeRoot.get(), false, [&](TTaskNode *n) {
        if (!MatchesMode(n, aWhatToFind))
            return;
        const QString t = Trim(n->Caption()).toLower();
        const qsizetype pos = t.indexOf(s);
        // An empty search text is found at position 0 of every caption, so it leaves all tasks of
        // the wanted kind as candidates, and ranking alone picks the result.
        if (pos < 0)
            return;
        // With a current task given, neither that task, nor its present parent, nor a task below
        // it can be the result.
        if (aCurrentTask
            && (n == aCurrentTask || n == aCurrentTask->Parent() || n->IsDescendantOf(aCurrentTask)))
            return;
        TTaskMatchItem item;
        item.CompletedParent = n->IsCompleted() || n->IsAnyMyParentCompleted();
        item.FullMatch = t == s;
        item.PosPos = static_cast<qint32>(pos) + 1;
        item.Level = n->Level();
        item.PosInLevel = n->Position();
        item.TaskNode = n;
        candidates.push_back(item);
    });
    // For "plan", the caption "Plan" beats "Plan trip" as a full match, and "Plan trip" beats "My
    // plan" because the text begins at 1 instead of 4. A task that is completed or lies under a
    // completed one ranks behind the open ones, even with a full match.
    const auto better = [](const TTaskMatchItem &a, const TTaskMatchItem &b) {
        if (a.CompletedParent != b.CompletedParent)
            return !a.CompletedParent;
        if (a.FullMatch != b.FullMatch)
            return a.FullMatch;
        if (a.PosPos != b.PosPos)
            return a.PosPos < b.PosPos;
        if (a.Level != b.Level)
            return a.Level < b.Level;
        return a.PosInLevel < b.PosInLevel;
    };
    // Among candidates that tie on every value, the first one in the walk is returned.
    const auto best = std::min_element(candidates.begin(), candidates.end(), better);
    return best == candidates.end() ? nullptr : best->TaskNode;
}

void TTavoroDataBase::PrepareDatabaseInfo(TZUVdbInfo &aZUVdbInfo, TTaskNode *aTaskNodeRoot, bool bInitialClear)
{
    TZUVdbInfo &info = aZUVdbInfo;
    if (bInitialClear)
        info.Clear();
    TTaskNode *root = aTaskNodeRoot ? aTaskNodeRoot : FTaskTreeRoot.get();
    const bool isDatabaseRoot = root == FTaskTreeRoot.get();
    const TDateTime now = Now();
    const TDateTime today = Date();
    RebuildTaskNodesGUIDListIfNeeded();

    // The database root is a container and is not counted as a task, whereas the top task of a
    // chosen branch is.
    WalkPreOrder(root, !isDatabaseRoot, [&](TTaskNode *n) {
        ++info.TaskCount;
        if (n->IsCompleted()) {
            ++info.Completed;
            CountDateInRecentPeriods(n->CompletionDateTime(), info.CompletedToday, info.CompletedYesterday,
                                     info.CompletedThisWeek, info.CompletedLastWeek, info.CompletedThisMonth,
                                     info.CompletedLastMonth, info.CompletedThisYear, info.CompletedLastYear);
        }
        CountDateInRecentPeriods(n->ModifiedDateTime(), info.ModifiedToday, info.ModifiedYesterday,
                                 info.ModifiedThisWeek, info.ModifiedLastWeek, info.ModifiedThisMonth,
                                 info.ModifiedLastMonth, info.ModifiedThisYear, info.ModifiedLastYear);
        CountDateInRecentPeriods(n->CreatedDateTime(), info.CreatedToday, info.CreatedYesterday, info.CreatedThisWeek,
                                 info.CreatedLastWeek, info.CreatedThisMonth, info.CreatedLastMonth,
                                 info.CreatedThisYear, info.CreatedLastYear);
        if (n->Starred())
            ++info.StarredNow;
        if (n->StarToggleDateTime() != 0)
            CountDateInRecentPeriods(n->StarToggleDateTime(), info.StarredToday, info.StarredYesterday,
                                     info.StarredThisWeek, info.StarredLastWeek, info.StarredThisMonth,
                                     info.StarredLastMonth, info.StarredThisYear, info.StarredLastYear);
        if (n->HasDependency()) {
            ++info.Dependency;
            // Read without dropping anything: statistics leave the tasks as they are.
            bool incomplete = false;
            const TDependTaskList *deps = n->DependencyListIfCreated();
            for (int i = 0; i < deps->Count() && !incomplete; ++i) {
                const TTaskNode *target = FTaskNodesSortedByGUIDs.FindTaskNode(deps->GetItem(i)->GUID);
                // A dependency whose target no longer exists does not count as open. The search
                // ends at the first open target, since one is enough to put the task among those
                // still waiting.
                incomplete = target && !target->IsCompleted();
            }
            ++(incomplete ? info.NonCompletedDependency : info.CompletedDependency);
        }
        if (n->IsProject()) {
            ++info.ProjectCount;
            switch (n->ProjectStatus()) {
            case 0:
                ++info.ProjectNotStarted;
                break;
            case 1:
                ++info.ProjectInProgress;
                break;
            case 2:
                ++info.ProjectSuspended;
                break;
            case 3:
                ++info.ProjectCompleted;
                break;
            default:
                break;
            }
        }
        const TDateTime due = n->DueDateTime();
        // A due date with a time is overdue as soon as that moment has passed; one without a time
        // only from the next day on, so a task due today is not counted yet.
        if (!n->IsCompleted() && due != 0 && (HasTimePart(due) ? due < now : due < today))
            ++info.Overdue;
        if (n->ScheduleType() == 2)
            ++info.RecurrentItems;
        if (n->IsFolder())
            ++info.Folders;
        if (n->IsReminderActive())
            ++info.Reminders;
        if (!n->Note().isEmpty()) {
            const qint32 size = NoteSize(n->Note());
            ++info.TasksWithNotesCount;
            // The addition is done in 64 bits and capped before it goes back into the 32-bit
            // total, so many large notes leave it at its maximum instead of overflowing.
            info.NotesSumSize = static_cast<qint32>(
                std::min<qint64>(static_cast<qint64>(info.NotesSumSize) + size, std::numeric_limits<qint32>::max()));
            info.MaxNotesSize = std::max(info.MaxNotesSize, size);
        }
        // The strict comparison keeps the first parent met when several have the same largest
        // number of subtasks.
        if (n->ChildCount() > info.MaxNumberOfSubtasks) {
            info.MaxNumberOfSubtasks = n->ChildCount();
            info.ParentNameWithMaxNumberOfSubtasks = n->Path() + n->Caption();
        }
        if (info.AddCalcForHeavyParams) {
            if (n->IsActiveAction() && (n->StartDateTime() == 0 || n->StartDateTime() <= now))
                ++info.ActiveActions;
            if (n->HideInToDo() || n->IsAnyMyParentHideInTodo()) {
                ++info.HideInToDo;
                // The three counters share out the hidden tasks without overlap, folders first: a
                // completed folder is counted as a folder, not as completed.
                if (n->IsFolder())
                    ++info.HideInToDoFolders;
                else if (n->IsCompleted())
                    ++info.HideInToDoCompleted;
                else
                    ++info.HideInToDoNotCompleted;
            }
            if (n->Estimate() > 0) {
                info.EstimateMin += n->Estimate();
                info.EstimateMax += n->EstimateMax();
            }
        }
    });

    info.DBCreated = FCreationDateTime;
    info.DBSize = FDBFileSize;
    info.Contexts = FPlacesList->Count();
    // The flag list also contains the entry for no flag, with ID -1, which is not a flag of the
    // user; the loop over the flags below leaves it out as well.
    info.Flags = FFlagsList->Count() - 1;
    info.DeletedTasks = FASyncDeletedTasks.Count();
    info.DeletedContexts = FASyncDeletedPlaces.Count();
    info.DeletedFlags = FASyncDeletedFlags.Count();
    // The assignment counters are refreshed just before they are read. They cover the whole
    // database, even when the other figures are for one branch.
    UpdateTaskCountAssignedToContexts();
    UpdateTaskCountAssignedToFlags();
    for (int i = 0; i < FPlacesList->Count(); ++i)
        if (FPlacesList->GetTaskPlace(i)->NumberOfTasksAssigned() > 0)
            ++info.ContextsAssigned;
    for (int i = 0; i < FFlagsList->Count(); ++i) {
        const TTaskFlag *flag = FFlagsList->GetTaskFlag(i);
        if (flag->ID() != -1 && flag->NumberOfTasksAssigned() > 0)
            ++info.FlagsAssigned;
    }
    // The walk left out the database root, so its own number of children is compared here; it is
    // shown as a backslash, since it has no path to name.
    if (isDatabaseRoot && root->ChildCount() > info.MaxNumberOfSubtasks) {
        info.ParentNameWithMaxNumberOfSubtasks = QStringLiteral("\\");
        info.MaxNumberOfSubtasks = root->ChildCount();
    }
    if (info.AddCalcForHeavyParams)
        for (TToDoView *view : CollectViews(FToDoViewManager->RootView())) {
            const TToDoManualSortIndex *index = FToDoViewManager->FindManualSortIndexByViewID(view->ID());
            if (!index)
                continue;
            qint32 total = 0;
            for (int g = 0; g < index->Count(); ++g)
                total += index->Group(g)->Count();
            if (total > 0)
                info.ViewsManualIndexes.emplace_back(view->ViewName(), total);
        }
}

// ---- Profile parameters and the creation date ----------------------------------------------------

const QString &TTavoroDataBase::ProfileDateParamName()
{
    return kProfileDateParam;
}

void TTavoroDataBase::AddProfileDateParam(bool bForce, bool bStamp, TDateTime aDate)
{
    if (aDate == 0)
        aDate = FCreationDateTime;
    // The entry is appended without looking for an existing one, so this is for a missing
    // parameter; SetProfileDateParam makes that check first.
    FCustomProfileConfigParams.Add(kProfileDateParam + QLatin1Char('=') + DateTimeToISOText(false, aDate));
    FCustomProfileConfigStamps[kProfileDateParam] = bStamp ? NextModificationStamp(bForce) : 1;
}

void TTavoroDataBase::SetProfileDateParam(bool bForce, bool bStamp, TDateTime aDate)
{
    const int i = FCustomProfileConfigParams.IndexOfName(kProfileDateParam);
    if (i < 0) {
        AddProfileDateParam(false, bStamp, aDate);
        return;
    }
    const QString text = DateTimeToISOText(false, aDate);
    // The comparison is made on the text as it would be stored. When nothing would change there,
    // the modification stamp stays as it is, too.
    if (FCustomProfileConfigParams.ValueFromIndex(i) == text)
        return;
    FCustomProfileConfigParams.Put(i, FCustomProfileConfigParams.Names(i) + QLatin1Char('=') + text);
    // The stamp is filed under the name as it stands in the list.
    // FileDateInCustomProfileModifStamp and UpdateModifStampForCreationDateProfileConfigParam look
    // it up in the same way, so the two must not drift apart.
    FCustomProfileConfigStamps[FCustomProfileConfigParams.Names(i)] = bStamp ? NextModificationStamp(bForce) : 1;
}

TDateTime TTavoroDataBase::FileDateInCustomProfileConfigParam()
{
    // A missing, empty or unreadable value all give false, so the caller needs no exception
    // handling and can repair the parameter.
    auto parse = [this](TDateTime &aValue) {
        const QString text = Trim(FCustomProfileConfigParams.Values(kProfileDateParam));
        if (text.isEmpty())
            return false;
        try {
            aValue = ISOTextToDateTime(text);
            return true;
        } catch (const EConvertError &) {
            return false;
        }
    };
    TDateTime value = 0;
    if (parse(value))
        return value;
    // Reading can therefore write: a parameter that cannot be read is replaced with the creation
    // date and read again. If that fails as well, the creation date is returned directly.
    SetProfileDateParam(false, true, FCreationDateTime);
    if (parse(value))
        return value;
    return FCreationDateTime;
}

qint64 TTavoroDataBase::FileDateInCustomProfileModifStamp() const
{
    const int i = FCustomProfileConfigParams.IndexOfName(kProfileDateParam);
    // 0 stands for a missing parameter as well as for one that has no stamp on record.
    if (i < 0)
        return 0;
    return FCustomProfileConfigStamps.value(FCustomProfileConfigParams.Names(i), 0);
}

void TTavoroDataBase::UpdateModifStampForCreationDateProfileConfigParam()
{
    const int i = FCustomProfileConfigParams.IndexOfName(kProfileDateParam);
    if (i >= 0)
        FCustomProfileConfigStamps[FCustomProfileConfigParams.Names(i)] = NextModificationStamp(true);
}

void TTavoroDataBase::ResetCreateModificationDateTime(TDateTime aNewDateTime, bool bUpdateModifStamp)
{
    FCreationDateTime = aNewDateTime;
    FMaxModificationDateTime = aNewDateTime;
    SetProfileDateParam(false, bUpdateModifStamp, aNewDateTime);
}

// ---- Tools that rewrite dates or texts -----------------------------------------------------------

bool TTavoroDataBase::ShiftRecurringDueDate(TTaskNode *aTaskNode, TDateTime aNewDay)
{
    const TDateTime oldDue = aTaskNode->DueDateTime();
    const TDateTime oldStart = aTaskNode->StartDateTime();
    const double time = TimePartOf(oldDue);
    // The time of day is kept and only the day replaced: due 45000.375 (09:00) moved to day 45010
    // gives 45010.375. A fraction below 1e-13 is rounding noise and counts as no time.
    TDateTime newDue = DateOf(aNewDay) + (time < 1e-13 ? 0 : time);
    // A task without a pattern, or with one that counts from completion, takes the plain new day;
    // for the others the rule may move it on to a day that fits the pattern.
    if (aTaskNode->RecurrencePatternCreated() && !aTaskNode->RecurrencePattern().UseCompletionDate()) {
        TRecurrencePattern &pattern = aTaskNode->RecurrencePattern();
        // The hourly rule steps from a completion; with none it would step from day 0 (1899):
        // an hourly task steps from its new due date instead.
        const TDateTime stepFrom = pattern.RecurrenceType() == olRecursHourly ? newDue : 0;
        try {
            newDue = pattern.RegenerateNextDate(newDue, stepFrom, false, false, 1);
        } catch (const TExRecurrencePattern &) {
            // An unusable rule keeps the plain day.
        }
    }
    // The false result tells callers that the task was left alone, so they do not mark it as
    // modified.
    if (newDue == oldDue)
        return false;
    aTaskNode->SetDueDateTime(newDue);
    if (newDue == 0) {
        aTaskNode->SetScheduleType(0);
        aTaskNode->SetStartDateTime(0);
    } else if (oldStart != 0) {
        // The start moves by as much as the due date really moved, after the rule had its say: due
        // 45000 to 45010 takes a start of 44998 to 45008. It is reckoned from the start read
        // before the due date was set.
        aTaskNode->SetStartDateTime(oldStart + (newDue - oldDue));
    }
    return true;
}

void TTavoroDataBase::ShiftRecurentTasksToToday(TTaskNode *aTaskRoot, bool bRecursivly)
{
    if (!aTaskRoot)
        return;
    const TDateTime now = Now();
    const TDateTime today = Date();
    auto shift = [&](TTaskNode *n) {
        // Recurring tasks that are not due yet keep their dates; the test uses the present moment,
        // so a task due later today is left alone.
        if (n->ScheduleType() != 2 || n->DueDateTime() > now)
            return;
        if (ShiftRecurringDueDate(n, today))
            n->SetModifiedDateTime(Now());
    };
    if (bRecursivly)
        for (TTaskNode *n : CollectPreOrder(aTaskRoot, true))
            shift(n);
    else
        shift(aTaskRoot);
}

void TTavoroDataBase::ShiftAllDatesToTodayAndFuture(TTaskNode *aTaskRoot, bool bRecursivly)
{
    Q_UNUSED(bRecursivly); // the whole branch always moves together
    if (!aTaskRoot)
        return;
    const std::vector<TTaskNode *> nodes = CollectPreOrder(aTaskRoot, true);
    TDateTime minDay = 0;
    for (TTaskNode *n : nodes) {
        if (n->ScheduleType() != 1)
            continue;
        // The start date, when there is one, marks where a task begins, so the earliest day in the
        // branch is sought among starts first and due dates only where no start exists.
        const TDateTime d = n->StartDateTime() != 0 ? n->StartDateTime() : n->DueDateTime();
        if (d == 0)
            continue;
        if (minDay == 0 || DateOf(d) < minDay)
            minDay = DateOf(d);
    }
    const TDateTime today = Date();
    if (minDay == 0 || minDay >= today)
        return;
    // Both values are whole days, and rounding removes any trace of a fraction. An earliest day of
    // 45000 and today 45010 give 10, so a task due 45003.5 moves to 45013.5 and the distances
    // between tasks remain.
    const double delta = std::round(today - minDay);
    for (TTaskNode *n : nodes) {
        if (n->ScheduleType() != 1 || (n->DueDateTime() == 0 && n->StartDateTime() == 0))
            continue;
        // Due first when it moves forward, so that the start never passes it on the way.
        if (n->DueDateTime() != 0)
            n->SetDueDateTime(n->DueDateTime() + delta);
        if (n->StartDateTime() != 0)
            n->SetStartDateTime(n->StartDateTime() + delta);
        n->SetModifiedDateTime(Now());
    }
}

void TTavoroDataBase::Shift_DatesRemindersReviews_ToDays(TTaskNode *aTaskRoot, qint32 aDaysDelta, bool bRecursivly)
{
    Q_UNUSED(bRecursivly); // the whole branch always moves together
    if (!aTaskRoot || aDaysDelta == 0)
        return;
    for (TTaskNode *n : CollectPreOrder(aTaskRoot, true)) {
        if (n == FTaskTreeRoot.get())
            continue;
        bool changed = false;
        // The reminder's date is read before the task's dates are touched, because changing those
        // may already move it. The test further down compares with this value, so a reminder that
        // has moved along is not shifted a second time.
        const TDateTime reminderBefore = n->ReminderCreated() ? n->ReminderItem().ReminderDateTime() : 0;
        if (n->ScheduleType() == 1) {
            const TDateTime due = n->DueDateTime();
            const TDateTime start = n->StartDateTime();
            // Forward: due first; backward: start first; the pair never crosses on the way.
            if (aDaysDelta > 0) {
                if (due != 0)
                    n->SetDueDateTime(due + aDaysDelta);
                if (start != 0)
                    n->SetStartDateTime(start + aDaysDelta);
            } else {
                if (start != 0)
                    n->SetStartDateTime(start + aDaysDelta);
                if (due != 0)
                    n->SetDueDateTime(due + aDaysDelta);
            }
            changed = due != 0 || start != 0;
        } else if (n->ScheduleType() == 2 && n->DueDateTime() != 0) {
            // The result need not lie exactly the given number of days away, since the recurrence
            // rule can choose another day; the start date follows the real move.
            changed = ShiftRecurringDueDate(n, DateOf(n->DueDateTime()) + aDaysDelta);
        }
        if (n->ReminderCreated() && n->ReminderItem().ReminderState() == rstEnabled && !n->IsCompleted()
            && reminderBefore != 0 && n->ReminderItem().ReminderDateTime() == reminderBefore) {
            n->ReminderItem().SetNewReminderDateTime(reminderBefore + aDaysDelta, true);
            changed = true;
        }
        if (n->NextReviewDate() != 0) {
            n->SetNextReviewDate(n->NextReviewDate() + aDaysDelta);
            changed = true;
        }
        if (changed)
            n->SetModifiedDateTime(Now());
    }
}

TTaskNode *TTavoroDataBase::FindTaskWithMin_DatesRemindersReviews(TTaskNode *aTaskRoot)
{
    TTaskNode *best = nullptr;
    TDateTime bestDate = 0;
    auto consider = [&](TTaskNode *n, TDateTime d) {
        if (d == 0)
            return;
        // The first date found is taken whatever it is, and after that only an earlier one
        // replaces it, so the first task in the walk wins a tie. If no date is found the result
        // stays null.
        if (!best || d < bestDate) {
            best = n;
            bestDate = d;
        }
    };
    WalkPreOrder(aTaskRoot, true, [&](TTaskNode *n) {
        if (n == FTaskTreeRoot.get())
            return;
        if (n->IsScheduleTypeDated()) {
            consider(n, n->StartDateTime());
            consider(n, n->DueDateTime());
        }
        if (n->ReminderCreated() && n->ReminderItem().ReminderState() == rstEnabled && !n->IsCompleted())
            consider(n, n->ReminderItem().ReminderDateTime());
        consider(n, n->NextReviewDate());
    });
    return best;
}

void TTavoroDataBase::ResetImportanceUrgencyToNormal()
{
    WalkPreOrder(FTaskTreeRoot.get(), false, [](TTaskNode *n) {
        // Tasks that already have both values at 100 are passed over, so their modified date
        // survives the reset.
        if (n->Urgency() == 100 && n->Priority() == 100)
            return;
        n->SetUrgency(100);
        n->SetPriority(100);
        n->SetModifiedDateTime(Now());
    });
}

void TTavoroDataBase::ClearAllCaptionsAndNotesForDebug()
{
    WalkPreOrder(FTaskTreeRoot.get(), false, [this](TTaskNode *n) {
        // The counter is a member that is not reset here, so a second call goes on numbering where
        // the first one ended. A caption and the note of the same task share one number.
        ++FTmpInt;
        // The first three characters of the caption are kept: "Buy milk" as number 7 becomes "Task
        // #7 (Buy...)". The note below is shortened in the same way, and an empty note stays
        // empty.
        n->SetCaption(QStringLiteral("Task #%1 (%2...)").arg(FTmpInt).arg(n->Caption().left(3)));
        if (!n->Note().isEmpty()) {
            const QString note = JoinLines(n->Note());
            n->Note() = QStringList{QStringLiteral("Notes #%1 (%2...)").arg(FTmpInt).arg(note.left(3))};
        }
        n->SetModifiedDateTime(Now());
    });
}
