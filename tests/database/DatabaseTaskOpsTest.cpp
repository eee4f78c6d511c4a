/*
 * Runs the database's bulk operations on small hand-built task trees and compares the tasks, lists
 * and figures they leave behind. They cover replacing and removing contexts and flags, repairing
 * references, compacting a manual order, sorting, searching, gathering statistics and shifting
 * recurring tasks. Trees are built through Add below a database's root, and no database is shared
 * between tests. Within a test, later steps usually start from the state that earlier ones left,
 * so their order matters. Expected dates hang on FixedNow() and Date(), which have to agree on the
 * current day.
 */
#include "dbsettings/ManualSortIndex.h"
#include "database/TavoroDataBase.h"
#include "dbsettings/ToDoViewsManager.h"
#include "dbsettings/ZUVdbInfo.h"
#include "foundation/Environment.h"
#include "foundation/InvariantText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

TTaskNode *Add(TTaskNode *aParent, const char *aCaption)
{
    // Index -1 appends: "z" then "a" stay in that order until a sort touches them, and the sorting
    // test relies on it.
    return aParent->AddChild(QString::fromUtf8(aCaption), -1);
}

// Returns the captions of the direct children only, in their current order, so one comparison
// checks both membership and sequence.
QStringList Captions(const TTaskNode *aParent)
{
    QStringList result;
    for (const TTaskNode *child : aParent->Children())
        result << child->Caption();
    return result;
}

// Sets every task's modification time back, so that a change shows.
void AgeAllTasks(TTaskNode *aRoot, TDateTime aWhen)
{
    // The passed node itself keeps its time; only what lies below it is set back, at every depth.
    // The raw setter stores exactly the given time, which later equality checks depend on.
    for (TTaskNode *child : aRoot->Children()) {
        child->SetModifiedDateTimeRaw(aWhen);
        AgeAllTasks(child, aWhen);
    }
}

} // namespace

TEST(DatabaseTaskOps, ContextAndFlagReplacementTouchOnlyTheTasksThatHaveThem)
{
    auto db = NewDatabase();
    TTaskNode *root = db->TaskTreeRoot();
    TTaskNode *both = Add(root, "both");
    TTaskNode *other = Add(root, "other");
    TTaskNode *none = Add(other, "none");
    // The three lists cover the cases of replacing 5 by 7: both IDs present, only the old one, and
    // neither.
    both->PlacesIDs() = {5, 7};
    other->PlacesIDs() = {5, 3};
    none->PlacesIDs() = {3};
    both->SetFlag(2);
    other->SetFlag(4);
    // A TDateTime counts days, so this is ten days back, far enough from FixedNow() to tell a
    // touched task from an untouched one.
    const TDateTime old = zuvtest::FixedNow() - 10;
    AgeAllTasks(root, old);

    db->ReplacePlaceIDToPlaceID(5, 7);
    // 7 was already there, so the replaced 5 must merge with it instead of giving {7, 7}. In the
    // next task 7 takes the place of 5, ahead of 3.
    EXPECT_EQ(both->PlacesIDs(), (QList<qint32>{7}));
    EXPECT_EQ(other->PlacesIDs(), (QList<qint32>{7, 3}));
    EXPECT_EQ(none->PlacesIDs(), (QList<qint32>{3}));
    EXPECT_EQ(both->ModifiedDateTime(), zuvtest::FixedNow());
    EXPECT_EQ(none->ModifiedDateTime(), old);

    // The replacement has just stamped "both" with the current time. Without setting it back, the
    // check that removing 3 leaves that task alone would fail.
    AgeAllTasks(root, old);
    db->RemovePlaceIDFromAllTasks(3);
    EXPECT_EQ(other->PlacesIDs(), (QList<qint32>{7}));
    EXPECT_TRUE(none->PlacesIDs().isEmpty());
    EXPECT_EQ(both->ModifiedDateTime(), old);

    AgeAllTasks(root, old);
    db->RemoveFlagIDFromAllTasks(2);
    // -1 means that a task has no flag. "other" carries flag 4, so neither its flag nor its time
    // may change when 2 is removed.
    EXPECT_EQ(both->Flag(), -1);
    EXPECT_EQ(other->Flag(), 4);
    EXPECT_EQ(other->ModifiedDateTime(), old);
    db->ReplaceFlagIDToFlagID(4, 6);
    EXPECT_EQ(other->Flag(), 6);
    EXPECT_EQ(both->Flag(), -1);

    // Copying a task's contexts down its branch, and clearing them again.
    AgeAllTasks(root, old);
    other->PlacesIDs() = {9, 7};
    none->PlacesIDs() = {7};
    db->AddPlacesToAllSubtasks(other);
    // "none" held 7 and its parent holds {9, 7}: 7 keeps its place and only the missing 9 is
    // appended, giving {7, 9}.
    EXPECT_EQ(none->PlacesIDs(), (QList<qint32>{7, 9}));
    // Clearing includes the task that is passed in, not just its subtasks. "both" lies outside the
    // branch and keeps its 7.
    db->ClearPlacesInAllSubtasks(other);
    EXPECT_TRUE(other->PlacesIDs().isEmpty());
    EXPECT_TRUE(none->PlacesIDs().isEmpty());
    EXPECT_EQ(both->PlacesIDs(), (QList<qint32>{7}));
}

