/*
 * Checks what a received CSV exchange file does to a database and what that database sends out
 * afterwards. A test exports a filled device database or writes the file line by line, runs it
 * through TApplyCall, and then looks at the tree, the lists, the stamps and the log. Stamps steer
 * the outcome: an export takes what changed after a given stamp, and an apply gets the receiver's
 * stamp of the last sync to tell local changes made since then from older ones. Conflict choices
 * come from a process-wide handler, which a test must take away again when it ends.
 */
#include "sync/CSVExchangeApplier.h"
#include "sync/CSVExchangeFormat.h"
#include "sync/CSVExchangeWriter.h"
#include "sync/SyncConflictList.h"
#include "sync/SyncExchangeTestDatabase.h"

#include "foundation/InvariantText.h"
#include "foundation/LogManager.h"

#include <QFile>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <utility>

namespace {

QString G(const TGUID &aGUID)
{
    return GUIDToStrAlways(aGUID);
}

// The records the engine hands in, with the texts they point to.
struct TApplyCall
{
    // aMinStamp is the receiver's stamp at its last sync; the default 0 suits a database that has
    // not synchronised yet.
    explicit TApplyCall(const QString &aFile, qint64 aMinStamp = 0, qint32 aDirection = sdBidirectional)
        : CsvFile(aFile.toStdU16String())
    {
        // Params holds a bare pointer into CsvFile, so both live in one object. A copy of this
        // struct would still point at the text of the original.
        Params.CsvFileName = CsvFile.c_str();
        Params.MinTimeStamp = aMinStamp;
        Params.SyncDirection = aDirection;
        Log.SetMaxLinesToFlashToFileInLazyMode(1000000);
    }

    // The tests read the result as "something was changed": the same file applied a second time
    // gives false. Errors come out as exceptions, and the log can still be read after one.
    bool Run(TTavoroDataBase &aDB, const QString &aSyncRoot = QString(), const TZUVSyncParams *aSyncParams = nullptr)
    {
        return ActiveSyncGetDataFromCSVFile(aDB, &Params, false, &Log, false, aSyncParams, aSyncRoot);
    }
    QString LogText() const { return Log.LogStrs().join(QLatin1Char('\n')); }

