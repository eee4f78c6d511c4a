#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/GUIDs.h"
#include "model/ColorCodingTypes.h"
#include "model/DependTaskList.h"
#include "model/RecurPattern.h"
#include "model/ReminderAlertItems.h"
#include "model/TaskDatabaseServices.h"
#include "model/TaskNodePriority.h"

#include "foundation/ListSort.h"

#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <bit>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class TByteReader;
class TByteWriter;
class TTaskNode;
class TTaskPlace;
class TTaskFlag;
class TTaskFlagList;

// A plain list of node pointers; owns nothing.
using TTaskNodeList = QList<TTaskNode *>;

enum TTaskNodeAttachMode { tnamAddChildFirst = 0, tnamInsertAfter = 1, tnamInsertBefore = 2, tnamAddChildLast = 3 };
enum TTaskProperySection { tpsGeneral, tpsDueDate, tpsEffort, tpsProject, tpsStatistics, tpsTaskNotes };
enum TTaskTypeMatchMode { ttmmProject, ttmmFolder, ttmmTask };

using TTaskNodeIterateFunc = std::function<void(TTaskNode *)>;
using TTaskNodeIterateFuncBool = std::function<bool(TTaskNode *)>;

// The parts of a task that most tasks leave at their defaults (sync data, review and
// tracking dates, project totals, to-do list state). A node holds them only once one of
// them is set to another value than the one given here.
struct TTaskNodeRare
{
    double Estimate = 0;
    double EstimateMax = 0;
    TDateTime RoutineSchedule = 0;
    TDateTime StarToggleDateTime = 0;
    TDateTime LastReviewed = 0;
    TDateTime NextReviewDate = 0;
    TDateTime DependencyPostpone = 0;
    double PrjTotalEstimateMax = 0;
    double PrjCompletionPercent = 0;
    double PrjTotalEstimateMin = 0;
    qint32 PrjTotalTasks = 0;
    qint32 PrjNumberOfProjects = 0;
    qint32 PrjTotalCompletedTasks = 0;
    qint32 ToDoListPosition = -1;
    qint32 DependencyCounter = 0;
    bool OutlookIsRecurring = false;
    bool GeneratedByRecurrence = false;
    qintptr Tag1 = 0;
    QString OutlookEntryID = QStringLiteral(" ");
    QString CalendarEventID;
    QString OutlookCaption;
    QString OutlookCategories;
    QString TextTag;
    QString CurrentRank;
    QList<qint32> Tags;
};

// One entry of the task tree: a task, a folder or a project. A node owns its children; all
// nodes of one tree share the database that holds the tree (none for a detached node).
class TTaskNode
{
public:
    // Appends the new node to aParent's children without a sibling key; callers place it
    // with MoveToNewParent. Create(nullptr) makes a detached node without database.
    explicit TTaskNode(TTaskNode *aParent);
    // The root of a database's tree.
    TTaskNode(std::nullptr_t, ITaskDatabaseServices *aDatabase);
    ~TTaskNode();
    TTaskNode(const TTaskNode &) = delete;
    TTaskNode &operator=(const TTaskNode &) = delete;

