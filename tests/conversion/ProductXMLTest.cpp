/*
 * Tests the product XML format from whole documents down to single values. Most tests build a
 * database, turn it into bytes with WriteDocument, read them into another database with
 * ReadDocument and compare the two; tests of reading rules feed hand-made XML from Document
 * instead. Reading has two modes: without an errors list most unreadable values throw ExLoadError,
 * with one they are noted and skipped. Settings objects choose the sections on both sides. Hot
 * keys and stored settings live in an environment shared by the databases, so a test that depends
 * on them sets its own values first.
 */
#include "conversion/DataBaseXML.h"
#include "conversion/TaskNodeXML.h"
#include "conversion/XMLImportCfg.h"
#include "dbsettings/ToDoViewsManager.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/RegistryMngr.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Parts left out count as zero: DT(2024, 4, 1) is midnight and DT(2024, 4, 10, 17, 0) is 17:00.
// Milliseconds are set to 0 because the document's date texts stop at whole seconds.
TDateTime DT(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return EncodeDateTime(y, m, d, h, n, s, 0);
}

std::unique_ptr<TTavoroDataBase> NewDataBase()
{
    // The databases in this program share one temporary root, so Clear(true) gives each a known
    // start. Afterwards the tests find the empty-caption root task, no contexts or flags, and one
    // ProfileDate_Desktop6 entry in the profile list.
    auto db = std::make_unique<TTavoroDataBase>(zuvtest::TempRoot() + QLatin1Char('/'));
    db->Clear(true);
    return db;
}

// The document the converter writes: its frame and the database below the root.
QByteArray WriteDocument(TTavoroDataBase &aDataBase, bool bSaveGUIDs = false)
{
    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(KProductXMLRootName);
    // The version has to be on the root because reading takes its defaults from it. Without "ver"
    // a task that leaves out Importance would come back with 50 instead of 100, and round trips
    // would no longer match.
    root.SetAttribute(QStringLiteral("ver"), KProductXMLVersion);
    TXMLImportExportSettings settings;
    SaveDataBaseToProductXML(aDataBase, root, settings, nullptr, true, bSaveGUIDs, false, true);
    return doc.SaveToBytes();
}

// Reads a document the way the converter does (to-do views off).
QString ReadDocument(TTavoroDataBase &aDataBase, const QByteArray &aBytes, bool bLoadGUIDs = false,
                     QStringList *aErrors = nullptr)
{
    TXMLDocument doc;
    doc.LoadFromBytes(aBytes);
    TXMLImportExportSettings settings;
    // To-do views are on in default settings, so they must be switched off here. A null aErrors
    // selects the strict mode, in which an unreadable value throws; passing a list selects the
    // tolerant one.
    settings.ToDoViews = false;
    return LoadDataBaseFromProductXML(aDataBase, doc.DocumentElement(), nullptr, settings, 0, true, bLoadGUIDs, aErrors);
}

// A document with the given "ver" (none when null) and the given elements in "TaskTree".
QByteArray Document(const char *aVersion, const QString &aTaskTree, const QString &aMore = QString())
{
    QString ver = aVersion ? QStringLiteral(" ver=\"%1\"").arg(QLatin1String(aVersion)) : QString();
    // The three texts are filled in by one call of arg, which replaces them in a single pass, so a
    // "%1" inside a given task tree would stay as it is. The callers have already filled in their
    // own markers by then.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Ostrivanplanner-xml%1><TaskTree>%2</TaskTree>%3"
                          "</Ostrivanplanner-xml>")
        .arg(ver, aTaskTree, aMore)
        .toUtf8();
}

// The element children's names, blank-separated (readable in failure messages).
std::string ChildNames(const TXMLNode &aNode)
{
    // Takes the direct children in document order and keeps repeated names, so one string
    // comparison checks presence, order and number together. A dependency with three tasks gives
    // "Operation DependPostpone UID UID UID". An element without children gives an empty string.
    QStringList names;
    for (const TXMLNode &child : aNode.Children())
        names << child.NodeName();
    return names.join(QLatin1Char(' ')).toStdString();
}

// The root is the empty-caption task at the top of the tree. It is not counted as a task in the
// summaries, and its children are the tasks a user would see as top level.
TTaskNode &Root(TTavoroDataBase &aDataBase)
{
    return *aDataBase.TaskTreeRootNode();
}

// A tree that sets every property the task elements carry.
void BuildFullTree(TTavoroDataBase &aDataBase)
{
    // The caption holds the characters XML must escape, so a round trip also proves escaping. A
    // task with nothing set writes no property elements at all, which is why the properties are
    // given explicit values here.
    TTaskNode &project = *Root(aDataBase).AddChild(QStringLiteral("Project <A> & \"B\""), 0);
    project.SetTextTag(QStringLiteral("@home"));
    project.SetPriority(150);
    project.SetUrgency(30);
    project.SetEffort(80);
    project.SetEstimate(0.5);
    project.SetEstimateMax(1.25);
    project.SetHideInToDo(true);
    // The empty line in the middle must survive. In the document each line ends with CR LF, the
    // last one too, so these three lines become "first line\r\n\r\nthird: äöü\r\n".
    project.Note() = QStringList{QStringLiteral("first line"), QString(), QStringLiteral("third: äöü")};
    project.SetCompleteSubTasksInOrder(true);
    // The next review date is what makes the other review values count: when a task is read
    // without it, LastReviewed, ReviewEvery and the recurrence type are passed over.
    project.SetNextReviewDate(DT(2024, 4, 1));
    project.SetLastReviewed(DT(2024, 3, 1, 8, 15, 30));
    project.SetReviewEvery(3);
    project.SetReviewRecurrenceType(olRecursMonthly);
    project.SetTheGoal(2);
    project.SetIsProject(true);
    project.SetProjectStatus(1);
    project.SetStarred(true);
    project.SetStarToggleDateTime(DT(2024, 2, 29, 23, 59, 59));
    project.SetCreatedDateTime(DT(2023, 12, 31, 7, 0, 1));

    TTaskNode &dated = *project.AddChild(QStringLiteral("Dated"), 0);
    dated.SetScheduleType(1);
    // Due 10 April 17:00 and start 7 April 9:30 lie 3 days and 7.5 hours apart, which is written
    // as a LeadTime of 3.3125.
    dated.SetDueDateTime(DT(2024, 4, 10, 17, 0));
    dated.SetStartDateTime(DT(2024, 4, 7, 9, 30));
    dated.SetCompletionDateTimeRaw(DT(2024, 3, 20, 12, 0, 5));
    dated.ReminderItem().SetNewReminderDateTime(DT(2024, 4, 10, 16, 0), true);
    dated.SetCreatedDateTime(DT(2024, 1, 2, 3, 4, 5));

    // No start date is set, so the task writes no StartDateTime and a LeadTime of 0. The pattern
    // starts on 18 March 2024, a Monday, which matches the Monday in the day mask.
    TTaskNode &recurring = *project.AddChild(QStringLiteral("Recurring"), 1);
    recurring.SetScheduleType(2);
    recurring.SetDueDateTime(DT(2024, 3, 18, 9, 0));
    recurring.RecurrencePattern().SetRecurrenceType(olRecursWeekly);
    recurring.RecurrencePattern().SetPatternStartDate(DT(2024, 3, 18));
    recurring.RecurrencePattern().SetInterval(2);
    recurring.RecurrencePattern().SetDayOfWeekMask(dowMonday | dowThursday);
    recurring.SetCreatedDateTime(DT(2024, 1, 2, 3, 4, 6));

    // The goal 1 set here differs from the project's 2, so "Inner", which has none of its own,
    // shows whether a goal is inherited from the nearest parent. The backslash checks that a
    // caption is not taken apart like a path.
    TTaskNode &folder = *project.AddChild(QStringLiteral("Folder\\with backslash"), 2);
    folder.SetIsFolder(true);
    folder.SetTheGoal(1);
    folder.AddChild(QStringLiteral("Inner"), 0)->SetEffort(0);

    // An empty caption below the root belongs to an ordinary task. It must come back as one of the
    // seven tasks and not be mistaken for the wrapper around a whole tree.
    TTaskNode &nameless = *Root(aDataBase).AddChild(QStringLiteral(""), 1);
    nameless.Note() = QStringList{QStringLiteral("no caption")};
    TTaskNode &last = *Root(aDataBase).AddChild(QStringLiteral("Last"), 2);

    // Office is created before Home, but the project lists Home first. The written order follows
    // the task's own list, so the document has Home and then Office.
    TTaskPlace &office = *aDataBase.PlacesList().AddNewItem(QStringLiteral("Office"));
    TTaskPlace &home = *aDataBase.PlacesList().AddNewItem(QStringLiteral("Home"));
    project.PlacesIDs() = {home.ID(), office.ID()};
    last.PlacesIDs() = {office.ID()};
    // "Blue" is used by no task. It still travels in the flags section and makes the expected
    // count of new flags 2.
    aDataBase.FlagsList().AddNewItem(QStringLiteral("Blue"));
    last.SetFlag(aDataBase.FlagsList().AddNewItem(QStringLiteral("Red"))->ID());

    // "Last" waits for any one of two tasks, one of them outside the tree.
    last.AddToDependency(&dated);
    last.AddToDependency(&nameless);
    last.DependencyList().Operation = 1;
    last.DependencyList().AddGUID(StrToGUIDBraced(QStringLiteral("{ABCDEF01-0000-0000-0000-000000000000}")));
    last.SetDependencyPostpone(0.25);
    // "Dated" now has two tasks waiting for it, "Last" and "Recurring", which gives the dependency
    // counter of 2 checked after reading. "Dated" and the nameless task are the two that carry an
    // IDD element.
    recurring.AddToDependency(&dated);

    last.SetUseCustomColorCoding(true);
    recColorCodingData &format = *last.GetCustomColorCoding();
    format.Font = QStringLiteral("Segoe UI");
    format.Bold = 1;
    format.FontColor = 255;
    // Zero is a real colour here and differs from the unset value, so it must be written and read
    // back.
    format.UnderlineEntireRowColor = 0;
    format.UnderlineEntireRowthickness = 2;
}

