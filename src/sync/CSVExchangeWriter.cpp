/*
 * Turns what changed in the database since a modification stamp into the sections of one CSV
 * exchange file, or takes the tasks from an archive selection instead. CreateCSVFile sets up the
 * log, lets one TCSVExchangeWriter compose all lines in memory, and saves them only then. The
 * writer walks the task tree and, while it writes a row per chosen task, gathers the place and
 * dependency rows that follow in sections of their own. Composing can also edit tasks, because
 * captions over the limit are cut and the rest is moved to the note. HasActiveSyncModifications
 * tells from the stamps alone whether there is anything to send.
 */
#include "sync/CSVExchangeWriter.h"

#include "dbsettings/ManualSortIndex.h"
#include "database/TavoroDataBase.h"
#include "dbsettings/ToDoViewsManager.h"
#include "foundation/CSVUtils.h"
#include "foundation/InvariantText.h"
#include "foundation/Services.h"
#include "foundation/StrUtils.h"
#include "sync/CSVExchangeFormat.h"

#include <memory>

using namespace CSVExchange;

namespace {

QString BoolText(bool aValue)
{
    return aValue ? QStringLiteral("1") : QStringLiteral("0");
}

QString IntText(qint64 aValue)
{
    return QString::number(aValue);
}

QString DateText(TDateTime aValue)
{
    return DateTimeToISOText(true, aValue);
}

// '' for the unset value of a colour-coding number or colour.
QString CCIntText(qint32 aValue)
{
    return aValue == ccUnsetInt ? QString() : IntText(aValue);
}

// '' for the unset value of a colour-coding style byte.
QString CCByteText(qint8 aValue)
{
    return aValue == ccUnsetByte ? QString() : IntText(aValue);
}

// Each value followed by a comma.
QString Joined(std::initializer_list<QString> aValues)
{
    // n values give n commas, so Joined({"a", "b"}) is "a,b," and groups can be strung together
    // with nothing between them. An absent group is then simply a run of as many commas as it has
    // columns.
    QString s;
    for (const QString &v : aValues)
        s += v + QLatin1Char(',');
    return s;
}

QString CountText(int aCount)
{
    // Right-aligned in four places, so 7 becomes three spaces and a 7; longer numbers are not cut.
    return QStringLiteral("%1").arg(aCount, 4);
}

// Reports of out-of-range recurrence values are limited per file.
constexpr int KMaxRangeReports = 11;

} // namespace

// Returns the value if it lies within both limits, otherwise the low limit, even when the value is
// too high: a day of month of 40 with the range 1 to 31 gives 1, not 31. The caller owns aReports,
// so the limit on reports spans all calls that share the counter.
int RecurrenceValueInRange(int aValue, int aLow, int aHigh, const char *aLabel, int &aReports)
{
    if (aValue >= aLow && aValue <= aHigh)
        return aValue;
    // Once the counter has reached 11, further bad values are still replaced, but without a
    // report.
    if (aReports < KMaxRangeReports) {
        ++aReports;
        const TZUVNonFatalReccurencyRange info(QStringLiteral("%1 value=%2 not in range [%3, %4]")
                                                   .arg(QLatin1String(aLabel))
                                                   .arg(aValue)
                                                   .arg(aLow)
                                                   .arg(aHigh));
        ReportNonFatalException(&info, false);
    }
    return aLow;
}

namespace {

// Composes one file and is meant for one Write call, since the lines, the collected rows and the
// flags are never reset and a second call would append to them. The database and the log are held
// by reference and must outlive the object. So must the sync switches and the archive selection,
// which are kept as bare pointers and may each be null.
class TCSVExchangeWriter
{
public:
    TCSVExchangeWriter(TTavoroDataBase &aDataBase, qint64 aModifStamp, const TZUVSyncParams *aSyncParams,
                       const QString &aSyncRootGUIDstr, const TCSVArchiveSelection *aArchive, TLogManager &aLog,
                       int aTitleMaxLength)
        : FDB(aDataBase), FStamp(aModifStamp), FSyncParams(aSyncParams), FSyncRootGUIDstr(aSyncRootGUIDstr),
          FArchive(aArchive), FLog(aLog), FTitleMaxLength(aTitleMaxLength)
    {
    }

    // The file's lines, composed in memory.
    const QStringList &Lines() const { return FWriter.Lines; }

