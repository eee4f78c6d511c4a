/*
 * Tests for dashboards, which hold rows of widgets that each point to a view by its ID, and for
 * the manager that owns them. A sample dashboard and its hand-built byte block serve as the common
 * reference for the stream tests, in both directions. Further tests cover extreme numbers, damaged
 * blocks, unique names, hot keys, hiding, copying and freeing. The XML test needs whole databases,
 * because there a widget's view is stored by name and looked up again among the views of the
 * reading database.
 */
#include "database/TavoroDataBase.h"
#include "dbsettings/ToDoViewsManager.h"
#include "dbsettings/ZUVDashboards.h"
#include "model/SettingsXML.h"
#include "dbsettings/SettingsStreamBytes.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <limits>

namespace {

std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

// The constructor gets the manager and its root view, and no separate Add follows.
TToDoView *AddView(TToDoViewManager &aManager, const char *aName, TToDoViewType aType = tdvtRegular)
{
    auto *view = new TToDoView(&aManager, aManager.RootView(), true);
    view->SetViewName(QString::fromUtf8(aName));
    view->SetToDoViewType(aType);
    return view;
}

// The manager takes ownership through the unique pointer; the returned pointer is only for access
// and lives as long as the manager keeps the dashboard.
TZUVDashboard *AddDashboard(TZUVDashboardManager &aManager, const char *aName)
{
    TZUVDashboard *d = aManager.Add(std::make_unique<TZUVDashboard>());
    d->SetName(QString::fromUtf8(aName));
    return d;
}

// "D": visible, hot key 5, placed at 10,20 size 300x200, maximized; one row "r" of height 100
// with widgets on views 3 and 4.
TZUVDashboard *AddSample(TZUVDashboardManager &aManager)
{
    TZUVDashboard *d = AddDashboard(aManager, "D");
    d->SetVisible(true);
    d->SetHotKey(5);
    // The rectangle holds edges, not sizes: left 10 plus width 300 gives right 310, and top 20
    // plus height 200 gives bottom 220.
    d->Position = {10, 20, 310, 220};
    d->PositionMaximized = true;
    TZUVDashboardRow *row = d->Add(std::make_unique<TZUVDashboardRow>());
    row->SetHeight(100);
    row->SetName(QStringLiteral("r"));
    // Every value of a widget follows from its ID, so ID 3 gives name "w3", view 3 and width 203.
    // A mixed-up widget or field then shows in the checks.
    for (qint32 id : {3, 4}) {
        TZUVDashboardWidget *w = row->Add(std::make_unique<TZUVDashboardWidget>());
        w->SetName(QStringLiteral("w%1").arg(id));
        w->SetToDoViewID(id);
        w->SetZoomTaskGuid(TestGUID(static_cast<quint8>(id)));
        w->SetWidth(200 + id);
    }
    return d;
}

// The sample written out by hand, field by field, so that reader and writer are each checked
// against fixed bytes and not only against each other. The position is stored as left, top, width
// and height, and the row has no name in it. The version is a parameter because the rest is the
// same for 0 and 1.
QByteArray SampleBytes(quint8 aVersion)
{
    return TBytes()
        .B(aVersion)
        .I32(1)
        .Str(QStringLiteral("D"))
        .B(1)
        .I32(5)
        .I32(10)
        .I32(20)
        .I32(300)
        .I32(200)
        .B(1)
        .I32(1)
        .I32(100)
        .I32(2)
        .Str(QStringLiteral("w3"))
        .I32(3)
        .Guid(TestGUID(3))
        .I32(203)
        .Str(QStringLiteral("w4"))
        .I32(4)
        .Guid(TestGUID(4))
        .I32(204);
}

void Load(TZUVDashboardManager &aManager, const QByteArray &aBytes)
{
    QBuffer buf;
    OpenForRead(buf, aBytes);
    aManager.LoadFromStream(buf);
}

} // namespace