// The document with each task GUID text replaced by its order of first appearance, for
// comparing documents whose tasks were given new GUIDs.
QByteArray NormaliseGUIDs(const QByteArray &aBytes)
{
    QString text = QString::fromUtf8(aBytes);
    // Matches a GUID in braces with upper-case hex digits, 36 characters between the braces, which
    // is the form the writer uses.
    const QRegularExpression guid(QStringLiteral("\\{[0-9A-F-]{36}\\}"));
    QStringList seen;
    QString result;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = guid.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!seen.contains(m.captured()))
            seen << m.captured();
        // The number is the GUID's place in the list of those seen so far. The first one becomes
        // #0 and each later mention of it is #0 again, so a dependency that points at the wrong
        // task still shows up as a difference.
        result += text.mid(from, m.capturedStart() - from) + QStringLiteral("#%1").arg(seen.indexOf(m.captured()));
        from = m.capturedEnd();
    }
    // Adds the text after the last match; with no match at all this is the whole document.
    return (result + text.mid(from)).toUtf8();
}

} // namespace

// ---- Document frame --------------------------------------------------------------------

TEST(ProductXMLDocument, EmptyDataBaseWritesTheRootTaskAndItsCreationDate)
{
    auto db = NewDataBase();
    // Times are the test clock's value, 2024-03-15T10:30:00, for both the root task and the
    // profile entry, so the whole document can be compared as bytes. Sections without content are
    // still written as empty elements.
    EXPECT_EQ(WriteDocument(*db), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                             "<Ostrivanplanner-xml ver=\"1.2\">\n"
                                             "  <TaskTree>\n"
                                             "    <TaskNode Caption=\"\">\n"
                                             "      <Created>2024-03-15T10:30:00</Created>\n"
                                             "    </TaskNode>\n"
                                             "  </TaskTree>\n"
                                             "  <PConfig>\n"
                                             "    <i0>ProfileDate_Desktop6=2024-03-15T10:30:00</i0>\n"
                                             "  </PConfig>\n"
                                             "  <PlacesList />\n"
                                             "  <Flags />\n"
                                             "  <ToDoViewsRoot />\n"
                                             "</Ostrivanplanner-xml>\n"));
    // An empty profile list still gives the element.
    db->CustomProfileConfigParams().Clear();
    EXPECT_TRUE(WriteDocument(*db).contains("  <PConfig />\n"));
}