    std::u16string CsvFile;
    TApplyModificationsParams Params;
    TLogManager Log;
};

// The changes of aDB since aStamp as an exchange file.
QString Export(TTavoroDataBase &aDB, qint64 aStamp, const QString &aSyncRoot = QString())
{
    // A new folder for each call, so that a test can hold two exports at once and compare their
    // bytes.
    const QString file = zuvtest::NewTempDir() + QStringLiteral("/exchange.csv");
    // With aStamp 0 the whole database is written; with the stamp of an earlier sync only what
    // changed after it.
    CreateCSVFile(aDB, file, aStamp, QString(), nullptr, aSyncRoot, nullptr, nullptr, 0);
    return file;
}

// A file of the given lines, CR LF after each.
QString FileOf(const QStringList &aLines)
{
    // An empty entry in aLines becomes a blank line, which the tests use to set one section apart
    // from the next.
    const QString file = zuvtest::NewTempDir() + QStringLiteral("/received.csv");
    zuvtest::WriteFile(file, (aLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return file;
}

// Tests that need further columns append their names here and the values to TaskRow(), in the same
// order.
const QString KTaskHeader = QStringLiteral("UID,ParentUID,ItemIndex,Caption,LastModified");

QString TaskRow(const QString &aUID, const QString &aParent, int aIndex, const QString &aCaption)
{
    // Nothing is quoted, so a caption given here must not contain a comma. An empty parent puts
    // the task at the top level: U(1), no parent, 100 and "Before" give
    // "{00000001-0000-4000-8000-000000000000},,100,Before,2024-03-10T08:00:00".
    return QStringLiteral("%1,%2,%3,%4,2024-03-10T08:00:00").arg(aUID, aParent).arg(aIndex).arg(aCaption);
}

// A made-up identity that is the same wherever a test uses the same number, in a row or in a later
// lookup. The number is written in decimal into the first eight digits, so U(300) starts with
// {00000300; it must be between 0 and 99999999 to stay a GUID.
QString U(int n)
{
    return QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(n, 8, 10, QLatin1Char('0'));
}

// Each database gets a folder of its own, so the two sides of a sync do not share files. Stamp
// updating is started here because the tests compare stamps before and after an apply.
std::unique_ptr<TTavoroDataBase> EmptyDatabase()
{
    auto db = std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
    db->StartModificationStampUpdating();
    return db;
}

// Looks at the root's direct children only and returns the first match, or nullptr. A null result
// for "<Inbox>" therefore says that there is none at the top level.
TTaskNode *TopLevel(TTavoroDataBase &aDB, const QString &aCaption)
{
    for (TTaskNode *t : aDB.TaskTreeRoot()->Children())
        if (t->Caption() == aCaption)
            return t;
    return nullptr;
}

// Installs a conflict handler for one test; the previous state comes back afterwards.
class TConflictHandlerScope
{
public:
    explicit TConflictHandlerScope(TSyncConflictResolutionHandler aHandler)
    {
        SetSyncConflictResolutionHandler(std::move(aHandler));
    }
    // Runs also when a failed ASSERT leaves the test early. The handlers capture locals of the
    // test by reference and must not stay installed once those are gone. It sets an empty handler,
    // so two scopes must not be nested.
    ~TConflictHandlerScope() { SetSyncConflictResolutionHandler({}); }
};

// Two databases that have synchronised once: Desktop received Device's whole content.
struct TSyncedPair
{
    TSyncedPair()
    {
        // Both databases exist by now, as the members are initialised before this body runs. The
        // export from stamp 0 fills the empty Desktop.
        TApplyCall call(Export(*Device.DB, 0));
        call.Run(*Desktop);
        // Both stamps are taken after the first sync. A test changes either side later, exports
        // from DeviceStamp and applies with DesktopStamp, so that just the later changes count on
        // each side.
        DeviceStamp = Device.DB->ActiveSyncModificationStamp();
        DesktopStamp = Desktop->LastActiveSyncModifStamp();
    }
    // The two databases hold separate objects for one task, and the GUID is what links them. The
    // result is nullptr when Desktop does not have the task.
    TTaskNode *DesktopTask(const TTaskNode *aDeviceTask) const
    {
        return Desktop->FindTaskByGUIDIndexed(aDeviceTask->GUID());
    }

    TSyncTestDatabase Device;
    std::unique_ptr<TTavoroDataBase> Desktop = EmptyDatabase();
    qint64 DeviceStamp = 0;
    qint64 DesktopStamp = 0;
};

// Receives one task with aFirst after the header's own columns aColumns, then the same task
// renamed with aSecond; returns the log of the second apply.
QString ReceiveThenChange(TTavoroDataBase &aDB, const QString &aColumns, const QString &aFirst, const QString &aSecond)
{
    const QString header = KTaskHeader + QLatin1Char(',') + aColumns;
    TApplyCall first(FileOf({QStringLiteral("[TodoItems]"), header,
                             TaskRow(U(1), QString(), 100, QStringLiteral("Before")) + QLatin1Char(',') + aFirst}));
    EXPECT_TRUE(first.Run(aDB));
    // Applied with the stamp the first apply reached, so the task does not count as changed here
    // and the second row goes in without a conflict.
    TApplyCall second(FileOf({QStringLiteral("[TodoItems]"), header,
                              TaskRow(U(1), QString(), 100, QStringLiteral("After")) + QLatin1Char(',') + aSecond}),
                      aDB.LastActiveSyncModifStamp());
    EXPECT_TRUE(second.Run(aDB));
    // The new caption proves that the second row was applied. A value that stayed the same was
    // then kept on purpose and not because its row was skipped.
    EXPECT_EQ(aDB.FindTaskByGUIDIndexed(StrToGUIDBraced(U(1)))->Caption(), QStringLiteral("After"));
    return second.LogText();
}

} // namespace

TEST(CSVExchangeApplier, RoundTripCarriesTheWholeDatabase)
{
    TSyncTestDatabase device;
    const QString sent = Export(*device.DB, 0);
    auto desktop = EmptyDatabase();
    TApplyCall call(sent);
    EXPECT_TRUE(call.Run(*desktop));

    // Written back from the receiving side, the file is the same text: every value,
    // identity, position and relation arrived, and no helper task was left behind.
    EXPECT_EQ(zuvtest::ReadFile(Export(*desktop, 0)).toStdString(), zuvtest::ReadFile(sent).toStdString());
    // These are the device's Project, Weekly and Styled, with Call below Project. An Inbox left
    // over from the apply would make four.
    EXPECT_EQ(desktop->TaskTreeRoot()->ChildCount(), 3);
    // A helper task made and dropped during the apply must not be counted as a deletion either.
    EXPECT_EQ(desktop->DeletedTasksCount(), 0);
    // The engine's stamp of the last sync is the stamp the apply reached.
    EXPECT_EQ(desktop->LastActiveSyncModifStamp(), desktop->ActiveSyncModificationStamp());
    EXPECT_NE(desktop->ActiveSyncLastSyncDateTime(), 0);

    // Applying the same file again changes nothing.
    TApplyCall again(sent, desktop->LastActiveSyncModifStamp());
    EXPECT_FALSE(again.Run(*desktop));
    // The comma inside the caption must not split the field, so this line also shows that such
    // text survives writing and reading.
    EXPECT_TRUE(again.LogText().contains(QStringLiteral("[ i] task was not changed - skipped: \"Call, Bob\"")));
}

TEST(CSVExchangeApplier, ChangesMovesAndDeletionsArrive)
{
    TSyncedPair pair;
    TSyncTestDatabase &d = pair.Device;
    // The GUIDs are copied first, because the task and the context are gone from the device before
    // the results are looked up.
    const TGUID styled = d.Styled->GUID();
    const TGUID phone = d.Phone->GUID();
    d.Call->SetCaption(QStringLiteral("Call Bob again"));
    // Position -1 appends, so the task ends up behind the root's other children; the order checked
    // below relies on that.
    d.Call->MoveToNewParent(d.DB->TaskTreeRoot(), -1, true);
    d.Project->AddChild(QStringLiteral("New subtask"), -1);
    delete d.Styled;
    d.DB->PlacesList().RemovePlace(d.Phone->ID());

    // The export starts at DeviceStamp and so carries the rename, the move, the new subtask and
    // the two deletions, not the whole database again.
    TApplyCall call(Export(*d.DB, pair.DeviceStamp), pair.DesktopStamp);
    EXPECT_TRUE(call.Run(*pair.Desktop));

    TTavoroDataBase &desk = *pair.Desktop;
    TTaskNode *callTask = pair.DesktopTask(d.Call);
    ASSERT_NE(callTask, nullptr);
    EXPECT_EQ(callTask->Caption(), QStringLiteral("Call Bob again"));
    EXPECT_EQ(callTask->Parent(), desk.TaskTreeRoot());
    // The sort key itself is carried over. Equal positions would not be enough, since later syncs
    // send keys and not positions.
    EXPECT_EQ(callTask->Index(), d.Call->Index());
    TTaskNode *project = pair.DesktopTask(d.Project);
    // Call has left the project and the new subtask has come in, so one child remains; a move
    // applied as a copy would show two.
    ASSERT_EQ(project->ChildCount(), 1);
    EXPECT_EQ(project->Child(0)->Caption(), QStringLiteral("New subtask"));
    EXPECT_EQ(desk.FindTaskByGUIDIndexed(styled), nullptr);
    EXPECT_EQ(desk.PlacesList().FindPlaceByGUID(phone), nullptr);
    // The root's children stand in the order of their received keys.
    QStringList order;
    for (const TTaskNode *t : desk.TaskTreeRoot()->Children())
        order << t->Caption();
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("Project"), QStringLiteral("Weekly"), QStringLiteral("Call Bob again")}));
    EXPECT_EQ(TopLevel(desk, QStringLiteral("<Inbox>")), nullptr);
}