TEST(DatabaseTaskOps, RepairsDropDanglingReferences)
{
    auto db = NewDatabase();
    TTaskNode *root = db->TaskTreeRoot();
    TTaskPlace *four = db->PlacesList().AddNewItem(QStringLiteral("Four"));
    TTaskPlace *unused = db->PlacesList().AddNewItem(QStringLiteral("Unused"));
    TTaskNode *a = Add(root, "a");
    TTaskNode *b = Add(a, "b");
    a->PlacesIDs() = {four->ID(), four->ID(), 99};
    b->PlacesIDs() = {four->ID()};

    // Duplicate and unknown context IDs leave the task; each task counts once.
    db->UpdateTaskCountAssignedToContexts();
    EXPECT_EQ(a->PlacesIDs(), (QList<qint32>{four->ID()}));
    // Two tasks, not three references: "a" lists the context twice but counts once, and "b" adds
    // the other.
    EXPECT_EQ(four->NumberOfTasksAssigned(), 2);
    EXPECT_EQ(unused->NumberOfTasksAssigned(), 0);

    // A flag the list does not know becomes no flag, with a new stamp.
    db->StartModificationStampUpdating();
    TTaskFlag *flag = db->FlagsList().AddNewItem(QStringLiteral("Red"));
    a->SetFlag(flag->ID());
    b->SetFlag(flag->ID() + 50);
    // Read after SetFlag, so a higher value later can only come from the integrity check.
    const qint64 stamp = b->ModificationStamp();
    db->CheckAllDatabaseIntegrity();
    EXPECT_EQ(a->Flag(), flag->ID());
    EXPECT_EQ(b->Flag(), -1);
    EXPECT_GT(b->ModificationStamp(), stamp);

    // Two tasks with one GUID are named, and the index is rebuilt afterwards.
    TTaskNode *twin = Add(root, "twin");
    twin->SetGUID(b->GUID());
    QStringList lines;
    db->CheckTaskGuidsUnique(lines, nullptr);
    // One line covers the whole pair, not one per task. The assertion stops the test here if the
    // list is empty, before lines[0] is read.
    ASSERT_EQ(lines.size(), 1);
    // arg() fills both %1 markers with the same GUID, matching the two tasks that share it.
    EXPECT_EQ(lines[0], QStringLiteral("twin %1 | b %1").arg(GUIDToStrAlways(b->GUID())));
    // Looks up "a" because its GUID still belongs to one task; that of "b" would now fit two.
    EXPECT_EQ(db->FindTaskByGUIDIndexed(a->GUID()), a);
}

