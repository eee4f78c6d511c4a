/*
 * Predicts what applying an exchange file would do to the local tasks. CalculateFutureSyncChanges
 * uses one reader for the whole file: it first loads the place and dependency sections into GUID
 * maps, then walks the task rows, then the deletion rows. The maps have to be filled before the
 * task rows, because comparing a row looks its task up in them. A row whose GUID is known locally
 * goes to DescribeTaskDifferences, which reads the reader's current row and runs a fixed chain of
 * comparisons that ends at the first difference. The reader's position is thus shared state: the
 * comparison relies on it and the caller advances it.
 */
#include "sync/SyncChangesPreview.h"

#include "database/TavoroDataBase.h"
#include "foundation/CSVUtils.h"
#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"
#include "sync/CSVExchangeFormat.h"
#include "sync/CompareLogger.h"

using namespace CSVExchange;

namespace {

// Maps the unset marker to an empty text, so an unset size or color equals an empty text in the
// file instead of showing up as the marker's number.
QString CCIntText(qint32 aValue)
{
    return aValue == ccUnsetInt ? QString() : QString::number(aValue);
}

// The qint8 is promoted to an integer by QString::number, so a value of 1 gives the text "1" and
// not a character.
QString CCByteText(qint8 aValue)
{
    return aValue == ccUnsetByte ? QString() : QString::number(aValue);
}

// The flag as the row names it: its GUID, "!" for an ID without flag, '' for none.
QString LocalFlagText(TTavoroDataBase &aDataBase, const TTaskNode *aTask)
{
    if (aTask->Flag() == -1)
        return QString();
    // The lookup can fail although the task holds an ID. The "!" then keeps such a task apart from
    // one without flag, and it never equals the text of a GUID.
    const TTaskFlag *flag = aDataBase.FlagsList().FindByID(aTask->Flag());
    return flag ? GUIDToStrAlways(flag->GUID()) : QStringLiteral("!");
}

// Returns a pointer into the map's own item, so it is good only while that item stays in the map.
// Null stands both for a missing map and for a task without entry.
const TStringList *MapEntry(TGUIDIncludeGUIDsList *aMap, const TGUID &aGUID)
{
    if (!aMap)
        return nullptr;
    const TGUIDIncludedGUIDs *item = aMap->FindGUIDItem(aGUID);
    return item ? &item->IncludedGUIDs : nullptr;
}

// Reads a two-column section into a map from the first column's GUID to the second's texts.
void ReadGUIDMap(TCSVDataSetUTF8 &aReader, const QString &aSection, const QString &aKeyColumn,
                 const QString &aValueColumn, TGUIDIncludeGUIDsList &aMap)
{
    // A section that cannot be opened leaves the map as it was and is not treated as an error.
    if (!aReader.OpenSection(aSection))
        return;
    while (!aReader.Eof()) {
        // The value is read with a default and the key without one: a row may lack its value, but
        // it has to name its key.
        const QString value = aReader.AsString(aValueColumn, QString());
        // Rows with the same key collect in one item: two rows for task T with the values A and B
        // give one entry for T listing both. A row with an empty value still creates the entry,
        // with nothing added.
        TGUIDIncludedGUIDs *item = aMap.FindCreateGUIDItem(aReader.AsString(aKeyColumn));
        if (!value.isEmpty())
            item->AddIncludedGUID(value);
        aReader.Next();
    }
}

} // namespace