TEST(ProductXMLDocument, SwitchesChooseTheSections)
{
    auto db = NewDataBase();
    db->CustomProfileConfigParams().Add(QStringLiteral("ProfileA=1"));
    db->CustomProfileConfigParams().Add(QStringLiteral("ProfileB=x=y"));
    TSettingsStore &store = TEnvironment::Get().Settings();
    Q_UNUSED(store);
    // One stored hot key is enough to give the HotkeysRoot section an Action element, whose name
    // and number are checked at the end of the loop.
    RegWriteInt(KHotKeysRegistryKey, QStringLiteral("actNewTask"), 16462);

    struct TCase
    {
        const char *Name;
        std::function<void(TXMLImportExportSettings &)> Setup;
        bool Template;
        std::string Expected;
    };
    // A template gets a ZUV-Template element in front and loses PConfig. ClearAll switches the
    // sections off but leaves WriteConfig on, so a cleared settings object still writes PConfig
    // and nothing else.
    const QList<TCase> cases = {
        {"defaults", [](TXMLImportExportSettings &) {}, false, "TaskTree PConfig PlacesList Flags ToDoViewsRoot"},
        {"template", [](TXMLImportExportSettings &) {}, true, "ZUV-Template TaskTree PlacesList Flags ToDoViewsRoot"},
        {"no tasks, no config, hot keys",
         [](TXMLImportExportSettings &s) {
             s.ToDoItems = false;
             s.WriteConfig = false;
             s.Hotkeys = true;
         },
         false,
         "PlacesList Flags ToDoViewsRoot HotkeysRoot"},
        {"cleared", [](TXMLImportExportSettings &s) { s.ClearAll(); }, false, "PConfig"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TXMLDocument doc;
        TXMLNode root = doc.CreateDocument(KProductXMLRootName);
        TXMLImportExportSettings settings;
        c.Setup(settings);
        SaveDataBaseToProductXML(*db, root, settings, nullptr, true, false, c.Template, false);
        EXPECT_EQ(ChildNames(root), c.Expected);
        if (c.Expected.find("PConfig") != std::string::npos) {
            const TXMLNode config = root.Child(QStringLiteral("PConfig"));
            // i0 is the database's creation date.
            EXPECT_EQ(ChildNames(config), "i0 i1 i2");
            // The second "=" belongs to the value. Each entry is written whole as "name=value", so
            // it may contain further equal signs.
            EXPECT_EQ(config.Child(QStringLiteral("i2")).Text(), QStringLiteral("ProfileB=x=y"));
        }
        if (c.Expected.find("HotkeysRoot") != std::string::npos) {
            const TXMLNode action = root.Child(QStringLiteral("HotkeysRoot")).Child(QStringLiteral("Action"));
            EXPECT_EQ(action.AttributeOr(QStringLiteral("Name")), QStringLiteral("actNewTask"));
            EXPECT_EQ(action.AttributeOr(QStringLiteral("Hotkey")), QStringLiteral("16462"));
        }
    }
}

TEST(ProductXMLDocument, ChosenTasksWithOrWithoutTheirSubtrees)
{
    auto db = NewDataBase();
    TTaskNode &a = *Root(*db).AddChild(QStringLiteral("A"), 0);
    a.AddChild(QStringLiteral("A1"), 0);
    TTaskNode &b = *Root(*db).AddChild(QStringLiteral("B"), 1);
    // The list names B before A on purpose: chosen tasks are written in the order of the list, not
    // of the tree. They stand directly in TaskTree, without the root task around them.
    const TTaskNodeList list{&b, &a};
    for (const bool subtasks : {false, true}) {
        SCOPED_TRACE(subtasks ? "with subtasks" : "without subtasks");
        TXMLDocument doc;
        TXMLNode root = doc.CreateDocument(KProductXMLRootName);
        TXMLImportExportSettings settings;
        settings.ExportSubtasks = subtasks;
        SaveDataBaseToProductXML(*db, root, settings, &list, true, false, false, false);
        const TXMLNode tree = root.Child(QStringLiteral("TaskTree"));
        EXPECT_EQ(ChildNames(tree), "TaskNode TaskNode");
        EXPECT_EQ(tree.Children()[0].AttributeOr(QStringLiteral("Caption")), QStringLiteral("B"));
        EXPECT_EQ(tree.Children()[1].Child(QStringLiteral("TaskNode")).IsNull(), !subtasks);
        // With a list of tasks the caller's ExportSubtasks is respected and left unchanged, in
        // contrast to the whole tree below.
        EXPECT_EQ(settings.ExportSubtasks, subtasks);
    }
    // The whole tree is always written with the subtasks.
    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(KProductXMLRootName);
    TXMLImportExportSettings settings;
    settings.ExportSubtasks = false;
    SaveDataBaseToProductXML(*db, root, settings, nullptr, true, false, false, false);
    // Writing the whole tree sets this switch in the caller's own settings object. Code that
    // reuses the object for a later export of chosen tasks will then get their subtasks too.
    EXPECT_TRUE(settings.ExportSubtasks);
    EXPECT_EQ(ChildNames(root.Child(QStringLiteral("TaskTree")).Child(QStringLiteral("TaskNode"))), "TaskNode TaskNode");
}

TEST(ProductXMLDocument, WrongRootIsNotThisFormat)
{
    auto db = NewDataBase();
    TXMLDocument doc;
    doc.LoadFromString(QStringLiteral("<opml><TaskTree/></opml>"));
    TXMLImportExportSettings settings;
    // A wrong root element is reported as ExImportXMLFormat, a different type from the ExLoadError
    // used for unreadable values, so callers can tell another format from a damaged document.
    try {
        LoadDataBaseFromProductXML(*db, doc.DocumentElement(), nullptr, settings, 0, true, false, nullptr);
        FAIL() << "no error";
    } catch (const ExImportXMLFormat &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid ZUV XML format."));
    }
    // The root's name is compared without case.
    doc.LoadFromString(QStringLiteral("<OSTRIVANPLANNER-XML/>"));
    // A root with no sections below it is accepted. Each count in the summary is then 0.
    EXPECT_EQ(LoadDataBaseFromProductXML(*db, doc.DocumentElement(), nullptr, settings, 0, true, false, nullptr),
              QStringLiteral("New tasks: 0. New contexts: 0. New flags: 0. New To-Do views: 0. "
                             "New autoformat rules: 0. New workspaces: 0. New Hotkeys: 0. "));
}

// ---- Round trips -------------------------------------------------------------------------

TEST(ProductXMLDocument, EveryTaskPropertyRoundTripsByteForByte)
{
    for (const bool guids : {false, true}) {
        SCOPED_TRACE(guids ? "with task GUIDs" : "as the converter writes");
        // Starts each pass from a clean environment, so nothing stored during the first pass can
        // influence the second.
        zuvtest::ResetEnvironment();
        auto source = NewDataBase();
        BuildFullTree(*source);
        const QByteArray first = WriteDocument(*source, guids);

        auto target = NewDataBase();
        EXPECT_EQ(ReadDocument(*target, first, guids),
                  QStringLiteral("New tasks: 7. New contexts: 2. New flags: 2. New To-Do views: 0. "
                                 "New autoformat rules: 0. New workspaces: 0. New Hotkeys: 0. "));
        // New tasks get new GUIDs unless the document carries them.
        if (guids)
            EXPECT_EQ(WriteDocument(*target, guids), first);
        else
            EXPECT_EQ(NormaliseGUIDs(WriteDocument(*target, guids)), NormaliseGUIDs(first));
        EXPECT_EQ(first.count("<IDD>"), 2);
        EXPECT_EQ(first.count("<Place>"), 3);

        // The values themselves arrived, not only their text.
        ASSERT_EQ(Root(*target).ChildCount(), 3);
        const TTaskNode &project = *Root(*target).Child(0);
        EXPECT_EQ(project.Caption(), QStringLiteral("Project <A> & \"B\""));
        EXPECT_EQ(project.Note(), (QStringList{"first line", "", QStringLiteral("third: äöü")}));
        EXPECT_EQ(project.EstimateMax(), 1.25);
        EXPECT_TRUE(project.TmpHideInToDo());
        const TTaskNode &dated = *project.Child(0);
        EXPECT_EQ(dated.DueDateTime(), DT(2024, 4, 10, 17, 0));
        EXPECT_EQ(dated.StartDateTime(), DT(2024, 4, 7, 9, 30));
        EXPECT_EQ(dated.CompletionDateTime(), DT(2024, 3, 20, 12, 0, 5));
        EXPECT_TRUE(dated.ReminderCreated());
        EXPECT_EQ(project.Child(1)->RecurrencePattern().Interval(), 2);
        // "Inner" takes goal 1 from its folder, the nearest ancestor with a goal, and not goal 2
        // from the project above it.
        EXPECT_EQ(project.Child(2)->Child(0)->GoalInherited(), 1);
        EXPECT_EQ(Root(*target).Child(1)->Caption(), QString());
        EXPECT_EQ(Root(*target).Child(1)->Note(), QStringList{QStringLiteral("no caption")});
        const TTaskNode &last = *Root(*target).Child(2);
        ASSERT_TRUE(last.HasDependency());
        // Must hold in both modes. When tasks get new GUIDs, the dependency entries have to be
        // moved to the new ones, or they would point at tasks that are not in the target database.
        EXPECT_EQ(last.DependencyListIfCreated()->GetItem(0)->GUID, dated.GUID());
        EXPECT_EQ(last.DependencyListIfCreated()->GetItem(1)->GUID, Root(*target).Child(1)->GUID());
        EXPECT_EQ(dated.DependencyCounter(), 2);
        EXPECT_EQ(target->FlagsList().FlagIDToStr(last.Flag()), QStringLiteral("Red"));
        ASSERT_TRUE(last.GetCustomColorCoding());
        EXPECT_FALSE(IsColorCodingDataDifferent(*last.GetCustomColorCoding(),
                                                *Root(*source).Child(2)->GetCustomColorCoding()));
        // The context is looked up by name because the target assigns its own IDs; the first
        // reference must still be Home.
        EXPECT_EQ(target->PlacesList().FindByID(project.PlacesIDs().value(0))->Caption(), QStringLiteral("Home"));
        if (guids) {
            EXPECT_EQ(project.GUID(), Root(*source).Child(0)->GUID());
        }
    }
}

// A task may start on the calendar's first day and be due on its last: the lead time between
// them lies beyond any date, yet the task writes and reads back whole.
TEST(ProductXMLDocument, DatesAtTheCalendarsEndsRoundTrip)
{
    auto source = NewDataBase();
    TTaskNode &task = *Root(*source).AddChild(QStringLiteral("T"), 0);
    task.SetScheduleType(1);
    task.SetStartDateTime(DT(1, 1, 1) + 10 * OneMinute);
    // From the first day to the last there are 3652058 days. The times 0:10 and 23:59 add 1429 of
    // a day's 1440 minutes, 0.99236111, which gives the LeadTime expected below.
    task.SetDueDateTime(DT(9999, 12, 31) + 1439 * OneMinute);
    const QByteArray written = WriteDocument(*source);
    EXPECT_TRUE(written.contains("<LeadTime>3652058.99236111</LeadTime>")) << written.constData();

    auto target = NewDataBase();
    ReadDocument(*target, written);
    ASSERT_EQ(Root(*target).ChildCount(), 1);
    // Current documents carry the start in its own StartDateTime element. The lead time is not
    // used to work it out, so its rounding to eight decimals costs nothing.
    EXPECT_EQ(Root(*target).Child(0)->StartDateTime(), task.StartDateTime());
    EXPECT_EQ(Root(*target).Child(0)->DueDateTime(), task.DueDateTime());
}

TEST(ProductXMLTaskNode, ElementsComeInTheirFixedOrder)
{
    auto db = NewDataBase();
    BuildFullTree(*db);
    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("x"));
    TXMLImportExportSettings settings;
    // Without this the project would write its children inside its own element and TaskNode would
    // follow the property names in the first comparison.
    settings.ExportSubtasks = false;
    TTaskNodeXMLWriteOptions options;
    options.SaveGUIDs = true;
    // The tasks store IDs, while the document holds names. The writer uses these two lists to turn
    // Home, Office and Red back into text.
    options.Places = &db->PlacesList();
    options.Flags = &db->FlagsList();
    SaveTaskNodeToXML(*Root(*db).Child(0), root, settings, options);
    SaveTaskNodeToXML(*Root(*db).Child(0)->Child(0), root, settings, options);
    SaveTaskNodeToXML(*Root(*db).Child(0)->Child(1), root, settings, options);
    SaveTaskNodeToXML(*Root(*db).Child(2), root, settings, options);

    const std::vector<TXMLNode> tasks = root.Children();
    ASSERT_EQ(tasks.size(), 4u);
    // The order of elements is part of the format. A new property has to get its place in this
    // string, and existing ones must not move. There is no IDD because no task depends on the
    // project.
    EXPECT_EQ(ChildNames(tasks[0]),
              "UID TextTag Importance Urgency Effort EstimateMin EstimateMax HideInToDo Note CompleteSubTasksInOrder NextReviewDate LastReviewed ReviewEvery ReviewRecurrenceType TheGoal IsProject ProjectStatus Starred StarToggleDateTime Places Created");
    EXPECT_EQ(tasks[0].Child(QStringLiteral("EstimateMax")).Text(), QStringLiteral("1.25"));
    // True is written as -1 for this property. Reading also takes 1, and words such as TRUE in any
    // case for other switches, as the value tests below show.
    EXPECT_EQ(tasks[0].Child(QStringLiteral("HideInToDo")).Text(), QStringLiteral("-1"));
    EXPECT_EQ(tasks[0].Child(QStringLiteral("Note")).Text(), QStringLiteral("first line\r\n\r\nthird: äöü\r\n"));
    EXPECT_EQ(tasks[0].Child(QStringLiteral("LastReviewed")).Text(), QStringLiteral("2024-03-01T08:15:30"));
    // IDD follows UID because two tasks wait for this one. The LeadTime element appears because
    // the difference is not the one day that the writer leaves out.
    EXPECT_EQ(ChildNames(tasks[1]), "UID IDD CompletionDateTime DueDateTime StartDateTime LeadTime ScheduleType Reminder Created");
    EXPECT_EQ(tasks[1].Child(QStringLiteral("LeadTime")).Text(), QStringLiteral("3.3125"));
    EXPECT_EQ(ChildNames(tasks[2]), "UID DueDateTime LeadTime ScheduleType Recurrence Dependency Created");
    EXPECT_EQ(tasks[2].Child(QStringLiteral("LeadTime")).Text(), QStringLiteral("0"));
    EXPECT_EQ(ChildNames(tasks[3]), "UID Places Dependency CustomFormat Flag Created");
    const TXMLNode dependency = tasks[3].Child(QStringLiteral("Dependency"));
    // The three UID elements are "Dated", the nameless task and the GUID from outside the tree,
    // which is written although no task here has it.
    EXPECT_EQ(ChildNames(dependency), "Operation DependPostpone UID UID UID");
    EXPECT_EQ(dependency.Child(QStringLiteral("DependPostpone")).Text(), QStringLiteral("0.25"));
    EXPECT_EQ(tasks[3].Child(QStringLiteral("Flag")).Text(), QStringLiteral("Red"));
    EXPECT_EQ(tasks[0].Child(QStringLiteral("Places")).XML(),
              QStringLiteral("<Places><Place>Home</Place><Place>Office</Place></Places>"));
}