// Writes the sample and compares the bytes, then reads them as both versions into a manager that
// already has content.
TEST(ZUVDashboards, StreamBytesAndRoundTrip)
{
    TZUVDashboardManager source;
    AddSample(source);
    EXPECT_EQ(WrittenBytes([&](QIODevice &s) { source.SaveToStream(s); }), SampleBytes(1));

    // Version 0 blocks read the same way.
    for (quint8 version : {0, 1}) {
        TZUVDashboardManager target;
        // Must be gone after loading, since a stream replaces the dashboards instead of adding to
        // them.
        AddDashboard(target, "old");
        Load(target, SampleBytes(version));
        ASSERT_EQ(target.Count(), 1);
        const TZUVDashboard &d = *target.Items(0);
        EXPECT_EQ(d.Name(), QStringLiteral("D"));
        EXPECT_TRUE(d.Visible());
        EXPECT_EQ(d.HotKey(), 5);
        EXPECT_EQ(d.Position, (TZUVRect{10, 20, 310, 220}));
        EXPECT_TRUE(d.PositionMaximized);
        ASSERT_EQ(d.Count(), 1);
        EXPECT_EQ(d.Items(0)->Height(), 100);
        EXPECT_EQ(d.Items(0)->Name(), QString()); // row names are not stored
        ASSERT_EQ(d.Items(0)->Count(), 2);
        EXPECT_EQ(d.Items(0)->Items(1)->Name(), QStringLiteral("w4"));
        EXPECT_EQ(d.Items(0)->Items(1)->ToDoViewID(), 4);
        EXPECT_EQ(d.Items(0)->Items(1)->ZoomTaskGuid(), TestGUID(4));
        EXPECT_EQ(d.Items(0)->Items(1)->Width(), 204);
        // The widths of the row's two widgets add up: 203 + 204 = 407.
        EXPECT_EQ(d.TotalWidth(), 407);
        EXPECT_EQ(d.TotalHeight(), 100);
    }

    // A version above 1 is refused when writing as well.
    EXPECT_THROW(WrittenBytes([&](QIODevice &s) { source.SaveToStream(s, 2); }), TZUVInternalError);
}

// Any Int32 position (a damaged file) reads and is written again as it was.
TEST(ZUVDashboards, ExtremePositionsRoundTrip)
{
    constexpr qint32 kMin = std::numeric_limits<qint32>::min();
    constexpr qint32 kMax = std::numeric_limits<qint32>::max();
    // After the version, count, name, visible flag and hot key come left, top, width and height.
    // Left plus width is -2139062144 - 16777216 = -2155839360, which is below the Int32 minimum,
    // yet both must come back unchanged.
    const QByteArray bytes =
        TBytes().B(1).I32(1).Str(QStringLiteral("x")).B(0).I32(0).I32(-2139062144).I32(kMax).I32(-16777216).I32(kMin).B(0).I32(0).Data();
    TZUVDashboardManager m;
    Load(m, bytes);
    ASSERT_EQ(m.Count(), 1);
    EXPECT_EQ(m.Items(0)->Position.Width(), -16777216);
    EXPECT_EQ(m.Items(0)->Position.Height(), kMin);
    EXPECT_EQ(WrittenBytes([&](QIODevice &s) { m.SaveToStream(s); }), bytes);

    // Totals of such sizes stay within the Int32 range.
    TZUVDashboard *d = AddDashboard(m, "wide");
    // Row 0 gets two widgets of width kMax and row 1 two of width kMin; the inner loop's value
    // counts only for row 0.
    for (int i = 0; i < 2; ++i) {
        TZUVDashboardRow *row = d->Add(std::make_unique<TZUVDashboardRow>());
        row->SetHeight(i == 0 ? kMax : 5);
        for (qint32 width : {kMax, kMax})
            row->Add(std::make_unique<TZUVDashboardWidget>())->SetWidth(i == 0 ? width : kMin);
    }
    // Two times kMax would wrap to -2 in plain Int32 arithmetic, so the sum is held at the limit
    // instead; row 1 is held at the lower limit in the same way.
    EXPECT_EQ(d->Items(0)->TotalWidth(), kMax);
    EXPECT_EQ(d->Items(1)->TotalWidth(), kMin);
    // The dashboard is as wide as its widest row, here row 0.
    EXPECT_EQ(d->TotalWidth(), kMax);
    // Heights are added over the rows, and kMax + 5 is held at kMax as well.
    EXPECT_EQ(d->TotalHeight(), kMax);
}

