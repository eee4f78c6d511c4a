/*
 * Tests conflict items, which pair a desktop object with a received copy, choose a starting action
 * and can write the received values into the desktop object. An item holds two actions, a settled
 * one and a temporary one, and the list copies them in bulk in either direction. Asking the user
 * goes through one globally installed handler; the tests that touch it must clear it again so that
 * it does not reach other tests.
 */
#include "sync/SyncConflictList.h"

#include "SyncExchangeTestDatabase.h"
#include "model/TaskFlags.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"

#include <gtest/gtest.h>

namespace {

// Duplicates the desktop task and renames the copy, so the caption is the difference under test.
// The item takes over the copy, but the desktop task stays with the fixture, which must therefore
// outlive the item. The default times are equal, so such an item starts as crDesktopWins; several
// tests rely on that.
std::unique_ptr<TSyncConflictItem> TaskConflict(TTaskNode *aDesktop, const QString &aRemoteCaption,
                                                TDateTime aDesktopModified = 0, TDateTime aRemoteModified = 0)
{
    auto remote = std::make_unique<TTaskNode>(nullptr);
    remote->AssignFullDuplicate(*aDesktop, true, true);
    remote->SetCaption(aRemoteCaption);
    return std::make_unique<TSyncConflictItem>(aDesktop, std::move(remote), aDesktopModified, aRemoteModified,
                                               TGUID(), TGUID());
}

// Clears the handler in its destructor, so this also happens when a failed assertion leaves the
// test early. Otherwise a lambda holding references to that test's locals would stay installed.
struct HandlerReset
{
    ~HandlerReset() { SetSyncConflictResolutionHandler({}); }
};

} // namespace

TEST(SyncConflictItem, InitialActionPrefersTheLaterSideAndTheDesktopOnATie)
{
    struct Case
    {
        TDateTime Desktop, Remote;
        TConflictResolution Expected;
    };
    // A remote time of 2.0 against 1.0 lets the device win, and the reverse lets the desktop win.
    // Equal times go to the desktop, and so does a pair of zeros.
    const Case cases[] = {{1.0, 2.0, crDeviceWins}, {2.0, 1.0, crDesktopWins}, {1.5, 1.5, crDesktopWins},
                          {0.0, 0.0, crDesktopWins}};
    TSyncTestDatabase db;
    for (const Case &c : cases) {
        const auto item = TaskConflict(db.Call, QStringLiteral("x"), c.Desktop, c.Remote);
        EXPECT_EQ(item->ConflictResolutionAction(), c.Expected) << c.Desktop << " " << c.Remote;
        // The temporary action starts out equal to the settled one.
        EXPECT_EQ(item->TmpConflictResolutionAction(), c.Expected);
    }
}

TEST(SyncConflictItem, TextsOfEachKind)
{
    TSyncTestDatabase db;
    const auto task = TaskConflict(db.Call, QStringLiteral("Call, Alice"));
    auto remotePlace = std::make_unique<TTaskPlace>(nullptr);
    remotePlace->AssignAllData(*db.Office);
    remotePlace->SetCaption(QStringLiteral("Home"));
    TSyncConflictItem place(db.Office, std::move(remotePlace), 0, 0, db.Office->GUID(), db.Office->GUID());
    auto remoteFlag = std::make_unique<TTaskFlag>(nullptr);
    // The flag copy is left unrenamed, so both captions read "Red"; the type text has to come from
    // the kind of object, not from a difference.
    remoteFlag->AssignAllData(*db.Red);
    TSyncConflictItem flag(db.Red, std::move(remoteFlag), 0, 0, db.Red->GUID(), db.Red->GUID());

    struct Row
    {
        // Borrowed pointers: the items are locals of this test and outlive the table.
        const TSyncConflictItem *Item;
        const char *Type, *Desktop, *Remote;
    };
    const Row rows[] = {{task.get(), "Task", "Call, Bob", "Call, Alice"},
                        {&place, "Context", "Office", "Home"},
                        {&flag, "Flag", "Red", "Red"}};
    for (const Row &r : rows) {
        EXPECT_EQ(r.Item->ItemTypeAsText(), QString::fromLatin1(r.Type));
        EXPECT_EQ(r.Item->DesktopItemCaption(), QString::fromLatin1(r.Desktop));
        EXPECT_EQ(r.Item->RemoteItemCaption(), QString::fromLatin1(r.Remote));
    }

    // The arrow points at the side that gets overwritten, with the desktop on the left: "<-
    // Replace" goes with the device winning.
    const std::pair<TConflictResolution, const char *> actions[] = {
        {crDesktopWins, "Replace ->"}, {crDeviceWins, "<- Replace"}, {crLeaveIntact, "Skip!"}};
    for (const auto &[action, text] : actions) {
        // The text follows the temporary action, so changing that field alone is enough to change
        // it.
        task->SetTmpConflictResolutionAction(action);
        EXPECT_EQ(task->TmpActionAsText(), QString::fromLatin1(text));
    }
}