TEST(ProductXMLTaskNode, WrittenConditions)
{
    auto db = NewDataBase();
    TTaskNode &task = *Root(*db).AddChild(QStringLiteral("T"), 0);
    task.SetTextTag(QStringLiteral("tag"));
    task.SetCompletionDateTimeRaw(DT(2024, 1, 1));
    task.SetScheduleType(2);
    task.SetDueDateTime(DT(2024, 1, 2));
    task.SetStartDateTime(DT(2024, 1, 1));
    // Set directly, without a real dependent task, because a counter above zero is what makes the
    // writer add IDD.
    task.SetDependencyCounter(1);
    task.ReminderItem(); // a disabled reminder is not written

    struct TCase
    {
        const char *Name;
        TTaskNodeXMLWriteOptions Options;
        bool Contexts;
        std::string Expected;
    };
    // Four sets of options applied to the same task show what each one changes. Due and start lie
    // exactly one day apart, so LeadTime is absent in all cases.
    TTaskNodeXMLWriteOptions converter;
    converter.ForceToSaveCreated = true;
    TTaskNodeXMLWriteOptions plain;
    TTaskNodeXMLWriteOptions noCompletion;
    noCompletion.SaveCompletion = false;
    TTaskNodeXMLWriteOptions templ;
    templ.Template = true;
    templ.SaveGUIDs = true;
    // Contexts off removes the text tag. Turning SaveCompletion off drops the completion date and
    // the recurrence and brings in Created, which the plain options leave out for this task. A
    // template writes no Created even with GUIDs saved, although SaveGUIDs without Template does
    // write it.
    const QList<TCase> cases = {
        {"converter", converter, true,
         "IDD TextTag CompletionDateTime DueDateTime StartDateTime ScheduleType Recurrence Created"},
        {"contexts off", plain, false, "IDD CompletionDateTime DueDateTime StartDateTime ScheduleType Recurrence"},
        {"no completion", noCompletion, true, "IDD TextTag DueDateTime StartDateTime ScheduleType Created"},
        {"template", templ, true,
         "UID IDD TextTag CompletionDateTime DueDateTime StartDateTime ScheduleType Recurrence"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TXMLDocument doc;
        TXMLNode root = doc.CreateDocument(QStringLiteral("x"));
        TXMLImportExportSettings settings;
        settings.Contexts = c.Contexts;
        SaveTaskNodeToXML(task, root, settings, c.Options);
        EXPECT_EQ(ChildNames(root.Child(QStringLiteral("TaskNode"))), c.Expected);
    }

    // A task nobody depends on carries "IDD" when it is a zoom target.
    TTaskNode &plainTask = *Root(*db).AddChild(QStringLiteral("P"), 1);
    // Lets a caller ask for IDD on tasks that nothing depends on, by GUID. The options hold only a
    // pointer to the set, so it must outlive the call.
    const QSet<TGUID> zoomTargets{plainTask.GUID()};
    TTaskNodeXMLWriteOptions zoom;
    zoom.ForcedIDDs = &zoomTargets;
    for (const TTaskNodeXMLWriteOptions *options : {&plain, &zoom}) {
        TXMLDocument doc;
        TXMLNode root = doc.CreateDocument(QStringLiteral("x"));
        SaveTaskNodeToXML(plainTask, root, TXMLImportExportSettings(), *options);
        // With plain options the element has no children at all, since nothing was set on this
        // task; with the set of targets the only child is IDD.
        EXPECT_EQ(ChildNames(root.Child(QStringLiteral("TaskNode"))), options == &zoom ? "IDD" : "");
    }
}

TEST(ProductXMLTaskNode, WriteFailureNamesTheTask)
{
    auto db = NewDataBase();
    TTaskNode &parent = *Root(*db).AddChild(QStringLiteral("Parent\\A"), 0);
    TTaskNode &child = *parent.AddChild(QStringLiteral("Child"), 0);
    TXMLImportExportSettings settings;
    try {
        // The null node cannot take a child, which forces an error at the start of writing. The
        // message must give the path from the top of the tree. Backslashes separate the levels, so
        // the one inside "Parent\A" is shown as a blank.
        SaveTaskNodeToXML(child, TXMLNode(), settings, TTaskNodeXMLWriteOptions());
        FAIL() << "no error";
    } catch (const TZUVExceptionMinorReport &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error saving this ZUV task to XML: \"\\Parent A\\Child\". "
                                              "(The element \"TaskNode\" could not be added.)"));
    }
}

// ---- Reading rules -----------------------------------------------------------------------

TEST(ProductXMLTaskNode, OlderVersionsGetTheirDefaults)
{
    // The task has a due date and no Importance and no StartDateTime, so both of those come from
    // the rules of the version. The marker takes an optional LeadTime.
    const QString task = QStringLiteral("<TaskNode Caption=\"T\"><ScheduleType>1</ScheduleType>"
                                        "<DueDateTime>2024-05-10T12:00:00</DueDateTime>%1</TaskNode>");
    struct TCase
    {
        const char *Version;
        QString LeadTime;
        qint32 Priority;
        TDateTime Start;
    };
    // Only 1.0 works out a start: one day before the due date by default, 2 days before it for
    // "2", and 12 hours before it for "0,5", which gives midnight of 10 May and shows that a
    // decimal comma is read. From 1.1 on the lead time gives no start. A missing Importance means
    // 50 before 1.2 and 100 from then on.
    const QList<TCase> cases = {
        {nullptr, QString(), 50, 0},
        {"1.0", QString(), 50, DT(2024, 5, 9, 12, 0)},
        {"1.0", QStringLiteral("<LeadTime>2</LeadTime>"), 50, DT(2024, 5, 8, 12, 0)},
        {"1.0", QStringLiteral("<LeadTime>0,5</LeadTime>"), 50, DT(2024, 5, 10, 0, 0)},
        {"1.1", QStringLiteral("<LeadTime>2</LeadTime>"), 50, 0},
        {"1.2", QStringLiteral("<LeadTime>2</LeadTime>"), 100, 0},
        // Versions compare as text: "1.10" orders before "1.2".
        {"1.10", QString(), 50, 0},
    };
    for (const TCase &c : cases) {
        // The null version stands for a document without "ver" and must not reach the trace as a
        // text.
        SCOPED_TRACE(c.Version ? c.Version : "no version");
        auto db = NewDataBase();
        ReadDocument(*db, Document(c.Version, task.arg(c.LeadTime)));
        const TTaskNode &t = *Root(*db).Child(0);
        EXPECT_EQ(t.Priority(), c.Priority);
        EXPECT_EQ(t.DueDateTime(), DT(2024, 5, 10, 12, 0));
        EXPECT_EQ(t.StartDateTime(), c.Start);
    }
}

TEST(ProductXMLTaskNode, SiblingsKeepDocumentOrderAtThePosition)
{
    auto db = NewDataBase();
    TTaskNode &target = *Root(*db).AddChild(QStringLiteral("Target"), 0);
    target.AddChild(QStringLiteral("old 1"), 0);
    target.AddChild(QStringLiteral("old 2"), 1);
    TXMLDocument doc;
    // "Other" is passed over and "tasknode" is accepted, since names are compared without case.
    // The tasks are a, b, b1 and c, so the count of 4 includes the nested one.
    doc.LoadFromBytes(Document("1.2", QStringLiteral("<TaskNode Caption=\"a\"/><Other Caption=\"x\"/>"
                                                     "<tasknode Caption=\"b\"><TaskNode Caption=\"b1\"/></tasknode>"
                                                     "<TaskNode Caption=\"c\"/>")));
    TXMLImportExportSettings settings;
    // Position 1 puts the new siblings between "old 1" and "old 2". The first 14 characters are
    // exactly "New tasks: 4. ".
    EXPECT_EQ(LoadDataBaseFromProductXML(*db, doc.DocumentElement(), &target, settings, 1, true, false, nullptr).left(14),
              QStringLiteral("New tasks: 4. "));
    QStringList captions;
    for (const TTaskNode *t : target.Children())
        captions << t->Caption();
    EXPECT_EQ(captions.join(QLatin1Char('|')).toStdString(), "old 1|a|b|c|old 2");
    EXPECT_EQ(target.Child(2)->Child(0)->Caption(), QStringLiteral("b1"));

    // A position out of range appends.
    LoadTaskNodeFromXML(target, doc.DocumentElement().Child(QStringLiteral("TaskTree")), 99, TTaskNodeXMLReadOptions());
    // Five children were there and three top-level elements are added, giving 8. The first new one
    // stands at index 5, after all the old ones.
    EXPECT_EQ(target.ChildCount(), 8);
    EXPECT_EQ(target.Child(5)->Caption(), QStringLiteral("a"));
}

TEST(ProductXMLTaskNode, TreeRootWrapperLoadsIntoTheTarget)
{
    auto db = NewDataBase();
    // The empty-caption element with a note is a task; the one without is a tree's root.
    ReadDocument(*db, Document("1.2", QStringLiteral("<TaskNode Caption=\"\"><Note>n</Note></TaskNode>"
                                                     "<TaskNode Caption=\"\"><Created>2020-01-01T00:00:00</Created>"
                                                     "<TaskNode Caption=\"x\"/><TaskNode Caption=\"\"/></TaskNode>")));
    QStringList captions;
    for (const TTaskNode *t : Root(*db).Children())
        captions << t->Caption();
    // Only the wrapper's children are read; inside a task an empty caption is a task.
    EXPECT_EQ(captions.join(QLatin1Char('|')).toStdString(), "x|");

    // Siblings after a wrapper are read before it and counted with its children.
    auto other = NewDataBase();
    // "after" is read first, then the wrapper, whose child goes in front of it. Both count, and
    // the final order matches the document.
    EXPECT_TRUE(ReadDocument(*other, Document("1.2", QStringLiteral("<TaskNode Caption=\"\"><TaskNode Caption=\"in\"/>"
                                                                    "</TaskNode><TaskNode Caption=\"after\"/>")))
                    .startsWith(QStringLiteral("New tasks: 2. ")));
    ASSERT_EQ(Root(*other).ChildCount(), 2);
    EXPECT_EQ(Root(*other).Child(0)->Caption(), QStringLiteral("in"));
    EXPECT_EQ(Root(*other).Child(1)->Caption(), QStringLiteral("after"));
}