TEST(DatabaseTaskOps, StarredViewKeepsRecentlyUnstarredTasksForFiveDays)
{
    auto db = NewDatabase();
    TTaskNode *root = db->TaskTreeRoot();
    TTaskNode *starred = Add(root, "starred");
    starred->SetStarred(true);
    TTaskNode *recent = Add(root, "recent");
    // Four days back falls inside the five-day limit and six days back falls outside it. Neither
    // task is starred now, so only the toggle time can keep one in the view.
    recent->SetStarToggleDateTime(zuvtest::FixedNow() - 4);
    TTaskNode *longAgo = Add(root, "long ago");
    longAgo->SetStarToggleDateTime(zuvtest::FixedNow() - 6);

    auto *view = new TToDoView(&db->ToDoViewManager(), db->ToDoViewManager().RootView(), true);
    view->SetViewName(QStringLiteral("Starred"));
    view->SetToDoViewType(tdvtStarred);
    view->Sorting().ManualSorting = true;
    TGroupManualSortIndex *group = view->ToDoManualSortIndex()->GetGroupManualSortIndexByName(QString(), true);
    TGUID gone = starred->GUID();
    // Flipping the low 16 bits always yields a different GUID, which stands for an entry whose
    // task does not exist.
    gone.D1 ^= 0xFFFFu;
    for (const TGUID &guid : {starred->GUID(), recent->GUID(), longAgo->GUID(), gone}) {
        recGUIDPos rec;
        rec.GUID = guid;
        // The position is taken from the count before the insertion, so the four entries get 0,
        // 100, 200 and 300.
        rec.Pos = group->Count() * 100;
        group->UpdateAddGUIDWithIndex(rec);
    }

    // Of the four entries, the starred and the recently unstarred task stay; the one from six days
    // ago and the unknown GUID go.
    EXPECT_EQ(db->CompactManualSortIndexesAllViews(), 2);
    EXPECT_EQ(group->Count(), 2);
    for (const TTaskNode *kept : {starred, recent}) {
        recGUIDPos rec;
        rec.GUID = kept->GUID();
        int n = 0;
        EXPECT_TRUE(group->FindPositionIndexByGUID(rec, n)) << kept->Caption().toStdString();
    }

    // Out of manual sorting, the order goes altogether.
    view->Sorting().ManualSorting = false;
    // The view is found by the name given above. The group pointer came from the index that
    // disappears here, so it is not used afterwards.
    EXPECT_EQ(db->CompactManualSortIndexesForView(QStringLiteral("Starred")), 0);
    EXPECT_FALSE(view->IsToDoManualSortIndexExists());
}