    // Returns true if at least one caption was shortened, that is, if the writing edited the
    // database itself. The order of the calls is the order of the sections in the file.
    bool Write()
    {
        WriteSection(SecSysVersions, HdrSysVersions);
        // The two-argument arg fills %2 and %3 in one pass, so a percent sign in the version text
        // is not taken for a placeholder.
        FWriter.WriteLn(QStringLiteral("%1,%2,%3").arg(KFileVersion).arg(ProgramVersionText(1), KEdition));
        if (SyncContexts(FSyncParams))
            WriteContexts();
        if (SyncFlags(FSyncParams))
            WriteFlags();
        WriteTasks();
        if (SyncStars(FSyncParams))
            WriteStarredOrder();
        WriteConfig();
        return FCaptionsShortened;
    }

private:
    // The comparison is strict: with a stamp of 100, a record stamped 100 is left out and one
    // stamped 101 is written.
    bool Changed(qint64 aStamp) const { return aStamp > FStamp; }
    bool Archiving() const { return FArchive != nullptr; }

    void WriteSection(const QString &aName, const QString &aHeader)
    {
        // The first section is no exception, so the file starts with an empty line.
        FWriter.WriteLn(QString());
        FWriter.WriteLn(QLatin1Char('[') + aName + QLatin1Char(']'));
        FWriter.WriteLn(aHeader);
    }

    // The deletion records newer than the stamp; the number of rows.
    int WriteDeleted(const QString &aSection, const QString &aHeader, const TListDeletedItemsGUID &aList)
    {
        // The section name and header are written even if no record passes the test below, so a
        // section without rows is a normal result.
        WriteSection(aSection, aHeader);
        int n = 0;
        for (const recActiveSyncDeletedItem &item : aList) {
            if (!Changed(item.ModificationStamp))
                continue;
            FWriter.WriteLn(GUIDToStrAlways(item.GUID));
            ++n;
        }
        return n;
    }

    void WriteContexts()
    {
        const TTaskPlacesList &places = FDB.PlacesList();
        // Remembers the places whose rows went out, because the relations follow in a later
        // section and are written only for these.
        QList<const TTaskPlace *> written;
        WriteSection(SecPlaces, HdrPlaces);
        for (int i = 0; i < places.Count(); ++i) {
            const TTaskPlace *p = places.GetTaskPlace(i);
            if (!Changed(p->ModificationStamp()))
                continue;
            // Each byte of the encoded opening hours takes exactly two hex digits. Without the
            // padding, the bytes 10 and 11 would give "ab", the same text as the single byte 171;
            // with it they give "0a0b".
            QString openHours;
            for (quint8 b : p->OpenCloseSchedule().EncodeToZUVPPC())
                openHours += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
            // A latitude or longitude of -1000 and a radius of -1 stand for no value and leave
            // their fields empty.
            FWriter.WriteLn(QStringList{GUIDToStrAlways(p->GUID()), EncodeCSVValue(p->Caption()),
                                        BoolText(p->DoNotShowInFilter()), BoolText(p->DoNotShowInSelector()),
                                        IntText(p->ShortCut()),
                                        p->Latitude() == -1000 ? QString() : FloatToInvariantTextDigits(6, p->Latitude()),
                                        p->Longitude() == -1000 ? QString()
                                                                : FloatToInvariantTextDigits(6, p->Longitude()),
                                        p->Radius() == -1 ? QString() : IntText(p->Radius()),
                                        BoolText(p->NotifyWhenArrive()), BoolText(p->NotifyWhenLeave()), openHours,
                                        EncodeCSVValue(p->Notes())}
                                .join(QLatin1Char(',')));
            written.append(p);
        }
        FLog.AddLog(QStringLiteral("  contexts updated/created: ") + CountText(static_cast<int>(written.size())));

        WriteSection(SecPlaceRelations, HdrPlaceRelations);
        // The place being visited is the parent and the included one the child, so the included
        // GUID comes first, as the header asks. Relations are sent only along with the parent's
        // own row: an unchanged parent contributes none, even if a place it includes has changed.
        for (const TTaskPlace *p : written) {
            for (qint32 id : p->IncludedIDs()) {
                if (const TTaskPlace *included = places.FindByID(id))
                    FWriter.WriteLn(GUIDToStrAlways(included->GUID()) + QLatin1Char(',') + GUIDToStrAlways(p->GUID()));
            }
        }
        // An archive file carries no deletion records; the same test guards those of flags and
        // tasks.
        if (!Archiving()) {
            const int n = WriteDeleted(SecPlacesDeleted, HdrPlacesDeleted, FDB.ASyncDeletedPlaces());
            FLog.AddLog(QStringLiteral("  contexts deleted:         ") + CountText(n));
        }
    }