TEST(ProductXMLTaskNode, ValueFormsAndMalformedValues)
{
    struct TCase
    {
        QString Elements;
        std::function<void(const TTaskNode &)> Check;
    };
    const QList<TCase> cases = {
        {"<HideInToDo>1</HideInToDo><IsProject>TRUE</IsProject><Starred>false</Starred>",
         [](const TTaskNode &t) {
             // Shows that switches accept -1, 1 and true or false in any case. Other words are an
             // error, as the next test shows with "maybe".
             EXPECT_TRUE(t.HideInToDo());
             EXPECT_TRUE(t.IsProject());
             EXPECT_FALSE(t.Starred());
         }},
        {"<HideInToDoThisTask>-1</HideInToDoThisTask><CompletionDateTime>2024-01-01</CompletionDateTime>",
         [](const TTaskNode &t) {
             // The older element name HideInToDoThisTask marks the task as a folder here.
             EXPECT_TRUE(t.IsFolder());
             EXPECT_EQ(t.CompletionDateTime(), 0); // a folder is never completed
         }},
        {"<Importance>500</Importance><Effort>-3</Effort><EstimateMin>1,5</EstimateMin><EstimateMax>abc</EstimateMax>",
         [](const TTaskNode &t) {
             // Numbers outside the range are pulled to its nearest end instead of being refused:
             // 500 becomes 200 and -3 becomes 0.
             EXPECT_EQ(t.Priority(), 200);
             EXPECT_EQ(t.Effort(), 0);
             // The minimum 1,5 is readable by itself, but it is lost again when the maximum is set
             // to 0.
             EXPECT_EQ(t.Estimate(), 0); // an unreadable maximum reads as 0, which clears both
         }},
        {"<UID>not a guid</UID><IDD>{nope}</IDD><Importance> 7 </Importance>",
         [](const TTaskNode &t) { EXPECT_EQ(t.Priority(), 7); }},
        {"<ReviewEvery>4</ReviewEvery><LastReviewed>2024-01-01</LastReviewed>",
         [](const TTaskNode &t) {
             // Without a next review date the review settings are not read.
             EXPECT_EQ(t.ReviewEvery(), 1);
             EXPECT_EQ(t.LastReviewed(), 0);
         }},
        {"<Created>1899-12-30T00:00:00</Created><Urgency></Urgency>",
         [](const TTaskNode &t) {
             // The date 1899-12-30 at midnight is the zero of TDateTime and counts as no date, so
             // the task gets the current time, here the test clock's.
             EXPECT_EQ(t.CreatedDateTime(), zuvtest::FixedNow());
             // An empty element is not an unreadable number; the property keeps its default of
             // 100.
             EXPECT_EQ(t.Urgency(), 100);
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Elements.toStdString());
        auto db = NewDataBase();
        ReadDocument(*db, Document("1.2", QStringLiteral("<TaskNode Caption=\"T\">%1</TaskNode>").arg(c.Elements)));
        ASSERT_EQ(Root(*db).ChildCount(), 1);
        c.Check(*Root(*db).Child(0));
    }
}

TEST(ProductXMLTaskNode, UnreadableValuesFailWithTheTaskAndItsAncestors)
{
    struct TCase
    {
        QString Inner;
        QString Message;
    };
    // Each level adds its own "XML Node" part while the error passes upwards, so the names run
    // from the inside out: the failing task first, then its ancestors.
    const QString tail = QStringLiteral(" XML Node: \"Child\" Property: \"\" XML Node: \"Parent\" Property: \"\"");
    // The message begins with the class of the original error. Extra levels add names but do not
    // repeat "ExLoadError:", as the case with a grandchild shows. A task without a Caption
    // attribute fails as well and is named with an empty text.
    const QList<TCase> cases = {
        {"<TaskNode Caption=\"Child\"><Importance>high</Importance></TaskNode>",
         "ExLoadError: EConvertError: 'high' is not a valid integer value" + tail},
        {"<TaskNode Caption=\"Child\"><Starred>maybe</Starred></TaskNode>",
         "ExLoadError: EConvertError: 'maybe' is not a valid boolean value" + tail},
        {"<TaskNode Caption=\"Child\"><NextReviewDate>2024-01-01</NextReviewDate>"
         "<ReviewRecurrenceType>9</ReviewRecurrenceType></TaskNode>",
         "ExLoadError: EConvertError: '9' is not a valid recurrence type" + tail},
        // Deeper levels add their names; the class of the wrapping is said once.
        {"<TaskNode Caption=\"Child\"><TaskNode Caption=\"Grandchild\"><Effort>x</Effort></TaskNode></TaskNode>",
         "ExLoadError: EConvertError: 'x' is not a valid integer value XML Node: \"Grandchild\" Property: \"\"" + tail},
        {"<TaskNode><Note>n</Note></TaskNode>",
         "ExLoadError: EConvertError: The task element has no \"Caption\" attribute. XML Node: \"\" Property: \"\""
         " XML Node: \"Parent\" Property: \"\""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Inner.toStdString());
        auto db = NewDataBase();
        try {
            ReadDocument(*db, Document("1.2", QStringLiteral("<TaskNode Caption=\"Parent\"><TaskNode Caption=\"Before\"/>"
                                                             "%1</TaskNode>")
                                                  .arg(c.Inner)));
            FAIL() << "no error";
        } catch (const ExLoadError &e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        // What was read before the failure stays: the element after the bad one came first.
        ASSERT_EQ(Root(*db).ChildCount(), 1);
        EXPECT_EQ(Root(*db).Child(0)->Caption(), QStringLiteral("Parent"));
    }

    auto db = NewDataBase();
    // Dates follow the same rule as numbers: without an errors list an unreadable one ends the
    // load.
    EXPECT_THROW(ReadDocument(*db, Document("1.2", QStringLiteral("<TaskNode Caption=\"T\"><DueDateTime>soon</DueDateTime>"
                                                                  "<ScheduleType>1</ScheduleType></TaskNode>"))),
                 ExLoadError);

    // Version 1.0 derives the start from the lead time; a start before year 1 (or past 9999)
    // could not be written back.
    for (const QString &dates : {QStringLiteral("<DueDateTime>0001-01-01</DueDateTime>"),
                                 QStringLiteral("<DueDateTime>2024-01-01</DueDateTime><LeadTime>1e300</LeadTime>"),
                                 QStringLiteral("<DueDateTime>9999-12-31</DueDateTime><LeadTime>-1</LeadTime>")}) {
        SCOPED_TRACE(dates.toStdString());
        auto db = NewDataBase();
        // Start is due minus lead time. The first case has the default of one day and lands before
        // 0001-01-01; 1e300 days lies far outside the calendar; and -1 puts the start one day
        // after 9999-12-31.
        EXPECT_THROW(ReadDocument(*db, Document("1.0", QStringLiteral("<TaskNode Caption=\"T\"><ScheduleType>1</ScheduleType>"
                                                                      "%1</TaskNode>").arg(dates))),
                     ExLoadError);
    }
}

TEST(ProductXMLTaskNode, WithAnErrorsListUnreadableValuesCostOnlyThemselves)
{
    struct TCase
    {
        QString Inner;
        QString Error;
    };
    // Except for the missing caption, each case places a good Urgency after the bad value, and
    // that must still be read. The messages name the element, its text and the task, and say which
    // form was expected, so a user can find the place in the document.
    const QList<TCase> cases = {
        {"<TaskNode Caption=\"Child\"><Importance>high</Importance><Urgency>150</Urgency></TaskNode>",
         "ERROR: Could not read the \"Importance\" value \"high\" of the task \"Child\"; it is left out (not a whole "
         "number)."},
        {"<TaskNode Caption=\"Child\"><NextReviewDate>2024-01-01</NextReviewDate>"
         "<ReviewRecurrenceType>9</ReviewRecurrenceType><Urgency>150</Urgency></TaskNode>",
         "ERROR: Could not read the \"ReviewRecurrenceType\" value \"9\" of the task \"Child\"; it is left out (not a "
         "kind of recurrence: 0 daily, 1 weekly, 2 monthly, 3 monthly on the nth weekday, 5 yearly, 6 yearly on the "
         "nth weekday or 7 hourly)."},
        {"<TaskNode Caption=\"Child\"><ScheduleType>1</ScheduleType><DueDateTime>soon</DueDateTime>"
         "<Urgency>150</Urgency></TaskNode>",
         "ERROR: Could not read the \"DueDateTime\" value \"soon\" of the task \"Child\"; it is left out (not a date "
         "like \"2024-07-25T19:33:21\")."},
        {"<TaskNode><Note>n</Note><Urgency>150</Urgency></TaskNode>",
         "ERROR: A task below \"Parent\" has no \"Caption\"; it is read with an empty caption."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Inner.toStdString());
        auto db = NewDataBase();
        QStringList errors;
        ReadDocument(*db,
                     Document("1.2", QStringLiteral("<TaskNode Caption=\"Parent\"><TaskNode Caption=\"Before\"/>"
                                                    "%1<TaskNode Caption=\"After\"/></TaskNode>")
                                         .arg(c.Inner)),
                     false, &errors);
        // Exactly one message is expected per case, so a single bad value may not cause follow-up
        // errors.
        EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), c.Error.toStdString());
        // The task is read with every other value, and so is the rest of the document.
        ASSERT_EQ(Root(*db).ChildCount(), 1);
        const TTaskNode &parent = *Root(*db).Child(0);
        ASSERT_EQ(parent.ChildCount(), 3);
        EXPECT_EQ(parent.Child(2)->Caption(), QStringLiteral("After"));
        // The affected task is the middle child. Urgency 150 shows that reading went on after the
        // bad value, and Priority 100 is the 1.2 default that stays when Importance is left out.
        EXPECT_EQ(parent.Child(1)->Urgency(), 150);
        EXPECT_EQ(parent.Child(1)->Priority(), 100);
    }
}

// An hourly step that could never give a next date is read as one hour, named in the errors
// file; the rest of the recurrence and the task are read as they stand.
TEST(ProductXMLTaskNode, UnusableHourlyStepIsReadAsOneHour)
{
    struct TCase
    {
        QString Step;
        double Read;
        QString Error;
    };
    // Builds the expected message for one rejected step, so that the cases below differ in nothing
    // but the quoted text.
    const auto line = [](const QString &aStep) {
        return QStringLiteral("ERROR: Could not read the \"HourlyDelta\" value \"%1\" of the task \"Stretch\"; it is "
                              "left out (an hourly step must be longer than 0 and fit in the calendar; the step is "
                              "one hour).")
            .arg(aStep);
    };
    // The step is a part of a day: 0.125 is 3 hours and is kept. Zero and negative steps would
    // never move forward, and 1e300 days leaves the calendar, so these become one hour, as does
    // text that is not a number.
    const QList<TCase> cases = {
        {"0.125", 0.125, QString()},
        {"0", OneHour, line("0")},
        {"-0.5", OneHour, line("-0.5")},
        {"1e300", OneHour, line("1e300")},
        {"soon", OneHour, line("soon")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Step.toStdString());
        const QByteArray document =
            Document("1.2", QStringLiteral("<TaskNode Caption=\"Stretch\"><ScheduleType>2</ScheduleType>"
                                           "<Recurrence RecurrenceType=\"7\" Interval=\"3\" HourlyDelta=\"%1\"/>"
                                           "<DueDateTime>2024-03-01T09:00:00</DueDateTime></TaskNode>")
                                .arg(c.Step));
        // Both modes must give the same task. Unlike other unreadable values, a bad step does not
        // throw when there is no errors list; it is replaced without a message.
        for (const bool withList : {true, false}) {
            auto db = NewDataBase();
            QStringList errors;
            ReadDocument(*db, document, false, withList ? &errors : nullptr);
            EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), (withList ? c.Error : QString()).toStdString());
            ASSERT_EQ(Root(*db).ChildCount(), 1);
            TTaskNode &task = *Root(*db).Child(0);
            EXPECT_EQ(task.RecurrencePattern().RecurrenceType(), olRecursHourly);
            EXPECT_EQ(task.RecurrencePattern().HourlyDelta(), c.Read);
            // The interval comes from the same element as the bad step and must be kept, which
            // shows that the replacement touches the step alone.
            EXPECT_EQ(task.RecurrencePattern().Interval(), 3);
            EXPECT_EQ(task.DueDateTime(), DT(2024, 3, 1, 9));
        }
    }
}

