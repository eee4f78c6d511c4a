/*
 * Checks the one process-wide object that tells who already uses a hotkey. The fixture's helper
 * asks it about a key and returns the owner's text, and each test points it at its own database
 * and action lists first. Owners are searched in a fixed order, commands before flags, flags
 * before workspaces and dashboards before contexts, which the tests show by giving one key to two
 * owners. The last test covers the separate rule on keys used without a modifier.
 */
#include "database/HotkeyConflicts.h"
#include "database/TavoroDataBase.h"
#include "dbsettings/ToDoViewsManager.h"
#include "dbsettings/ZUVDashboards.h"
#include "dbsettings/ZUVWorkspaces.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Modifier bits are joined to a key code with |, so Ctrl+A is 0x4000 | 0x41 = 0x4041.
constexpr TShortCut kCtrl = 0x4000;
constexpr TShortCut kShift = 0x2000;

// The process-wide checker pointed at a test's database and lists, and reset afterwards.
class HotkeyConflicts : public ::testing::Test
{
protected:
    // Runs after the test body, whose action lists are locals and gone by then, so none of these
    // pointers may stay in the checker for the next test.
    void TearDown() override
    {
        TZUVHotkeyConflictsChecker &c = HotkeyConflictsChecker();
        c.SetZUVDatabase(nullptr);
        c.SetMainAppActionList(nullptr);
        c.SetCustomActionList(nullptr);
        c.SetEditableActionList(nullptr);
    }

    static QString Owner(qint32 aHotKey, bool bCheckContexts = true)
    {
        // Filled beforehand so that a free key has to clear the text; an untouched "stale" fails
        // the comparison.
        QString owner = QStringLiteral("stale");
        HotkeyConflictsChecker().CheckHotkeyConflict(aHotKey, bCheckContexts, owner);
        return owner;
    }
};

} // namespace