    void WriteFlags()
    {
        const TTaskFlagList &flags = FDB.FlagsList();
        WriteSection(SecFlags, HdrFlags);
        int n = 0;
        for (int i = 0; i < flags.Count(); ++i) {
            const TTaskFlag *f = flags.GetTaskFlag(i);
            // The entry with ID -1 is never sent, whatever its stamp; in a task, WriteTaskRow
            // reads -1 as no flag.
            if (!Changed(f->ModificationStamp()) || f->ID() == -1)
                continue;
            // The icon is added outside Joined because it is the last column and must not be
            // followed by a comma.
            FWriter.WriteLn(Joined({GUIDToStrAlways(f->GUID()), EncodeCSVValue(f->Caption()),
                                    BoolText(f->DoNotShowInFlagSelector()), IntText(f->Index()),
                                    IntText(f->ShortCut())})
                            + flags.FlagIconToHexStr(f));
            ++n;
        }
        FLog.AddLog(QStringLiteral("  flags updated/created: ") + CountText(n));
        if (!Archiving()) {
            const int del = WriteDeleted(SecFlagsDeleted, HdrFlagsDeleted, FDB.ASyncDeletedFlags());
            FLog.AddLog(QStringLiteral("  flags deleted:         ") + CountText(del));
        }
    }

    // ---- Tasks ------------------------------------------------------------------------------

    void WriteTasks()
    {
        const QString header = TaskHeaderLine(FSyncParams);
        WriteSection(SecTodoItems, header);
        TTaskNode *treeRoot = FDB.TaskTreeRoot();
        // An empty GUID means the whole tree. If a given GUID is not found, syncRoot is null: the
        // branch sections still appear with their headers, but no walk for changed tasks runs.
        TTaskNode *syncRoot = FSyncRootGUIDstr.isEmpty() ? treeRoot : FDB.FindTaskByGUIDExSearch(FSyncRootGUIDstr);
        int taskRows = 0;

        if (Archiving()) {
            // Archived tasks are picked by the selection and not by the stamp, so unchanged ones
            // are written too.
            taskRows = WriteArchivedTasks();
        } else if (syncRoot) {
            // WalkChangedTasks looks only at children, so the sync root needs a test of its own.
            // The tree root gets no row; tasks directly below it have an empty parent field
            // instead.
            if (syncRoot != treeRoot && Changed(syncRoot->ModificationStamp())) {
                WriteTaskRow(syncRoot);
                ++taskRows;
            }
            WalkChangedTasks(syncRoot, taskRows);
        }

        if (!FSyncRootGUIDstr.isEmpty()) {
            // Tasks that came into the branch under a changed parent and carry no change themselves.
            WriteSection(SecTodoItemsMovedToSyncBranch, header);
            if (syncRoot)
                WalkMovedToSyncBranch(syncRoot, taskRows);
        }

        // WriteTaskRow collects these rows, so the section must come after both task sections;
        // placed earlier, it would lack the places of the moved tasks. With contexts switched off,
        // the collected rows are simply not written.
        if (SyncContexts(FSyncParams)) {
            WriteSection(SecTodoItemPlaces, HdrTodoItemPlaces);
            FWriter.WriteStrings(FTaskPlaceRows);
        }
        // No switch governs dependencies, so this section is in every file, if only as a header.
        WriteSection(SecTodoItemsDependency, HdrTodoItemsDependency);
        FWriter.WriteStrings(FDependencyRows);
        // Both task sections send tasks to update or create, so both count.
        FLog.AddLog(QStringLiteral("  tasks updated/created:    ") + CountText(taskRows));

        if (!Archiving()) {
            const int n = WriteDeleted(SecTodoItemsDeleted, HdrTodoItemUID, FDB.ASyncDeletedTasks());
            FLog.AddLog(QStringLiteral("  tasks deleted:            ") + CountText(n));
        }

        if (!FSyncRootGUIDstr.isEmpty()) {
            WriteSection(SecTodoItemsChangedOutsideSyncBranch, HdrTodoItemUID);
            int n = 0;
            if (syncRoot)
                WalkChangedOutside(treeRoot, syncRoot, n);
            FLog.AddLog(QStringLiteral("  tasks changed outside sync root:            ") + CountText(n));
        }
    }

    // Visits the whole branch, since a changed task may sit below an unchanged one. A task's row
    // comes before those of its descendants.
    void WalkChangedTasks(TTaskNode *aParent, int &aRows)
    {
        for (TTaskNode *child : aParent->Children()) {
            if (Changed(child->ModificationStamp())) {
                WriteTaskRow(child);
                ++aRows;
            }
            WalkChangedTasks(child, aRows);
        }
    }

    // Writes the tasks of a branch that WalkChangedTasks passed over. The recursion goes on below
    // changed tasks too, as unchanged ones may follow beneath them.
    void WriteUnchangedDescendants(TTaskNode *aParent, int &aRows)
    {
        for (TTaskNode *child : aParent->Children()) {
            if (!Changed(child->ModificationStamp())) {
                WriteTaskRow(child);
                ++aRows;
            }
            WriteUnchangedDescendants(child, aRows);
        }
    }