// ---- A task's own colour coding ----------------------------------------------------------

TEST(ProductXMLTaskNode, CustomFormatWritesTheSetFieldsOnly)
{
    auto db = NewDataBase();
    TTaskNode &task = *Root(*db).AddChild(QStringLiteral("T"), 0);
    // Writes the task alone with the colour switch on or off. "(none)" stands for an absent
    // element, so that it can be told from an empty one.
    const auto write = [&task](bool aColorFormat) {
        TXMLDocument doc;
        TXMLNode root = doc.CreateDocument(QStringLiteral("x"));
        TXMLImportExportSettings settings;
        settings.ColorFormat = aColorFormat;
        SaveTaskNodeToXML(task, root, settings, TTaskNodeXMLWriteOptions());
        const TXMLNode format = root.Child(QStringLiteral("TaskNode")).Child(QStringLiteral("CustomFormat"));
        return format.IsNull() ? QStringLiteral("(none)") : format.XML();
    };

    // No own record: nothing, whatever the switch.
    EXPECT_EQ(write(true), QStringLiteral("(none)"));

    // An own record with nothing set still says that the task has one.
    task.SetUseCustomColorCoding(true);
    EXPECT_EQ(write(true), QStringLiteral("<CustomFormat/>"));

    // Every field set to a value other than its unset one; 0 and negative values are values.
    recColorCodingData &rec = *task.GetCustomColorCoding();
    rec.Font = QStringLiteral("Noto <Sans> & Co");
    rec.Size = 0;
    rec.Bold = 0;
    rec.Italic = 1;
    rec.Underline = 1;
    rec.UnderlineDotted = 0;
    rec.Strikethrough = 1;
    // A large negative colour is an ordinary value. Writing may leave out only the unset marker,
    // not negative numbers in general.
    rec.FontColor = -16777201;
    rec.HighlightColor = 65535;
    rec.ChildrenIheritColorCoding = 1;
    rec.UnderlineColor = 0;
    rec.SideBarColor = 1;
    rec.BackgroundColor1_1 = 2;
    rec.BackgroundColor1_2 = 3;
    rec.BackgroundColor2_1 = 4;
    rec.BackgroundColor2_2 = 5;
    rec.UnderlineEntireRowColor = 6;
    rec.UnderlineEntireRowthickness = 3;
    rec.Options_NotUsed = 3; // not carried by this element
    rec.IndentRowLineAndBackground = 1;
    rec.BackgroundGradientToCenter = 0;
    // Element names do not all match the field names: underlDotted, optIndent and
    // optGradientToCenter are the ones in the document. Options_NotUsed has no element.
    EXPECT_EQ(write(true),
              QStringLiteral("<CustomFormat><Font>Noto &lt;Sans&gt; &amp; Co</Font><Size>0</Size><Bold>0</Bold>"
                             "<Italic>1</Italic><Underline>1</Underline><underlDotted>0</underlDotted>"
                             "<Strikethrough>1</Strikethrough><FontColor>-16777201</FontColor>"
                             "<HighlightColor>65535</HighlightColor>"
                             "<ChildrenIheritColorCoding>1</ChildrenIheritColorCoding>"
                             "<UnderlineColor>0</UnderlineColor><SideBarColor>1</SideBarColor>"
                             "<BackgroundColor1_1>2</BackgroundColor1_1><BackgroundColor1_2>3</BackgroundColor1_2>"
                             "<BackgroundColor2_1>4</BackgroundColor2_1><BackgroundColor2_2>5</BackgroundColor2_2>"
                             "<UnderlineEntireRowColor>6</UnderlineEntireRowColor>"
                             "<UnderlineEntireRowthickness>3</UnderlineEntireRowthickness>"
                             "<optIndent>1</optIndent><optGradientToCenter>0</optGradientToCenter></CustomFormat>"));
    EXPECT_EQ(write(false), QStringLiteral("(none)"));

    // Read back, every field arrives; the options byte is not part of the element.
    for (const bool guids : {false, true}) {
        const QByteArray bytes = WriteDocument(*db, guids);
        auto target = NewDataBase();
        ReadDocument(*target, bytes, guids);
        const recColorCodingData *read = Root(*target).Child(0)->GetCustomColorCoding();
        ASSERT_TRUE(read);
        // The two records differ in Options_NotUsed, 3 against 0, and still count as equal. The
        // comparison does not look at that field, which is why the next line checks it separately.
        EXPECT_FALSE(IsColorCodingDataDifferent(*read, rec));
        EXPECT_EQ(read->Options_NotUsed, 0);
    }
}

TEST(ProductXMLTaskNode, CustomFormatReading)
{
    // Returns the database itself and not the record, because the checks use a pointer into its
    // task and the database must stay alive for that.
    const auto read = [](const QString &aElements, bool aColorFormat) {
        auto db = NewDataBase();
        TXMLDocument doc;
        doc.LoadFromBytes(Document("1.2", QStringLiteral("<TaskNode Caption=\"T\">%1</TaskNode>").arg(aElements)));
        TXMLImportExportSettings settings;
        settings.ToDoViews = false;
        settings.ColorFormat = aColorFormat;
        LoadDataBaseFromProductXML(*db, doc.DocumentElement(), nullptr, settings, 0, true, false, nullptr);
        return db;
    };

    // An empty element gives an own, initialised record; empty children leave fields unset;
    // byte fields keep the low byte, as the binary form does.
    {
        auto db = read(QStringLiteral("<CustomFormat/>"), true);
        const recColorCodingData *rec = Root(*db).Child(0)->GetCustomColorCoding();
        ASSERT_TRUE(rec);
        recColorCodingData initial;
        // The expected record comes from the same initialising function the program has, so the
        // check does not repeat the unset value of each field.
        InitColorCodingData(initial);
        EXPECT_FALSE(IsColorCodingDataDifferent(*rec, initial));
    }
    {
        auto db = read(QStringLiteral("<CustomFormat><Font></Font><Size> 12 </Size><Bold/><Italic>257</Italic>"
                                      "<SideBarColor>-1</SideBarColor><Unknown>x</Unknown></CustomFormat>"),
                       true);
        const recColorCodingData *rec = Root(*db).Child(0)->GetCustomColorCoding();
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->Font, QString());
        EXPECT_EQ(rec->Size, 12);
        // An empty Bold element leaves -1, the unset value, while 257 for Italic keeps its low
        // byte: 257 minus 256 is 1. FontColor has no element at all and holds the unset value for
        // colours.
        EXPECT_EQ(rec->Bold, -1);
        EXPECT_EQ(rec->Italic, 1);
        EXPECT_EQ(rec->SideBarColor, -1);
        EXPECT_EQ(rec->FontColor, ccUnsetInt);
    }
    // Switched off, the element is ignored, even a damaged one.
    {
        auto db = read(QStringLiteral("<CustomFormat><Size>big</Size></CustomFormat>"), false);
        EXPECT_FALSE(Root(*db).Child(0)->UseCustomColorCoding());
    }

    // A number that does not read fails the load, and the task keeps no half-read record.
    const QList<QString> malformed = {"<Size>big</Size>", "<Bold>true</Bold>", "<FontColor>0xFF</FontColor>",
                                      "<optIndent>1.0</optIndent>", "<BackgroundColor1_1>2147483648</BackgroundColor1_1>"};
    // These fields take whole decimal numbers only: words, hex and "1.0" are refused. 2147483648
    // is one more than a signed 32-bit number can hold. The font before the bad value is readable,
    // yet it must not leave a record behind.
    for (const QString &bad : malformed) {
        SCOPED_TRACE(bad.toStdString());
        auto db = NewDataBase();
        try {
            ReadDocument(*db, Document("1.2", QStringLiteral("<TaskNode Caption=\"T\"><CustomFormat><Font>Arial</Font>"
                                                             "%1</CustomFormat></TaskNode>")
                                                  .arg(bad)));
            FAIL() << "no error";
        } catch (const ExLoadError &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("EConvertError: '"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().endsWith(QStringLiteral("' is not a valid integer value XML Node: \"T\" Property: \"\"")))
                << e.Message().toStdString();
        }
        ASSERT_EQ(Root(*db).ChildCount(), 1);
        EXPECT_FALSE(Root(*db).Child(0)->UseCustomColorCoding());
    }
}