TEST(DatabaseTaskOps, SortKeysOrderChildrenAndRenumberThem)
{
    auto db = NewDatabase();
    TTaskNode *parent = Add(db->TaskTreeRoot(), "parent");
    Add(parent, "none");
    TTaskNode *allDay = Add(parent, "all day");
    TTaskNode *morning = Add(parent, "morning");
    // Only two of the three children get a due date, one without a time and one at 9:00, so key 4
    // meets an empty date, a bare day and a timed one.
    allDay->SetDueDateTime(EncodeDate(2024, 5, 10));
    morning->SetDueDateTime(EncodeDateTime(2024, 5, 10, 9, 0, 0, 0));
    Add(morning, "z");
    Add(morning, "a");

    struct TCase
    {
        // Keys are tried from left to right, and a negative key reverses its order: 4 puts the
        // empty date last, -4 puts it first.
        qint32 Keys[4];
        bool Recursively;
        QStringList Order;
        QStringList Grandchildren;
    };
    const TCase cases[] = {
        // Empty dates last; a day without time counts as its end.
        {{4, 1, 1, 1}, false, {"morning", "all day", "none"}, {"z", "a"}},
        {{-4, 1, 1, 1}, false, {"none", "all day", "morning"}, {"z", "a"}},
        // Equal keys fall through to the next; the walk goes down the branch on request.
        {{1, 6, 25, -8}, true, {"none", "morning", "all day"}, {"z", "a"}},
        {{8, 1, 1, 1}, true, {"all day", "morning", "none"}, {"a", "z"}},
    };
    // All cases sort the same tree, so the table's order matters. The last case turns the
    // grandchildren into a, z; run earlier, it would break the cases that expect z, a without
    // recursion.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Order.join(QLatin1Char(',')).toStdString());
        db->SortSubtasks(parent, c.Keys[0], c.Keys[1], c.Keys[2], c.Keys[3], c.Recursively);
        EXPECT_EQ(Captions(parent), c.Order);
        EXPECT_EQ(Captions(morning), c.Grandchildren);
        // Every sort also rewrites the children's indexes as 100, 200 and 300, leaving gaps
        // between neighbours.
        for (int i = 0; i < parent->ChildCount(); ++i)
            EXPECT_EQ(parent->Child(i)->Index(), 100 * (i + 1));
    }

    // A key without a comparison raises once it is reached, and the order stays.
    Add(parent, "none");
    // The second "none" just added ties with the first on caption key 8. Only that tie makes the
    // sort consult the second key, the invalid 0; with distinct captions it would never be
    // reached.
    const QStringList before = Captions(parent);
    EXPECT_EQ(zuvtest::MessageOf<TZUVInternalError>([&] { db->SortSubtasks(parent, 8, 0, 1, 1, false); }),
              QStringLiteral("Internal error: wrong sort setting param 0"));
    EXPECT_EQ(Captions(parent), before);
    for (qint32 key : {13, 37, -37})
        EXPECT_THROW(db->SortSubtasks(parent, key, 1, 1, 1, false), TZUVInternalError) << key;
}

TEST(DatabaseTaskOps, SearchPrefersOpenFullEarlyShallowMatches)
{
    auto db = NewDatabase();
    TTaskNode *root = db->TaskTreeRoot();
    TTaskNode *planning = Add(root, "Planning");
    // Sits three levels down, with spaces around its caption, so it is a full match only once the
    // caption is trimmed.
    TTaskNode *deep = Add(Add(Add(root, "a"), "b"), " plan ");
    TTaskNode *done = Add(root, "Plan");
    done->SetCompletionDateTime(zuvtest::FixedNow());
    TTaskNode *shallow = Add(root, "Plan");
    TTaskNode *folder = Add(root, "Plans");
    folder->SetIsFolder(true);
    TTaskNode *replan = Add(folder, "Replan");

    // The open top-level "Plan" beats its completed namesake, the deeper full match and the
    // partial match "Planning". The leading space and the lower case of the search text do not
    // matter.
    EXPECT_EQ(db->FindMostMatchedTask(QStringLiteral(" plan"), ttmmTask, nullptr), shallow);
    EXPECT_EQ(db->FindMostMatchedTask(QStringLiteral("plan"), ttmmFolder, nullptr), folder);
    EXPECT_EQ(db->FindMostMatchedTask(QStringLiteral("plan"), ttmmProject, nullptr), nullptr);
    EXPECT_EQ(db->FindMostMatchedTask(QStringLiteral("PLANN"), ttmmTask, nullptr), planning);
    // Neither the current task, its parent nor anything below it.
    EXPECT_EQ(db->FindMostMatchedTask(QStringLiteral("plan"), ttmmTask, shallow), deep);
    EXPECT_EQ(db->FindMostMatchedTask(QStringLiteral("replan"), ttmmTask, folder), nullptr);
    EXPECT_EQ(db->FindMostMatchedTask(QStringLiteral("plans"), ttmmTask, replan), nullptr);
    EXPECT_EQ(db->FindMostMatchedTask(QStringLiteral("nothing"), ttmmTask, nullptr), nullptr);
}