    void WalkMovedToSyncBranch(TTaskNode *aParent, int &aRows)
    {
        for (TTaskNode *child : aParent->Children()) {
            // The walk does not go on below a changed task: WriteUnchangedDescendants has covered
            // that whole branch, and a second visit could write rows twice.
            if (Changed(child->ModificationStamp()))
                WriteUnchangedDescendants(child, aRows);
            else
                WalkMovedToSyncBranch(child, aRows);
        }
    }

    // Lists the task and everything below it, changed or not, except the sync root and its branch.
    void WriteGUIDsOutside(TTaskNode *aTask, const TTaskNode *aSyncRoot, int &aCount)
    {
        FWriter.WriteLn(GUIDToStrAlways(aTask->GUID()));
        ++aCount;
        for (TTaskNode *child : aTask->Children()) {
            if (child != aSyncRoot)
                WriteGUIDsOutside(child, aSyncRoot, aCount);
        }
    }

    // Looks for the topmost changed task on each path outside the sync branch. If that task is an
    // ancestor of the sync root, its GUID and those of its other descendants are listed, while the
    // sync branch stays out.
    void WalkChangedOutside(TTaskNode *aParent, const TTaskNode *aSyncRoot, int &aCount)
    {
        for (TTaskNode *child : aParent->Children()) {
            if (child == aSyncRoot)
                continue;
            if (Changed(child->ModificationStamp()))
                WriteGUIDsOutside(child, aSyncRoot, aCount);
            else
                WalkChangedOutside(child, aSyncRoot, aCount);
        }
    }

    // ---- Archive selection ------------------------------------------------------------------

    void AddArchivedBranch(TTaskNode *aTask, std::vector<TTaskNode *> &aTasks)
    {
        // A refusal ends the descent, so nothing below the refused task is taken either.
        if (!FArchive->CanArchiveTaskBranch(aTask))
            return;
        // A task without a parent, such as the tree root, is not collected itself, but its
        // children are still visited.
        if (aTask->Parent())
            aTasks.push_back(aTask);
        for (TTaskNode *child : aTask->Children())
            AddArchivedBranch(child, aTasks);
    }

    // Searches downwards for the first archivable task on each path and takes its branch, in which
    // only CanArchiveTaskBranch is asked from then on. For a path A > B > C below the tree root
    // where C is the first archivable task, B and A are collected, then C with its branch. The
    // climb to the ancestors also passes above a chosen archive root.
    void CollectArchivable(TTaskNode *aTask, std::vector<TTaskNode *> &aTasks)
    {
        if (!FArchive->CanArchiveTaskBranch(aTask))
            return;
        if (FArchive->IsTaskArchivable(aTask)) {
            // The ancestors below the tree root come along, so that the archive keeps the path.
            for (TTaskNode *a = aTask->Parent(); a && a->Parent(); a = a->Parent())
                aTasks.push_back(a);
            AddArchivedBranch(aTask, aTasks);
            return;
        }
        for (TTaskNode *child : aTask->Children())
            CollectArchivable(child, aTasks);
    }

    int WriteArchivedTasks()
    {
        TZUVArchiveSettings &settings = *FArchive->Settings;
        // The default root is stored in the caller's settings and not in a copy, so it is still
        // there after the call.
        if (settings.RootTasksForArchive.isEmpty())
            settings.RootTasksForArchive.append(FDB.TaskTreeRoot());
        std::vector<TTaskNode *> tasks;
        for (TTaskNode *root : settings.RootTasksForArchive)
            CollectArchivable(root, tasks);
        // Duplicates are expected at this point: two archivable siblings each collect their common
        // ancestors, and one chosen root may lie within another.
        TListTaskNodesGUID byGUID; // GUID order, each task once
        byGUID.Refill(std::move(tasks));
        for (int i = 0; i < byGUID.Count(); ++i)
            WriteTaskRow(byGUID[i]);
        return byGUID.Count();
    }

    // ---- One task row -----------------------------------------------------------------------

    void ShortenCaption(TTaskNode *aTask)
    {
        // A limit of 0 or less turns shortening off, and a caption of exactly the limit stays as
        // it is. With a limit of 5, "Shopping" becomes "Shopp" and "ing" is put in front of the
        // existing note. Lengths are counted in UTF-16 code units.
        if (FTitleMaxLength <= 0 || aTask->Caption().size() <= FTitleMaxLength)
            return;
        // Taken before SetCaption, which overwrites the text that is to be kept.
        const QString rest = aTask->Caption().mid(FTitleMaxLength);
        aTask->SetCaption(aTask->Caption().left(FTitleMaxLength));
        aTask->Note() = SplitLines(rest + QStringLiteral("\n\r") + JoinLines(aTask->Note()));
        // The modification time only: writing never changes stamps.
        aTask->SetModifiedDateTimeRaw(Now());
        FCaptionsShortened = true;
    }