// A block that can't be read completely must not change the manager, however far the reader got.
TEST(ZUVDashboards, BadStreamsLeaveTheDashboardsAsTheyWere)
{
    const QByteArray good = SampleBytes(1);
    struct Case
    {
        const char *Name;
        QByteArray Bytes;
        QString Message;
    };
    // The cut block breaks off inside the last width, after nearly the whole dashboard has been
    // read. The huge count promises 2147483647 dashboards with no data behind it, and a row count
    // of -1 is reported as a read error, not taken as an empty dashboard.
    const Case cases[] = {
        {"newer", TBytes().B(2).I32(0),
         NewerRecordVersionMessage(QStringLiteral("dashboard stream format newer than supported."))},
        {"empty", QByteArray(), "Stream read error"},
        {"cut", good.left(good.size() - 3), "Stream read error"},
        {"huge count", TBytes().B(1).I32(0x7FFFFFFF), "Stream read error"},
        {"negative rows", TBytes().B(1).I32(1).Str(QStringLiteral("x")).B(0).I32(0).I32(0).I32(0).I32(0).I32(0).B(0).I32(-1),
         "Stream read error"},
    };
    for (const Case &c : cases) {
        // A new manager for each case, so that one failure cannot affect the next.
        TZUVDashboardManager m;
        AddDashboard(m, "kept");
        const QString message = zuvtest::MessageOf<Exception>([&] { Load(m, c.Bytes); });
        EXPECT_EQ(message, c.Message) << c.Name;
        ASSERT_EQ(m.Count(), 1) << c.Name;
        EXPECT_EQ(m.Items(0)->Name(), QStringLiteral("kept")) << c.Name;
    }
}

// Covers the manager's lookups and switches: free names, hot keys, and hiding and showing all
// dashboards at once.
TEST(ZUVDashboards, NamesHotKeysAndHiding)
{
    TZUVDashboardManager m;
    AddDashboard(m, "Board");
    AddDashboard(m, "board - 1");
    EXPECT_EQ(m.GetUniqueName(QStringLiteral("Other")), QStringLiteral("Other"));
    // Names are compared without regard to case, so "BOARD" and "BOARD - 1" are both taken and 2
    // is the first free number. The spelling asked for is kept.
    EXPECT_EQ(m.GetUniqueName(QStringLiteral("BOARD")), QStringLiteral("BOARD - 2"));

    // One widget for -100, two of equal width otherwise; the manager takes the new one.
    auto *one = new TZUVDashboard();
    // The call also hands the dashboard over to the manager, so the test must not delete it.
    one->InitNewDashboard(m, QStringLiteral("Board"), 7, 120, 300, -100);
    auto *two = new TZUVDashboard();
    two->InitNewDashboard(m, QStringLiteral("Board"), 7, 120, 300, 8);
    ASSERT_EQ(m.Count(), 4);
    // "Board" and "Board - 1" exist already, so this one gets 2 and the next one 3.
    EXPECT_EQ(one->Name(), QStringLiteral("Board - 2"));
    EXPECT_EQ(two->Name(), QStringLiteral("Board - 3"));
    EXPECT_EQ(one->Items(0)->Count(), 1);
    ASSERT_EQ(two->Items(0)->Count(), 2);
    EXPECT_EQ(two->Items(0)->Height(), 120);
    EXPECT_EQ(two->Items(0)->Items(1)->ToDoViewID(), 8);
    EXPECT_EQ(two->Items(0)->Items(1)->Width(), 300);
    // Starts with a foreign ID to show that the call adds to the list. The second call brings only
    // view 7, which is already there and is not repeated.
    QList<qint32> ids{9};
    two->GetUsedViewIDsList(ids, false);
    one->GetUsedViewIDsList(ids, false);
    EXPECT_EQ(ids, (QList<qint32>{9, 7, 8}));
    TZUVDashboardRow *row = nullptr;
    int index = -1;
    // On success the row and the index within that row are filled in.
    ASSERT_TRUE(two->FindPositionForWidget(two->Items(0)->Items(1), row, index));
    EXPECT_EQ(row, two->Items(0));
    EXPECT_EQ(index, 1);
    // A widget of another dashboard is not found.
    EXPECT_FALSE(one->FindPositionForWidget(two->Items(0)->Items(1), row, index));

    // Hot key 0 belongs to nobody, even to the dashboards that have it.
    m.Items(1)->SetHotKey(66);
    // Two dashboards now share a hot key, and the one that comes first in the list wins.
    m.Items(3)->SetHotKey(66);
    EXPECT_EQ(m.GetDasboardByHotkey(66), m.Items(1));
    EXPECT_EQ(m.GetDasboardByHotkey(0), nullptr);
    EXPECT_EQ(m.GetDasboardByHotkey(67), nullptr);

    // Hiding all and showing again restores exactly the dashboards that were visible.
    m.Items(0)->SetVisible(true);
    // Dashboards 0 and 2 are visible, 1 and 3 are not; the mixed pattern shows whether the second
    // call restores the earlier state or simply shows everything.
    m.Items(2)->SetVisible(true);
    EXPECT_FALSE(m.AreAllDashboardsHidden());
    // The same call works in both directions: with something visible it hides all, and with
    // everything hidden it brings back what it hid.
    m.HideShowRecentDashboards();
    EXPECT_TRUE(m.AreAllDashboardsHidden());
    m.HideShowRecentDashboards();
    QList<bool> visible;
    for (const auto &d : m)
        visible << d->Visible();
    EXPECT_EQ(visible, (QList<bool>{true, false, true, false}));
    // A manager without dashboards counts as all hidden.
    EXPECT_TRUE(TZUVDashboardManager().AreAllDashboardsHidden());
}

