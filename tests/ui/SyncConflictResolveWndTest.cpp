/*
 * Checks the dialog in which a user settles sync conflicts: its rows, its countdown to Cancel, the
 * choice of actions and the question about skipped items. The fixture builds three conflicts from
 * a test database by copying each local object into a received version. Choices are held as
 * temporary actions on the conflict items and become their real actions only through OK. Most
 * tests open the form without blocking and call its handlers directly, while the full path through
 * ShowSyncConflictResolution is modal and is answered by a callback queued beforehand.
 */
#include "ui/SyncConflictResolveWnd.h"

#include "ModalDriver.h"
#include "foundation/InvariantText.h"
#include "model/TaskFlags.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"
#include "sync/SyncExchangeTestDatabase.h"

#include <QAction>
#include <QComboBox>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <functional>

namespace {

using Wnd = TfrmSyncConflictResolveWnd;

// Three conflicts: a task whose received version is newer, a context and a flag.
class SyncConflictDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        auto remoteTask = std::make_unique<TTaskNode>(nullptr);
        remoteTask->AssignFullDuplicate(*Db.Call, true, true);
        remoteTask->SetCaption(QStringLiteral("Call, Alice"));
        // The item takes over the received copy but only points at the local object, which stays
        // with the database. The list owns the item, and the returned pointer is kept for later
        // checks. With the received time two days newer, the starting action is that the device
        // wins.
        Task = List.Add(std::make_unique<TSyncConflictItem>(Db.Call, std::move(remoteTask), DesktopTime, RemoteTime,
                                                            Db.Project->GUID(), Db.Project->GUID()));
        auto remotePlace = std::make_unique<TTaskPlace>(nullptr);
        remotePlace->AssignAllData(*Db.Office);
        remotePlace->SetCaption(QStringLiteral("Works"));
        // Neither side has a time here, so the time cells are empty and the starting action is
        // that the desktop wins. The flag below is the same case.
        Place = List.Add(std::make_unique<TSyncConflictItem>(Db.Office, std::move(remotePlace), 0, 0,
                                                             Db.Office->GUID(), Db.Office->GUID()));
        auto remoteFlag = std::make_unique<TTaskFlag>(nullptr);
        remoteFlag->AssignAllData(*Db.Red);
        Flag = List.Add(
            std::make_unique<TSyncConflictItem>(Db.Red, std::move(remoteFlag), 0, 0, Db.Red->GUID(), Db.Red->GUID()));
    }
    // The handler is global and one test installs it, so it is cleared after each test.
    void TearDown() override { SetSyncConflictResolutionHandler({}); }

    void Open()
    {
        // Assigning a new form destroys the previous one, so a test that opens it repeatedly gets
        // a fresh countdown each time.
        Form = std::make_unique<Wnd>();
        // The form shows and edits the temporary actions, so they are filled from the real ones
        // before it gets the list. This also discards choices left by an earlier opening.
        List.CopyActionsToTmpActions();
        Form->SetSyncConflictList(&List);
        Form->show();
        Form->StartAutoClose();
    }
    QTreeWidgetItem *Row(int aIndex) const { return Form->VTV->topLevelItem(aIndex); }
    void MoveOverList(const QPoint &aPos = QPoint(5, 5))
    {
        // Mouse events of an item view arrive at its viewport. Repeated calls send the same
        // position, so the dialog has to count events and not distance.
        QMouseEvent e(QEvent::MouseMove, aPos, Form->VTV->viewport()->mapToGlobal(aPos), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Form->VTV->viewport(), &e);
    }
    void SelectRows(std::initializer_list<int> aRows)
    {
        // Adds to the current selection without clearing it first.
        for (int r : aRows)
            Row(r)->setSelected(true);
    }

    const TDateTime DesktopTime = EncodeDateTime(2024, 3, 10, 8, 0, 0, 0);
    const TDateTime RemoteTime = EncodeDateTime(2024, 3, 12, 9, 30, 0, 0);
    // The order of these members matters. They are destroyed in reverse, so the form goes before
    // the list it shows, and the list before the database objects its items point at.
    TSyncTestDatabase Db;
    TSyncConflictList List;
    TSyncConflictItem *Task = nullptr;
    TSyncConflictItem *Place = nullptr;
    TSyncConflictItem *Flag = nullptr;
    std::unique_ptr<Wnd> Form;
};

} // namespace