TEST_F(HotkeyConflicts, OwnersInTheirOrder)
{
    auto db = std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
    // Ctrl+1 belongs to a flag and a workspace, the flag wins.
    TTaskFlag *flag = db->FlagsList().AddNewItem(QStringLiteral("Red"));
    flag->SetShortCut(kCtrl | 1);
    db->Workspaces().Items(0)->SetHotKey(kCtrl | 1);
    TZUVWorkSpace *tab = db->Workspaces().AddWorkspace();
    tab->SetName(QStringLiteral("Tab"));
    tab->SetHotKey(kCtrl | 2);
    auto *view = new TToDoView(&db->ToDoViewManager(), db->ToDoViewManager().RootView(), true);
    view->SetViewName(QStringLiteral("Inbox"));
    view->SetHotKey(kCtrl | 4);
    TZUVDashboard *board = db->ZUVDashboardManager().Add(std::make_unique<TZUVDashboard>());
    board->SetName(QStringLiteral("Board"));
    board->SetHotKey(kCtrl | 5);
    auto *wide = db->ZUVDashboardManager().Add(std::make_unique<TZUVDashboard>());
    wide->SetName(QStringLiteral("Wide"));
    wide->SetHotKey(0x12345);
    // Shares the board's key, so it stays hidden until the board's key is set to 0.
    db->PlacesList().AddNewItem(QStringLiteral("Office"))->SetShortCut(kCtrl | 5);

    // Without a database every key is free.
    EXPECT_EQ(Owner(kCtrl | 1), QString());

    HotkeyConflictsChecker().SetZUVDatabase(db.get());
    struct Case
    {
        // 32 bits wide, so the dashboard's 0x12345 gets through whole. The width matters again at
        // the end: 0x14001 has the flag's 0x4001 in its lower 16 bits, and cutting it down would
        // report "Red".
        qint32 HotKey;
        bool CheckContexts;
        const char *Owner;
    };
    const Case cases[] = {
        {0, true, ""},
        {kCtrl | 1, true, "Flag: \"Red\""},
        {kCtrl | 2, true, "Workspace: \"Tab\""},
        {kCtrl | 4, true, "View: \"Inbox\""},
        {kCtrl | 5, true, "Dashboard: \"Board\""},
        {0x12345, true, "Dashboard: \"Wide\""},
        {kCtrl | 6, true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Owner(c.HotKey, c.CheckContexts), QString::fromUtf8(c.Owner)) << c.HotKey;

    // A context's key counts only when asked for.
    board->SetHotKey(0);
    EXPECT_EQ(Owner(kCtrl | 5, true), QStringLiteral("Context: \"Office\""));
    EXPECT_EQ(Owner(kCtrl | 5, false), QString());
    // A 32-bit key that only looks like a 16-bit one is no flag's.
    EXPECT_EQ(Owner(0x10000 | kCtrl | 1), QString());

    // The database lets go of the checker when it goes.
    db.reset();
    EXPECT_EQ(HotkeyConflictsChecker().ZUVDatabase(), nullptr);
}

TEST_F(HotkeyConflicts, CommandsComeFirstAndEditedShortcutsCount)
{
    auto db = std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
    // The flag has the same Ctrl+N as the command below, so getting the command's name shows that
    // commands are searched first.
    db->FlagsList().AddNewItem(QStringLiteral("Red"))->SetShortCut(kCtrl | 'N');
    // The braces hold a further shortcut, and either key must find the action. Its caption comes
    // back with the ampersand in place.
    TZUVHotkeyAction newTask(QStringLiteral("&New task"), kCtrl | 'N', {kCtrl | 'T'});
    TZUVHotkeyAction save(QStringLiteral("Save"), kCtrl | 'S');
    TZUVHotkeyAction custom(QStringLiteral("Custom"), kCtrl | 'U');
    // A null entry is passed over, and Save behind it is still found.
    const TZUVActionList main{&newTask, nullptr, &save};
    const TZUVActionList more{&custom};
    TZUVHotkeyConflictsChecker &c = HotkeyConflictsChecker();
    c.SetZUVDatabase(db.get());
    c.SetMainAppActionList(&main);
    c.SetCustomActionList(&more);
    EXPECT_EQ(Owner(kCtrl | 'N'), QStringLiteral("&New task"));
    EXPECT_EQ(Owner(kCtrl | 'T'), QStringLiteral("&New task"));
    EXPECT_EQ(Owner(kCtrl | 'U'), QStringLiteral("Custom"));

    // Save's shortcut is being changed to Ctrl+E: judged by the edited one.
    const TZUVEditableActionList edited{{&save, kCtrl | 'E'}};
    c.SetEditableActionList(&edited);
    EXPECT_EQ(Owner(kCtrl | 'S'), QString());
    EXPECT_EQ(Owner(kCtrl | 'E'), QStringLiteral("Save"));
}

TEST_F(HotkeyConflicts, KeysWithoutModifiers)
{
    struct Case
    {
        TShortCut ShortCut;
        const char *Text;
        bool EmptyModifiers;
        bool Allowed;
    };
    // Keys that type a character are refused without a modifier, while F5, Del and the empty
    // shortcut pass. Shift alone does not help: the row with kShift still has EmptyModifiers true
    // and is refused. The two rows for ; differ in that flag alone, and it turns the answer round.
    const Case cases[] = {
        {0, "", true, true},
        {'A', "A", true, false},
        {kCtrl | 'A', "Ctrl+A", false, true},
        {'7', "7", true, false},
        {0x74, "F5", true, true},
        {0xBA, ";", true, false},
        {0xDE, "'", true, false},
        {0xC0, "`", true, false},
        {0xDE | kShift, "\"", true, false},
        {0x2E, "Del", true, true},
        {0xBA, ";", false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TZUVHotkeyConflictsChecker::ValidateHotkeyAllowed(c.ShortCut, QString::fromUtf8(c.Text),
                                                                    c.EmptyModifiers),
                  c.Allowed)
            << c.Text;
}