// Assign copies the layout but not the identity of a dashboard, and the second half settles who
// deletes the window attached to one.
TEST(ZUVDashboards, AssignAndFreeing)
{
    TZUVDashboardManager m;
    TZUVDashboard *source = AddSample(m);
    TZUVDashboard *copy = AddDashboard(m, "Copy");
    // Name, hot key and visible flag are set to values that differ from what is expected if Assign
    // took them from the source or left them alone.
    copy->SetHotKey(9);
    copy->SetVisible(true);
    copy->Assign(*source);
    EXPECT_EQ(copy->Name(), QStringLiteral("Copy"));
    EXPECT_EQ(copy->HotKey(), 9);
    // The copy was visible and so is the source, so Assign itself hides it.
    EXPECT_FALSE(copy->Visible());
    EXPECT_FALSE(copy->PositionMaximized);
    EXPECT_EQ(copy->Position, source->Position);
    ASSERT_EQ(copy->Count(), 1);
    EXPECT_EQ(copy->Items(0)->Name(), QStringLiteral("r"));
    EXPECT_EQ(copy->Items(0)->Items(0)->Name(), QStringLiteral("w3"));
    EXPECT_EQ(copy->Items(0)->Items(0)->ToDoViewID(), 3);
    // The source widget has a zoomed task; the copy starts without one.
    EXPECT_TRUE(IsNullGUID(copy->Items(0)->Items(0)->ZoomTaskGuid()));

    // The window goes with its dashboard; Clear only forgets it.
    QPointer<QObject> form = new QObject();
    // QPointer turns null when its object is deleted, which lets the test see whether a window was
    // freed.
    QPointer<QObject> kept = new QObject();
    TZUVDashboard *freed = nullptr;
    source->SetForm(form);
    source->SetOnFreeDashboard([&](TZUVDashboard *d) { freed = d; });
    copy->SetForm(kept);
    copy->Clear();
    EXPECT_EQ(copy->Form(), nullptr);
    EXPECT_EQ(copy->Count(), 0);
    // The source is gone after this call. The next check compares the pointer's value only and
    // does not follow it.
    m.DeleteDashboard(source);
    EXPECT_EQ(freed, source);
    // No event loop runs in between, so the window is deleted at once and not later.
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(kept.isNull());
    // Clear has let go of this object without deleting it, so the test has to.
    delete kept.data();
    EXPECT_EQ(m.Count(), 1);
    // Not listed: freed all the same.
    m.DeleteDashboard(new TZUVDashboard());
    EXPECT_EQ(m.Count(), 1);
}