TEST(ProductXMLDocument, DependenciesFollowTheTasksReadFromTheirTargets)
{
    auto db = NewDataBase();
    const QString x = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    const QString y = QStringLiteral("{99999999-2222-3333-4444-555555555555}");
    // The IDD of A and the first UID of B are the same text, with blanks that are trimmed. "bad"
    // is dropped without an error, and the lower-case "operation" is accepted.
    ReadDocument(*db, Document("1.2", QStringLiteral("<TaskNode Caption=\"A\"><IDD> %1 </IDD></TaskNode>"
                                                     "<TaskNode Caption=\"B\"><Dependency><operation> 1 </operation>"
                                                     "<DependPostpone>0.5</DependPostpone><UID> %1 </UID><UID>bad</UID>"
                                                     "<UID>%2</UID></Dependency></TaskNode>")
                                          .arg(x, y)));
    const TTaskNode &a = *Root(*db).Child(0);
    const TTaskNode &b = *Root(*db).Child(1);
    ASSERT_NE(b.DependencyListIfCreated(), nullptr);
    const TDependTaskList &deps = *b.DependencyListIfCreated();
    EXPECT_EQ(deps.Operation, 1);
    EXPECT_EQ(b.DependencyPostpone(), 0.5);
    ASSERT_EQ(deps.Count(), 2);
    // The document's GUID was only a key: A received a new one, and the dependency of B now points
    // to that.
    EXPECT_EQ(deps[0]->GUID, a.GUID());
    EXPECT_EQ(GUIDToStr(deps[1]->GUID), y); // not in the document: kept
    EXPECT_EQ(a.DependencyCounter(), 1);
    // The index used for searching by GUID must know the new task as well, not just the tree.
    EXPECT_EQ(db->FindTaskByGUIDIndexed(a.GUID()), &a);

    // The same "IDD" twice: elements are read last to first and the first mapping stays.
    TXMLDocument doc;
    doc.LoadFromBytes(Document("1.2", QStringLiteral("<TaskNode Caption=\"C\"><IDD>%1</IDD></TaskNode>"
                                                     "<TaskNode Caption=\"D\"><IDD>%1</IDD></TaskNode>")
                                          .arg(x)));
    // Passing a store of its own lets the test look at the pairs of old and new GUIDs that reading
    // collects.
    TGUIDReplacementStore store;
    TTaskNodeXMLReadOptions options;
    options.Replacements = &store;
    TTaskNode &target = *Root(*db).AddChild(QStringLiteral("T"), 2);
    LoadTaskNodeFromXML(target, doc.DocumentElement().Child(QStringLiteral("TaskTree")), 0, options);
    TGUID to;
    ASSERT_TRUE(store.Replacements().FindReplacement(StrToGUIDBraced(x), &to));
    // D comes last in the document, so it is read first and keeps the GUID; C finds the pair taken
    // and adds nothing. The store therefore holds one entry.
    EXPECT_EQ(to, target.Child(1)->GUID());
    EXPECT_EQ(store.Replacements().Count(), 1);
}

TEST(ProductXMLDocument, ContextsAndFlagsSectionsAndTaskReferences)
{
    auto db = NewDataBase();
    // Tasks name contexts and flags that the sections do not hold: they are created, and
    // only the sections' growth counts.
    const QString summary = ReadDocument(
        *db, Document("1.2",
                      QStringLiteral("<TaskNode Caption=\"T\"><Places><Place>Home</Place><Place>office</Place>"
                                     "<Other> HOME </Other><Place></Place></Places><Flag>Red</Flag></TaskNode>"),
                      QStringLiteral("<PlacesList><TaskPlace Caption=\"Office\"/></PlacesList>"
                                     "<Flags><Flag Caption=\"Blue\"/></Flags>")));
    EXPECT_TRUE(summary.startsWith(QStringLiteral("New tasks: 1. New contexts: 1. New flags: 1. ")));
    TTaskPlacesList &places = db->PlacesList();
    // The section brings Office, which is the one counted. The task's reference then creates Home,
    // "office" finds Office and " HOME " finds Home, so there are two contexts and no duplicates.
    // The empty Place creates nothing, and the name of an element inside Places does not matter.
    ASSERT_EQ(places.Count(), 2);
    const TTaskNode &t = *Root(*db).Child(0);
    EXPECT_EQ(t.PlacesIDs(), (QList<qint32>{places.FindPlaceByName(QStringLiteral("Home"))->ID(),
                                            places.FindPlaceByName(QStringLiteral("Office"))->ID()}));
    ASSERT_NE(db->FlagsList().FindFlagByName(QStringLiteral("Red")), nullptr);
    EXPECT_EQ(t.Flag(), db->FlagsList().FindFlagByName(QStringLiteral("Red"))->ID());

    // With the switches off neither the sections nor the references are read.
    auto off = NewDataBase();
    TXMLDocument doc;
    doc.LoadFromBytes(WriteDocument(*db));
    TXMLImportExportSettings settings;
    settings.Contexts = false;
    settings.Flags = false;
    LoadDataBaseFromProductXML(*off, doc.DocumentElement(), nullptr, settings, 0, true, false, nullptr);
    EXPECT_EQ(off->PlacesList().Count(), 0);
    EXPECT_TRUE(Root(*off).Child(0)->PlacesIDs().isEmpty());
    // A flag of -1 means that the task has none.
    EXPECT_EQ(Root(*off).Child(0)->Flag(), -1);

    // Export lists limit the sections, not the tasks' references.
    TXMLDocument out;
    TXMLNode root = out.CreateDocument(KProductXMLRootName);
    TXMLImportExportSettings limited;
    limited.ContextsExportList().append(places.FindPlaceByName(QStringLiteral("Office")));
    // Called for its effect: the first call creates the list. A list that exists but is empty
    // writes no flags, while no list at all writes them all.
    limited.FlagsExportList();
    SaveDataBaseToProductXML(*db, root, limited, nullptr, true, false, false, true);
    EXPECT_EQ(root.Child(QStringLiteral("PlacesList")).ChildCount(), 1);
    EXPECT_EQ(root.Child(QStringLiteral("Flags")).ChildCount(), 0);
    const TXMLNode task = root.Child(QStringLiteral("TaskTree")).Child(QStringLiteral("TaskNode")).Child(QStringLiteral("TaskNode"));
    EXPECT_EQ(task.Child(QStringLiteral("Places")).ChildCount(), 2);
    // Red is not in the export list, but the task still names it. A reader creates contexts and
    // flags it finds only in tasks, so nothing is lost.
    EXPECT_EQ(task.Child(QStringLiteral("Flag")).Text(), QStringLiteral("Red"));
}

// ---- Configuration, hot keys, settings ---------------------------------------------------

TEST(ProductXMLDocument, ProfileConfigurationAddsOnlyNewNames)
{
    auto db = NewDataBase();
    db->CustomProfileConfigParams().Add(QStringLiteral("Known=old"));
    ReadDocument(*db, zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("productxml/pconfig.xml"))));
    // An entry already in the database wins over the document, so "Known" stays "old". New names
    // are added behind the existing ones, a value may contain "=" and may be empty.
    EXPECT_EQ(db->CustomProfileConfigParams().Strings().join(QLatin1Char('|')).toStdString(),
              "ProfileDate_Desktop6=2024-03-15T10:30:00|Known=old|NewOne=a=b|Empty=");
    // Names added by reading get a stamp of 1, and those that were there before get none, so the
    // two can be told apart later.
    EXPECT_EQ(db->CustomProfileConfigStamps().value(QStringLiteral("NewOne")), 1);
    EXPECT_EQ(db->CustomProfileConfigStamps().value(QStringLiteral("Empty")), 1);
    EXPECT_FALSE(db->CustomProfileConfigStamps().contains(QStringLiteral("Known")));
}

TEST(ProductXMLDocument, HotkeysReplaceTheStoredOnesWhenSwitchedOn)
{
    RegWriteInt(KHotKeysRegistryKey, QStringLiteral("actOld"), 5);
    auto db = NewDataBase();
    const QByteArray bytes = Document("1.2", QString(),
                                      QStringLiteral("<HotkeysRoot><Action Name=\"actA\" Hotkey=\"16449\"/>"
                                                     "<action Name=\"actB\" Hotkey=\" -2 \"/>"
                                                     "<Action Name=\"actBad\" Hotkey=\"F5\"/><Action Name=\"actNoKey\"/>"
                                                     "<Other Name=\"actC\" Hotkey=\"1\"/></HotkeysRoot>"));
    // Off by default: nothing changes.
    ReadDocument(*db, bytes);
    EXPECT_EQ(RegReadInt(KHotKeysRegistryKey, QStringLiteral("actOld"), 0), 5);

    TXMLDocument doc;
    doc.LoadFromBytes(bytes);
    TXMLImportExportSettings settings;
    settings.Hotkeys = true;
    EXPECT_TRUE(LoadDataBaseFromProductXML(*db, doc.DocumentElement(), nullptr, settings, 0, true, false, nullptr)
                    .endsWith(QStringLiteral("New Hotkeys: 2. ")));
    // Reading 0, the given default, shows that the old key is gone: the stored hot keys are
    // replaced as a whole and not merged.
    EXPECT_EQ(RegReadInt(KHotKeysRegistryKey, QStringLiteral("actOld"), 0), 0);
    EXPECT_EQ(RegReadInt(KHotKeysRegistryKey, QStringLiteral("actA"), 0), 16449);
    EXPECT_EQ(RegReadInt(KHotKeysRegistryKey, QStringLiteral("actB"), 0), -2);
    // The default 7 comes back because "F5" is not a number and nothing was stored. Two of the
    // five elements count: the key text is trimmed, "action" matches without case, and the ones
    // with a bad or absent key or another element name are passed over.
    EXPECT_EQ(RegReadInt(KHotKeysRegistryKey, QStringLiteral("actBad"), 7), 7);
}

