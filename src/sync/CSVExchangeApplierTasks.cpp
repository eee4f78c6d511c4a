/*
 * Applies the task half of an exchange to the task tree. The context and dependency sections are
 * first read into maps keyed by task GUID; each task row is then compared with its task, and
 * written to it or, after changes on both sides, to a detached copy for the conflict list. A new
 * task starts below the Inbox and moves to its parent, or waits in a queue when the move is not
 * possible yet. Deletion rows remove tasks but keep their subtasks. PostProcessing comes last,
 * because it works off the queue and the list of parents to sort that the earlier steps fill.
 * These lists hold plain task pointers, so a task must leave them before it is deleted.
 */
#include "sync/CSVExchangeApplierImpl.h"

#include "database/TavoroDataBase.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/InvariantText.h"
#include "foundation/LogManager.h"
#include "foundation/StrUtils.h"
#include "foundation/XmlLayer.h"
#include "sync/CSVExchangeFormat.h"
#include "sync/CSVExchangeWriter.h"
#include "sync/SyncChangesPreview.h"

#include <QSet>

using namespace CSVExchange;

namespace csvapply {

namespace {

// Inbox() finds or creates the top-level task by this caption, and ProcessDeletion compares it
// without regard to case.
const QString KInboxCaption = QStringLiteral("<Inbox>");

QString Quoted(const QString &aText)
{
    return QLatin1Char('"') + aText + QLatin1Char('"');
}

// Reads a two-column section into a map from the first column's GUID to the second's texts.
void ReadGUIDMap(TCSVDataSetUTF8 &aReader, const QString &aSection, const QString &aKeyColumn,
                 const QString &aValueColumn, TGUIDIncludeGUIDsList &aMap)
{
    // A section that cannot be opened adds nothing, and its tasks are then handled as having no
    // entries.
    if (!aReader.OpenSection(aSection))
        return;
    for (; !aReader.Eof(); aReader.Next()) {
        const QString value = aReader.AsString(aValueColumn, QString());
        // Rows with the same key gather in one entry: T1,P1 and T1,P2 give T1 with both GUIDs. A
        // row with an empty value still creates the entry, which then holds no GUIDs.
        TGUIDIncludedGUIDs *item = aMap.FindCreateGUIDItem(aReader.AsString(aKeyColumn));
        if (!value.isEmpty())
            item->AddIncludedGUID(value);
    }
}

} // namespace

// ---- Inbox ---------------------------------------------------------------------------------

void TCSVExchangeApplier::CheckHeldInbox()
{
    // A received row may have moved it; a held Inbox is always a top-level task.
    if (FInbox && FInbox->Parent() != FDB.TaskTreeRoot()) {
        // Both fields go together. FInboxCreated lets PostProcessing delete the held Inbox when it
        // is empty, and that must not reach a task which a row has placed elsewhere. The next call
        // of Inbox() searches the root again.
        FInbox = nullptr;
        FInboxCreated = false;
    }
}

// Looked up on first need and then held. FInboxCreated becomes true only when the task was made
// here, so an Inbox the user already had is not removed when the apply ends.
TTaskNode *TCSVExchangeApplier::Inbox()
{
    CheckHeldInbox();
    if (!FInbox) {
        bool created = false;
        FInbox = FDB.FindCreateTaskInRoot(KInboxCaption, created, true);
        if (created) {
            FInboxCreated = true;
            FInbox->SetIsFolder(true);
            // Lookups during the apply use the index without rebuilding it, so a task created here
            // has to be entered by hand.
            FDB.AddTaskToGUIDIndex(FInbox);
        }
    }
    return FInbox;
}

// ---- Moving --------------------------------------------------------------------------------

bool TCSVExchangeApplier::TryMoveToParent(TTaskNode *aTask, const TGUID &aParentGUID)
{
    // A false result changes nothing and need not be final: a later row can bring the parent or
    // move it out from under the task. With B below A, moving A below B would cut both off from
    // the root, so A has to wait until B has left.
    TTaskNode *parent = FDB.FindTaskByGUIDIndexed(aParentGUID, false);
    if (!parent || parent == aTask || parent->IsDescendantOf(aTask))
        return false;
    // Received parent links could chain tasks without end; a task that would go too deep waits.
    if (!aTask->FitsBelow(parent))
        return false;
    // The caller gives the task its received key; the new siblings' keys, received too, stay.
    aTask->MoveToNewParentKeepingIndex(parent, -1, false);
    // From here aTask->Parent() is the new parent, which the callers pass to AddParentToSort.
    return true;
}

void TCSVExchangeApplier::AddParentToSort(TTaskNode *aParent)
{
    // Sorting is left to PostProcessing, since later rows can still change the indexes of the
    // children or bring more of them.
    if (aParent)
        FParentsNeededToSortChildren.Add(aParent);
}

void TCSVExchangeApplier::Unqueue(TTaskNode *aTask)
{
    // The set and the queue must name the same tasks. The set is asked first, so that a task that
    // is not waiting costs no walk through the queue.
    if (FQueuedTasks.remove(aTask))
        std::erase_if(FWaitingForParentsQueue, [aTask](const auto &aEntry) { return aEntry.second == aTask; });
}

void TCSVExchangeApplier::QueueForParent(TTaskNode *aTask, const TGUID &aParentGUID)
{
    // A task waits for one parent only: the one its latest row names.
    Unqueue(aTask);
    // A task whose first row names P1 and whose second names P2 is left with the single entry (P2,
    // task).
    FWaitingForParentsQueue.emplace_back(aParentGUID, aTask);
    FQueuedTasks.insert(aTask);
}

void TCSVExchangeApplier::MoveOrQueue(TTaskNode *aTask, const TGUID &aParentGUID)
{
    // An entry left from an earlier row would make PostProcessing move the task a second time, to
    // a parent that is no longer wanted.
    Unqueue(aTask);
    if (TryMoveToParent(aTask, aParentGUID))
        AddParentToSort(aTask->Parent());
    else
        QueueForParent(aTask, aParentGUID);
}

void TCSVExchangeApplier::RemoveTaskFromAllTmpLists(TTaskNode *aTask)
{
    // Has to run before a task is deleted. PostProcessing later follows the pointers in the queue
    // and in the sort list, and the conflict list refers to the task as well.
    FConflicts.RemoveDesktopTaskNode(aTask);
    FParentsNeededToSortChildren.Remove(aTask);
    Unqueue(aTask);
    if (FInbox == aTask) {
        FInbox = nullptr;
        FInboxCreated = false;
    }
    if (FSyncRoot == aTask)
        FSyncRoot = nullptr;
}

void TCSVExchangeApplier::DropNewTask(TTaskNode *aTask)
{
    // Done while the task is still alive. Its GUID may be awaited by other queued tasks; their
    // entries hold only the GUID of the parent and can stay.
    RemoveTaskFromAllTmpLists(aTask);
    // Never existed as far as any device knows: no deletion record. An Inbox made only for
    // it goes as well.
    TTaskNode *inbox =
        FInboxCreated && FInbox && FInbox->ChildCount() == 1 && aTask->Parent() == FInbox ? FInbox : nullptr;
    // The Inbox qualifies only when this apply made it and the failed task is its single child.
    // With a second new task in it the count is 2 and the Inbox stays.
    if (inbox)
        RemoveTaskFromAllTmpLists(inbox);
    FDB.IncProcessDeletion();
    delete aTask;
    // The pointer is null when the Inbox stays, and deleting null does nothing.
    delete inbox;
    FDB.DecProcessDeletion();
}

// ---- Task rows -----------------------------------------------------------------------------

void TCSVExchangeApplier::ProcessTasks()
{
    try {
        FLog.AddLog(QStringLiteral("--- Process Tasks Contexts"));
        // Both maps must be complete before the first task row, because ApplyTaskRow looks up the
        // contexts and dependencies of its task there by GUID.
        ReadGUIDMap(FDS, SecTodoItemPlaces, QStringLiteral("TodoItemUID"), QStringLiteral("PlaceUID"), FTaskPlacesMap);
        FLog.AddLog(QStringLiteral("--- Process Task Dependency"));
        ReadGUIDMap(FDS, SecTodoItemsDependency, QStringLiteral("TaskUID"), QStringLiteral("DependencyUID"),
                    FDependencyMap);
        FLog.AddLog(QStringLiteral("--- Process Tasks"));
        ProcessTaskSection(SecTodoItems, false);
        if (FSyncRoot) {
            FLog.AddLog(QStringLiteral("--- Process Tasks moved to sync branch"));
            // With true, a task that already exists here is passed over untouched; only missing
            // ones are created.
            ProcessTaskSection(SecTodoItemsMovedToSyncBranch, true);
        }
    } catch (const Exception &e) {
        // Logged at this point because the reader still stands on the record that failed, so
        // RecordText shows that very row. The exception then goes on and ends the apply.
        FLog.AddError(QStringLiteral("Error during processing tasks: ") + e.Message());
        FLog.AddError(QStringLiteral("CSV state: ") + RecordText());
        throw;
    }
}

void TCSVExchangeApplier::ProcessTaskSection(const QString &aSection, bool aOnlyNewTasks)
{
    if (!FDS.OpenSection(aSection))
        return;
    for (; !FDS.Eof(); FDS.Next()) {
        // A malformed UID raises before any task has been made for the row, so there is nothing to
        // undo.
        const TGUID guid = StrToGUIDBraced(FDS.AsString(QStringLiteral("UID")));
        // The index is kept up to date by this apply; rebuilding it per row would cost the
        // whole tree each time.
        TTaskNode *task = FDB.FindTaskByGUIDIndexed(guid, false);
        bool created = false;
        if (task) {
            if (aOnlyNewTasks)
                continue;
        } else {
            if (DeletionStandsFor(dkTask, guid, true))
                continue;
            // The parent may come in a later row, so a new task is first put below the Inbox. If
            // the parent never arrives, the task stays there and remains reachable for the user.
            task = Inbox()->AddChild(QStringLiteral("New Task"), -1);
            // The GUID is set before the task enters the index, so that later rows naming it as
            // their parent or repeating its UID find it.
            task->SetGUID(guid);
            FDB.AddTaskToGUIDIndex(task);
            created = true;
        }
        try {
            ApplyTaskRow(task, created);
        } catch (...) {
            // Only a task made for this row is taken back; one that was there before stays in the
            // tree. Catching everything makes this hold for exceptions of other types too.
            if (created)
                DropNewTask(task);
            throw;
        }
    }
}

double TCSVExchangeApplier::DateNumber(const QString &aName, double aDef) const
{
    const double v = FDS.AsDouble(aName, aDef);
    // The default answers two cases: the column gave no number, or the number lies outside the
    // calendar. With a default of 0 the caller cannot tell them apart, and does not need to.
    return IsCalendarDateTime(v) ? v : aDef;
}

int TCSVExchangeApplier::RangedValue(int aValue, int aLow, int aHigh, const char *aLabel)
{
    // FRangeReports is handed on from row to row, so the limit on reports counts over the whole
    // apply and not per task.
    return RecurrenceValueInRange(aValue, aLow, aHigh, aLabel, FRangeReports);
}

void TCSVExchangeApplier::ReadRecurrence(TTaskNode &aTarget)
{
    const TCSVDataSetUTF8 &ds = FDS;
    TRecurrencePattern &r = aTarget.RecurrencePattern();
    const auto S = [](const char *aName) { return QString::fromLatin1(aName); };
    // Columns that are absent mostly keep the value of the target. The mask keeps the low byte, so
    // a received 257 becomes 1 instead of being refused.
    r.SetRecurrenceType(static_cast<TRecurrenceType>(ds.AsInteger(S("RecType"), r.RecurrenceType()) & 0xFF));
    // A received start outside the calendar is no start, as with the other dates; only an
    // absent or unreadable one keeps ours.
    const double start = ds.AsDouble(S("RecStartDate"), r.PatternStartDate());
    if (!IsCalendarDateTime(start))
        FLog.AddLog(QStringLiteral("[ i] recurrence start date cleared (received \"%1\" is not a date)")
                        .arg(ds.AsString(S("RecStartDate"))));
    r.SetPatternStartDate(CalendarDateTimeOr(start, 0));
    // Unlike the columns around them, an absent end date becomes 0 and absent occurrences become
    // -1; the values of the target are not kept.
    r.SetPatternEndDate(DateNumber(S("RecEndDate"), 0));
    r.SetOccurrences(ds.AsInteger(S("RecOccurrences"), -1));
    r.SetInterval(ds.AsInteger(S("RecInterval"), r.Interval()));
    r.SetPatternInstance(
        RangedValue(ds.AsInteger(S("RecInstance"), r.PatternInstance()), 1, 5, "From CSV: RecInstance "));
    r.SetDayOfWeekMask(static_cast<TDayOfWeekMask>(
        RangedValue(ds.AsInteger(S("RecDOWMask"), r.DayOfWeekMask()), 0, 254, "From CSV: RecDOWMask")));
    r.SetDayOfMonth(RangedValue(ds.AsInteger(S("RecDayOfMonth"), r.DayOfMonth()), 1, 31, "From CSV: RecDayOfMonth"));
    r.SetMonthOfYear(
        RangedValue(ds.AsInteger(S("RecMonthOfYear"), r.MonthOfYear()), 1, 12, "From CSV: RecMonthOfYear"));
    r.SetUseCompletionDate(ds.AsBoolean(S("RecUseCompletionDate"), r.UseCompletionDate()));
    r.SetUncompleteSubtasks(ds.AsBoolean(S("RecUncompleteSubtasks"), r.UncompleteSubtasks()));
    r.SetNewGeneratedCountValue(ds.AsInteger(S("RecGeneratedCount"), r.GeneratedCount()));
    r.SetUncompleteSubtasksIfAllChecked(ds.AsBoolean(S("RecUncomplIfCompl"), r.UncompleteSubtasksIfAllChecked()));
    // An absent step keeps ours; a received one that could give no next date is one hour.
    const QString step = ds.AsString(S("RecHourDelta"), QString());
    // The default is NaN so that text which is no number, such as "abc", reaches the setter as a
    // step it replaces with one hour, and does not pass for our own value. Empty text skips the
    // setter altogether.
    if (!step.isEmpty() && !r.SetHourlyDeltaOrOneHour(ds.AsDouble(S("RecHourDelta"), qQNaN())))
        FLog.AddLog(QStringLiteral("[ i] recurrence hourly step set to one hour (received \"%1\": %2)")
                        .arg(step, HourlyDeltaReplacedReason()));
    r.SetDoNotCreateCompletedCopy(ds.AsBoolean(S("RecDNCCCopy"), r.DoNotCreateCompletedCopy()));
    r.SetRecurWhenSubtaskCompleted(ds.AsInteger(S("RecRecurWSC"), r.RecurWhenSubtaskCompleted()));
}

void TCSVExchangeApplier::ReadColorCoding(TTaskNode &aTarget)
{
    const TCSVDataSetUTF8 &ds = FDS;
    // The switch is set before the data is asked for. When there is no data record afterwards, the
    // color columns are not read.
    aTarget.SetUseCustomColorCoding(
        ds.AsBoolean(QStringLiteral("ccUseCustomColorCoding"), aTarget.UseCustomColorCoding()));
    recColorCodingData *cc = aTarget.GetCustomColorCoding();
    if (!cc)
        return;
    // Every column is read strictly; '' stands for the unset value.
    const auto number = [&](const char *aName) {
        const QString name = QString::fromLatin1(aName);
        return ds.AsString(name).isEmpty() ? ccUnsetInt : ds.AsInteger(name);
    };
    const auto style = [&](const char *aName) {
        const QString name = QString::fromLatin1(aName);
        // The number is narrowed to a signed byte, so only -128 to 127 come through unchanged; 200
        // would be stored as -56.
        return ds.AsString(name).isEmpty() ? ccUnsetByte : static_cast<qint8>(ds.AsInteger(name));
    };
    // Filled on the side and assigned in one step at the end. A column that raises halfway leaves
    // the previous colors whole, not a mixture of two sets.
    recColorCodingData rec;
    rec.Font = ds.AsString(QStringLiteral("ccFont"));
    rec.Size = number("ccSize");
    rec.Bold = style("ccBold");
    rec.Italic = style("ccItalic");
    rec.Underline = style("ccUnderline");
    rec.Strikethrough = style("ccStrikethrough");
    rec.FontColor = number("ccFontColor");
    rec.HighlightColor = number("ccHighlightColor");
    // This column and ccUnderlineEntireRowthickness are the exceptions among the numbers: when
    // absent they become 0 and 1 instead of raising.
    rec.ChildrenIheritColorCoding = static_cast<qint8>(ds.AsInteger(QStringLiteral("ccChildrenIheritColorCoding"), 0));
    rec.UnderlineColor = number("ccUnderlineColor");
    rec.SideBarColor = number("ccSideBarColor");
    rec.BackgroundColor1_1 = number("ccBackgroundColor1_1");
    rec.BackgroundColor1_2 = number("ccBackgroundColor1_2");
    rec.BackgroundColor2_1 = number("ccBackgroundColor2_1");
    rec.BackgroundColor2_2 = number("ccBackgroundColor2_2");
    rec.UnderlineEntireRowColor = number("ccUnderlineEntireRowColor");
    rec.UnderlineEntireRowthickness =
        static_cast<qint8>(ds.AsInteger(QStringLiteral("ccUnderlineEntireRowthickness"), 1));
    rec.UnderlineDotted = style("ccUnderlineDotted");
    rec.BackgroundGradientToCenter = style("ccBackgroundGradientToCenter");
    rec.IndentRowLineAndBackground = style("ccIndentRowLineAndBackground");
    // This field has no column. It is carried over from the target, because the assignment of the
    // whole record would otherwise overwrite it.
    rec.Options_NotUsed = cc->Options_NotUsed;
    *cc = rec;
}

void TCSVExchangeApplier::AddDependencies(TTaskNode &aTarget, const TGUIDIncludedGUIDs &aEntry)
{
    // A dependency that leads back to the task would keep every task of the circle waiting
    // for ever; such a link is left out.
    const auto leadsBackTo = [this](const TGUID &aFrom, const TGUID &aTaskGUID) {
        // The visited set ends the walk even when the stored dependencies already contain a
        // circle, and keeps shared branches from being walked twice. The explicit stack keeps long
        // chains off the call stack.
        QSet<TGUID> visited;
        std::vector<TGUID> stack{aFrom};
        while (!stack.empty()) {
            const TGUID g = stack.back();
            stack.pop_back();
            // Say A depends on B and B on C, and the row of C names A. The walk takes A, B, then
            // C, which is the task itself, so the link is refused. A task that names itself is
            // caught on the first step.
            if (g == aTaskGUID)
                return true;
            if (visited.contains(g))
                continue;
            visited.insert(g);
            // A GUID with no task yet ends its branch, so T1 may depend on T2 before T2 has
            // arrived. If the row of T2 then names T1, the walk from T1 reaches T2 and that second
            // link is left out.
            const TTaskNode *t = FDB.FindTaskByGUIDIndexed(g, false);
            const TDependTaskList *deps = t ? t->DependencyListIfCreated() : nullptr;
            for (int i = 0; deps && i < deps->Count(); ++i)
                stack.push_back(deps->GetItem(i)->GUID);
        }
        return false;
    };
    for (const QString &text : aEntry.IncludedGUIDs.Strings()) {
        TGUID guid;
        // Malformed text drops this one dependency without a log line; the others are still added.
        if (!TryGUIDText(text, guid))
            continue;
        if (leadsBackTo(guid, aTarget.GUID())) {
            FLog.AddWarning(QStringLiteral("Circular dependency skipped: task %1 on %2")
                                .arg(Quoted(ShortTextForLog(aTarget.Caption())), GUIDToStrAlways(guid)));
            continue;
        }
        if (!aTarget.DependencyList().FindByGUID(guid))
            aTarget.DependencyList().AddGUID(guid);
    }
}

// Brings one task in line with the current row. aNew means the task was just made by
// ProcessTaskSection, so there is nothing of ours to compare or to be in conflict with. The
// modification stamp is read before any setter runs, because the conflict test is about the state
// before this row.
void TCSVExchangeApplier::ApplyTaskRow(TTaskNode *aTask, bool aNew)
{
    const TCSVDataSetUTF8 &ds = FDS;
    const auto S = [](const char *aName) { return QString::fromLatin1(aName); };
    TTaskNode *treeRoot = FDB.TaskTreeRoot();
    // Only the root of the tree has no parent, so a row carrying the GUID of the root ends here.
    if (!aTask->Parent())
        throw TZUVInternalError(QStringLiteral("Error: Root has been sent to ActiveSync"));

    // 1. The strict values first, so that a damaged row changes nothing.
    const qint64 stamp = aTask->ModificationStamp();
    const QString parentText = ds.AsString(S("ParentUID"), QString());
    // An empty ParentUID stands for the top level and is turned into the GUID of the root;
    // malformed text raises. ItemIndex, Caption and LastModified have no default either.
    TGUID remoteParent = parentText.isEmpty() ? treeRoot->GUID() : StrToGUIDBraced(parentText);
    qint32 itemIndex = ds.AsInteger(S("ItemIndex"));
    const QString caption = ds.AsString(S("Caption"));
    const TDateTime lastModified = ds.AsDateTime(S("LastModified"));

    // 2. The sync root's own row does not move it.
    if (aTask == FSyncRoot) {
        // With its own parent and index put in place of the received ones, the comparison below
        // sees no difference in position, and step 12 neither moves the task nor asks for a sort.
        remoteParent = aNew ? treeRoot->GUID() : aTask->Parent()->GUID();
        itemIndex = aTask->Index();
    }

    // 3. Changed at all?
    QString difference;
    // Runs after the sync root's place was adjusted and before any setter, so an unchanged task is
    // left exactly as it was. The text in difference goes into the log line of an update.
    if (!aNew
        && !DescribeTaskDifferences(FDB, ds, aTask, FFileVersion, difference, FSyncParams, &FDependencyMap,
                                    &FTaskPlacesMap, itemIndex, remoteParent)) {
        FLog.AddLog(QStringLiteral("[ i] task was not changed - skipped: ")
                    + Quoted(ShortTextForLog(aTask->Caption())));
        return;
    }

    // 4. Changed on both sides: the received values go into a detached copy.
    const bool conflict = !aNew && !FSlaveMode && IsConflict(stamp);
    // With the last sync at 100 and the apply begun at 200, a stamp of 150 is a conflict, while 90
    // (before the sync) and 250 (written during this apply) are not. From here on values are
    // written through target, so in a conflict our task keeps its own. The copy is freed by itself
    // if a later column raises.
    std::unique_ptr<TTaskNode> copy;
    TTaskNode *target = aTask;
    if (conflict) {
        copy = std::make_unique<TTaskNode>(nullptr);
        copy->AssignFullDuplicate(*aTask, true, true);
        target = copy.get();
    }

    // 5.
    const bool syncReminders = SyncReminders(FSyncParams);
    // The received contexts and dependencies replace ours instead of being added to them. Step 13
    // refills both from the maps, so a task without an entry there ends with none.
    if (SyncContexts(FSyncParams))
        target->PlacesIDs().clear();
    if (target->HasDependency())
        target->DependencyList().Clear();
    bool reminderMightBeShown = false;
    TDateTime nextAlert = 0;
    if (syncReminders && target->ReminderCreated()) {
        // Taken before step 10 overwrites the reminder, because the reminders window is told only
        // when the next alert has really changed.
        reminderMightBeShown = target->ReminderItem().IsReminderMightBeInRemindersWindow();
        nextAlert = target->ReminderItem().NextAlertDateTime();
    }

    // 6. The folder mark goes before the completion date, which a folder refuses.
    target->SetCaption(caption);
    // For this and several columns below, absence means the fixed default and not our present
    // value: a row without Importance sets 50, one without Urgency sets 100.
    target->SetPriority(ds.AsInteger(S("Importance"), 50));
    target->SetUrgency(ds.AsInteger(S("Urgency"), 100));
    target->SetHideInToDo(ds.AsBoolean(S("HideInToDo"), false));
    qint32 scheduleType = ds.AsInteger(S("ScheduleType"), 0);
    // An unknown type such as 5 counts as 0, so the task takes the dates of its parent and its
    // recurrence columns are not read, as only type 2 reads them.
    if (scheduleType < 0 || scheduleType > 2)
        scheduleType = 0;
    target->SetScheduleType(scheduleType);
    target->SetIsFolder(ds.AsBoolean(S("HideInToDoThisTask"), false));
    target->SetCompletionDateTimeRaw(ds.AsDateTime(S("CompletionDateTime"), 0));
    if (scheduleType != 0) {
        target->SetDueDateTime(ds.AsDateTime(S("DueDateTime"), 0));
        target->SetStartDateTime(ds.AsDateTime(S("StartDateTime"), 0));
    } else {
        // The parent is asked from aTask and not from target, since a detached copy has none.
        const TTaskNode *parent = aTask->Parent();
        target->SetDueDateTime(parent->DueDateTime());
        target->SetStartDateTime(parent->StartDateTime());
    }
    target->SetEstimate(DateNumber(S("EstimateMin"), 0));
    target->SetEstimateMax(DateNumber(S("EstimateMax"), 0));
    // The review columns keep our values when they are absent, unlike the estimates above, which
    // become 0.
    target->SetNextReviewDate(ds.AsDateTime(S("NextReviewDate"), target->NextReviewDate()));
    target->SetLastReviewed(ds.AsDateTime(S("LastReviewed"), target->LastReviewed()));
    target->SetReviewEvery(ds.AsInteger(S("ReviewEvery"), target->ReviewEvery()));
    target->SetReviewRecurrenceType(
        static_cast<TRecurrenceType>(ds.AsInteger(S("ReviewRecurrenceType"), target->ReviewRecurrenceType()) & 0xFF));
    target->SetCompleteSubTasksInOrder(ds.AsBoolean(S("CompleteInOrder"), false));
    target->SetEffort(ds.AsInteger(S("Effort"), 50));
    target->SetIsProject(ds.AsBoolean(S("IsProject"), false));
    qint32 projectStatus = ds.AsInteger(S("ProjectStatus"), 0);
    if (projectStatus < 0 || projectStatus > 3)
        projectStatus = 0;
    target->SetProjectStatus(projectStatus);
    target->SetCreatedDateTime(ds.AsDateTime(S("CreatedDate"), Now()));
    target->SetTextTag(ds.AsString(S("TextTag"), target->TextTag()));

    // 7.
    if (scheduleType == 2)
        ReadRecurrence(*target);

    // 8.
    if (SyncGoals(FSyncParams) && ds.IsFieldExists(S("GoalFor"))) {
        // A file without the column leaves our goal alone; a value outside 0 to 3 becomes 0.
        qint32 goal = ds.AsInteger(S("GoalFor"), 0);
        if (goal < 0 || goal > 3)
            goal = 0;
        target->SetTheGoal(goal);
    }
    if (SyncFlags(FSyncParams) && ds.IsFieldExists(S("FlagUID"))) {
        TGUID flagGUID;
        const TTaskFlag *flag = TryGUIDText(ds.AsString(S("FlagUID"), QString()), flagGUID)
            ? FDB.FlagsList().FindByGUID(flagGUID)
            : nullptr;
        // An empty, malformed or unknown flag GUID gives -1, the ID of the built-in "(none)"
        // entry. Flags therefore have to be in the list before tasks are applied.
        target->SetFlag(flag ? flag->ID() : -1);
    }
    if (SyncStars(FSyncParams)) {
        // The star's toggle time records a change of the star, not every received row.
        const bool starred = ds.AsBoolean(S("Starred"), target->Starred());
        if (starred != target->Starred())
            target->SetStarred(starred);
        // Applied after SetStarred, so that a received time has the last word. An absent time, or
        // 0, leaves the present one.
        const TDateTime toggled = ds.AsDateTime(S("StarToggleDateTime"), 0);
        if (toggled != 0)
            target->SetStarToggleDateTime(toggled);
    }

    // 9.
    if (SyncFormat(FSyncParams) && ds.IsFieldExists(S("ccUseCustomColorCoding")) && FFileVersion > 2)
        ReadColorCoding(*target);

    // 10.
    if (syncReminders) {
        // A reminder time no date can have counts as none.
        if (DateNumber(S("Reminder"), 0) != 0)
            target->ReminderItem().ReadFromCSV(ds);
        else if (target->ReminderCreated())
            target->ReminderItem().SetReminderState(rstDisabled);
        // A detached copy is no task of the reminders window; it hears of the task when the
        // device's version wins.
        if (!conflict && reminderMightBeShown && target->ReminderCreated()
            && target->ReminderItem().NextAlertDateTime() != nextAlert && FDB.OnSyncUpdateTaskInRemindersWindow)
            FDB.OnSyncUpdateTaskInRemindersWindow(target);
    }

    // 11.
    target->Note() = SplitLines(ds.AsString(S("Note"), QString()));

    // 12.
    if (!conflict) {
        // A conflict skips this block: our task stays in its place, and the received parent
        // travels with the conflict item until the user has chosen.
        bool moved = false;
        if (!aTask->Parent() || aTask->Parent()->GUID() != remoteParent) {
            // Otherwise an entry from an earlier row would outlive a successful move and be
            // carried out later.
            Unqueue(aTask);
            moved = TryMoveToParent(aTask, remoteParent);
            if (!moved)
                QueueForParent(aTask, remoteParent);
        }
        // Compared with the old index, so it must stand before SetIndexRaw. A task going from 3 to
        // 1 below the same parent puts that parent on the sort list; one with an unchanged place
        // does not.
        if (moved || aTask->Index() != itemIndex)
            AddParentToSort(aTask->Parent());
        // Only the key is stored; the task takes its position when PostProcessing sorts the
        // children. A queued task gets its key here too, and is sorted by it once its parent takes
        // it.
        aTask->SetIndexRaw(itemIndex);
    }

    // 13.
    if (SyncContexts(FSyncParams)) {
        if (const TGUIDIncludedGUIDs *entry = FTaskPlacesMap.FindGUIDItem(aTask->GUID())) {
            for (const QString &text : entry->IncludedGUIDs.Strings()) {
                TGUID guid;
                // Contexts are resolved through FPlacesByGUID, which must be filled before the
                // tasks. A malformed or unknown GUID is left out, and a repeated one is added
                // once.
                const TTaskPlace *place = TryGUIDText(text, guid) ? FPlacesByGUID.FindTaskPlace(guid) : nullptr;
                if (place && !target->PlacesIDs().contains(place->ID()))
                    target->PlacesIDs().append(place->ID());
            }
        }
    }
    if (const TGUIDIncludedGUIDs *entry = FDependencyMap.FindGUIDItem(aTask->GUID()))
        AddDependencies(*target, *entry);
    // Asked again after the links were added: when all of them were refused there is no list that
    // could need an operator.
    if (target->HasDependency())
        target->DependencyList().Operation = ds.AsInteger(S("DependOper"), 0);
    target->SetDependencyPostpone(SafeDateTime(DateNumber(S("DependPostpone"), target->DependencyPostpone())));

    // 14.
    target->SetModifiedDateTime(FDB.OutlkLastSyncDateTime() > 1 ? Now() : lastModified);

    // 15.
    const QString shortCaption = ShortTextForLog(aTask->Caption());
    if (conflict) {
        // The list takes over the copy, together with the times and parents of both sides. Nothing
        // is decided here; the caption logged for a conflict is our own.
        FConflicts.Add(std::make_unique<TSyncConflictItem>(aTask, std::move(copy), aTask->ModifiedDateTime(),
                                                           lastModified, aTask->Parent()->GUID(), remoteParent));
        FLog.AddWarning(QStringLiteral("CONFLICT: Task data was changed on Desktop and Remote storage. Asking user for "
                                       "resolution. ")
                        + Quoted(shortCaption));
    } else if (aNew) {
        FLog.AddLog(QStringLiteral("[+t] task ADDED: \"%1\" (TimeStamp: %2)")
                        .arg(shortCaption, QString::number(static_cast<quint64>(stamp))));
    } else {
        FLog.AddLog(QStringLiteral("[*t] task UPDATED: \"%1\" (TimeStamp: %2)")
                        .arg(shortCaption, QString::number(static_cast<quint64>(stamp)))
                    + QStringLiteral(" Diff: ") + difference);
    }
}

// ---- Deletions -----------------------------------------------------------------------------

void TCSVExchangeApplier::ProcessTaskDeletions()
{
    TListTaskNodesGUID &index = FDB.TaskNodesGUIDIndex();
    // A counter, not a switch, so each way out has to lower it exactly once: both handlers and the
    // normal end do. An early return added here would have to do the same.
    ++index.AllowRebuilding;
    try {
        FLog.AddLog(QStringLiteral("--- Process Deleted Tasks"));
        ProcessDeletion(SecTodoItemsDeleted, false);
        // Asked after the first pass, because that pass may have deleted the sync root itself and
        // cleared the pointer.
        if (FSyncRoot) {
            FLog.AddLog(QStringLiteral("--- Process tasks moved from sync branch"));
            ProcessDeletion(SecTodoItemsChangedOutsideSyncBranch, true);
        }
        FLog.AddLog(QStringLiteral("Deleted Tasks - leave"));
    } catch (const Exception &e) {
        // Lowered before anything is logged, so the counter is right even if building the log text
        // raises.
        --index.AllowRebuilding;
        FLog.AddError(QStringLiteral("Error during processing task deletion: ") + e.Message());
        FLog.AddError(QStringLiteral("CSV state: ") + RecordText());
        throw;
    } catch (...) {
        --index.AllowRebuilding;
        throw;
    }
    --index.AllowRebuilding;
}

// Deletes the tasks named in one section. aMovedOutMode only silences the log lines for tasks that
// are missing or outside the branch; the deletion itself is the same in both modes.
void TCSVExchangeApplier::ProcessDeletion(const QString &aSection, bool aMovedOutMode)
{
    FLog.AddLog(QStringLiteral("    _ProcessDeletion - enter"));
    if (FDS.OpenSection(aSection)) {
        for (; !FDS.Eof(); FDS.Next()) {
            const QString text = FDS.AsString(QStringLiteral("TodoItemUID"), QString());
            TGUID guid;
            // Unlike a task row, a malformed GUID here costs only its own row, and the section
            // goes on.
            if (!TryGUIDText(text, guid)) {
                FLog.AddWarning(QStringLiteral("Invalid GUID in deleted tasks: \"%1\". Skipped.").arg(text));
                continue;
            }
            TTaskNode *task = FDB.FindTaskByGUIDIndexed(guid, false);
            if (!task) {
                if (!aMovedOutMode)
                    FLog.AddLog(QStringLiteral("[-t] Trying to delete task with GUID %1. It was not found on desktop "
                                               "(already deleted?)")
                                    .arg(GUIDToStrAlways(guid)));
                continue;
            }
            FLog.AddLog(QStringLiteral("      deleting %1)").arg(GUIDToStrAlways(guid)));
            // The tree's root is owned by the database, not by any task list.
            if (task == FDB.TaskTreeRoot()) {
                FLog.AddWarning(QStringLiteral("The root of the task tree cannot be deleted. Skipped."));
                continue;
            }
            // The test below relies on the held Inbox, which a task row may have moved in the
            // meantime.
            CheckHeldInbox();
            // With a sync root, only its branch and the Inbox are open to deletion. The Inbox
            // counts because it receives the subtasks of tasks deleted by earlier rows, and these
            // may have deletion rows of their own.
            if (FSyncRoot && !task->IsDescendantOf(FSyncRoot) && !(FInbox && task->IsDescendantOf(FInbox))) {
                if (!aMovedOutMode)
                    FLog.AddLog(QStringLiteral("[.t] The task will not be deleted since it was moved out from the sync "
                                               "branch. Task: \"%1\".")
                                    .arg(ShortTextForLog(task->Caption())));
                continue;
            }
            if (task == FInbox || (!FInbox && task->Caption().compare(KInboxCaption, Qt::CaseInsensitive) == 0)) {
                // Inbox() searches by caption. Without the new name and the cleared pointer, the
                // call below would return this very task, and its subtasks would be moved to the
                // task about to be deleted.
                task->SetCaption(QStringLiteral("<Inbox>_WillBeDeleted"));
                FInbox = nullptr;
                FInboxCreated = false;
                FLog.AddLog(QStringLiteral("      <Inbox> being deleted..."));
            }
            if (task == FSyncRoot)
                FSyncRoot = nullptr;

            FLog.AddLog(QStringLiteral("      Enter MoveAllSubtasksToNewParent"));
            // Subtasks survive unless they are named themselves. If P and its child C are both
            // listed, the row of P moves C to the Inbox and the row of C then deletes it there.
            if (task->ChildCount() > 0)
                task->MoveAllSubtasksToNewParent(Inbox());
            FLog.AddLog(QStringLiteral("      Leave MoveAllSubtasksToNewParent"));

            // The index and the lists are cleaned while the task still exists. A repeated row for
            // the same GUID then finds no task and is passed over.
            FDB.TaskNodesGUIDIndex().RemoveTaskNode(task);
            FLog.AddLog(QStringLiteral("      Enter _RemoveTaskFromAllTmpLists"));
            RemoveTaskFromAllTmpLists(task);
            FLog.AddLog(QStringLiteral("      Leave _RemoveTaskFromAllTmpLists"));

            FLog.AddLog(QStringLiteral("[-t] task DELETED: \"%1\"").arg(ShortTextForLog(task->Caption())));
            // Deleted without the IncProcessDeletion bracket that DropNewTask puts around tasks
            // that never existed for other devices.
            delete task;
            FChanged = true;
        }
    }
    FLog.AddLog(QStringLiteral("    _ProcessDeletion - leave"));
}

// ---- Post-processing -----------------------------------------------------------------------

void TCSVExchangeApplier::PostProcessing()
{
    FLog.AddLog(QStringLiteral("--- Process _PostProcessing"));
    FLog.AddLog(QStringLiteral("    Enter WaitingForParentsQueue"));
    // One move can make another possible, so passes repeat until one moves nothing. Let B lie
    // below A, with B waiting for C and, queued after it, A waiting for B. The first pass refuses
    // A, since B is still below it, and moves B to C; the second moves A below B. Every repeated
    // pass has shortened the queue, so the loop ends.
    bool movedAny = true;
    while (movedAny) {
        movedAny = false;
        // Each pass walks the queue from its last entry to its first and keeps the entries
        // that still cannot move, in their order.
        std::vector<std::pair<TGUID, TTaskNode *>> waiting;
        for (auto it = FWaitingForParentsQueue.rbegin(); it != FWaitingForParentsQueue.rend(); ++it) {
            const auto [parentGUID, task] = *it;
            if (!TryMoveToParent(task, parentGUID)) {
                waiting.push_back(*it);
                continue;
            }
            AddParentToSort(task->Parent());
            // The set is updated here, while the queue itself is replaced at the end of the pass.
            FQueuedTasks.remove(task);
            movedAny = true;
        }
        std::reverse(waiting.begin(), waiting.end());
        FWaitingForParentsQueue = std::move(waiting);
    }
    // A new task left over here is still below the Inbox, which therefore has a child and is not
    // removed further down.
    for (const auto &[parentGUID, task] : FWaitingForParentsQueue)
        FLog.AddWarning(QStringLiteral("The parent %1 of the task \"%2\" was not received or cannot take it; the task "
                                       "stays where it is.")
                            .arg(GUIDToStrAlways(parentGUID), ShortTextForLog(task->Caption())));
    FLog.AddLog(QStringLiteral("    Leave WaitingForParentsQueue"));

    FLog.AddLog(QStringLiteral("    Enter ParentsNeededToSortChildren"));
    // Must follow the queue, since each move above appends its task at the end of the children and
    // adds the new parent to this list.
    for (TTaskNode *parent : FParentsNeededToSortChildren)
        parent->SortChildrenByIndex();
    FLog.AddLog(QStringLiteral("    Leave ParentsNeededToSortChildren"));

    FLog.AddLog(QStringLiteral("    Enter FlagsList.SortByIndex"));
    TTaskFlagList &flags = FDB.FlagsList();
    flags.SortByIndex();
    // A received Index below that of the built-in "(none)" entry must not push it from the
    // first place, which the list keeps for it.
    for (int i = 1; i < flags.Count(); ++i) {
        // The search starts at 1, as an entry already in first place needs nothing. If one
        // received flag sorts before it, the entry stands at 1 and is moved to 0, and the other
        // flags keep their order.
        if (flags.GetTaskFlag(i)->ID() == -1) {
            flags.Move(i, 0);
            break;
        }
    }
    FLog.AddLog(QStringLiteral("    Leave FlagsList.SortByIndex"));

    FLog.AddLog(QStringLiteral("    Enter Delete <Inbox> if created"));
    // The moves from the queue may have taken the Inbox away from the top level, so it is checked
    // once more before it can be deleted.
    CheckHeldInbox();
    if (FInboxCreated && FInbox && FInbox->ChildCount() == 0) {
        FLog.AddLog(QStringLiteral("      Before Inbox deleting"));
        // A copy of the pointer is needed because RemoveTaskFromAllTmpLists clears FInbox.
        TTaskNode *inbox = FInbox;
        RemoveTaskFromAllTmpLists(inbox);
        // The same bracket as in DropNewTask: an Inbox made and emptied within one apply leaves no
        // deletion record.
        FDB.IncProcessDeletion();
        delete inbox;
        FDB.DecProcessDeletion();
        FLog.AddLog(QStringLiteral("      After Inbox deleting"));
    }
    FLog.AddLog(QStringLiteral("    Leave Delete <Inbox> if created"));
    FLog.AddLog(QStringLiteral("_PostProcessing - done"));
}

} // namespace csvapply