TEST(SyncConflictItem, ReplaceDesktopDataTakesTheReceivedValues)
{
    TSyncTestDatabase db;
    auto task = TaskConflict(db.Call, QStringLiteral("Call, Alice"));
    task->RemoteTask()->Note() = QStringList{QStringLiteral("received")};
    task->ReplaceDesktopData();
    EXPECT_EQ(db.Call->Caption(), QStringLiteral("Call, Alice"));
    EXPECT_EQ(db.Call->Note(), QStringList{QStringLiteral("received")});
    // Content is replaced, but the task keeps its place under Project.
    EXPECT_EQ(db.Call->Parent(), db.Project);

    // A flag takes the received icon bytes; without them it keeps its own icon.
    const QByteArray localIcon("\x07\x08", 2);
    const QByteArray receivedIcon("\x01\x02\x03", 3);
    for (const bool withIcon : {false, true}) {
        // Put back at the start of each round and before the copy is made, so the icon found at
        // the end shows what this round did.
        db.Red->SetIcon(localIcon);
        auto remoteFlag = std::make_unique<TTaskFlag>(nullptr);
        remoteFlag->AssignAllData(*db.Red);
        remoteFlag->SetCaption(QStringLiteral("Crimson"));
        TSyncConflictItem flag(db.Red, std::move(remoteFlag), 0, 0, db.Red->GUID(), db.Red->GUID());
        // The received bytes must be handed over before the replacement, which is when they are
        // used.
        if (withIcon)
            flag.SetDataStream(receivedIcon);
        flag.ReplaceDesktopData();
        EXPECT_EQ(db.Red->Caption(), QStringLiteral("Crimson"));
        // Icons are kept in a block stream of the flag list, indexed by the flag's position. The
        // round without received bytes expects the two local bytes, the other one the three
        // received bytes.
        EXPECT_EQ(db.DB->FlagsList().IconsBlockStream().GetBlock(db.Red->Position()),
                  withIcon ? receivedIcon : localIcon);
    }
}

TEST(SyncConflictItem, UpdateDesktopModificationStampRaisesTheStamp)
{
    TSyncTestDatabase db;
    auto remotePlace = std::make_unique<TTaskPlace>(nullptr);
    remotePlace->AssignAllData(*db.Phone);
    TSyncConflictItem place(db.Phone, std::move(remotePlace), 0, 0, db.Phone->GUID(), db.Phone->GUID());
    // Read after the item is built, so that a rise can come only from the update itself. The test
    // asks for a larger stamp, not for a particular value.
    const qint64 before = db.Phone->ModificationStamp();
    place.UpdateDesktopModificationStamp();
    EXPECT_GT(db.Phone->ModificationStamp(), before);
}

TEST(SyncConflictList, RemoveDesktopTaskNodeDropsOnlyThatTasksItems)
{
    TSyncTestDatabase db;
    TSyncConflictList list;
    // The two items for Call stand on either side of the one for Weekly, so the removal must go on
    // past the first match and leave the middle item: three become one.
    list.Add(TaskConflict(db.Call, QStringLiteral("a")));
    list.Add(TaskConflict(db.Weekly, QStringLiteral("b")));
    list.Add(TaskConflict(db.Call, QStringLiteral("c")));
    list.RemoveDesktopTaskNode(db.Call);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->DesktopTask(), db.Weekly);
}

TEST(SyncConflictList, BulkCopiesMoveActionsBetweenTheTwoFields)
{
    TSyncTestDatabase db;
    TSyncConflictList list;
    // The list takes ownership and hands back a plain pointer, usable as long as the item stays in
    // the list.
    TSyncConflictItem *item = list.Add(TaskConflict(db.Call, QStringLiteral("a")));
    // The settled action is still crDesktopWins from the equal times, so the two fields now differ
    // and the copy below becomes visible.
    item->SetTmpConflictResolutionAction(crLeaveIntact);
    list.CopyActionsToTmpActions();
    EXPECT_EQ(item->TmpConflictResolutionAction(), crDesktopWins);
    item->SetTmpConflictResolutionAction(crDeviceWins);
    // The opposite direction: the temporary choice becomes the settled one.
    list.CopyTmpActionsToActions();
    EXPECT_EQ(item->ConflictResolutionAction(), crDeviceWins);
}

TEST(SyncConflictResolution, WithoutHandlerItCountsAsCancel)
{
    HandlerReset reset;
    // Cleared explicitly, so the result does not depend on which tests ran earlier.
    SetSyncConflictResolutionHandler({});
    TSyncTestDatabase db;
    TSyncConflictList list;
    TSyncConflictItem *item = list.Add(TaskConflict(db.Call, QStringLiteral("a")));
    // A pending choice that differs from the settled action. Since the call counts as cancelled,
    // it must not be carried over.
    item->SetTmpConflictResolutionAction(crDeviceWins);
    EXPECT_FALSE(ShowSyncConflictResolution(list, QStringLiteral("file.qz")));
    EXPECT_EQ(item->ConflictResolutionAction(), crDesktopWins);
}

TEST(SyncConflictResolution, TheInstalledHandlerAnswers)
{
    HandlerReset reset;
    QStringList seen;
    // The handler notes its arguments in a list captured by reference, so that list has to live
    // until the call below has returned. Its true result is what the caller gets back.
    SetSyncConflictResolutionHandler(
        [&seen](TSyncConflictList &aList, const QString &aFile, const QString &aLocal, const QString &aRemote) {
            seen = {QString::number(aList.Count()), aFile, aLocal, aRemote};
            return true;
        });
    TSyncTestDatabase db;
    TSyncConflictList list;
    list.Add(TaskConflict(db.Call, QStringLiteral("a")));
    EXPECT_TRUE(ShowSyncConflictResolution(list, QStringLiteral("file.qz"), QStringLiteral("Desktop"),
                                           QStringLiteral("Device")));
    // The count is stored as text so that one string list can check all four arguments and their
    // order.
    EXPECT_EQ(seen, (QStringList{"1", "file.qz", "Desktop", "Device"}));
}