    int RangedValue(int aValue, int aLow, int aHigh, const char *aLabel)
    {
        return RecurrenceValueInRange(aValue, aLow, aHigh, aLabel, FRangeReports);
    }

    // Gives 16 fields in either case, so that the columns after them keep their places.
    // RangedValue affects only the text that is written; the pattern in the database keeps its
    // value. The label passed to it names the column in a report.
    QString RecurrenceColumns(TTaskNode *aTask)
    {
        if (aTask->ScheduleType() != 2)
            return QString(16, QLatin1Char(','));
        const TRecurrencePattern &r = aTask->RecurrencePattern();
        return Joined({IntText(r.RecurrenceType()), FloatToInvariantText9(r.PatternStartDate()),
                       FloatToInvariantText9(r.PatternEndDate()), IntText(r.Occurrences()), IntText(r.Interval()),
                       IntText(RangedValue(r.PatternInstance(), 1, 5, "To CSV: RecInstance")),
                       IntText(RangedValue(r.DayOfWeekMask(), 0, 254, "To CSV: RecDOWMask")),
                       IntText(RangedValue(r.DayOfMonth(), 1, 31, "To CSV: RecDayOfMonth")),
                       IntText(RangedValue(r.MonthOfYear(), 1, 12, "To CSV: RecMonthOfYear")),
                       BoolText(r.UseCompletionDate()), BoolText(r.UncompleteSubtasks()), IntText(r.GeneratedCount()),
                       BoolText(r.UncompleteSubtasksIfAllChecked()), FloatToInvariantText9(r.HourlyDelta()),
                       BoolText(r.DoNotCreateCompletedCopy()), IntText(r.RecurWhenSubtaskCompleted())});
    }

    static QString ColorCodingColumns(const TTaskNode *aTask)
    {
        const recColorCodingData *cc = aTask->GetCustomColorCoding();
        // The 0 fills ccUseCustomColorCoding. Of the 21 commas the first ends that field and the
        // other 20 each end an empty one.
        if (!cc)
            return QStringLiteral("0") + QString(21, QLatin1Char(','));
        // ChildrenIheritColorCoding and UnderlineEntireRowthickness go through IntText and so
        // always show a number, while the other numbers and colours can be empty.
        return Joined({QStringLiteral("1"), EncodeCSVValue(cc->Font), CCIntText(cc->Size), CCByteText(cc->Bold),
                       CCByteText(cc->Italic), CCByteText(cc->Underline), CCByteText(cc->Strikethrough),
                       CCIntText(cc->FontColor), CCIntText(cc->HighlightColor), IntText(cc->ChildrenIheritColorCoding),
                       CCIntText(cc->UnderlineColor), CCIntText(cc->SideBarColor), CCIntText(cc->BackgroundColor1_1),
                       CCIntText(cc->BackgroundColor1_2), CCIntText(cc->BackgroundColor2_1),
                       CCIntText(cc->BackgroundColor2_2), CCIntText(cc->UnderlineEntireRowColor),
                       IntText(cc->UnderlineEntireRowthickness), CCByteText(cc->UnderlineDotted),
                       CCByteText(cc->BackgroundGradientToCenter), CCByteText(cc->IndentRowLineAndBackground)});
    }

    static QString ReminderColumns(TTaskNode *aTask)
    {
        // ReminderCreated is tested first, so ReminderItem is not called for a task without a
        // reminder. A disabled reminder is written exactly like a missing one, as 13 empty fields.
        if (!aTask->ReminderCreated() || aTask->ReminderItem().ReminderState() == rstDisabled)
            return QString(13, QLatin1Char(','));
        TReminderItem &r = aTask->ReminderItem();
        return Joined({FloatToInvariantText9(r.ReminderDateTime()), FloatToInvariantText9(r.NextAlertDateTime()),
                       BoolText(r.IsAutoAlertEnabled()), FloatToInvariantText9(r.AutoAlertDelta()),
                       BoolText(r.LimitAutoAlertCount()), IntText(r.MaxAutoAlertCount()), IntText(r.AutoAlertIndex()),
                       IntText(static_cast<int>(r.ReminderState())), IntText(r.EncodeReminderAlertsToCSV()),
                       EncodeCSVValue(r.Action<TAlertActSendEmail>(KAlertSendEmail).Emails),
                       EncodeCSVValue(r.Action<TAlertActRunApp>(KAlertRunApp).RunAppPath),
                       EncodeCSVValue(r.Action<TAlertActPlaySound>(KAlertPlaySound).CustomAudioFile),
                       EncodeCSVValue(r.Action<TAlertActPPCPlaySound>(KAlertPPCPlaySound).AudioFile)});
    }