TEST(XMLImportExportSettings, DefaultsClearAllAndRegistry)
{
    TXMLImportExportSettings s;
    EXPECT_TRUE(s.ToDoItems && s.ColorFormat && s.Contexts && s.Flags && s.ToDoViews && s.WriteConfig && s.ExportSubtasks);
    EXPECT_FALSE(s.Workspaces || s.AutoFormats || s.TriggersActions || s.Dashboards || s.Hotkeys || s.DoNotOverwirteIfExists);
    EXPECT_FALSE(s.IsContextExportListExist());
    // The call creates the list, so asking for it is enough to limit a later export. Use
    // IsContextExportListExist to look without changing anything.
    s.ContextsExportList();
    EXPECT_TRUE(s.IsContextExportListExist());

    s.ClearAll();
    EXPECT_FALSE(s.IsContextExportListExist());
    EXPECT_FALSE(s.ToDoItems || s.Contexts || s.ToDoViews || s.Hotkeys);
    // ClearAll does not set all to false: these four are on afterwards, so a caller that wants no
    // configuration section has to switch WriteConfig off itself.
    EXPECT_TRUE(s.ExportAll && s.ExportSubtasks && s.InsertToRoot && s.WriteConfig);

    const QString key = QStringLiteral("Software\\OstrivanplannerNet\\Tavoro\\Settings\\XMLExport");
    s.Hotkeys = true;
    s.Workspaces = true;
    s.SaveToRegistry(key);
    EXPECT_TRUE(RegReadBool(key, QStringLiteral("XMLcfgHotkeys"), false));
    // The default passed is true, so false proves that switched-off values are stored too and not
    // just left out.
    EXPECT_FALSE(RegReadBool(key, QStringLiteral("XMLcfgToDoItems"), true));

    TXMLImportExportSettings r;
    {
        // The inner block ends the manager's life before the settings are loaded from the same
        // key.
        TRegistryManager reg(key, QString(), false);
        reg.DeleteValue(QStringLiteral("XMLcfgContexts"));
        reg.Write(QStringLiteral("XMLcfgFlags"), QStringLiteral("not a Boolean"));
    }
    r.LoadFromRegistry(key);
    EXPECT_TRUE(r.Hotkeys && r.Workspaces);
    EXPECT_FALSE(r.ToDoItems);
    EXPECT_TRUE(r.Contexts); // missing: kept
    EXPECT_TRUE(r.Flags);    // unreadable: kept
    TXMLImportExportSettings missing;
    missing.LoadFromRegistry(QStringLiteral("Software\\Nowhere"));
    EXPECT_TRUE(missing.ToDoItems);
}

TEST(ProductXMLDocument, ToDoViewsSectionRoundTrips)
{
    auto db = NewDataBase();
    TToDoViewManager &views = db->ToDoViewManager();
    // The converter's database has no views: the section is there and empty.
    {
        TXMLDocument doc;
        doc.LoadFromBytes(WriteDocument(*db));
        const TXMLNode section = doc.DocumentElement().Child(QStringLiteral("ToDoViewsRoot"));
        ASSERT_FALSE(section.IsNull());
        EXPECT_EQ(section.ChildCount(), 0);
    }
    // The parent given to the constructor puts the view into the tree: "Work" below the root view
    // and "Calls" below "Work". The nesting must appear in the XML as an element inside an
    // element.
    auto *work = new TToDoView(&views, views.RootView(), true);
    work->SetViewName(QStringLiteral("Work"));
    work->FilterUIControlsData().HighlightMatched = true;
    auto *calls = new TToDoView(&views, work, true);
    calls->SetViewName(QStringLiteral("Calls"));
    calls->SetVisible(false);
    const QByteArray bytes = WriteDocument(*db);
    {
        TXMLDocument doc;
        doc.LoadFromBytes(bytes);
        const TXMLNode view = doc.DocumentElement().Child(QStringLiteral("ToDoViewsRoot")).Child(QStringLiteral("ToDoView"));
        EXPECT_EQ(view.AttributeOr(QStringLiteral("Name")), QStringLiteral("Work"));
        EXPECT_EQ(view.Child(QStringLiteral("UI")).AttributeOr(QStringLiteral("HighlightMatched")), QStringLiteral("true"));
        EXPECT_EQ(view.Child(QStringLiteral("ToDoView")).AttributeOr(QStringLiteral("Visible")), QStringLiteral("false"));
    }

    // Read with views on: counted in the summary; read again, the names are made unique.
    auto other = NewDataBase();
    TXMLDocument doc;
    doc.LoadFromBytes(bytes);
    TXMLImportExportSettings settings;
    QStringList errors;
    QString summary = LoadDataBaseFromProductXML(*other, doc.DocumentElement(), nullptr, settings, 0, true, false, &errors);
    EXPECT_TRUE(summary.contains(QStringLiteral("New To-Do views: 2. "))) << summary.toStdString();
    EXPECT_TRUE(other->ToDoViewManager().LastImportContainsViews());
    summary = LoadDataBaseFromProductXML(*other, doc.DocumentElement(), nullptr, settings, 0, true, false, &errors);
    // On the second read both names exist already, so the new views get " 1" added and the first
    // ones stay as they were.
    EXPECT_NE(other->ToDoViewManager().GetViewByName(QStringLiteral("Work 1")), nullptr);
    EXPECT_NE(other->ToDoViewManager().GetViewByName(QStringLiteral("Calls 1")), nullptr);
    // Views whose names exist are now skipped. Nothing is added, and LastImportContainsViews goes
    // back to false, since it speaks of the latest read alone.
    settings.ToDoViewsIgnoreExisted = true;
    summary = LoadDataBaseFromProductXML(*other, doc.DocumentElement(), nullptr, settings, 0, true, false, &errors);
    EXPECT_TRUE(summary.contains(QStringLiteral("New To-Do views: 0. ")));
    EXPECT_FALSE(other->ToDoViewManager().LastImportContainsViews());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // The converter reads with views off.
    const int count = other->ToDoViewManager().AllViewsCount();
    ReadDocument(*other, bytes);
    EXPECT_EQ(other->ToDoViewManager().AllViewsCount(), count);

    // An export list writes just its views, without their children.
    TXMLDocument selected;
    TXMLNode root = selected.CreateDocument(KProductXMLRootName);
    TXMLImportExportSettings exportSettings;
    // "Calls" sits below "Work" in the tree, but in the export it stands directly in the section,
    // without its parent.
    exportSettings.ViewsExportList().push_back(calls);
    SaveDataBaseToProductXML(*db, root, exportSettings, nullptr, true, false, false, false);
    const TXMLNode section = root.Child(QStringLiteral("ToDoViewsRoot"));
    ASSERT_EQ(section.ChildCount(), 1);
    EXPECT_EQ(section.Child(QStringLiteral("ToDoView")).AttributeOr(QStringLiteral("Name")), QStringLiteral("Calls"));
    exportSettings.ClearAll();
    EXPECT_FALSE(exportSettings.IsViewsExportListExist());
}

TEST(ProductXMLDocument, TheDeepestTreeRoundTrips)
{
    auto source = NewDataBase();
    TTaskNode *n = source->TaskTreeRoot();
    // Builds one chain down to the greatest depth allowed. Writing and reading must both cope with
    // it, and the values set on the last task show that the deepest level is read in full and not
    // just created.
    for (int i = 0; i < TTaskNode::KMaxTreeDepth; ++i)
        n = n->AddChild(QStringLiteral("n"), -1);
    n->SetCaption(QStringLiteral("deepest"));
    n->Note() = QStringList{QStringLiteral("deepest note")};
    n->SetUseCustomColorCoding(true);
    n->PlacesIDs() = {source->PlacesList().AddNewItem(QStringLiteral("Home"))->ID()};
    n->ReminderItem().SetNewReminderDateTime(DT(2024, 4, 1, 9), true);
    auto target = NewDataBase();
    ReadDocument(*target, WriteDocument(*source));
    const TTaskNode *m = target->TaskTreeRoot();
    // Follows the chain as long as there is exactly one child. A branch or a gap would stop it
    // early, and the level check after it would then fail.
    while (m->ChildCount() == 1)
        m = m->Child(0);
    EXPECT_EQ(m->Level(), TTaskNode::KMaxTreeDepth);
    EXPECT_EQ(m->Caption(), QStringLiteral("deepest"));
    EXPECT_EQ(m->Note(), QStringList{QStringLiteral("deepest note")});
    EXPECT_TRUE(m->UseCustomColorCoding());
    EXPECT_EQ(m->PlacesIDs().size(), 1);
    EXPECT_TRUE(m->ReminderCreated());
}

TEST(ProductXML, StreamedTasksAreWrittenAsTheWholeDocumentWould)
{
    auto db = NewDataBase();
    QStringList errors;
    ReadDocument(*db, zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("productxml/every-element.xml"))), false,
                 &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    // Saves the same database twice by the same steps. The one difference is whether the tree
    // object is handed to the save call, which then leaves the tasks to be written later, straight
    // to the file.
    const auto save = [&](bool bStreamed) {
        TXMLDocument doc;
        TXMLNode root = doc.CreateDocument(KProductXMLRootName);
        root.SetAttribute(QStringLiteral("ver"), KProductXMLVersion);
        TXMLImportExportSettings settings;
        TStreamedTaskTree tasks;
        SaveDataBaseToProductXML(*db, root, settings, nullptr, true, false, false, true, bStreamed ? &tasks : nullptr);
        const QString path = zuvtest::NewTempDir() + QStringLiteral("/out.xml");
        // The callback uses the tree object by reference while the file is being written, so that
        // object has to live until SaveToFile returns. Without streaming it was never filled and
        // the document already holds the tasks.
        doc.SaveToFile(path, tasks.Element(),
                       [&tasks](TXMLStreamWriter &aWriter, int aDepth) { tasks.Write(aWriter, aDepth); });
        return zuvtest::ReadFile(path).toStdString();
    };
    const std::string whole = save(false);
    // Equal output proves little if the sample lacks the difficult parts. These checks make sure
    // that the document has recurrences, reminders, dependencies, empty and filled formats,
    // escaped tabs and line breaks, and attributes with markup characters.
    for (const char *part : {"<Recurrence ", "<Reminder ", "<Places>", "<Dependency>", "<CustomFormat>",
                             "<CustomFormat />", "<Flag>", "<TaskNode Caption=\"\">", "&#09;tab&#10;line&#13; ",
                             "AppPath=\"\" />", "PPCAudioFile=\"&lt;x>\" />\n"})
        EXPECT_NE(whole.find(part), std::string::npos) << part;
    // Control characters XML cannot hold are left out, not written as references.
    for (const char *part : {"&#01;", "&#02;"})
        EXPECT_EQ(whole.find(part), std::string::npos) << part;
    // Any difference in indentation, escaping or the form of empty elements between the two ways
    // of writing fails here.
    EXPECT_EQ(save(true), whole);
}