TEST(DatabaseTaskOps, StatisticsOfTheDatabaseAndOfABranch)
{
    auto db = NewDatabase();
    TTaskNode *root = db->TaskTreeRoot();
    db->SetDBFileSize(1234);
    TTaskPlace *home = db->PlacesList().AddNewItem(QStringLiteral("Home"));
    db->PlacesList().AddNewItem(QStringLiteral("Office"));
    // Taken before "Red" is added, because the Flags figure is compared with this earlier count.
    const int flags = db->FlagsList().Count();
    TTaskFlag *red = db->FlagsList().AddNewItem(QStringLiteral("Red"));

    TTaskNode *work = Add(root, "Work");
    work->SetIsProject(true);
    // Status 2 is what the ProjectSuspended figure counts.
    work->SetProjectStatus(2);
    TTaskNode *late = Add(work, "late");
    late->SetDueDateTime(zuvtest::FixedNow() - 1.0 / 24); // an hour ago
    late->Note() = QStringList{QStringLiteral("abc"), QStringLiteral("de")};
    late->PlacesIDs() = {home->ID()};
    late->SetFlag(red->ID());
    TTaskNode *today = Add(work, "today");
    today->SetDueDateTime(Date()); // no time of day: not overdue before the day ends
    TTaskNode *done = Add(work, "done");
    // Due three days ago but completed, so it must not add to Overdue; only "late" does.
    done->SetDueDateTime(Date() - 3);
    done->SetCompletionDateTime(zuvtest::FixedNow());
    done->Note() = QStringList{QStringLiteral("x")};
    TTaskNode *homeTask = Add(root, "Home");
    homeTask->SetStarred(true);
    homeTask->SetIsFolder(true);
    Add(root, "Errands");
    Add(root, "Later");

    TZUVdbInfo info;
    // Has to be set before the call, as the estimate figures are filled only when it is on.
    info.AddCalcForHeavyParams = true;
    late->SetEstimate(2);
    late->SetEstimateMax(3);
    db->PrepareDatabaseInfo(info, nullptr, true);
    // Work with its three subtasks, plus Home, Errands and Later; the root is not counted.
    EXPECT_EQ(info.TaskCount, 7);
    EXPECT_EQ(info.Completed, 1);
    EXPECT_EQ(info.CompletedToday, 1);
    EXPECT_EQ(info.Overdue, 1);
    EXPECT_EQ(info.StarredNow, 1);
    EXPECT_EQ(info.Folders, 1);
    EXPECT_EQ(info.ProjectCount, 1);
    EXPECT_EQ(info.ProjectSuspended, 1);
    EXPECT_EQ(info.TasksWithNotesCount, 2);
    // "abc", "de" and "x" with their line ends make 5 + 4 + 3 = 12 characters, doubled to 24. The
    // largest single note is 9 characters, doubled to 18.
    EXPECT_EQ(info.NotesSumSize, (5 + 4 + 3) * 2); // each line ends with CR LF
    EXPECT_EQ(info.MaxNotesSize, (5 + 4) * 2);
    // The root holds more than any task: a lone backslash names it.
    EXPECT_EQ(info.MaxNumberOfSubtasks, 4);
    EXPECT_EQ(info.ParentNameWithMaxNumberOfSubtasks, QStringLiteral("\\"));
    EXPECT_EQ(info.Contexts, 2);
    EXPECT_EQ(info.ContextsAssigned, 1);
    EXPECT_EQ(info.Flags, flags);
    EXPECT_EQ(info.FlagsAssigned, 1);
    EXPECT_EQ(info.DBSize, 1234);
    EXPECT_EQ(info.DBCreated, db->CreationDateTime());
    EXPECT_EQ(info.EstimateMin, 2);
    EXPECT_EQ(info.EstimateMax, 3);

    // A branch counts its own top task too; its largest parent is named by path.
    Add(late, "sub");
    TZUVdbInfo branch;
    db->PrepareDatabaseInfo(branch, work, true);
    // Work, its three subtasks and the new "sub" one level deeper.
    EXPECT_EQ(branch.TaskCount, 5);
    EXPECT_EQ(branch.MaxNumberOfSubtasks, 3);
    EXPECT_EQ(branch.ParentNameWithMaxNumberOfSubtasks, QStringLiteral("\\Work"));
    EXPECT_EQ(branch.EstimateMin, 0); // heavy fields only on request

    // Without the initial clear the counts add up.
    db->PrepareDatabaseInfo(branch, work, false);
    // The same five tasks are added to the five already in the structure, so a caller who reuses
    // it must ask for the clear or expect running totals.
    EXPECT_EQ(branch.TaskCount, 10);
}