    // Builds one row and collects the task's place and dependency rows. The values must follow
    // TaskHeaderLine column by column and under the same switch tests; a value added on one side
    // only would shift every field after it.
    void WriteTaskRow(TTaskNode *aTask)
    {
        // Must come first, as it can change the caption, the note and the modification time that
        // the row reads below.
        ShortenCaption(aTask);
        const TTaskNode *parent = aTask->Parent();
        // Schedule type 0 leaves the due and start dates empty, whatever the task holds in them.
        const bool dated = aTask->ScheduleType() != 0;
        const TDependTaskList *deps = aTask->HasDependency() ? aTask->DependencyListIfCreated() : nullptr;
        // These are the first 27 of the fixed columns. The parent field is empty for a task
        // directly below the tree root. The row of a sync root deeper in the tree still names its
        // parent, although that task lies outside the branch. HideInToDoThisTask takes its value
        // from IsFolder.
        QString row = Joined(
            {GUIDToStrAlways(aTask->GUID()),
             parent && parent != FDB.TaskTreeRoot() ? GUIDToStrAlways(parent->GUID()) : QString(),
             IntText(aTask->Index()), EncodeCSVValue(aTask->Caption()), IntText(aTask->Priority()),
             IntText(aTask->Urgency()), BoolText(aTask->HideInToDo()), BoolText(aTask->IsFolder()),
             IntText(aTask->ScheduleType()), DateText(aTask->CompletionDateTime()),
             dated ? DateText(aTask->DueDateTime()) : QString(), dated ? DateText(aTask->StartDateTime()) : QString(),
             FloatToInvariantText9(aTask->Estimate()), FloatToInvariantText9(aTask->EstimateMax()),
             DateText(aTask->NextReviewDate()), DateText(aTask->LastReviewed()), IntText(aTask->ReviewEvery()),
             IntText(aTask->ReviewRecurrenceType()), BoolText(aTask->CompleteSubTasksInOrder()),
             IntText(aTask->Effort()), BoolText(aTask->IsProject()), IntText(aTask->ProjectStatus()),
             IntText(deps ? deps->Operation : 0), FloatToInvariantText9(aTask->DependencyPostpone()),
             DateText(aTask->CreatedDateTime()), DateText(aTask->ModifiedDateTime()),
             EncodeCSVValue(aTask->TextTag())});
        row += RecurrenceColumns(aTask);
        if (SyncGoals(FSyncParams))
            row += IntText(aTask->TheGoal()) + QLatin1Char(',');
        if (SyncFlags(FSyncParams)) {
            // A flag ID that the list does not know gives an empty field, just as -1 does. The
            // comma is added in either case, which keeps the later columns in place.
            const TTaskFlag *flag = aTask->Flag() != -1 ? FDB.FlagsList().FindByID(aTask->Flag()) : nullptr;
            row += (flag ? GUIDToStrAlways(flag->GUID()) : QString()) + QLatin1Char(',');
        }
        if (SyncStars(FSyncParams))
            row += Joined({BoolText(aTask->Starred()), DateText(aTask->StarToggleDateTime())});
        if (SyncFormat(FSyncParams))
            row += ColorCodingColumns(aTask);
        if (SyncReminders(FSyncParams))
            row += ReminderColumns(aTask);
        // The lines of the note are joined before encoding, so that they form a single value. As
        // the last column it takes no comma.
        row += EncodeCSVValue(JoinLines(aTask->Note()));
        FWriter.WriteLn(row);

        const QString taskGUID = GUIDToStrAlways(aTask->GUID()) + QLatin1Char(',');
        // Place IDs that the list does not know are dropped rather than sent as a row with half a
        // pair.
        for (qint32 id : aTask->PlacesIDs()) {
            if (const TTaskPlace *p = FDB.PlacesList().FindByID(id))
                FTaskPlaceRows.append(taskGUID + GUIDToStrAlways(p->GUID()));
        }
        // For a task without dependencies deps is null, and the row above holds 0 as the
        // operation.
        if (deps) {
            for (int i = 0; i < deps->Count(); ++i)
                FDependencyRows.append(taskGUID + GUIDToStrAlways(deps->GetItem(i)->GUID));
        }
    }

    // ---- Starred order and options ----------------------------------------------------------