    // ---- Plain properties --------------------------------------------------------------
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &aValue) { FCaption = aValue; }
    QStringList &Note() { return FNote; }
    const QStringList &Note() const { return FNote; }
    QList<qint32> &PlacesIDs() { return FPlaces; }
    const QList<qint32> &PlacesIDs() const { return FPlaces; }
    QList<qint32> &TagsIDs() { return MutableRare().Tags; }
    const QList<qint32> &TagsIDs() const { return Rare().Tags; }
    TTaskNode *Parent() const { return FParent; }
    const TTaskNodeList &Children() const { return FChildren; }
    int ChildCount() const { return static_cast<int>(FChildren.size()); }
    TTaskNode *Child(int aIndex) const { return FChildren.at(aIndex); }
    ITaskDatabaseServices *ZUVDatabase() const { return FZUVDatabase; }
    // The scores, created on first use; until then they read as never computed (all 0).
    TMPriorityCalc &MPriorityCalc()
    {
        if (!FMPriorityCalc)
            FMPriorityCalc = std::make_unique<TMPriorityCalc>(this);
        return *FMPriorityCalc;
    }
    const TMPriorityCalc &MPriorityCalc() const { return FMPriorityCalc ? *FMPriorityCalc : KNoPriorityCalc; }

    qint32 Priority() const { return FPriority; }
    void SetPriority(qint32 aValue);
    qint32 Urgency() const { return FUrgency; }
    void SetUrgency(qint32 aValue);
    qint32 Effort() const { return FEffort; }
    void SetEffort(qint32 aValue);
    double Estimate() const { return Rare().Estimate; }
    void SetEstimate(double aValue);
    double EstimateMax() const { return Rare().EstimateMax; }
    void SetEstimateMax(double aValue);

    bool HideInToDo() const { return FHideInToDo; }
    void SetHideInToDo(bool aValue) { ApplyHideMark(aValue, false); }
    // The forced form runs even when the value equals the current mark.
    void ApplyHideMark(bool aValue, bool bForce);
    bool TmpHideInToDo() const { return FTmpHideInToDo; }
    void SetTmpHideInToDo(bool aValue) { FTmpHideInToDo = aValue; }

    qint32 TheGoal() const { return FTheGoal; }
    void SetTheGoal(qint32 aValue) { ApplyGoalMark(aValue, false); }
    void ApplyGoalMark(qint32 aValue, bool bForce);
    qint32 GoalInherited() const { return FGoalInherited; }
    void SetGoalInherited(qint32 aValue) { FGoalInherited = aValue; }

    bool IsFolder() const { return FIsFolder; }
    void SetIsFolder(bool aValue);
    bool IsProject() const { return FIsProject; }
    void SetIsProject(bool aValue) { FIsProject = aValue; }
    qint32 ProjectStatus() const { return FProjectStatus; }
    void SetProjectStatus(qint32 aValue) { FProjectStatus = aValue; }
    bool CompleteSubTasksInOrder() const { return FCompleteSubTasksInOrder; }
    void SetCompleteSubTasksInOrder(bool aValue) { FCompleteSubTasksInOrder = aValue; }

    bool Starred() const { return FStarred; }
    void SetStarred(bool aValue);
    TDateTime StarToggleDateTime() const { return Rare().StarToggleDateTime; }
    void SetStarToggleDateTime(TDateTime aValue) { SetRare(&TTaskNodeRare::StarToggleDateTime, aValue); }

    TDateTime CompletionDateTime() const { return FCompletionDateTime; }
    // Completes (non-zero) or reopens (0) the task with the completion rules: a recurring
    // task moves on to its next occurrence, a recurring parent may complete with it, an
    // enabled reminder is dismissed. A folder refuses a completion date.
    void SetCompletionDateTime(TDateTime aValue);
    // Stores the completion date without the completion rules; a folder is never completed.
    void SetCompletionDateTimeRaw(TDateTime aValue);
    bool IsCompleted() const { return FCompletionDateTime != 0; }
    bool Completed() const { return FCompletionDateTime != 0; }
    TDateTime DueDateTime() const { return FDueDateTime; }
    void SetDueDateTime(TDateTime aValue);
    TDateTime StartDateTime() const { return FStartDateTime; }
    void SetStartDateTime(TDateTime aValue);
    // Due minus start in whole minutes; 0 unless both are set.
    TDateTime LeadTime() const;
    void SetLeadTime(TDateTime aValue);
    qint32 ScheduleType() const { return FScheduleType; }
    void SetScheduleType(qint32 aValue) { FScheduleType = aValue; }
    bool IsScheduleTypeDated() const { return FScheduleType == 1 || FScheduleType == 2; }
    bool InheritParentDate() const { return FScheduleType == 0; }
    bool IsDueDateSet() const { return FDueDateTime != 0; }
    bool IsStartDateSet() const { return FStartDateTime != 0; }
    bool IsStartDueDateSet(bool aStart) const { return aStart ? IsStartDateSet() : IsDueDateSet(); }
    TDateTime RoutineSchedule() const { return Rare().RoutineSchedule; }
    void SetRoutineSchedule(TDateTime aValue) { SetRare(&TTaskNodeRare::RoutineSchedule, aValue); }

    TDateTime ModifiedDateTime() const { return FModifiedDateTime; }
    // Also stamps the node and gives it a task number when it has none.
    void SetModifiedDateTime(TDateTime aValue);
    void SetModifiedDateTimeRaw(TDateTime aValue) { FModifiedDateTime = aValue; }
    TDateTime CreatedDateTime() const { return FCreatedDateTime; }
    void SetCreatedDateTime(TDateTime aValue) { FCreatedDateTime = aValue; }

    const QString &OutlookEntryID() const { return Rare().OutlookEntryID; }
    void SetOutlookEntryID(const QString &aValue);
    const QString &CalendarEventID() const { return Rare().CalendarEventID; }
    void SetCalendarEventID(const QString &aValue) { SetRare(&TTaskNodeRare::CalendarEventID, aValue); }
    bool OutlookIsRecurring() const { return Rare().OutlookIsRecurring; }
    void SetOutlookIsRecurring(bool aValue) { SetRare(&TTaskNodeRare::OutlookIsRecurring, aValue); }
    const QString &OutlookCaption() const { return Rare().OutlookCaption; }
    void SetOutlookCaption(const QString &aValue) { SetRare(&TTaskNodeRare::OutlookCaption, aValue); }
    const QString &OutlookCategories() const { return Rare().OutlookCategories; }
    void SetOutlookCategories(const QString &aValue) { SetRare(&TTaskNodeRare::OutlookCategories, aValue); }
    bool GeneratedByRecurrence() const { return Rare().GeneratedByRecurrence; }
    void SetGeneratedByRecurrence(bool aValue) { SetRare(&TTaskNodeRare::GeneratedByRecurrence, aValue); }

    double PrjTotalEstimateMax() const { return Rare().PrjTotalEstimateMax; }
    void SetPrjTotalEstimateMax(double aValue) { SetRare(&TTaskNodeRare::PrjTotalEstimateMax, aValue); }
    double PrjTotalEstimateMin() const { return Rare().PrjTotalEstimateMin; }
    void SetPrjTotalEstimateMin(double aValue) { SetRare(&TTaskNodeRare::PrjTotalEstimateMin, aValue); }
    double PrjCompletionPercent() const { return Rare().PrjCompletionPercent; }
    void SetPrjCompletionPercent(double aValue) { SetRare(&TTaskNodeRare::PrjCompletionPercent, aValue); }
    qint32 PrjTotalTasks() const { return Rare().PrjTotalTasks; }
    void SetPrjTotalTasks(qint32 aValue) { SetRare(&TTaskNodeRare::PrjTotalTasks, aValue); }
    qint32 PrjNumberOfProjects() const { return Rare().PrjNumberOfProjects; }
    void SetPrjNumberOfProjects(qint32 aValue) { SetRare(&TTaskNodeRare::PrjNumberOfProjects, aValue); }
    qint32 PrjTotalCompletedTasks() const { return Rare().PrjTotalCompletedTasks; }
    void SetPrjTotalCompletedTasks(qint32 aValue) { SetRare(&TTaskNodeRare::PrjTotalCompletedTasks, aValue); }

    bool ExpandedInTree() const { return FExpandedInTree; }
    void SetExpandedInTree(bool aValue) { FExpandedInTree = aValue; }
    qint32 ToDoListPosition() const { return Rare().ToDoListPosition; }
    void SetToDoListPosition(qint32 aValue) { SetRare(&TTaskNodeRare::ToDoListPosition, aValue); }
    bool IsToDoVisibleNow() const { return FAddedToLatestToDoView; }
    void SetAddedToLatestToDoView(bool aValue) { FAddedToLatestToDoView = aValue; }
    const QString &CurrentRank() const { return Rare().CurrentRank; }
    void SetCurrentRank(const QString &aValue) { SetRare(&TTaskNodeRare::CurrentRank, aValue); }
    bool IamVirtualRoot() const { return FIamVirtualRoot; }
    void SetIamVirtualRoot(bool aValue) { FIamVirtualRoot = aValue; }
    qintptr Tag1() const { return Rare().Tag1; }
    void SetTag1(qintptr aValue) { SetRare(&TTaskNodeRare::Tag1, aValue); }

    qint64 ModificationStamp() const { return FModificationStamp; }
    void SetModificationStamp(qint64 aValue) { FModificationStamp = aValue; }
    void UpdateModificationStamp();
    void ResetModificationStamp() { FModificationStamp = 1; }

    const TGUID &GUID() const { return FGUID; }
    // Only for readers restoring a stored identity.
    void SetGUID(const TGUID &aValue);
    qint32 Index() const { return FIndex; }
    void SetIndexRaw(qint32 aValue) { FIndex = aValue; }
    qint32 TaskNumber() const { return FTaskNumber; }
    void SetTaskNumberRaw(qint32 aValue) { FTaskNumber = aValue; }
    bool DoNotArchiveBranch() const { return FDoNotArchiveBranch; }
    void SetDoNotArchiveBranch(bool aValue) { FDoNotArchiveBranch = aValue; }
    qint32 Flag() const { return FFlag; }
    void SetFlag(qint32 aValue) { FFlag = aValue; }
    qint32 DependencyCounter() const { return Rare().DependencyCounter; }
    void SetDependencyCounter(qint32 aValue) { SetRare(&TTaskNodeRare::DependencyCounter, aValue); }

    TRecurrenceType ReviewRecurrenceType() const { return FReviewRecurrenceType; }
    void SetReviewRecurrenceType(TRecurrenceType aValue) { FReviewRecurrenceType = aValue; }
    TDateTime LastReviewed() const { return Rare().LastReviewed; }
    void SetLastReviewed(TDateTime aValue) { SetRare(&TTaskNodeRare::LastReviewed, aValue); }
    qint32 ReviewEvery() const { return FReviewEvery; }
    void SetReviewEvery(qint32 aValue) { FReviewEvery = aValue; }
    TDateTime NextReviewDate() const { return Rare().NextReviewDate; }
    void SetNextReviewDate(TDateTime aValue) { SetRare(&TTaskNodeRare::NextReviewDate, aValue); }
    TDateTime DependencyPostpone() const { return Rare().DependencyPostpone; }
    void SetDependencyPostpone(TDateTime aValue) { SetRare(&TTaskNodeRare::DependencyPostpone, aValue); }
    const QString &TextTag() const { return Rare().TextTag; }
    void SetTextTag(const QString &aValue) { SetRare(&TTaskNodeRare::TextTag, aValue); }

    // ---- Value objects, created on first use -------------------------------------------
    TRecurrencePattern &RecurrencePattern();
    TReminderItem &ReminderItem();
    // Presence tests that create nothing.
    bool RecurrencePatternCreated() const { return FRecurrencePattern != nullptr; }
    bool ReminderCreated() const { return FReminderItem != nullptr; }

    // ---- Dependencies (rules in TaskNodeDependency.cpp) -----------------------------------
    // The tasks this task waits for; created on first use.
    TDependTaskList &DependencyList();
    // The list when it exists, else nullptr; creates nothing.
    TDependTaskList *DependencyListIfCreated() const { return FDependencyList.get(); }
    // The list exists and is not empty.
    bool HasDependency() const { return FDependencyList && !FDependencyList->IsEmpty(); }
    // Adds a target once and counts this task on it.
    void AddToDependency(TTaskNode *aTaskNode);
    bool RemoveFromDependency(TTaskNode *aTaskNode);
    bool RemoveFromDependency(const TGUID &aGUID);
    void ClearDependency();
    // Whether the task still waits (dependencies on, targets looked up in the GUID index).
    // Dependencies on tasks that no longer exist are dropped on the way.
    bool HasIncompleteDependency();
    TTaskNode *AncestorWithIncompleteDependency() const;
    bool IsAnyMyParentHasIncompleteDependency() const { return AncestorWithIncompleteDependency() != nullptr; }
    // Whether aTaskToFind is among the (with bRecursivelly: transitive) dependencies;
    // aCyclingTaskName := the caption of the task that depends on it directly.
    bool HasInDependency(const TTaskNode *aTaskToFind, QString &aCyclingTaskName, bool bRecursivelly);

    // ---- Tree operations ---------------------------------------------------------------
    // The deepest level below its top that a node may have. The tree's walks descend one
    // call per level, and the data file and the XML forms refuse deeper trees, so every road
    // that builds a tree keeps to it: adding or moving a node deeper raises
    // TZUVExceptionNoOnlineReport.
    static constexpr int KMaxTreeDepth = kMaxTaskTreeDepth;
    TTaskNode *AddChild(const QString &aCaption, int aPosition);
    void MoveToNewParent(TTaskNode *aNewParent, int aPosition, bool aUpdateModifDateTime);
    // The same move for callers that set the sibling key themselves (the device exchange): the
    // new parent's keys stay as they are.
    void MoveToNewParentKeepingIndex(TTaskNode *aNewParent, int aPosition, bool aUpdateModifDateTime);
    // Whether the node with its subtree may become a child of aNewParent without the tree
    // growing deeper than KMaxTreeDepth.
    bool FitsBelow(const TTaskNode *aNewParent) const;
    // Levels below the node down to its deepest descendant (0 without children).
    int SubtreeHeight() const;
    bool MoveAllSubtasksToNewParent(TTaskNode *aNewParent);
    void MoveTo(TTaskNode *aAnchorTaskNode, int aAttachMode);
    bool IndentMoveTaskNode(int aOperation);
    void ClearChildren();
    // Frees every descendant without reporting any of them to the database: for a database
    // that drops its whole tree and, beforehand, every reference it holds into it.
    void FreeChildrenUnreported();
    TTaskNode *GetFirstChild() const;
    TTaskNode *GetNextSibling() const;
    TTaskNode *GetPrevSibling() const;
    int IndexOfChild(const TTaskNode *aChild) const { return static_cast<int>(FChildren.indexOf(const_cast<TTaskNode *>(aChild))); }
    bool IsDescendantOf(const TTaskNode *aNode) const;

    qint32 IndexForNewChildAt(int aIndex);
    // Keys in steps of 100, or smaller steps where 100 would leave the Int32 range.
    void RenumberChildIndexes(bool bUpdateStamps, int aFromPosition, qint32 aStartValue);
    // The children from aFirst on were appended last-first (a reader walking a list backwards):
    // puts them in reverse order at aPosition and keys them once, which stays linear where
    // inserting each at aPosition would renumber its siblings again and again.
    void PlaceChildrenAddedBackwards(int aFirst, int aPosition);
    void SortChildrenByIndex();

    void IterateThroughAllChildren(const TTaskNodeIterateFunc &aFunc, bool bApplyToParent);
    // Pre-order over the subtree, this node first, with a stack of its own: no call per level
    // and none through a std::function per node. A node's children are read when it is left.
    template <typename TVisit>
    void VisitPreOrder(TVisit &&aVisit)
    {
        std::vector<TTaskNode *> pending{this};
        while (!pending.empty()) {
            TTaskNode *node = pending.back();
            pending.pop_back();
            aVisit(node);
            for (qsizetype i = node->FChildren.size(); i-- > 0;)
                pending.push_back(node->FChildren.at(i));
        }
    }
    void IterateThroughAllChildrenBool(const TTaskNodeIterateFuncBool &aFunc, bool bApplyToParent);
    TTaskNode *FindTaskByGUIDExSearch(const TGUID &aGUID);
    TTaskNode *FindTaskByCalEventIDExSearch(const QString &aCalendarEventID);

    // Adds every node of the subtree with a calendar event ID (event ID -> node). A later
    // node whose ID is already taken loses its ID.
    void CreateCalendarEventIDIndex(QHash<QString, TTaskNode *> &aIndexToCreate);

    // ---- Completion and recurring occurrences (TaskNodeCompletion.cpp) --------------------
    // True when the task moved to a next occurrence; False when the series has ended.
    bool CompleteRecurringOccurrence(TDateTime aCompletionDateTime);
    // Moves a recurring task past aCurrentDueDate without completing it; at the end of the
    // series the task loses its schedule and dates and the result is False.
    bool SkipOccurrences(TDateTime aCurrentDueDate);
    // Reopens the subtasks for the next occurrence when the pattern asks for it; the dates
    // are the task's due and start dates before the move.
    void UnCompleteRecurenceChildrenIfNeeded(TDateTime aOldDue, TDateTime aOldStart);
    // The per-task steps of completing or reopening a whole branch.
    void CompleteBranchTask();
    void UncompleteBranchTask();

    // ---- Derived values and tree queries (TaskNodeQueries.cpp) ----------------------------
    int Level() const;
    // Position among the parent's children, -1 without parent.
    int Position() const;
    // The ancestors' captions from the top down, each followed by a backslash.
    QString Path() const;
    int UncompletedChildCount() const;
    bool MyChildrenCompleted() const;
    bool MyChildrenCompletedExceptHideInToDo() const { return FirstOpenChild() == nullptr; }
    bool AllMyChildrenCompletedRecursively() const;
    // Folders count as completed (their subtasks still count), hidden branches as completed.
    bool AllMyChildrenCompletedRecursivelyIgnoreFolders() const;
    bool ComplexHideInToDo() const { return FTmpHideInToDo || FIsFolder; }
    bool IsAnyMyParentHideInTodo() const;
    bool IsAnyMyParentGoalMarked() const;
    bool IsAnyMyParentCompleted() const;
    bool EnabledByCompleteSubtasksInOrder() const;
    bool IsAnyMyParentEnabledByCompleteSubtasksInOrder() const;
    // Whether the nearest ancestor with its own schedule is recurring.
    bool IsMyDateDependOnRecurring() const;
    // Open, visible, not waiting for subtasks, dependencies or earlier siblings, and no
    // ancestor completed, hidden or waiting. Reading it may drop dependencies on tasks that
    // no longer exist.
    bool IsActiveAction();
    bool IsReminderActive() const;
    bool IsReminderCreatedNotDisabled() const;
    // 0 none, 1 hourly, 2 daily, 3 weekly, 4 monthly, 5 yearly.
    int RecurrencePatternType();
    int RecurOccurrencesLeft();
    // The status of the node's project (itself or its nearest project ancestor), -10 when none.
    qint32 StatusOfMyProject() const;
    double GetCompletionPercentOfMyProject() const;
    qint32 ProjectStatusCodeForSort() const;
    qint32 GoalForSorting() const;
    // Position of the flag in the database's flag list; -1 without flag or database.
    int FlagImageIndex() const;
    // As FlagImageIndex, but without flag or database past every flag.
    int FlagIndexForSorting() const;
    int BookmarkIndex() const;
    QString URLShortcut() const;
    QString NoteAsTextLinuxLineBreak() const;
    // The null GUID for a top-level node (parent is the root) and for a node without parent.
    TGUID GetParentGUID() const;
    QString MyImmediateProject() const;
    QString MyTopLevelProject() const;

    // Nearest (or topmost) project, respectively folder, among the ancestors; nil when none.
    TTaskNode *GetMyProjectTask(bool aGetTopLevelProject) const;
    TTaskNode *GetMyFolder(bool aTopLevel) const;
    TTaskNode *GetMyTopLevelSubProjectTask() const;
    // The ancestor-or-self directly under aVirtualRootTask (nil: the tree's root).
    TTaskNode *GetMyTopLevelTask(const TTaskNode *aVirtualRootTask) const;
    bool HasAsParent(const TTaskNode *aTaskNode) const;
    bool HasGUIDAsParent(const TGUID &aGUID) const;
    // The first child that keeps this node from being done: an open visible task, or a folder
    // holding one.
    TTaskNode *FirstOpenChild() const;
    bool IsTaskOverdue(TDateTime aDueDateTime) const;
    bool IsTaskStarted(TDateTime aNow) const;
    bool HasDueSubtasks(TDateTime aDueDate, bool aCheckDueForParent) const;
    bool HideIfCompletedOlderThen(TDateTime aHowOldToHide) const;
    // -1 no due date, 2 overdue, 1 due within a third of aSpan, else 0.
    static int DateStyle(TDateTime aNow, TDateTime aDueDateTime, TDateTime aSpan);
    // Position in a pre-order walk of the whole tree without its root.
    int GetAbsoluteIndex() const;
    int GetTotalCount() const;
    TDateTime GetMinCreationDate() const;
    void AddTaskAndAllSubtasksToList(TListSorted<TTaskNode *> &aList, bool bAddMyself);
    // The contexts (with the contexts they include) and flags used in the subtree, each once;
    // nothing without database.
    void AddAssignedContextsFlagsRecursively(QList<TTaskPlace *> &aContexts, QList<TTaskFlag *> &aFlags) const;
    // Sums effort, estimates and counts over the subtree (hidden branches left out).
    void UpdateProjectProperties();

    // ---- Copying (TaskNodeQueries.cpp); children, GUID, Index and stamps stay ------------
    void AssignMainData(const TTaskNode &aTaskNode, bool bAssignNotes, bool bAssignDatesIfOnce);
    void AssignForCompletedCopy(const TTaskNode &aTaskNode) { AssignMainData(aTaskNode, true, true); }
    void AssignAllParams(const TTaskNode &aTaskNode, bool bAssignNotes, bool bAssignDatesIfOnce);
    // Also GUID, Index and CalendarEventID.
    void AssignFullDuplicate(const TTaskNode &aTaskNode, bool bAssignNotes, bool bAssignDatesIfOnce);
    // Also the modification stamp.
    void AssignForUndo(const TTaskNode &aTaskNode, bool aAssignNotes);

    // ---- Reviews ---------------------------------------------------------------------------
    TDateTime CalcNextReviewDate() const;
    void MarkReviewed();

    void NotifyBeforeUpdate();
    void NotifyAfterUpdate();
    void NotifyInserted();

    // The database's root keeps no dates, schedule, goal, project mark or flag; its setters
    // ignore writes, so clearing the database resets them here.
    void ResetRootAttributes();

    // ---- Texts and derived values (TaskNodeTexts.cpp) -------------------------------------
    // Up to aPathDepth ancestors from the parent upward, highest first; each non-empty
    // caption cut to aAncesNameLimit characters and followed by aSep.
    QString GetPathEx(const QString &aSep, int aPathDepth, int aAncesNameLimit) const;
    // w, m or y by GoalInherited 1, 2 or 3; else empty.
    QString SayGoal(const QString &w, const QString &m, const QString &y) const;
    QString SayProjectStatus() const;
    // The contexts' captions sorted, joined by ", "; empty without database.
    QString SayTaskPlaces() const;
    QString ContextsToStr(const QString &aSeparator) const;
    // Raise TExAttrNameNotFound for an unknown flag ID; empty without flag or database.
    QString FlagToStr() const;
    QString FlagToStr(const TTaskFlagList &aFlagsList) const;
    // As FlagToStr, but empty for an unknown ID.
    QString SayFlag() const;
    // Caption of the nearest ancestor with its own hide mark (completed, respectively);
    // a single blank for an empty caption; empty when there is none.
    QString HiddenAncestorCaption() const;
    QString CompletedAncestorCaption() const;
    // aCaption (empty: the task's caption) with the project or path decoration of the
    // database's to-do encoding settings.
    QString GetToDoCaption(const QString &aCaption) const;
    // "name=value; " and "word; " parts; aZUVDB's flags name the flag when given.
    QString GetAllParamsToText(bool bExcludeDefault, ITaskDatabaseServices *aZUVDB) const;
    // Why the task is not an active action; empty when it is one.
    QString GetReasonOfTaskInactivity();
    // Outlook importance: 0 low, 1 normal, 2 high.
    int OutlookPriority() const;
    double SayZUVPriority() const;
    // ToDoListPosition + 1 with at least three digits; empty while not in the list.
    QString SayPriorityMap100() const;
    // The list code A01..A10, B01..., Z beyond 250.
    QString SayPriorityMapA01() const;
    // At least one assigned context exists and none of the existing ones is open now.
    bool AllAssignedContextsClosed() const;

    // ---- Own colour coding (TaskNodeStream.cpp) -------------------------------------------
    bool UseCustomColorCoding() const { return FpCustomColorCoding != nullptr; }
    // True creates an initialised record, False drops it; the current value changes nothing.
    void SetUseCustomColorCoding(bool aValue);
    // The own record, nullptr when the task has none.
    recColorCodingData *GetCustomColorCoding() const { return FpCustomColorCoding.get(); }
    // Whether the resulting look (the database's CalcTaskColorCoding) is current.
    bool ColorCodingCalculated() const { return FColorCodingCalculated; }
    void SetColorCodingCalculated(bool aValue) { FColorCodingCalculated = aValue; }
    // The resulting look, created unset on first use; nullptr / not created before that.
    recColorCodingData *ResultColorCodingIfCreated() const { return FpResultColorCoding.get(); }
    recColorCodingData &ResultColorCoding()
    {
        if (!FpResultColorCoding) {
            FpResultColorCoding = std::make_unique<recColorCodingData>();
            InitColorCodingData(*FpResultColorCoding);
        }
        return *FpResultColorCoding;
    }

    // ---- Resulting colour coding (TaskNodeQueries.cpp) ------------------------------------
    // The icons of the matching auto-format rules, recalculated first when not current;
    // nullptr while no rule has ever given this task an icon.
    const TColorCodingIcons *GetColorCodeIcons();
    // The resulting look, recalculated first when not current.
    recColorCodingData &GetResultedColorCodingFont();
    void RecalculateColorCodingIfNeeded();
    // Asks the database for the icons and the resulting look. Without a database there are
    // no rules: the icons are cleared and the task stays not calculated.
    void RecalculateColorCoding();

    // ---- Binary record (TaskNodeStream.cpp) -----------------------------------------------
    // Raises Exception for a data-file version other than 50, 48 and 43.
    static void CheckNodeStreamVersion(int aStreamVersion);
    // The node's record with its subtree (without it, each record says 0 children).
    void SaveToStream(QIODevice &aStream, int aStreamVersion, bool bSaveChildren) const;
    // Writes a subtree's records in runs: aWriteRun(writer, first, end) writes the records
    // [first, end) of aCount into writer, and the runs must follow one another in aStream.
    using TRecordRuns = std::function<void(TByteWriter &aStream, size_t aCount,
                                           const std::function<void(TByteWriter &, size_t, size_t)> &aWriteRun)>;
    // Without aRuns the records are written in one run, straight into aStream.
    void SaveToStream(TByteWriter &aStream, int aStreamVersion, bool bSaveChildren,
                      const TRecordRuns &aRuns = {}) const;
    // Frees the memory the writing keeps for the next save of a subtree.
    static void FreeKeptWriteMemory();
    // Replaces the children with the record's and returns the number of descendants read.
    // A cut-off or damaged record, or one whose records would reach deeper into the tree than
    // KMaxTreeDepth, raises EReadError.
    int LoadFromStream(QIODevice &aStream, int aStreamVersion);