// The result is carried in d. Since each step is d = d || comparison, a found difference also
// skips the row reads inside the later comparisons, so a malformed column further down raises no
// error then. The order of the steps decides which field gets reported. The second argument of a
// read is what a missing column compares as, so it decides whether a file lacking that column
// counts as different.
bool DescribeTaskDifferences(TTavoroDataBase &aDataBase, const TCSVDataSetUTF8 &aReader, TTaskNode *aTask,
                             int aFileVersion, QString &aDifference, const TZUVSyncParams *aSyncParams,
                             TGUIDIncludeGUIDsList *aDependencyMap, TGUIDIncludeGUIDsList *aTaskPlacesMap,
                             int aItemIndex, const TGUID &aRemoteParentGUID)
{
    // The root has no parent, and the first comparison below dereferences Parent().
    if (!aTask->Parent())
        throw TZUVInternalError(QStringLiteral("Error: Root has been sent to ActiveSync"));
    const TCSVDataSetUTF8 &ds = aReader;
    TTaskNode &t = *aTask;
    TCompareLogger cl(nullptr);
    cl.SetValue1Caption(QStringLiteral("Local: "));
    cl.SetValue2Caption(QStringLiteral("Remote: "));
    const auto S = [](const char *aName) { return QString::fromLatin1(aName); };

    // Each comparison runs only while no difference has been found.
    bool d = cl.CompareLogDiff(t.Parent()->GUID() != aRemoteParentGUID, S("Parent Changed"));
    d = d || cl.CompareLogDiff(t.Index(), aItemIndex, S("ItemIndex"));
    // Compares only whether each side is completed, not when: 45000.5 against 45001.25 is no
    // difference, 0 against 45001.25 is one.
    d = d || cl.CompareLogDiff((t.CompletionDateTime() != 0) != (ds.AsDateTime(S("CompletionDateTime"), 0) != 0),
                               S("TaskCompletion"));
    d = d || cl.CompareLogDiff(t.Caption(), ds.AsString(S("Caption")), S("Caption"));
    // A missing Importance compares as 50, so a local priority of 50 matches such a row and one of
    // 60 does not.
    d = d || cl.CompareLogDiff(t.Priority(), ds.AsInteger(S("Importance"), 50), S("Importance"));
    d = d || cl.CompareLogDiff(t.Urgency(), ds.AsInteger(S("Urgency"), 100), S("Urgency"));
    d = d || cl.CompareLogDiff(t.HideInToDo(), ds.AsBoolean(S("HideInToDo"), false), S("HideInToDo"));
    d = d || cl.CompareLogDiff(t.IsFolder(), ds.AsBoolean(S("HideInToDoThisTask"), false), S("IsFolder"));
    // Read outside the chain because the date checks below and the recurrence block further down
    // depend on it. It is the row's type, not the task's.
    const qint32 scheduleType = ds.AsInteger(S("ScheduleType"), 0);
    d = d || cl.CompareLogDiff(t.ScheduleType(), scheduleType, S("ScheduleType"));
    // When the row has no schedule, dates still stored in the local task are not compared.
    if (scheduleType != 0) {
        d = d || cl.CompareLogDiffDate(t.DueDateTime(), ds.AsDateTime(S("DueDateTime"), 0), S("DueDateTime"));
        d = d || cl.CompareLogDiffDate(t.StartDateTime(), ds.AsDateTime(S("StartDateTime"), 0), S("StartDateTime"));
    }
    d = d || cl.CompareLogDiffDate(t.Estimate(), ds.AsDouble(S("EstimateMin"), 0), S("EstimateMin"));
    d = d || cl.CompareLogDiffDate(t.EstimateMax(), ds.AsDouble(S("EstimateMax"), 0), S("EstimateMax"));
    // Here the task's own value is the default, so a row without this column yields no difference.
    // The due date above falls back to 0 instead, and a local date then does differ.
    d = d || cl.CompareLogDiffDate(t.NextReviewDate(), ds.AsDateTime(S("NextReviewDate"), t.NextReviewDate()),
                                   S("NextReviewDate"));
    d = d || cl.CompareLogDiffDate(t.LastReviewed(), ds.AsDateTime(S("LastReviewed"), t.LastReviewed()),
                                   S("LastReviewed"));
    d = d || cl.CompareLogDiff(t.ReviewEvery(), ds.AsInteger(S("ReviewEvery"), t.ReviewEvery()), S("ReviewEvery"));
    // Only the low byte of the row's number counts: 258 & 0xFF is 2 and matches a local type of 2.
    // The two sides are compared here and the logger gets just the outcome.
    d = d || cl.CompareLogDiff(static_cast<qint32>(t.ReviewRecurrenceType())
                                   != (ds.AsInteger(S("ReviewRecurrenceType"), t.ReviewRecurrenceType()) & 0xFF),
                               S("ReviewRecurrenceType"));
    d = d || cl.CompareLogDiff(t.CompleteSubTasksInOrder(), ds.AsBoolean(S("CompleteInOrder"), false),
                               S("CompleteInOrder"));
    d = d || cl.CompareLogDiff(t.Effort(), ds.AsInteger(S("Effort"), 50), S("Effort"));
    d = d || cl.CompareLogDiff(t.IsProject(), ds.AsBoolean(S("IsProject"), false), S("IsProject"));
    d = d || cl.CompareLogDiff(t.ProjectStatus(), ds.AsInteger(S("ProjectStatus"), 0), S("ProjectStatus"));
    // The list is dereferenced only when the task has a dependency; without one the operator
    // counts as 0, which is also the default for the row.
    const qint32 dependOper = t.HasDependency() ? t.DependencyListIfCreated()->Operation : 0;
    d = d || cl.CompareLogDiff(dependOper, ds.AsInteger(S("DependOper"), 0), S("Dependency Operator"));
    d = d || cl.CompareLogDiffDate(t.DependencyPostpone(),
                                   SafeDateTime(ds.AsDouble(S("DependPostpone"), t.DependencyPostpone())),
                                   S("DependencyPostpone"));
    d = d || cl.CompareLogDiff(t.TextTag(), ds.AsString(S("TextTag"), t.TextTag()), S("TextTag"));
    if (SyncGoals(aSyncParams))
        d = d || cl.CompareLogDiff(t.TheGoal(), ds.AsInteger(S("GoalFor"), 0), S("GoalFor"));
    if (SyncStars(aSyncParams))
        d = d || cl.CompareLogDiff(t.Starred(), ds.AsBoolean(S("Starred"), t.Starred()), S("Starred"));
    if (SyncFlags(aSyncParams)) {
        // The local text serves as the default too, so a file without FlagUID reports no flag
        // change.
        const QString local = LocalFlagText(aDataBase, aTask);
        d = d || cl.CompareLogDiff(local, ds.AsString(S("FlagUID"), local), S("Flag"));
    }

    // The color columns are compared only when the format group is synchronized, the row has them
    // and the file version is at least 3.
    if (SyncFormat(aSyncParams) && ds.IsFieldExists(S("ccUseCustomColorCoding")) && aFileVersion > 2) {
        cl.SetCaptionPrefix(S("ColorCoding:"));
        d = d || cl.CompareLogDiff(t.UseCustomColorCoding(), ds.AsBoolean(S("ccUseCustomColorCoding"), false),
                                   S("UseCustomColorCoding"));
        // A task without color data of its own is compared by the switch above alone.
        if (const recColorCodingData *cc = t.GetCustomColorCoding()) {
            // Reads the column with "cc" in front but reports the bare name: "Font" reads ccFont.
            // There is no default here, so these columns are strict. It captures d by reference
            // and so continues the same chain.
            const auto text = [&](const QString &aLocal, const char *aName) {
                d = d || cl.CompareLogDiff(aLocal, ds.AsString(S("cc") + S(aName)), S(aName));
            };
            text(cc->Font, "Font");
            text(CCIntText(cc->Size), "Size");
            text(CCByteText(cc->Bold), "Bold");
            text(CCByteText(cc->Italic), "Italic");
            text(CCByteText(cc->Underline), "Underline");
            text(CCByteText(cc->Strikethrough), "Strikethrough");
            text(CCIntText(cc->FontColor), "FontColor");
            text(CCIntText(cc->HighlightColor), "HighlightColor");
            d = d || cl.CompareLogDiff(static_cast<qint32>(cc->ChildrenIheritColorCoding),
                                       ds.AsInteger(S("ccChildrenIheritColorCoding"), 0), S("ChildrenIheritColorCoding"));
            text(CCIntText(cc->UnderlineColor), "UnderlineColor");
            text(CCIntText(cc->SideBarColor), "SideBarColor");
            text(CCIntText(cc->BackgroundColor1_1), "BackgroundColor1_1");
            text(CCIntText(cc->BackgroundColor1_2), "BackgroundColor1_2");
            text(CCIntText(cc->BackgroundColor2_1), "BackgroundColor2_1");
            text(CCIntText(cc->BackgroundColor2_2), "BackgroundColor2_2");
            text(CCIntText(cc->UnderlineEntireRowColor), "UnderlineEntireRowColor");
            // A missing thickness compares as 1, unlike ccChildrenIheritColorCoding above, which
            // falls back to 0.
            d = d || cl.CompareLogDiff(static_cast<qint32>(cc->UnderlineEntireRowthickness),
                                       ds.AsInteger(S("ccUnderlineEntireRowthickness"), 1),
                                       S("UnderlineEntireRowthickness"));
            text(CCByteText(cc->UnderlineDotted), "UnderlineDotted");
            text(CCByteText(cc->BackgroundGradientToCenter), "BackgroundGradientToCenter");
            text(CCByteText(cc->IndentRowLineAndBackground), "IndentRowLineAndBackground");
        }
    }

    // Replaces the color prefix whether or not the block above ran, so no later difference is
    // reported under it.
    cl.SetCaptionPrefix(S("Recurence:"));
    // If d is still false here, the local task has type 2 as well, since ScheduleType was compared
    // before.
    if (scheduleType == 2) {
        // A task without pattern compares as one with the default pattern; none is created.
        const TRecurrencePattern defaultPattern;
        const TRecurrencePattern &r = t.RecurrencePatternCreated() ? t.RecurrencePattern() : defaultPattern;
        d = d || cl.CompareLogDiff((ds.AsInteger(S("RecType"), r.RecurrenceType()) & 0xFF)
                                       != static_cast<qint32>(r.RecurrenceType()),
                                   S("RecType"));
        d = d || cl.CompareLogDiffDate(r.PatternStartDate(), ds.AsDouble(S("RecStartDate"), r.PatternStartDate()),
                                       S("RecStartDate"));
        // The end date and the occurrence count fall back to 0 and -1 and not to the local values,
        // so a local pattern with an end date differs from a row that lacks RecEndDate.
        d = d || cl.CompareLogDiffDate(r.PatternEndDate(), ds.AsDouble(S("RecEndDate"), 0), S("RecEndDate"));
        d = d || cl.CompareLogDiff(r.Occurrences(), ds.AsInteger(S("RecOccurrences"), -1), S("RecOccurrences"));
        d = d || cl.CompareLogDiff(r.Interval(), ds.AsInteger(S("RecInterval"), r.Interval()), S("RecInterval"));
        d = d || cl.CompareLogDiff(r.PatternInstance(), ds.AsInteger(S("RecInstance"), r.PatternInstance()),
                                   S("RecInstance"));
        d = d || cl.CompareLogDiff((ds.AsInteger(S("RecDOWMask"), r.DayOfWeekMask()) & 0xFF)
                                       != static_cast<qint32>(r.DayOfWeekMask()),
                                   S("RecDOWMask"));
        d = d || cl.CompareLogDiff(r.DayOfMonth(), ds.AsInteger(S("RecDayOfMonth"), r.DayOfMonth()),
                                   S("RecDayOfMonth"));
        d = d || cl.CompareLogDiff(r.MonthOfYear(), ds.AsInteger(S("RecMonthOfYear"), r.MonthOfYear()),
                                   S("RecMonthOfYear"));
        d = d || cl.CompareLogDiff(r.UseCompletionDate(),
                                   ds.AsBoolean(S("RecUseCompletionDate"), r.UseCompletionDate()),
                                   S("RecUseCompletionDate"));
        d = d || cl.CompareLogDiff(r.UncompleteSubtasks(),
                                   ds.AsBoolean(S("RecUncompleteSubtasks"), r.UncompleteSubtasks()),
                                   S("RecUncompleteSubtasks"));
        d = d || cl.CompareLogDiff(r.GeneratedCount(), ds.AsInteger(S("RecGeneratedCount"), r.GeneratedCount()),
                                   S("RecGeneratedCount"));
        d = d || cl.CompareLogDiff(r.UncompleteSubtasksIfAllChecked(),
                                   ds.AsBoolean(S("RecUncomplIfCompl"), r.UncompleteSubtasksIfAllChecked()),
                                   S("RecUncomplIfCompl"));
        d = d || cl.CompareLogDiffDate(r.HourlyDelta(), ds.AsDouble(S("RecHourDelta"), r.HourlyDelta()),
                                       S("RecHourDelta"));
        d = d || cl.CompareLogDiff(r.DoNotCreateCompletedCopy(),
                                   ds.AsBoolean(S("RecDNCCCopy"), r.DoNotCreateCompletedCopy()), S("RecDNCCCopy"));
        d = d || cl.CompareLogDiff(r.RecurWhenSubtaskCompleted(),
                                   ds.AsInteger(S("RecRecurWSC"), r.RecurWhenSubtaskCompleted()), S("RecRecurWSC"));
    }

    // The test of d is needed in the condition itself: ReminderItem() may create the task's
    // reminder object and the state is read outside the chain, and both would otherwise happen
    // after a difference is already known.
    if (SyncReminders(aSyncParams) && ds.IsFieldExists(S("Reminder")) && !d) {
        cl.SetCaptionPrefix(S("Reminder:"));
        TReminderItem &r = t.ReminderItem();
        const qint32 localState = static_cast<qint32>(r.ReminderState());
        const qint32 remoteState = ds.AsInteger(S("ReminderState"), localState);
        // With both states 0 the remaining reminder columns are ignored, so leftover times do not
        // count. With local 0 and remote 1 the block runs and ends at the ReminderState check at
        // the latest.
        if (remoteState != 0 || localState != 0) {
            d = d || cl.CompareLogDiffDate(r.ReminderDateTime(), ds.AsDouble(S("Reminder"), 0),
                                           S("ReminderDateTime"));
            d = d || cl.CompareLogDiffDate(r.NextAlertDateTime(), ds.AsDouble(S("NextAlert"), r.NextAlertDateTime()),
                                           S("NextAlert"));
            d = d || cl.CompareLogDiff(r.IsAutoAlertEnabled(), ds.AsBoolean(S("AutoAlert"), r.IsAutoAlertEnabled()),
                                       S("AutoAlert"));
            d = d || cl.CompareLogDiffDate(r.AutoAlertDelta(), ds.AsDouble(S("AutoAlertDelta"), r.AutoAlertDelta()),
                                           S("AutoAlertDelta"));
            d = d || cl.CompareLogDiff(r.LimitAutoAlertCount(),
                                       ds.AsBoolean(S("LimitAutoAlertCount"), r.LimitAutoAlertCount()),
                                       S("LimitAutoAlertCount"));
            d = d || cl.CompareLogDiff(r.MaxAutoAlertCount(),
                                       ds.AsInteger(S("MaxAutoAlertCount"), r.MaxAutoAlertCount()),
                                       S("MaxAutoAlertCount"));
            d = d || cl.CompareLogDiff(r.AutoAlertIndex(), ds.AsInteger(S("AutoAlertIndex"), r.AutoAlertIndex()),
                                       S("AutoAlertIndex"));
            // Comes after the times, so a reminder that changed both its time and its state is
            // reported by its time.
            d = d || cl.CompareLogDiff(localState != remoteState, S("ReminderState"));
            // All alert actions are compared as one encoded number; a missing column counts as 1.
            d = d || cl.CompareLogDiff(r.EncodeReminderAlertsToCSV(), ds.AsInteger(S("AlertAction"), 1),
                                       S("AlertActions"));
            // Unlike the color helper it adds nothing to the column name and falls back to the
            // local text, so a missing column is no difference.
            const auto text = [&](const QString &aLocal, const char *aName) {
                d = d || cl.CompareLogDiff(aLocal, ds.AsString(S(aName), aLocal), S(aName));
            };
            text(r.Action<TAlertActSendEmail>(KAlertSendEmail).Emails, "Email");
            text(r.Action<TAlertActRunApp>(KAlertRunApp).RunAppPath, "AppPath");
            text(r.Action<TAlertActPlaySound>(KAlertPlaySound).CustomAudioFile, "AudioFile");
            text(r.Action<TAlertActPPCPlaySound>(KAlertPPCPlaySound).AudioFile, "PPCAudioFile");
        }
    }
    // The fields below belong to no group, so the prefix is cleared before they are compared.
    cl.SetCaptionPrefix(QString());

    // Trailing white space is dropped on both sides, so a note "abc" and one ending in an extra
    // line break are equal.
    d = d || cl.CompareLogDiff(TrimRight(JoinLines(t.Note())), TrimRight(ds.AsString(S("Note"), QString())),
                               S("Note"));
    // The places come from the map and not from the current row. A task without entry there is
    // passed on with a null list.
    if (SyncContexts(aSyncParams))
        d = d || cl.CompareLogDiff(!aDataBase.SamePlacesAsGUIDList(aTask, MapEntry(aTaskPlacesMap, t.GUID())),
                                   S("TaskPlaces"));
    d = d || cl.CompareLogDiff(!aDataBase.SameDependenciesAsGUIDList(aTask, MapEntry(aDependencyMap, t.GUID())),
                               S("TaskDependency"));

    // The chain stops at the comparison that found the difference, so the logger's last entry is
    // the one that describes it.
    aDifference = cl.LastResult() ? cl.LastLogStr() : QString();
    return d;
}