TEST(CSVExchangeApplier, ConflictsGoToTheUserAndEachChoiceIsApplied)
{
    struct TCase
    {
        const char *Name;
        // What the handler returns: true for OK, false for a cancelled dialog.
        bool Ok;
        // The choice set on each conflict in the list before the handler returns.
        TConflictResolution Action;
        const char *ExpectedCaption;
        const char *ExpectedNotes;
    };
    // The cancel case asks for the device's version on purpose: as the desktop's values are
    // expected to stay, it shows that choices made before a cancel are not carried out.
    const TCase cases[] = {
        {"desktop wins", true, crDesktopWins, "Desktop caption", "desktop notes"},
        {"device wins", true, crDeviceWins, "Device caption", "device notes"},
        {"leave intact", true, crLeaveIntact, "Desktop caption", "desktop notes"},
        {"cancel", false, crDeviceWins, "Desktop caption", "desktop notes"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh pair for each case, since an apply changes both the data and the stamps that
        // decide what is a conflict.
        TSyncedPair pair;
        TSyncTestDatabase &d = pair.Device;
        TTaskNode *deskCall = pair.DesktopTask(d.Call);
        TTaskPlace *deskOffice = pair.Desktop->PlacesList().FindPlaceByGUID(d.Office->GUID());
        deskCall->SetCaption(QStringLiteral("Desktop caption"));
        deskCall->UpdateModificationStamp();
        deskOffice->SetNotes(QStringLiteral("desktop notes"));
        deskOffice->UpdateModificationStamp();
        d.Call->SetCaption(QStringLiteral("Device caption"));
        d.Call->SetUseCustomColorCoding(true);
        d.Call->GetCustomColorCoding()->FontColor = 0x123456;
        // One day after the fixed clock, under which the desktop made its own change. The device's
        // version is therefore the later one, which decides the choice the conflict starts with.
        d.Call->SetModifiedDateTime(zuvtest::FixedNow() + 1);
        d.Office->SetNotes(QStringLiteral("device notes"));
        d.Office->SetRadius(500);
        d.Office->UpdateModificationStamp();
        d.Weekly->SetUrgency(150); // changed on the device only
        d.Weekly->UpdateModificationStamp();
        const TGUID styled = d.Styled->GUID();
        delete d.Styled;

        QList<TConflictResolution> initial;
        QString localName;
        TConflictHandlerScope handler(
            [&](TSyncConflictList &aList, const QString &, const QString &aLocal, const QString &) {
                localName = aLocal;
                for (int i = 0; i < aList.Count(); ++i) {
                    // The starting choice is recorded before the next line overwrites it. The
                    // context's conflict comes before the task's in the list, and the check of
                    // initial depends on that order.
                    initial << aList.Items(i)->ConflictResolutionAction();
                    aList.Items(i)->SetConflictResolutionAction(c.Action);
                }
                return c.Ok;
            });
        // Taken after the desktop's own change and before the apply, so a higher stamp later on
        // can only come from the apply.
        const qint64 callStamp = deskCall->ModificationStamp();
        TApplyCall call(Export(*d.DB, pair.DeviceStamp), pair.DesktopStamp);
        if (c.Ok) {
            EXPECT_TRUE(call.Run(*pair.Desktop));
        } else {
            EXPECT_EQ(zuvtest::MessageOf<TExSyncConflictResolutionAbortedByUser>([&] { call.Run(*pair.Desktop); }),
                      QStringLiteral("Conflict resolution process has been aborted"));
            // After a cancel the last-sync stamp must not catch up with the current one, as this
            // sync was not completed.
            EXPECT_NE(pair.Desktop->LastActiveSyncModifStamp(), pair.Desktop->ActiveSyncModificationStamp());
        }

        // The context conflict starts with the desktop; the task whose received time is later
        // starts with the device.
        EXPECT_EQ(initial, (QList<TConflictResolution>{crDesktopWins, crDeviceWins}));
        EXPECT_EQ(localName, QStringLiteral("Desktop"));
        EXPECT_EQ(deskCall->Caption(), QLatin1String(c.ExpectedCaption));
        EXPECT_EQ(deskOffice->Notes(), QLatin1String(c.ExpectedNotes));
        // The radius was changed on the device only, yet it stays 200 unless the device wins. A
        // choice covers the whole record and does not merge single fields.
        EXPECT_EQ(deskOffice->Radius(), c.Ok && c.Action == crDeviceWins ? 500 : 200);
        // The same holds for the colours: they come with the device's version of the task or not
        // at all. The check is an ASSERT because the colour is read only when the two sides agree.
        ASSERT_EQ(deskCall->UseCustomColorCoding(), c.Ok && c.Action == crDeviceWins);
        if (deskCall->UseCustomColorCoding()) {
            EXPECT_EQ(deskCall->GetCustomColorCoding()->FontColor, 0x123456);
        }
        EXPECT_EQ(deskCall->Parent(), pair.DesktopTask(d.Project));
        // What did not conflict is applied in every case; deletions only after OK.
        EXPECT_EQ(pair.DesktopTask(d.Weekly)->Urgency(), 150);
        EXPECT_EQ(pair.Desktop->FindTaskByGUIDIndexed(styled) == nullptr, c.Ok);
        // Desktop wins: the local version goes out at the next sync.
        EXPECT_EQ(deskCall->ModificationStamp() > callStamp, c.Ok && c.Action != crLeaveIntact);
        // Captions are cut to ten characters in this log line, so "Desktop caption" appears as
        // "Desktop ca...".
        EXPECT_EQ(call.LogText().contains(QStringLiteral("Conflict skipped: Desktop: \"Desktop ca...\"")),
                  c.Action == crLeaveIntact && c.Ok);
    }
}

TEST(CSVExchangeApplier, DeviceDataWinWithoutConflictWhenTheDirectionSaysSo)
{
    TSyncedPair pair;
    TTaskNode *deskCall = pair.DesktopTask(pair.Device.Call);
    deskCall->SetCaption(QStringLiteral("Desktop caption"));
    deskCall->UpdateModificationStamp();
    pair.Device.Call->SetCaption(QStringLiteral("Device caption"));
    pair.Device.Call->UpdateModificationStamp();
    bool asked = false;
    TConflictHandlerScope handler([&](TSyncConflictList &, const QString &, const QString &, const QString &) {
        asked = true;
        return true;
    });
    // Both sides changed the same task, which in the default direction would go to the handler.
    // With this direction the received version is taken straight away, and the handler is
    // installed only to show that it is not called.
    TApplyCall call(Export(*pair.Device.DB, pair.DeviceStamp), pair.DesktopStamp, sdDeviceToDesktop);
    call.Run(*pair.Desktop);
    EXPECT_FALSE(asked);
    EXPECT_EQ(deskCall->Caption(), QStringLiteral("Device caption"));
}

TEST(CSVExchangeApplier, ALocallyDeletedTaskComesBackOnlyWhenTheDeviceWins)
{
    for (const qint32 direction : {sdBidirectional, sdDeviceToDesktop}) {
        TSyncedPair pair;
        const TGUID styled = pair.Device.Styled->GUID();
        delete pair.DesktopTask(pair.Device.Styled);
        // The local deletion has to be on record first; otherwise the device's row would simply
        // look like a new task.
        ASSERT_EQ(pair.Desktop->DeletedTasksCount(), 1);
        pair.Device.Styled->SetCaption(QStringLiteral("Styled again"));
        pair.Device.Styled->UpdateModificationStamp();

        TApplyCall call(Export(*pair.Device.DB, pair.DeviceStamp), pair.DesktopStamp, direction);
        call.Run(*pair.Desktop);
        const TTaskNode *back = pair.Desktop->FindTaskByGUIDIndexed(styled);
        // In both directions the device changed the task after the desktop deleted it.
        // Bidirectional sync keeps the deletion and its record, so the count stays 1. From device
        // to desktop the task is made again, and its record must go, or the database would hold a
        // task it also reports as deleted.
        EXPECT_EQ(back != nullptr, direction == sdDeviceToDesktop);
        EXPECT_EQ(pair.Desktop->DeletedTasksCount(), direction == sdDeviceToDesktop ? 0 : 1);
    }
}

TEST(CSVExchangeApplier, OrphansWaitBelowTheInboxUntilTheirParentsArrive)
{
    // A child before its parent, a task whose parent never comes, and two tasks that name
    // each other as parent.
    auto db = EmptyDatabase();
    TApplyCall call(zuvtest::DataPath(QStringLiteral("csvexchange/orphans_and_rings.csv")));
    EXPECT_TRUE(call.Run(*db));

    const TTaskNode *parent = db->FindTaskByGUIDIndexed(StrToGUIDBraced(U(1)));
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(parent->ChildCount(), 1);
    EXPECT_EQ(parent->Child(0)->Caption(), QStringLiteral("Child"));
    const TTaskNode *inbox = TopLevel(*db, QStringLiteral("<Inbox>"));
    ASSERT_NE(inbox, nullptr);
    EXPECT_TRUE(inbox->IsFolder());
    QStringList waiting;
    for (const TTaskNode *t : inbox->Children())
        waiting << t->Caption();
    // Sorted because the test asks who is waiting, not in which order they came.
    waiting.sort();
    // Ring B found Ring A at once; Ring A cannot go below its own child.
    EXPECT_EQ(waiting, (QStringList{QStringLiteral("Orphan"), QStringLiteral("Ring A")}));
    const TTaskNode *ringA = db->FindTaskByGUIDIndexed(StrToGUIDBraced(U(4)));
    ASSERT_EQ(ringA->ChildCount(), 1);
    EXPECT_EQ(ringA->Child(0)->Caption(), QStringLiteral("Ring B"));
    // The refusal to close the ring is only logged. It does not end the apply, which still
    // returned true above.
    EXPECT_TRUE(call.LogText().contains(QStringLiteral("stays where it is")));

    // With every parent there, the Inbox made for the wait is removed again.
    auto tidy = EmptyDatabase();
    // The child's row comes first, so it has to wait for the parent in the very next row.
    TApplyCall second(
        FileOf({QStringLiteral("[TodoItems]"), KTaskHeader, TaskRow(U(2), U(1), 100, QStringLiteral("Child")),
                TaskRow(U(1), QString(), 100, QStringLiteral("Parent"))}));
    second.Run(*tidy);
    EXPECT_EQ(TopLevel(*tidy, QStringLiteral("<Inbox>")), nullptr);
    // Taking away the temporary Inbox must leave no deletion record, as the device never had that
    // task.
    EXPECT_EQ(tidy->DeletedTasksCount(), 0);
}

TEST(CSVExchangeApplier, DeletingTheInboxMovesItsChildrenToANewOne)
{
    auto db = EmptyDatabase();
    TTaskNode *inbox = db->TaskTreeRoot()->AddChild(QStringLiteral("<Inbox>"), -1);
    inbox->AddChild(QStringLiteral("Kept 1"), -1);
    inbox->AddChild(QStringLiteral("Kept 2"), -1);
    // Two deletions in one file: the Inbox, which is carried out, and the root of the tree, which
    // is refused with a log line while the rest still applies.
    TApplyCall call(FileOf({QStringLiteral("[TodoItems.Deleted]"), QStringLiteral("TodoItemUID"), G(inbox->GUID()),
                            G(db->TaskTreeRoot()->GUID())}));
    EXPECT_TRUE(call.Run(*db));

    // One child means that the old Inbox is gone and just one new one took its place. Without the
    // move its two subtasks would have been deleted with it.
    ASSERT_EQ(db->TaskTreeRoot()->ChildCount(), 1);
    const TTaskNode *fresh = db->TaskTreeRoot()->Child(0);
    EXPECT_EQ(fresh->Caption(), QStringLiteral("<Inbox>"));
    ASSERT_EQ(fresh->ChildCount(), 2);
    EXPECT_EQ(fresh->Child(0)->Caption(), QStringLiteral("Kept 1"));
    EXPECT_EQ(fresh->Child(1)->Caption(), QStringLiteral("Kept 2"));
    // The tree's root is never deleted, whatever the file says.
    EXPECT_TRUE(call.LogText().contains(QStringLiteral("The root of the task tree cannot be deleted")));
}

TEST(CSVExchangeApplier, WithASyncRootOnlyTheBranchIsTouched)
{
    TSyncedPair pair;
    TSyncTestDatabase &d = pair.Device;
    TTaskNode *deskWeekly = pair.DesktopTask(d.Weekly);
    const QString root = G(d.Project->GUID());
    // The branch root's own row changes values but never moves it.
    TApplyCall call(FileOf({QStringLiteral("[TodoItems]"), KTaskHeader,
                            TaskRow(root, G(d.Styled->GUID()), 900, QStringLiteral("Project renamed")), QString(),
                            QStringLiteral("[TodoItems.MovedToSyncBranch]"), KTaskHeader,
                            TaskRow(G(d.Weekly->GUID()), root, 100, QStringLiteral("Not applied")), QString(),
                            QStringLiteral("[TodoItems.Deleted]"), QStringLiteral("TodoItemUID"), G(d.Weekly->GUID())}),
                    pair.DesktopStamp);
    // Project is the root of the synchronised branch. Weekly stands beside it at the top level, so
    // the file's two attempts on Weekly reach outside the branch.
    call.Run(*pair.Desktop, root);

    TTaskNode *deskProject = pair.DesktopTask(d.Project);
    EXPECT_EQ(deskProject->Caption(), QStringLiteral("Project renamed"));
    EXPECT_EQ(deskProject->Parent(), pair.Desktop->TaskTreeRoot());
    // The row's key 900 is ignored together with its parent, because the place of the branch among
    // its siblings is decided outside the branch.
    EXPECT_EQ(deskProject->Index(), 100);
    // A task outside the branch is neither changed through the moved-in section nor deleted.
    EXPECT_EQ(pair.DesktopTask(d.Weekly), deskWeekly);
    EXPECT_EQ(deskWeekly->Caption(), QStringLiteral("Weekly"));
    EXPECT_TRUE(call.LogText().contains(QStringLiteral("[.t] The task will not be deleted")));
}

TEST(CSVExchangeApplier, DamagedFilesGiveAClearErrorAndLeaveNoHalfMadeObjects)
{
    struct TCase
    {
        const char *Name;
        QStringList Lines;
        const char *Message; // the start of the message of the exception that ends the apply
    };
    const QString taskHdr = KTaskHeader;
    // TaskRow() takes the index as a number, so the bad ItemIndex is made by turning ",1,X" into
    // ",x1,X" in the finished row. In the first case the message shows the UID in braces, though
    // the file has it without them.
    const TCase cases[] = {
        {"task without valid UID",
         {QStringLiteral("[TodoItems]"), taskHdr,
          TaskRow(QStringLiteral("not-a-guid"), QString(), 1, QStringLiteral("X"))},
         "'{not-a-guid}' is not a valid GUID value"},
        {"new task with a bad ItemIndex",
         {QStringLiteral("[TodoItems]"), taskHdr,
          TaskRow(U(1), QString(), 1, QStringLiteral("X")).replace(QStringLiteral(",1,X"), QStringLiteral(",x1,X"))},
         "'x1' is not a valid integer value"},
        {"new task with a bad LastModified",
         {QStringLiteral("[TodoItems]"), taskHdr, QStringLiteral("%1,,100,X,yesterday").arg(U(1))},
         ""},
        {"task header without Caption",
         {QStringLiteral("[TodoItems]"), QStringLiteral("UID,ParentUID,ItemIndex,LastModified"),
          QStringLiteral("%1,,100,").arg(U(1))},
         "Error in CSVDataSet.FieldByName. Can not read field. Field name not found: \"Caption\""},
        {"section without header",
         {QStringLiteral("[TodoItems]"), QStringLiteral("[Config]")},
         "Invalid CSV file format. No fields in section TodoItems"},
        {"context with short open hours",
         {QStringLiteral("[Places]"), CSVExchange::HdrPlaces, QStringLiteral("%1,Office,0,0,0,,,,0,0,00ff,").arg(U(7))},
         ""},
        {"flag with a bad Index",
         {QStringLiteral("[Flags]"), CSVExchange::HdrFlags, QStringLiteral("%1,Blue,0,high,0,").arg(U(8))},
         "'high' is not a valid integer value"},
        {"the tree root sent as a task", {}, "Error: Root has been sent to ActiveSync"},
        {"context relation without parent",
         {QStringLiteral("[PlaceRelations]"), CSVExchange::HdrPlaceRelations, U(7) + QLatin1Char(','), QString(),
          QStringLiteral("[TodoItems]"), taskHdr, TaskRow(U(1), QString(), 100, QStringLiteral("Applied anyway"))},
         "Errors during processing"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto db = EmptyDatabase();
        // The case with the tree's root has no lines in the table, because the root's GUID is
        // known only once this case's database exists.
        QStringList lines = c.Lines;
        if (lines.isEmpty())
            lines = QStringList{QStringLiteral("[TodoItems]"), taskHdr,
                                TaskRow(G(db->TaskTreeRoot()->GUID()), QString(), 1, QStringLiteral("Root"))};
        TApplyCall call(FileOf(lines));
        QString message;
        try {
            call.Run(*db);
            ADD_FAILURE() << "no exception";
        } catch (const Exception &e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.startsWith(QLatin1String(c.Message))) << message.toStdString();
        // The engine's last-sync stamp is not moved by a failed apply.
        EXPECT_EQ(db->LastActiveSyncModifStamp(), 0);
        // A bad relation row is handled differently from the other cases: it is logged and
        // skipped, the rest of the file is applied, and the exception comes at the end. The task
        // therefore exists, and the checks for an empty database below do not fit this case.
        if (QLatin1String(c.Message) == QLatin1String("Errors during processing")) {
            EXPECT_NE(TopLevel(*db, QStringLiteral("Applied anyway")), nullptr);
            EXPECT_TRUE(call.LogText().contains(QStringLiteral("Skipping CSV line: PlaceUID=") + U(7)));
            continue;
        }
        // A row that failed leaves no empty task, context or flag, nor an Inbox made for it.
        EXPECT_EQ(db->TaskTreeRoot()->ChildCount(), 0);
        EXPECT_EQ(db->PlacesList().Count(), 0);
        EXPECT_EQ(db->FlagsList().Count(), 1); // the built-in "(none)"
        // Objects made for a row and dropped when it failed must not turn into deletion records,
        // which is why all three counts have to be zero.
        EXPECT_EQ(db->DeletedTasksCount() + db->DeletedContextsCount() + db->DeletedFlagsCount(), 0);
        EXPECT_TRUE(call.LogText().contains(QStringLiteral("CSV state: "))) << call.LogText().toStdString();
    }
}

TEST(CSVExchangeApplier, WithoutALogManagerTheRecordsLogFileIsWritten)
{
    auto db = EmptyDatabase();
    const QString logFile = zuvtest::NewTempDir() + QStringLiteral("/transfer.log");
    // Params keeps a bare pointer to this text, so it has to live until the apply has returned.
    const std::u16string logName = logFile.toStdU16String();
    TApplyCall call(
        FileOf({QStringLiteral("[TodoItems]"), KTaskHeader, TaskRow(U(1), QString(), 100, QStringLiteral("Logged"))}));
    call.Params.LogFileName = logName.c_str();
    call.Params.LogEnabled = 1;
    // Called directly, because Run() would hand over its own log. Without one the apply opens the
    // file named in the record.
    EXPECT_TRUE(ApplyCSVExchangeFile(*db, &call.Params, false, nullptr, false, nullptr, QString()));
    // The file is read as soon as the call returns, so its lines must be on disk by then.
    const QString text = QString::fromUtf8(zuvtest::ReadFile(logFile));
    EXPECT_TRUE(text.contains(QStringLiteral("Applying data received from remote storage via CSV file")));
    EXPECT_TRUE(text.contains(QStringLiteral("[+t] task ADDED: \"Logged\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("   After RebuildDependencyCounter")));
}

TEST(CSVExchangeApplier, RefusesAnotherEncodingAndReportsAMissingFile)
{
    auto db = EmptyDatabase();
    TApplyCall other(FileOf({QStringLiteral("[TodoItems]"), KTaskHeader}));
    // The file itself is good UTF-8; the flag in the record alone is enough for the refusal.
    other.Params.IsUTF8 = 0;
    EXPECT_EQ(zuvtest::MessageOf<TZUVInternalError>([&] { other.Run(*db); }),
              QStringLiteral("Internal error: only UTF8 encoding supported."));

    // The pause between attempts to open a file is shared by all readers. It is cut to one
    // millisecond so that the missing file is reported quickly, and put back below for the tests
    // that follow.
    const int pause = TCSVDataSetUTF8::OpenRetryPauseMs;
    TCSVDataSetUTF8::OpenRetryPauseMs = 1;
    TApplyCall missing(zuvtest::NewTempDir() + QStringLiteral("/none.csv"));
    EXPECT_TRUE(
        zuvtest::MessageOf<Exception>([&] { missing.Run(*db); }).startsWith(QStringLiteral("Could not open file")));
    TCSVDataSetUTF8::OpenRetryPauseMs = pause;
    // Checked after two failed applies: the database must leave its apply mode when an exception
    // ends the call as well.
    EXPECT_EQ(db->ApplyCSVMode(), 0);
}

TEST(CSVExchangeApplier, HostileStructuresAreCutWithoutCrashOrHang)
{
    auto db = EmptyDatabase();
    // A chain of parent links deeper than the tree may grow, a dependency circle, a task
    // depending on itself, and a flag whose Index would push "(none)" from its place.
    QStringList lines{QStringLiteral("[Flags]"),
                      CSVExchange::HdrFlags,
                      QStringLiteral("%1,Low,0,-100,0,ff").arg(U(9000)),
                      QString(),
                      QStringLiteral("[TodoItems]"),
                      KTaskHeader};
    // More than the 256 levels checked for below, so that part of the chain cannot be built as the
    // file asks.
    const int chain = 300;
    for (int i = 1; i <= chain; ++i)
        lines << TaskRow(U(i), i == 1 ? QString() : U(i - 1), 100, QStringLiteral("Level %1").arg(i));
    // Three relations: task 1 on task 2, task 2 back on task 1, and task 3 on itself.
    lines << QString() << QStringLiteral("[TodoItems.Dependency]") << CSVExchange::HdrTodoItemsDependency
          << U(1) + QLatin1Char(',') + U(2) << U(2) + QLatin1Char(',') + U(1) << U(3) + QLatin1Char(',') + U(3);
    TApplyCall call(FileOf(lines));
    call.Run(*db);

    int deepest = 0;
    db->TaskTreeRoot()->IterateThroughAllChildren([&](TTaskNode *t) { deepest = std::max(deepest, t->Level()); },
                                                  false);
    EXPECT_LE(deepest, 256);
    // 300 tasks and the two others make 302, so no task was dropped: those that would go too deep
    // are kept elsewhere.
    EXPECT_EQ(db->TaskNodesGUIDIndex().Count(), chain + 2); // the root and the Inbox holding the rest
    // The first relation is accepted. The second would close the circle and the third is a circle
    // by itself, so both are skipped, which gives the two log lines counted below.
    EXPECT_TRUE(db->FindTaskByGUIDIndexed(StrToGUIDBraced(U(1)))->HasDependency());
    EXPECT_FALSE(db->FindTaskByGUIDIndexed(StrToGUIDBraced(U(2)))->HasDependency());
    EXPECT_FALSE(db->FindTaskByGUIDIndexed(StrToGUIDBraced(U(3)))->HasDependency());
    EXPECT_EQ(call.LogText().count(QStringLiteral("Circular dependency skipped")), 2);
    // The ID -1 marks the built-in entry. It stays first although the received flag's Index of
    // -100 would sort before it.
    EXPECT_EQ(db->FlagsList().GetTaskFlag(0)->ID(), -1);
    EXPECT_EQ(db->FlagsList().GetTaskFlag(1)->Caption(), QStringLiteral("Low"));
    EXPECT_EQ(db->FlagsList().FlagIconToHexStr(db->FlagsList().GetTaskFlag(1)), QStringLiteral("ff"));
}

TEST(CSVExchangeApplier, AReceivedFlagWithTheGUIDOfTheBuiltInEntryIsAFlagOfItsOwn)
{
    // "(none)" gets its GUID afresh with every list and never sends it, so a peer's flag may
    // happen to carry the same one: it arrives, a task takes it, it goes out again, and a
    // deletion of that GUID deletes it, never the built-in entry.
    auto db = EmptyDatabase();
    // The GUID differs from list to list, so the test reads it from this database and builds its
    // file around it.
    const QString shared = G(db->FlagsList().GetTaskFlag(0)->GUID());
    TApplyCall call(FileOf({QStringLiteral("[Flags]"), CSVExchange::HdrFlags, shared + QStringLiteral(",Blue,0,95,0,0aff"),
                            QString(), QStringLiteral("[TodoItems]"), KTaskHeader + QStringLiteral(",FlagUID"),
                            TaskRow(U(1), QString(), 100, QStringLiteral("Flagged")) + QLatin1Char(',') + shared}));
    EXPECT_TRUE(call.Run(*db));
    // An ASSERT, because entry 1 is read next. A count of 1 would mean that the received flag was
    // taken for the built-in entry.
    ASSERT_EQ(db->FlagsList().Count(), 2) << call.LogText().toStdString();
    const TTaskFlag *blue = db->FlagsList().GetTaskFlag(1);
    EXPECT_EQ(blue->Caption(), QStringLiteral("Blue"));
    EXPECT_EQ(db->FlagsList().FlagIconToHexStr(blue), QStringLiteral("0aff"));
    EXPECT_EQ(db->FlagsList().GetTaskFlag(0)->ID(), -1);
    ASSERT_NE(TopLevel(*db, QStringLiteral("Flagged")), nullptr);
    // A task refers to its flag by ID. Had the shared GUID been looked up as the built-in entry,
    // this would be -1 instead of Blue's own ID.
    EXPECT_EQ(TopLevel(*db, QStringLiteral("Flagged"))->Flag(), blue->ID());

    // The database's own exchange file applies to an empty database and gives the same file.
    const QByteArray written = zuvtest::ReadFile(Export(*db, 0));
    EXPECT_TRUE(written.contains((shared + QStringLiteral(",Blue,0,95,0,0aff")).toUtf8()));
    // The second database has a built-in entry with another GUID, so here the flag arrives without
    // a clash and must still give the same bytes.
    auto again = EmptyDatabase();
    TApplyCall copy(Export(*db, 0));
    copy.Run(*again);
    EXPECT_EQ(zuvtest::ReadFile(Export(*again, 0)), written);

    TApplyCall deletion(FileOf({QStringLiteral("[Flags.Deleted]"), CSVExchange::HdrFlagsDeleted, shared}),
                        db->LastActiveSyncModifStamp());
    EXPECT_TRUE(deletion.Run(*db));
    // One entry is left, and the next line checks that it is the built-in one and not Blue.
    ASSERT_EQ(db->FlagsList().Count(), 1);
    EXPECT_EQ(db->FlagsList().GetTaskFlag(0)->ID(), -1);
}

TEST(CSVExchangeApplier, ReceivedSiblingKeysAtTheTopOfTheRangeKeepTheirOrder)
{
    constexpr int Max = std::numeric_limits<qint32>::max();
    auto db = EmptyDatabase();
    // The rows arrive in the reverse of their key order. The two highest keys are 2147483647 and
    // the one before it, so nothing can be added to the last without overflow.
    TApplyCall call(FileOf({QStringLiteral("[TodoItems]"), KTaskHeader,
                            TaskRow(U(1), QString(), 100, QStringLiteral("Parent")),
                            TaskRow(U(2), U(1), Max, QStringLiteral("Last")),
                            TaskRow(U(3), U(1), Max - 1, QStringLiteral("Middle")),
                            TaskRow(U(4), U(1), 100, QStringLiteral("First"))}));
    ASSERT_TRUE(call.Run(*db));
    TTaskNode *parent = db->FindTaskByGUIDIndexed(StrToGUIDBraced(U(1)));
    ASSERT_EQ(parent->ChildCount(), 3);
    const std::vector<std::pair<QString, qint32>> received{
        {QStringLiteral("First"), 100}, {QStringLiteral("Middle"), Max - 1}, {QStringLiteral("Last"), Max}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parent->Child(i)->Caption(), received[i].first);
        // The keys are stored as received. Moving them to make room now would change tasks that
        // nobody has edited.
        EXPECT_EQ(parent->Child(i)->Index(), received[i].second);
    }

    // A task added after them gets a key that sorts last.
    TTaskNode *added = parent->AddChild(QStringLiteral("Added"), -1);
    EXPECT_EQ(parent->Child(3), added);
    for (int i = 1; i < parent->ChildCount(); ++i)
        EXPECT_LT(parent->Child(i - 1)->Index(), parent->Child(i)->Index());
    // A key that overflowed would turn negative. Together with the strictly rising order above, a
    // positive first key means that all of them are positive.
    EXPECT_GT(parent->Child(0)->Index(), 0);
}

TEST(CSVExchangeApplier, LargeFilesAndImpossibleValuesStayManageable)
{
    // Thousands of children before their parent wait and are settled in one pass; numbers
    // no date or duration can have are not stored.
    auto db = EmptyDatabase();
    QStringList lines{QStringLiteral("[TodoItems]"),
                      KTaskHeader + QStringLiteral(",EstimateMin,ScheduleType,RecStartDate")};
    const int children = 2000;
    // The children are numbered 2 to 2001, and each uses its number as its key as well, so "Child
    // 2" must come first and "Child 2001" last. Their parent, U(1), follows in the file's last
    // row.
    for (int i = 2; i <= children + 1; ++i)
        lines << TaskRow(U(i), U(1), i, QStringLiteral("Child %1").arg(i)) + QStringLiteral(",1e300,2,-1e300");
    lines << TaskRow(U(1), QString(), 100, QStringLiteral("Parent")) + QStringLiteral(",0.5,0,");
    TApplyCall call(FileOf(lines));
    call.Run(*db);

    const TTaskNode *parent = db->FindTaskByGUIDIndexed(StrToGUIDBraced(U(1)));
    ASSERT_EQ(parent->ChildCount(), children);
    EXPECT_EQ(parent->Child(0)->Caption(), QStringLiteral("Child 2"));
    EXPECT_EQ(parent->Child(children - 1)->Caption(), QStringLiteral("Child %1").arg(children + 1));
    // The received 1e300 minutes do not fit a duration, so the estimate is 0 rather than a cut-off
    // or overflowed number.
    EXPECT_EQ(parent->Child(0)->Estimate(), 0);
    EXPECT_EQ(TopLevel(*db, QStringLiteral("<Inbox>")), nullptr);
    // Written out again, the database makes a file the reader takes.
    EXPECT_NO_THROW(Export(*db, 0));
}

TEST(CSVExchangeApplier, RecurrenceStartOutsideTheCalendarIsNoStart)
{
    const struct
    {
        const char *Received;
        double Start;
        bool Logged;
    } cases[] = {
        {"-1e300", 0, true},   {"1e300", 0, true}, {"2958466", 0, true},
        {"45400", 45400, false}, {"", 45356, false}, // nothing readable: ours stays
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Received);
        auto db = EmptyDatabase();
        // The first row sets the start to 45356 and the second sends the value under test. A
        // result of 0 therefore means that a good start was cleared, not that none was ever set.
        const QString log = ReceiveThenChange(*db, QStringLiteral("ScheduleType,RecStartDate"), QStringLiteral("2,45356"),
                                              QStringLiteral("2,") + QLatin1String(c.Received));
        TTaskNode *task = db->FindTaskByGUIDIndexed(StrToGUIDBraced(U(1)));
        EXPECT_EQ(task->RecurrencePattern().PatternStartDate(), c.Start);
        // The log line is expected only when a received value is turned down. The ordinary 45400
        // goes in without a word.
        EXPECT_EQ(log.contains(QStringLiteral("[ i] recurrence start date cleared (received \"") +
                               QLatin1String(c.Received) + QStringLiteral("\" is not a date)")),
                  c.Logged)
            << log.toStdString();
    }
}

TEST(CSVExchangeApplier, UnusableHourlyStepIsOneHour)
{
    // A received step that could never give a next date is one hour, said in the sync log; an
    // empty one keeps ours.
    const struct
    {
        const char *Received;
        double Step;
        bool Logged;
    } cases[] = {
        {"0.25", 0.25, false}, {"0", OneHour, true},       {"-0.5", OneHour, true}, {"1e300", OneHour, true},
        {"3652060", OneHour, true}, {"soon", OneHour, true}, {"", 0.5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Received);
        auto db = EmptyDatabase();
        // The task starts with a step of 0.5, which differs from one hour and from the accepted
        // 0.25, so the result tells whether the step was taken, replaced or kept.
        const QString log = ReceiveThenChange(*db, QStringLiteral("ScheduleType,RecType,RecHourDelta"),
                                              QStringLiteral("2,7,0.5"), QStringLiteral("2,7,") + QLatin1String(c.Received));
        TTaskNode *task = db->FindTaskByGUIDIndexed(StrToGUIDBraced(U(1)));
        // The task must stay an hourly one: a bad step is replaced by itself and does not cancel
        // the recurrence.
        EXPECT_EQ(task->RecurrencePattern().RecurrenceType(), olRecursHourly);
        EXPECT_EQ(task->RecurrencePattern().HourlyDelta(), c.Step);
        EXPECT_EQ(log.contains(QStringLiteral("[ i] recurrence hourly step set to one hour (received \"") +
                               QLatin1String(c.Received) + QStringLiteral("\": ")),
                  c.Logged)
            << log.toStdString();
    }
}

TEST(CSVExchangeApplier, OptionsAndProfileParameters)
{
    auto db = EmptyDatabase();
    // Three parameters of our own: two dates to be compared with received ones, and one that the
    // file removes.
    db->CustomProfileConfigParams().Add(QStringLiteral("ProfileDate_A=2024-02-01"));
    db->CustomProfileConfigParams().Add(QStringLiteral("ProfileDate_B=2024-02-01"));
    db->CustomProfileConfigParams().Add(QStringLiteral("Gone=1"));
    const QString file = FileOf(
        {QStringLiteral("[Config]"), CSVExchange::HdrConfig, QStringLiteral("SORT_TYPE,4"), QStringLiteral("DDW,1.5"),
         QStringLiteral("OverdueBoost,1"), QStringLiteral("SDW,oops"), QStringLiteral("ProfileDate_A,2024-03-01"),
         QStringLiteral("profiledate_b,2024-01-01"), QStringLiteral("Gone,"), QStringLiteral("New, x ")});
    TApplyCall call(file);
    call.Run(*db);
    // The file's 4 is stored as 5; the number in the file and the one in the database differ by
    // one here.
    EXPECT_EQ(db->ToDoOrderingMethod(), 5);
    EXPECT_EQ(db->PriorityCalcConsts().ddw(), 1.5);
    EXPECT_EQ(db->PriorityCalcConsts().sdw(), 2.0); // the damaged row is left out
    EXPECT_TRUE(db->PriorityCalcConsts().OverdueBoosting());
    const TStringList &p = db->CustomProfileConfigParams();
    EXPECT_EQ(p.Values(QStringLiteral("ProfileDate_A")), QStringLiteral("2024-02-01")); // a later date never wins
    // The earlier date wins, and the row's lower-case name still finds the parameter.
    EXPECT_EQ(p.Values(QStringLiteral("ProfileDate_B")), QStringLiteral("2024-01-01"));
    // A row with a name and no value removes the parameter instead of storing it empty.
    EXPECT_EQ(p.IndexOfName(QStringLiteral("Gone")), -1);
    // The blanks around the received value are dropped.
    EXPECT_EQ(p.Values(QStringLiteral("New")), QStringLiteral("x"));
    EXPECT_TRUE(db->CustomProfileConfigStamps().contains(QStringLiteral("ProfileDate_A")));

    // The database's creation date lives only in its profile parameter: a received value that is
    // no date leaves it, and an earlier date still wins.
    const QString own = TTavoroDataBase::ProfileDateParamName();
    for (const auto &[received, kept] :
         {std::pair{"", "2024-03-15T10:30:00"}, {"0", "2024-03-15T10:30:00"}, {"-1", "2024-03-15T10:30:00"},
          {"2023-01-02T03:04:05", "2023-01-02T03:04:05"}}) {
        // A new database for each value, as the earlier date accepted in one round would otherwise
        // be the one to beat in the next.
        auto dated = EmptyDatabase();
        dated->SetProfileDateParam(false, true, ISOTextToDateTime(QStringLiteral("2024-03-15T10:30:00")));
        TApplyCall apply(FileOf({QStringLiteral("[Config]"), CSVExchange::HdrConfig,
                                 QStringLiteral("profiledate_desktop6,") + QLatin1String(received)}));
        apply.Run(*dated);
        // The parameter's text and the date read back from it are checked separately, because the
        // database has no other copy of its creation date to fall back on.
        EXPECT_EQ(dated->CustomProfileConfigParams().Values(own), QLatin1String(kept)) << received;
        EXPECT_EQ(dated->FileDateInCustomProfileConfigParam(), ISOTextToDateTime(QLatin1String(kept))) << received;
    }

    // Options changed here since the last sync stay unless the device's options win.
    auto local = EmptyDatabase();
    local->UpdateOptionsModificationStamp();
    // With 1 as the last sync's stamp, the options stamped in the line above count as changed here
    // since then.
    TApplyCall keep(file, 1);
    // For options the record's own setting decides the conflict; no handler is installed in this
    // test.
    keep.Params.ConflictResolution = crDesktopWins;
    keep.Run(*local);
    // The method a new database starts with. Had the file's options been taken, it would be 5 as
    // above.
    EXPECT_EQ(local->ToDoOrderingMethod(), 2);
    EXPECT_TRUE(
        keep.LogText().contains(QStringLiteral("[ i] leave desktop options due to conflict resolution method.")));
}