private:
    // A child of aParent, made at aNow.
    TTaskNode(TTaskNode *aParent, TDateTime aNow);
    void Init(TTaskNode *aParent, ITaskDatabaseServices *aDatabase, TDateTime aNow);
    // Appended, with the database's stamps held while it is made.
    TTaskNode *NewChild(TDateTime aNow);
    // AddChild; without aGiveIndex the child keeps the key of a new node and no depth is
    // checked.
    TTaskNode *AddChildEx(const QString &aCaption, int aPosition, bool aGiveIndex);
    void MoveToNewParentEx(TTaskNode *aNewParent, int aPosition, bool aUpdateModifDateTime, bool aGiveIndex);
    void RenumberChildIndexesBy(bool bUpdateStamps, int aFromPosition, qint64 aStartValue, qint64 aStep);
    void SetDatabaseRecursive(ITaskDatabaseServices *aDatabase);
    bool IsDatabaseRoot() const;
    void PropagateTmpHide(bool aValue);
    void PropagateGoal(qint32 aValue);
    // Keeps a reminder at its distance to the date that moves from aOld to aNew.
    void MoveReminderWithDate(TDateTime aOld, TDateTime aNew);
    // bCascadeToParent False: a recurring parent is not completed along (a completed copy,
    // whose original completes the parent itself).
    void SetCompletionDateTimeEx(TDateTime aValue, bool bCascadeToParent);
    // Moves due and start to the next occurrence, keeping their distance.
    void MoveDatesToOccurrence(TDateTime aNext);
    void EnableDismissedReminder();

    // A write of a rarely set part allocates the node's TTaskNodeRare unless the value is that
    // part's default, so an absent block always reads as the defaults.
    const TTaskNodeRare &Rare() const { return FRare ? *FRare : KRareDefaults; }
    TTaskNodeRare &MutableRare()
    {
        if (!FRare)
            FRare = std::make_unique<TTaskNodeRare>();
        return *FRare;
    }
    template <typename T>
    void SetRare(T TTaskNodeRare::*aPart, const T &aValue)
    {
        if (!FRare) {
            if (SameRareValue(KRareDefaults.*aPart, aValue))
                return;
            FRare = std::make_unique<TTaskNodeRare>();
        }
        (*FRare).*aPart = aValue;
    }
    template <typename T>
    static bool SameRareValue(const T &a, const T &b)
    {
        // Doubles by their bits: -0.0 is not the default 0.
        if constexpr (std::is_floating_point_v<T>)
            return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
        else
            return a == b;
    }
    static const TTaskNodeRare KRareDefaults;
    static const TMPriorityCalc KNoPriorityCalc;

    QString FCaption;
    QStringList FNote;
    QList<qint32> FPlaces;
    TTaskNodeList FChildren;
    TTaskNode *FParent = nullptr;
    ITaskDatabaseServices *FZUVDatabase = nullptr;
    std::unique_ptr<TTaskNodeRare> FRare;
    TGUID FGUID;
    qint64 FModificationStamp = 1;
    TDateTime FCompletionDateTime = 0;
    TDateTime FDueDateTime = 0;
    TDateTime FStartDateTime = 0;
    TDateTime FModifiedDateTime = 0;
    TDateTime FCreatedDateTime = 0;
    qint32 FPriority = 100;
    qint32 FEffort = 50;
    qint32 FUrgency = 100;
    qint32 FScheduleType = 0;
    qint32 FTheGoal = 0;
    qint32 FGoalInherited = 0;
    qint32 FProjectStatus = 0;
    qint32 FIndex = -10;
    qint32 FTaskNumber = -1;
    qint32 FFlag = -1;
    // Seeded from the database's defaults, so not a rare part.
    qint32 FReviewEvery = 1;
    TRecurrenceType FReviewRecurrenceType = olRecursWeekly;
    bool FHideInToDo = false;
    bool FCompleteSubTasksInOrder = false;
    bool FTmpHideInToDo = false;
    bool FIsProject = false;
    bool FExpandedInTree = false;
    bool FIsFolder = false;
    bool FDoNotArchiveBranch = false;
    bool FStarred = false;
    bool FColorCodingCalculated = false;
    // Reserved for the to-do list builder.
    bool FIamVirtualRoot = false;
    bool FAddedToLatestToDoView = false;
    std::unique_ptr<TRecurrencePattern> FRecurrencePattern;
    std::unique_ptr<TReminderItem> FReminderItem;
    std::unique_ptr<TDependTaskList> FDependencyList;
    std::unique_ptr<TMPriorityCalc> FMPriorityCalc;

    // ---- Binary record and own colour coding ----------------------------------------------
    // A record is its head (up to the child count), the children's records and its tail.
    void WriteStreamHead(TByteWriter &aStream, qint32 aChildCount) const;
    void WriteStreamTail(TByteWriter &aStream, int aStreamVersion) const;
    // Raises EWriteError when the subtree is nested deeper than a reader takes.
    void CheckSubtreeDepth() const;
    int ReadStreamData(TByteReader &aStream, int aStreamVersion, int aDepth, bool bTop, TDateTime aNow);
    void DeriveMarksOnRead(bool bTop);
    TTaskNode *AddChildForRecord(TDateTime aNow);
    std::unique_ptr<recColorCodingData> FpCustomColorCoding;
    std::unique_ptr<recColorCodingData> FpResultColorCoding;
    std::unique_ptr<TColorCodingIcons> FColorCodingIcons;
};

// ---- Helpers for task texts (TaskNodeTexts.cpp) ------------------------------------------
// aValue, or 0 when it is not a finite number or lies beyond the largest date.
TDateTime SafeDateTime(TDateTime aValue);
// The program's version, "1.4.0" with aWithRelease non-zero, else "1.4"; empty when unknown.
QString ProgramVersionText(int aWithRelease);
// The version and the program's path for a program file of ours; else empty.
QString ProgramVersionWithExePath();
// "min", "little", ... "max" for a value on the scale 100 (effort) or 200 (importance,
// urgency).
QString ImportanceValueToWord(qint32 aValue, qint32 aScale);
// The value of step aLevel (0..6) of the seven-step scale.
qint32 ImportanceLevelToValue(int aLevel, bool b100Scale);