// Raises only the three task counters; the context counters keep the 0 that Clear gives them.
void CalculateFutureSyncChanges(TTavoroDataBase &aDataBase, const QString &aCSVFileName,
                                TSyncDirection aSyncDirection, TSyncChangesInfo &aSyncChangesInfo)
{
    // Every FindTaskByGUIDIndexed below relies on this index, so it has to be brought up to date
    // before the first lookup.
    aDataBase.RebuildTaskNodesGUIDListIfNeeded();
    aSyncChangesInfo.Clear();
    TCSVDataSetUTF8 ds(aCSVFileName);

    TGUIDIncludeGUIDsList taskPlaces;
    TGUIDIncludeGUIDsList dependencies;
    ReadGUIDMap(ds, SecTodoItemPlaces, QStringLiteral("TodoItemUID"), QStringLiteral("PlaceUID"), taskPlaces);
    ReadGUIDMap(ds, SecTodoItemsDependency, QStringLiteral("TaskUID"), QStringLiteral("DependencyUID"),
                dependencies);

    if (ds.OpenSection(SecTodoItems)) {
        const TGUID rootGUID = aDataBase.TaskTreeRoot()->GUID();
        while (!ds.Eof()) {
            const TGUID guid = StrToGUIDBraced(ds.AsString(QStringLiteral("UID")));
            TTaskNode *task = aDataBase.FindTaskByGUIDIndexed(guid);
            if (!task) {
                // Separates a task that is new to this database from one that was deleted here and
                // is still in the file.
                const bool deletedHere = aDataBase.ASyncDeletedTasks().FindItem(guid) != nullptr;
                if (!deletedHere || aSyncDirection == sdDeviceToDesktop)
                    ++aSyncChangesInfo.TasksAdded;
            } else {
                const QString parentText = ds.AsString(QStringLiteral("ParentUID"), QString());
                // An empty ParentUID means a top-level task, so the root's GUID stands in for it.
                // Without this, unchanged top-level tasks would be reported as moved.
                const TGUID remoteParent = parentText.isEmpty() ? rootGUID : StrToGUIDBraced(parentText);
                QString difference;
                // Null parameters leave no group out. Only the yes or no is used here; the text in
                // difference is dropped.
                if (DescribeTaskDifferences(aDataBase, ds, task, KFileVersion, difference, nullptr, &dependencies,
                                            &taskPlaces, ds.AsInteger(QStringLiteral("ItemIndex")), remoteParent))
                    ++aSyncChangesInfo.TasksModified;
            }
            ds.Next();
        }
    }

    if (ds.OpenSection(SecTodoItemsDeleted)) {
        while (!ds.Eof()) {
            QString text = Trim(ds.AsString(QStringLiteral("TodoItemUID"), QString()));
            // Accepts GUIDs written without braces: a text starting with 12AB becomes {12AB...}.
            // Only the opening brace is tested, so a text that has it is taken unchanged.
            if (!text.startsWith(QLatin1Char('{')))
                text = QLatin1Char('{') + text + QLatin1Char('}');
            TGUID guid;
            // An unreadable GUID is passed over here, while in the task rows it goes through the
            // strict conversion. A task that does not exist locally adds nothing, as there is
            // nothing to delete.
            if (TryStrToGUID(text, guid) && aDataBase.FindTaskByGUIDIndexed(guid))
                ++aSyncChangesInfo.TasksDeleted;
            ds.Next();
        }
    }
}