// An overdue recurring task moves to today at its old time of day, and on to the first date of
// its rule from there, unless the rule counts from the completion. The hourly rule has no
// dates of its own: it steps from the new due date. Today is Friday 2024-03-15, 10:30.
TEST(DatabaseTaskOps, ShiftRecurentTasksToTodayMovesEveryTypeToTodayOrLater)
{
    struct TCase
    {
        const char *Name;
        TRecurrenceType Type;
        const char *Due; // without the completion date
    };
    const TCase cases[] = {
        {"daily", olRecursDaily, "2024-03-16T09:00:00"},
        {"weekly on Monday", olRecursWeekly, "2024-03-18T09:00:00"},
        {"monthly on the 5th", olRecursMonthly, "2024-04-05T09:00:00"},
        {"second Tuesday of the month", olRecursMonthNth, "2024-04-09T09:00:00"},
        {"yearly on 20 April", olRecursYearly, "2024-04-20T09:00:00"},
        {"last Friday of April", olRecursYearNth, "2024-04-26T09:00:00"},
        {"hourly", olRecursHourly, "2024-03-15T10:00:00"},
    };
    for (const TCase &c : cases) {
        // Each rule runs twice on a database of its own, so no shifted task carries over into the
        // next run.
        for (const bool useCompletion : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (useCompletion ? ", from the completion" : ""));
            auto db = NewDatabase();
            TTaskNode *task = Add(db->TaskTreeRoot(), "Recurring");
            task->SetScheduleType(2);
            TRecurrencePattern &pattern = task->RecurrencePattern();
            pattern.SetRecurrenceType(c.Type);
            // The fields are filled for every type, whether its rule needs them or not. Friday
            // serves the yearly "last Friday" rule.
            pattern.SetDayOfWeekMask(c.Type == olRecursWeekly ? dowMonday : c.Type == olRecursMonthNth ? dowTuesday : dowFriday);
            pattern.SetDayOfMonth(c.Type == olRecursMonthly ? 5 : 20);
            pattern.SetMonthOfYear(4);
            // Instance 5 stands for the last one: April 2024 has only four Fridays, and the
            // expected date is the fourth, the 26th.
            pattern.SetPatternInstance(c.Type == olRecursMonthNth ? 2 : 5);
            pattern.SetHourlyDelta(OneHour);
            pattern.SetUseCompletionDate(useCompletion);
            // Two weeks overdue. Its 9:00 must survive the move to 15 March; the daily rule then
            // gives the 16th at 9:00, while the hourly one adds an hour and gives 10:00 the same
            // day.
            const TDateTime oldDue = EncodeDateTime(2024, 3, 1, 9, 0, 0, 0);
            task->SetDueDateTime(oldDue);
            task->SetStartDateTime(oldDue - 2);

            db->ShiftRecurentTasksToToday(task, false);

            // Counting from the completion, every type stops at today with the old time of day, so
            // the rule's own date is ignored.
            const QString expected = useCompletion ? QStringLiteral("2024-03-15T09:00:00") : QString::fromLatin1(c.Due);
            EXPECT_EQ(DateTimeToISOText(false, task->DueDateTime()).toStdString(), expected.toStdString());
            // Compared with the start of today, not the current moment: 9:00 and 10:00 are both
            // earlier than 10:30 and still valid.
            EXPECT_GE(task->DueDateTime(), Date());
            EXPECT_EQ(task->ScheduleType(), 2);
            // The start date moves along and keeps its lead of two days. The tolerance absorbs
            // rounding, since dates are floating-point day counts.
            EXPECT_NEAR(task->DueDateTime() - task->StartDateTime(), 2, 1e-9);
        }
    }
}