TEST_F(SyncConflictDialog, RowsShowKindsCaptionsTimesAndActions)
{
    Open();
    Form->SetLocalName(QStringLiteral("Desktop"));
    Form->SetRemoteName(QStringLiteral("Device"));
    // The expected times are made with the same formatter and patterns as the cells, so the test
    // does not depend on the system's date format.
    const QString desktop = FormatDateTimeAuto(QStringLiteral("ddddd"), QStringLiteral("ddddd t"), DesktopTime);
    const QString remote = FormatDateTimeAuto(QStringLiteral("ddddd"), QStringLiteral("ddddd t"), RemoteTime);
    ASSERT_FALSE(desktop.isEmpty());
    const QStringList expected[] = {
        {"Task", "Call, Bob", desktop, "<- Replace", "Call, Alice", remote, "..."},
        {"Context", "Office", "", "Replace ->", "Works", "", ""},
        {"Flag", "Red", "", "Replace ->", "Red", "", ""},
    };
    ASSERT_EQ(Form->VTV->topLevelItemCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(Row(r)->text(c), expected[r][c]) << r << "/" << c;
    const QStringList headers{"Type", "Desktop data", "Desktop modified", "Action", "Device data", "Device modified",
                              "Details"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(Form->VTV->headerItem()->text(c), headers[c]);
    // The newer side's time and the action are coloured.
    EXPECT_EQ(Row(0)->foreground(Wnd::colAction).color(), QColor(0, 0, 255));
    EXPECT_EQ(Row(0)->foreground(Wnd::colRemoteModified).color(), QColor(0, 0, 255));
    // Green belongs to the desktop winning, blue above to the device winning.
    EXPECT_EQ(Row(1)->foreground(Wnd::colAction).color(), QColor(0, 128, 0));
}

TEST_F(SyncConflictDialog, CountdownCancelsUnlessTheUserWorksWithTheList)
{
    struct Case
    {
        const char *Name;
        // The lambdas capture the fixture and read Form when called, so they act on the form that
        // was opened for their case.
        std::function<void()> Work;
        bool StopsCountdown;
    };
    const Case cases[] = {
        {"left alone", [] {}, false},
        {"five mouse moves",
         [this] {
             for (int i = 0; i < 5; ++i)
                 MoveOverList();
         },
         false},
        {"six mouse moves",
         [this] {
             for (int i = 0; i < 6; ++i)
                 MoveOverList();
         },
         true},
        {"selection", [this] { SelectRows({1}); }, true},
        {"click",
         [this] {
             const QPoint p(5, 5);
             QMouseEvent e(QEvent::MouseButtonPress, p, Form->VTV->viewport()->mapToGlobal(p), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(Form->VTV->viewport(), &e);
         },
         true},
    };
    for (const Case &c : cases) {
        Open();
        // The timer's handler is called directly instead of waiting for real seconds. The first
        // tick takes the count from 20 to 19.
        Form->TimerAutoCloseTimer();
        EXPECT_EQ(Form->btnCancel->text(), QStringLiteral("Cancel (19)")) << c.Name;
        c.Work();
        EXPECT_EQ(Form->AutoCloseRunning(), !c.StopsCountdown) << c.Name;
        // Work with the list ends the countdown for good and takes the number off the button. Five
        // moves are still tolerated as accidental, the sixth is not.
        if (c.StopsCountdown) {
            EXPECT_EQ(Form->btnCancel->text(), QStringLiteral("Cancel")) << c.Name;
            continue;
        }
        // Ticks 2 to 19 are 18 more, which brings 19 down to 1 with the dialog still open. The
        // twentieth closes it as Cancel would.
        for (int tick = 2; tick < 20; ++tick)
            Form->TimerAutoCloseTimer();
        EXPECT_EQ(Form->btnCancel->text(), QStringLiteral("Cancel (1)")) << c.Name;
        EXPECT_TRUE(Form->isVisible()) << c.Name;
        Form->TimerAutoCloseTimer();
        EXPECT_FALSE(Form->isVisible()) << c.Name;
        EXPECT_EQ(Form->result(), QDialog::Rejected) << c.Name;
        EXPECT_FALSE(Form->AutoCloseRunning()) << c.Name;
    }
}

TEST_F(SyncConflictDialog, ChoicesReachTheItemsOnlyOnOK)
{
    struct Case
    {
        const char *Name;
        bool PressOK;
    };
    for (const Case &c : {Case{"OK", true}, Case{"Cancel", false}}) {
        InstallSyncConflictResolutionHandler();
        // Queued before the call below, which does not return until this callback has clicked a
        // button.
        WhenModal<Wnd>([&c](Wnd *aForm) {
            EXPECT_EQ(aForm->windowTitle(), QStringLiteral("Resolve Sync Conflict data.qz"));
            EXPECT_TRUE(aForm->AutoCloseRunning());
            aForm->VTV->topLevelItem(0)->setSelected(true);
            aForm->actDesktopWins->trigger();
            // An action applies to the selected rows. Without clearing, the next trigger would
            // change row 0 as well and undo its choice.
            aForm->VTV->clearSelection();
            aForm->VTV->topLevelItem(2)->setSelected(true);
            aForm->actDeviceWins->trigger();
            (c.PressOK ? aForm->btnOK : aForm->btnCancel)->click();
        });
        const bool result = ShowSyncConflictResolution(List, QStringLiteral("data.qz"), QStringLiteral("Desktop"),
                                                       QStringLiteral("Device"));
        EXPECT_EQ(result, c.PressOK) << c.Name;
        // Both choices are the opposite of the starting action, so a Cancel that leaked them would
        // show. The context was not touched and keeps its action in either case.
        EXPECT_EQ(Task->ConflictResolutionAction(), c.PressOK ? crDesktopWins : crDeviceWins) << c.Name;
        EXPECT_EQ(Place->ConflictResolutionAction(), crDesktopWins) << c.Name;
        EXPECT_EQ(Flag->ConflictResolutionAction(), c.PressOK ? crDeviceWins : crDesktopWins) << c.Name;
        // Back to the starting actions for the next case.
        Task->SetConflictResolutionAction(crDeviceWins);
        Flag->SetConflictResolutionAction(crDesktopWins);
    }
}

TEST_F(SyncConflictDialog, SkippedRowsAreConfirmedOnOK)
{
    Open();
    // Two rows, which is the number the question must name below.
    SelectRows({0, 2});
    Form->actSkip->trigger();
    EXPECT_EQ(Row(0)->text(Wnd::colAction), QStringLiteral("Skip!"));
    EXPECT_EQ(Row(0)->foreground(Wnd::colAction).color(), QColor(255, 0, 0));

    // The Action editor of a skipped row offers the two replace entries and selects none.
    Form->HoverEdit(Form->VTV->indexFromItem(Row(0), Wnd::colAction));
    auto *combo = qobject_cast<QComboBox *>(Form->VTV->itemWidget(Row(0), Wnd::colAction));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    // Skipping is not among the entries, so index -1 shows that no replacement is chosen yet.
    EXPECT_EQ(combo->currentIndex(), -1);

    // No comes first because it leaves the form open for the second round. The result is still
    // Rejected then, the value a QDialog has before it is accepted.
    for (const auto &[answer, accepted] : {std::pair{QMessageBox::No, false}, std::pair{QMessageBox::Yes, true}}) {
        QString question;
        // The text is copied while the box exists, since the click that follows ends it. The
        // callback runs inside the OK click below, so question is filled when that returns.
        WhenModal<QMessageBox>([&question, answer](QMessageBox *aBox) {
            question = aBox->text();
            EXPECT_EQ(aBox->defaultButton(), aBox->button(QMessageBox::No));
            aBox->button(answer)->click();
        });
        Form->btnOK->click();
        EXPECT_TRUE(question.startsWith(QStringLiteral("You have selected to skip the conflict resolution for 2 "
                                                       "item(s).")))
            << question.toStdString();
        EXPECT_EQ(Form->isVisible(), !accepted);
        EXPECT_EQ(Form->result(), accepted ? QDialog::Accepted : QDialog::Rejected);
        // OK ended the countdown, so it cannot cancel the dialog under the question.
        EXPECT_FALSE(Form->AutoCloseRunning());
    }
    EXPECT_EQ(Task->TmpConflictResolutionAction(), crLeaveIntact);
}

TEST_F(SyncConflictDialog, EditorsOpenOverActionCellsAndTaskDetailsOnly)
{
    Open();
    struct Case
    {
        int Row, Column;
        bool Opens;
    };
    // Row 0 is the task, the one kind with a details editor. The context and the flag open only
    // the action editor, and a data column opens none.
    const Case cases[] = {{0, Wnd::colAction, true},  {1, Wnd::colAction, true},   {0, Wnd::colDetails, true},
                          {1, Wnd::colDetails, false}, {2, Wnd::colDetails, false}, {0, Wnd::colLocal, false}};
    for (const Case &c : cases) {
        Form->HoverEdit(Form->VTV->indexFromItem(Row(c.Row), c.Column));
        EXPECT_EQ(Form->VTV->itemWidget(Row(c.Row), c.Column) != nullptr, c.Opens) << c.Row << "/" << c.Column;
    }
    // Choosing in the Action editor changes the row's temporary action only.
    Form->HoverEdit(Form->VTV->indexFromItem(Row(1), Wnd::colAction));
    auto *combo = qobject_cast<QComboBox *>(Form->VTV->itemWidget(Row(1), Wnd::colAction));
    ASSERT_NE(combo, nullptr);
    // Entry 1 is the one that lets the device win.
    combo->setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, not for an index set from code, so
    // the signal is sent by hand.
    emit combo->activated(1);
    EXPECT_EQ(Place->TmpConflictResolutionAction(), crDeviceWins);
    // The real action changes on OK, which is not pressed here.
    EXPECT_EQ(Place->ConflictResolutionAction(), crDesktopWins);
    EXPECT_EQ(Row(1)->text(Wnd::colAction), QStringLiteral("<- Replace"));
}