    void WriteStarredOrder()
    {
        // The section is left out altogether if there is no starred view, no manual order or an
        // empty one. If the order has entries but none is newer than the stamp, the header stands
        // alone.
        TToDoView *view = FDB.GetStarredView();
        if (!view || !view->IsToDoManualSortIndexExists())
            return;
        TToDoManualSortIndex *index = view->ToDoManualSortIndex();
        if (!index || index->Count() == 0)
            return;
        WriteSection(SecStarredOrder, HdrStarredOrder);
        const TGroupManualSortIndex *group = index->Group(0);
        for (int i = 0; i < group->Count(); ++i) {
            const recGUIDPos *rec = (*group)[i];
            // Only changed positions are sent, so the ItemIndex values in the file may have gaps.
            if (Changed(rec->ModificationStamp))
                FWriter.WriteLn(GUIDToStrAlways(rec->GUID) + QLatin1Char(',') + IntText(rec->Pos));
        }
    }

    void WriteConfigRow(const QString &aName, const QString &aValue)
    {
        // The first row opens the section, so a file without changed options has no Config section
        // at all.
        if (!FConfigStarted) {
            WriteSection(SecConfig, HdrConfig);
            FConfigStarted = true;
        }
        // Encoded like every other field: a received value may hold commas, quotes or
        // backslashes, and the reader decodes what it reads.
        FWriter.WriteLn(EncodeCSVValue(aName) + QLatin1Char(',') + EncodeCSVValue(aValue));
    }

    void WriteConfig()
    {
        // One stamp covers these six options, so a change to one of them sends them all.
        if (Changed(FDB.OptionsModificationStamp())) {
            const TMPriorityConsts &c = FDB.PriorityCalcConsts();
            // The file counts one lower than the database: an ordering method of 1 goes out as 0.
            WriteConfigRow(CfgSortType, IntText(FDB.ToDoOrderingMethod() - 1));
            WriteConfigRow(CfgComputedSortPriority, IntText(FDB.ToDoOrderedBy()));
            WriteConfigRow(CfgDDW, FloatToInvariantText(c.ddw()));
            WriteConfigRow(CfgSDW, FloatToInvariantText(c.sdw()));
            WriteConfigRow(CfgWDW, FloatToInvariantText(c.wgw()));
            WriteConfigRow(CfgOverdueBoost, BoolText(c.OverdueBoosting()));
        }
        const TStringList &params = FDB.CustomProfileConfigParams();
        const QMap<QString, qint64> &stamps = FDB.CustomProfileConfigStamps();
        for (int i = 0; i < params.Count(); ++i) {
            const QString name = params.Names(i);
            const auto stamp = stamps.constFind(name);
            // Each profile parameter has a stamp of its own, and one without a recorded stamp is
            // not sent.
            if (stamp != stamps.constEnd() && Changed(stamp.value()))
                WriteConfigRow(name, params.ValueFromIndex(i));
        }
    }

    TTavoroDataBase &FDB;
    const qint64 FStamp;
    const TZUVSyncParams *FSyncParams;
    const QString FSyncRootGUIDstr;
    // Null in an ordinary exchange; otherwise it chooses the tasks in place of the stamp.
    const TCSVArchiveSelection *FArchive;
    TLogManager &FLog;
    const int FTitleMaxLength;
    // Lines are collected here and handed to the file writer only once all are composed, so
    // that a failure half-way leaves no partial exchange file behind.
    struct
    {
        QStringList Lines;
        void WriteLn(const QString &s) { Lines.append(s); }
        void WriteStrings(const QStringList &aStrs) { Lines.append(aStrs); }
    } FWriter;
    // Filled by WriteTaskRow while a task section is being written, when rows of another section
    // cannot be put between the task rows.
    QStringList FTaskPlaceRows;
    QStringList FDependencyRows;
    int FRangeReports = 0;
    bool FCaptionsShortened = false;
    bool FConfigStarted = false;
};

} // namespace

// Gives an empty string, without the label, when there is no version text.
QString SyncVersionLogLine()
{
    const QString version = ProgramVersionWithExePath();
    return version.isEmpty() ? QString() : QStringLiteral("ZUV Desktop Application Version      : ") + version;
}