// Views are written by name, because IDs mean nothing in another database. The test exports from
// one database, imports into a second one and then repeats the import with no views to match.
TEST(ZUVDashboards, XMLNamesViewsAndImportsHidden)
{
    auto db = NewDatabase();
    TToDoViewManager &views = db->ToDoViewManager();
    TToDoView *all = AddView(views, "All tasks", tdvtAllTasks);
    TToDoView *inbox = AddView(views, "Inbox");
    TZUVDashboardManager &m = db->ZUVDashboardManager();
    TZUVDashboard *d = AddSample(m);
    d->Items(0)->Items(0)->SetToDoViewID(inbox->ID());
    // No view has this ID, so the widget is exported with an empty view name.
    d->Items(0)->Items(1)->SetToDoViewID(999);

    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("DashboardsRoot"));
    m.SaveToXML(root);
    const TXMLNode e = root.Child(QStringLiteral("Dashboard"));
    ASSERT_FALSE(e.IsNull());
    QStringList names;
    for (const auto &[name, value] : e.Attributes())
        names << name + QLatin1Char('=') + value;
    // The full list also fixes the attribute order and shows that the maximized state is not
    // exported. Position is given as width and height, as in the stream.
    EXPECT_EQ(names, (QStringList{"Name=D", "Visible=true", "Hotkey=5", "PosLeft=10", "PosTop=20", "PosWidth=300",
                                  "PosHeight=200"}));
    const TXMLNode row = e.Child(QStringLiteral("Rows")).Child(QStringLiteral("Row"));
    EXPECT_EQ(row.AttributeOr(QStringLiteral("Height")), QStringLiteral("100"));
    const std::vector<TXMLNode> widgets = row.ChildrenNamed(QStringLiteral("Widget"));
    ASSERT_EQ(widgets.size(), 2u);
    EXPECT_EQ(widgets[0].AttributeOr(QStringLiteral("ViewName")), QStringLiteral("Inbox"));
    EXPECT_EQ(widgets[1].AttributeOr(QStringLiteral("ViewName")), QString());
    EXPECT_EQ(widgets[1].AttributeOr(QStringLiteral("Width")), QStringLiteral("204"));

    // Read into a second database: appended, hidden, unknown views shown as All tasks.
    auto target = NewDatabase();
    TToDoView *targetAll = AddView(target->ToDoViewManager(), "All tasks", tdvtAllTasks);
    AddView(target->ToDoViewManager(), "Other");
    // Differs from the exported "Inbox" in case and stands after another view, so it can only be
    // found by a name comparison that ignores case.
    TToDoView *targetInbox = AddView(target->ToDoViewManager(), "inbox");
    AddDashboard(target->ZUVDashboardManager(), "existing");
    target->ZUVDashboardManager().LoadFromXML(root, nullptr);
    // Unlike the stream, XML import adds to what is there: "existing" stays at index 0 and the new
    // dashboard follows it.
    ASSERT_EQ(target->ZUVDashboardManager().Count(), 2);
    const TZUVDashboard &read = *target->ZUVDashboardManager().Items(1);
    EXPECT_EQ(read.Name(), QStringLiteral("D"));
    // The XML says Visible=true, but an imported dashboard starts hidden.
    EXPECT_FALSE(read.Visible());
    EXPECT_EQ(read.HotKey(), 5);
    EXPECT_EQ(read.Position, (TZUVRect{10, 20, 310, 220}));
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(read.Items(0)->Items(0)->ToDoViewID(), targetInbox->ID());
    EXPECT_EQ(read.Items(0)->Items(1)->ToDoViewID(), targetAll->ID());
    EXPECT_EQ(read.Items(0)->Items(1)->Width(), 204);
    Q_UNUSED(all);

    // Without an All tasks view an unknown name gives no view; without a parent, nothing.
    target->ToDoViewManager().Clear();
    target->ZUVDashboardManager().Clear();
    target->ZUVDashboardManager().LoadFromXML(root, nullptr);
    // With neither the named view nor an All tasks view to fall back on, the widget gets -10, the
    // value for no view.
    EXPECT_EQ(target->ZUVDashboardManager().Items(0)->Items(0)->Items(0)->ToDoViewID(), -10);
    target->ZUVDashboardManager().LoadFromXML(TXMLNode(), nullptr);
    EXPECT_EQ(target->ZUVDashboardManager().Count(), 1);
}