// Returns true if captions were shortened, which tells the caller that tasks in the database were
// edited. A log passed in is used as it is, and aLogFile is then ignored. Errors from composing
// and saving go on to the caller, while a failed copy to the collecting log file does not.
bool CreateCSVFile(TTavoroDataBase &aDataBase, const QString &aFileName, qint64 aModifStamp,
                   const QString &aLogFile, const TZUVSyncParams *aSyncParams, const QString &aSyncRootGUIDstr,
                   const TCSVArchiveSelection *aArchive, TLogManager *aInLogMngr, int aTitleMaxLength)
{
    // Checked before anything is logged or composed, because the writer uses all three members
    // without testing them.
    if (aArchive && (!aArchive->Settings || !aArchive->CanArchiveTaskBranch || !aArchive->IsTaskArchivable))
        throw TZUVInternalError(QStringLiteral("Internal error: incomplete archive selection for the CSV file."));

    std::unique_ptr<TLogManager> ownLog;
    TLogManager *log = aInLogMngr;
    if (!log) {
        ownLog = std::make_unique<TLogManager>();
        ownLog->SetLogFileName(aLogFile);
        log = ownLog.get();
    }
    log->AddLog(QStringLiteral("Transferring data to remote storage via CSV file"));
    log->AddLog(QStringLiteral("  CSV file name:      %1").arg(aFileName));
    // Shown as an unsigned number: a stamp of -1 would appear as 18446744073709551615.
    log->AddLog(QStringLiteral("  Modification stamp: %1").arg(static_cast<quint64>(aModifStamp)));
    log->AddLog(SyncVersionLogLine()); // an empty line is not logged
    log->AddLog(QStringLiteral("Data transferred:"));

    bool shortened = false;
    {
        TCSVExchangeWriter content(aDataBase, aModifStamp, aSyncParams, aSyncRootGUIDstr, aArchive, *log,
                                   aTitleMaxLength);
        shortened = content.Write();
        // Created only after Write has returned, so if composing throws, no file writer exists
        // yet.
        TCSVWritterUTF8 writer(aFileName, aArchive == nullptr);
        writer.WriteStrings(content.Lines());
        // Saved here, not by the destructor, so that a failure reaches the caller.
        writer.Save();
    }
    // If the log was created here, the pointer log dangles from now on, so nothing below may use
    // it.
    ownLog.reset();

    // A sync log switched off has no file name, and its copy no place to go.
    const QString syncLog = aDataBase.ZUVSyncManager().LogManager().LogFileName();
    // The finished file is appended to one named after the sync log with ".csv" added, below a
    // banner with the current time, so successive exchanges collect there.
    if (aDataBase.LogCSVFiles() && !syncLog.isEmpty()) {
        const QString header = QStringLiteral("\r\n\r\n\r\n^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ Desktop CREATED CSV "
                                              "^ ^ ^ ^ ^ \r\n\r\n")
                               + FormatDateTime(QStringLiteral("c"), Now(), TEnvironment::Get().FormatSettings())
                               + QStringLiteral("\r\n");
        try {
            AppendTextFile(aFileName, syncLog + QStringLiteral(".csv"), header);
        } catch (const Exception &) {
            // A copy for support only; the exchange itself has succeeded.
        }
    }
    return shortened;
}

// Besides the answer, hands the current stamp back in CurrentTimeStamp, whether or not there are
// modifications. Missing parameters raise an internal error before the database is touched.
bool HasActiveSyncModifications(TTavoroDataBase &aDataBase, TGetHasModificationsParams *aHasModifParams,
                                TLogManager *aInLogMngr)
{
    if (!aHasModifParams)
        throw TZUVInternalError(QStringLiteral("Internal error: no parameters for HasActiveSyncModifications."));
    aDataBase.StartModificationStampUpdating();
    std::unique_ptr<TLogManager> ownLog;
    TLogManager *log = aInLogMngr;
    if (!log) {
        // LogEnabled matters only for this local log, which gets no file name without it; a log
        // passed in is written to regardless.
        ownLog = std::make_unique<TLogManager>();
        if (aHasModifParams->LogEnabled)
            ownLog->SetLogFileName(SyncParamText(aHasModifParams->LogFileName));
        log = ownLog.get();
    }
    log->AddLog(QStringLiteral("ActiveSync is asking for modifications."));
    const qint64 current = aDataBase.ActiveSyncModificationStamp();
    const qint64 minimum = aHasModifParams->MinTimeStamp;
    aHasModifParams->CurrentTimeStamp = current;
    // Equal stamps mean nothing new: a current stamp of 120 against a minimum of 120 gives false,
    // and 121 gives true. This agrees with the strict test by which the writer picks its records.
    const bool result = current > minimum;
    log->AddLog(QStringLiteral("  ActiveSync Min Modification Stamp: ") + QString::number(minimum));
    log->AddLog(QStringLiteral("  ZUV Desktop Current Modification Stamp: ") + QString::number(current));
    log->AddLog(QStringLiteral("  Has Modifications? (%1>%2) = %3")
                    .arg(current)
                    .arg(minimum)
                    .arg(result ? QStringLiteral("YES") : QStringLiteral("NO")));
    log->AddLog(SyncVersionLogLine());
    return result;
}
