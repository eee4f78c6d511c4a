/*
 * Checks the conversion between MindManager maps in XML and the task database, in both directions.
 * Import tests read a map from a file, from literals or from nodes built in memory, and inspect
 * the tasks. A large group feeds small pieces of markup through SnippetErrors, which wraps them in
 * a one-topic map and returns the errors list as text; these tests fix what is reported as lost,
 * in which words, and what stays unreported. Export tests share a fixture with one small task
 * tree, check the written nodes, and read the written bytes back into a second database.
 */
#include "conversion/MindManagerXML.h"
#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/Services.h"
#include "support/TestSupport.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// Gives every caller a database of its own. The tests that read back an exported map need two at
// once, one as the source and one for the result.
std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

// Takes the direct children in tree order. A task without a title appears as an empty string and
// therefore still counts in the comparison.
QStringList Captions(const TTaskNode *aParent)
{
    QStringList r;
    for (const TTaskNode *c : aParent->Children())
        r << c->Caption();
    return r;
}

// The names are sorted, so a test does not depend on the order in which a map lists its contexts.
// The sort puts capitals before small letters, which is why "Errands" stands before "phone".
QStringList ContextNames(TTavoroDataBase &aDb, const TTaskNode *aTask)
{
    QStringList r;
    for (qint32 id : aTask->PlacesIDs())
        r << aDb.PlacesList().GetNameByID(id);
    r.sort();
    return r;
}

// Lists the element names with their prefixes in document order. Comparing the whole list
// therefore also fails when the writer adds an element or changes the order.
QStringList ChildNames(const TXMLNode &aNode)
{
    QStringList r;
    for (const TXMLNode &c : aNode.Children())
        r << c.NodeName();
    return r;
}

// The errors lines, one a line, of a map whose central topic "T" holds aSnippet (or, with
// bMapLevel, whose map holds it beside the central topic).
QString SnippetErrors(const char *aSnippet, bool bMapLevel, TTavoroDataBase *aDb = nullptr)
{
    const QString snippet = QString::fromUtf8(aSnippet);
    // The title "T" is added unless the snippet brings its own, which has to be its very first
    // element to be noticed. The title comes after the snippet, so a line that names the topic
    // cannot depend on the title having been met first.
    const QString topic = QStringLiteral("<ap:Topic OId=\"i\" Gen=\"0\" Dirty=\"0\">") + (bMapLevel ? QString() : snippet)
                          + (snippet.startsWith(QLatin1String("<ap:Text ")) ? QString()
                                                                             : QStringLiteral("<ap:Text PlainText=\"T\"/>"))
                          + QStringLiteral("</ap:Topic>");
    TXMLDocument doc;
    // The root declares ap and xsi with dummy addresses. Several snippets use the cor prefix
    // without any declaration, so the document class has to accept element names with undeclared
    // prefixes.
    doc.LoadFromString(QStringLiteral("<ap:Map xmlns:ap=\"a\" xmlns:xsi=\"x\" Dirty=\"0\" OId=\"m\"><ap:OneTopic>") + topic
                       + QStringLiteral("</ap:OneTopic>") + (bMapLevel ? snippet : QString()) + QStringLiteral("</ap:Map>"));
    // Owns the database when the caller passes none and keeps it alive until the import is over. A
    // caller that wants to look at the created tasks passes its own, which outlives this call.
    std::unique_ptr<TTavoroDataBase> own;
    if (!aDb) {
        own = NewDatabase();
        aDb = own.get();
    }
    QStringList errors;
    LoadFromMindManagerXML(*aDb, doc.DocumentElement(), nullptr, true, &errors);
    return errors.join(QLatin1Char('\n'));
}

} // namespace

TEST(MindManagerXML, ReadsTopicsIntoTasks)
{
    auto db = NewDatabase();
    TXMLDocument doc;
    doc.LoadFromFile(zuvtest::DataPath(QStringLiteral("mindmanager/map.xml")));
    // All levels are counted: the central topic, its six subtopics and the one below "Buy tiles"
    // make 8.
    EXPECT_EQ(LoadFromMindManagerXML(*db, doc.DocumentElement(), nullptr, true),
              QStringLiteral("New tasks: 8. New contexts: 3."));

    TTaskNode *root = db->TaskTreeRoot();
    // The central topic becomes an ordinary task at the top level, and its subtopics become that
    // task's children. The asserts matter because the children are taken by index from here on.
    ASSERT_EQ(Captions(root), QStringList{"Home renovation"});
    TTaskNode *home = root->Child(0);
    ASSERT_EQ(Captions(home), (QStringList{"Paint walls", "Buy tiles", "Call plumber", "Measure", "Upper case", ""}));
    EXPECT_EQ(Captions(home->Child(1)), QStringList{"Choose colour"});

    // 50 per cent marks a project, not a half-done task.
    EXPECT_TRUE(home->IsProject());
    EXPECT_FALSE(home->IsCompleted());
    EXPECT_EQ(home->Note(), (QStringList{"Budget is 5 & more", "Second line"}));
    EXPECT_EQ(ContextNames(*db, home), (QStringList{"Home", "Phone"}));

    TTaskNode *paint = home->Child(0);
    EXPECT_EQ(paint->CompletionDateTime(), zuvtest::FixedNow()); // completed at reading time
    EXPECT_FALSE(paint->IsProject());
    // Estimates are kept in days, so 30 hours give 30 / 24 = 1.25. The map has one duration, and
    // it fills both the estimate and its upper bound.
    EXPECT_DOUBLE_EQ(paint->Estimate(), 1.25); // 30 hours
    EXPECT_DOUBLE_EQ(paint->EstimateMax(), 1.25);

    TTaskNode *tiles = home->Child(1);
    EXPECT_EQ(tiles->ScheduleType(), 1);
    EXPECT_EQ(tiles->DueDateTime(), EncodeDate(2024, 3, 25)); // time of day dropped
    EXPECT_EQ(tiles->StartDateTime(), EncodeDate(2024, 3, 20));
    EXPECT_EQ(tiles->Child(0)->DueDateTime(), EncodeDate(2024, 3, 25)); // inherited

    TTaskNode *plumber = home->Child(2);
    EXPECT_EQ(plumber->DueDateTime(), EncodeDate(2024, 3, 25));
    // The deadline is kept and the start gives way, so the stored pair is never the wrong way
    // round.
    EXPECT_EQ(plumber->StartDateTime(), 0); // start after the deadline is left out
    EXPECT_EQ(ContextNames(*db, plumber), (QStringList{"Errands", "Phone"}));

    TTaskNode *measure = home->Child(3);
    EXPECT_EQ(measure->StartDateTime(), EncodeDate(2024, 3, 18));
    EXPECT_EQ(measure->DueDateTime(), 0);
    // A start date alone does not schedule a task: the type becomes 1 only together with a due
    // date, as for "Buy tiles" above.
    EXPECT_EQ(measure->ScheduleType(), 0);

    // Unreadable values are skipped.
    TTaskNode *bad = home->Child(5);
    EXPECT_FALSE(bad->IsProject());
    EXPECT_FALSE(bad->IsCompleted());
    // No errors list was passed, and still the unreadable date did not end the import. This
    // differs from the LifeBalance reader, which throws in that situation; here the field keeps
    // its 0.
    EXPECT_EQ(bad->DueDateTime(), 0);
    EXPECT_EQ(bad->Estimate(), 0);
    EXPECT_TRUE(db->TasksGUIDIndexRebuildNeeded());
}

TEST(MindManagerXML, RecognitionOfTheFormat)
{
    auto db = NewDatabase();
    TXMLDocument doc;
    // A well-formed outline document of another format. The root element decides, so nothing may
    // be read from it.
    doc.LoadFromString(QStringLiteral("<opml><body/></opml>"));
    try {
        LoadFromMindManagerXML(*db, doc.DocumentElement(), nullptr, true);
        FAIL() << "no exception";
    } catch (const ExImportXMLFormat &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid MindManager XML format."));
    }
    // Any letter case of the root; a map without a central topic is empty.
    doc.LoadFromString(QStringLiteral("<AP:MAP/>"));
    EXPECT_EQ(LoadFromMindManagerXML(*db, doc.DocumentElement(), nullptr, true),
              QStringLiteral("New tasks: 0. New contexts: 0."));
    EXPECT_EQ(db->TaskTreeRoot()->ChildCount(), 0);
}

TEST(MindManagerXML, NestingBeyondTheLimitIsRefused)
{
    // A document built in memory is not checked by the parser.
    TXMLDocument doc;
    TXMLNode node = doc.CreateDocument(QStringLiteral("ap:Map")).AddChild(QStringLiteral("ap:OneTopic"));
    // Each round adds a topic and its SubTopics element, that is two levels of XML for one level
    // of tasks, so the depth passes the limit well before the loop ends.
    for (int i = 0; i < kMaxXMLDepth + 5; ++i) {
        TXMLNode topic = node.AddChild(QStringLiteral("ap:Topic"));
        // The text gives each topic a title of its own, which makes the nested chain a regular map
        // apart from its depth.
        topic.AddChild(QStringLiteral("ap:Text")).SetAttribute(QStringLiteral("PlainText"), QString::number(i));
        // The next topic has to hang below SubTopics, since a topic placed directly inside another
        // one is not read as its child.
        node = topic.AddChild(QStringLiteral("ap:SubTopics"));
    }
    auto db = NewDatabase();
    // The refusal has to be an exception that can be caught. Recursion without a limit would
    // exhaust the stack on such a document.
    EXPECT_THROW(LoadFromMindManagerXML(*db, doc.DocumentElement(), nullptr, true), EXMLError);
}

// Holds the tree the export tests write: "Move house" with the children "Pack books" and "Book
// van", "Compare prices" below the latter, and "Other" beside the project. SetUp runs before each
// test, so a test may change the tasks freely.
class MindManagerExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Db = NewDatabase();
        TTaskNode *root = Db->TaskTreeRoot();
        Project = root->AddChild(QStringLiteral("Move house"), -1);
        Project->SetIsProject(true);
        // An empty line in the middle and characters that are markup in XML: both have to survive
        // in the preview attribute and in the paragraphs.
        Project->Note() = QStringList{"Boxes", "", "Keys & <labels>"};
        Done = Project->AddChild(QStringLiteral("Pack books"), -1);
        // A completed task without subtasks, so its share in the project's percentage is easy to
        // work out. The estimate of 1.25 days has to be written as 30 hours.
        Done->SetCompletionDateTimeRaw(EncodeDate(2024, 3, 1));
        Done->SetEstimate(1.25);
        Open = Project->AddChild(QStringLiteral("Book van"), -1);
        Open->SetScheduleType(1);
        // The due date has a time of day on purpose. The writer keeps 10:00, and the reader cuts
        // it off, so the two directions can be told apart.
        Open->SetDueDateTime(EncodeDateTime(2024, 4, 2, 10, 0, 0, 0));
        Open->SetStartDateTime(EncodeDate(2024, 3, 30));
        // "phone" is added before "Errands", against the alphabet, so the sorted order in the
        // written attribute cannot come about by accident.
        Open->PlacesIDs() = {Db->PlacesList().AddNewItem(QStringLiteral("phone"))->ID(),
                             Db->PlacesList().AddNewItem(QStringLiteral("Errands"))->ID()};
        Deep = Open->AddChild(QStringLiteral("Compare prices"), -1);
        Other = root->AddChild(QStringLiteral("Other"), -1);
    }

    // Creates the root element and returns the ap:OneTopic node below it, which is the place the
    // writer fills. The document belongs to the caller and has to outlive the returned node.
    TXMLNode NewMap(TXMLDocument &aDoc)
    {
        return aDoc.CreateDocument(QStringLiteral("ap:Map")).AddChild(QStringLiteral("ap:OneTopic"));
    }

    std::unique_ptr<TTavoroDataBase> Db;
    // These pointers refer to nodes inside Db's tree and own nothing. They are valid as long as Db
    // is.
    TTaskNode *Project = nullptr;
    TTaskNode *Done = nullptr;
    TTaskNode *Open = nullptr;
    TTaskNode *Deep = nullptr;
    TTaskNode *Other = nullptr;
};

TEST_F(MindManagerExport, WritesOneTaskWithItsSubtree)
{
    TXMLDocument doc;
    TXMLNode oneTopic = NewMap(doc);
    SaveToMindManagerXML(*Db, oneTopic, {Project});
    // The writer marks the node it was given as changed, not only the topic it adds below it.
    EXPECT_EQ(oneTopic.AttributeOr(QStringLiteral("Dirty")), QStringLiteral("0000000000000001"));
    ASSERT_EQ(ChildNames(oneTopic), QStringList{"ap:Topic"});
    const TXMLNode topic = oneTopic.Child(QStringLiteral("ap:Topic"));
    EXPECT_EQ(topic.AttributeOr(QStringLiteral("Dirty")), QStringLiteral("0000000000000001"));
    EXPECT_EQ(topic.AttributeOr(QStringLiteral("Gen")), QStringLiteral("0000000000000000"));
    // The subtopics come first; the written task's own level is the base, so it has no offset.
    EXPECT_EQ(ChildNames(topic), (QStringList{"ap:SubTopics", "ap:TopicViewGroup", "ap:Text", "ap:NotesGroup", "ap:Task"}));
    // The view element is written even when there is nothing to say. For the base level it is
    // empty, while two levels down it holds the collapsed mark.
    EXPECT_EQ(ChildNames(topic.Child(QStringLiteral("ap:TopicViewGroup"))), QStringList());
    EXPECT_EQ(topic.Child(QStringLiteral("ap:Text")).AttributeOr(QStringLiteral("PlainText")), QStringLiteral("Move house"));
    EXPECT_EQ(ChildNames(topic.Child(QStringLiteral("ap:Text"))), QStringList{"ap:Font"});

    const TXMLNode xhtml = FindXMLNodeByPath(QStringLiteral("ap:NotesGroup/ap:NotesXhtmlData"), topic);
    // Each line of the note ends in a carriage return and line feed, the last one too. The empty
    // second line therefore shows as two breaks in a row.
    EXPECT_EQ(xhtml.AttributeOr(QStringLiteral("PreviewPlainText")), QStringLiteral("Boxes\r\n\r\nKeys & <labels>\r\n"));
    const TXMLNode html = xhtml.Child(QStringLiteral("html"));
    EXPECT_EQ(html.AttributeOr(QStringLiteral("xmlns")), QStringLiteral("http://www.w3.org/1999/xhtml"));
    // The same note again as markup, one paragraph for each line. The empty line needs an empty
    // paragraph, or it would be lost when the map is read back.
    QStringList paragraphs;
    for (const TXMLNode &p : html.ChildrenNamed(QStringLiteral("p")))
        paragraphs << p.Text();
    EXPECT_EQ(paragraphs, (QStringList{"Boxes", "", "Keys & <labels>"}));

    // The project's own effort counts with its subtree's: one of four equal efforts is done.
    const TXMLNode task = topic.Child(QStringLiteral("ap:Task"));
    // The attributes are compared as an ordered list, so their order counts, and so does the
    // absence of others. The unit is written although the project has no estimate and hence no
    // DurationHours.
    EXPECT_EQ(task.Attributes(), (std::vector<std::pair<QString, QString>>{
                                     {"DurationUnit", "urn:mindjet:Hour"}, {"TaskPercentage", "25"}, {"Dirty", "0000000000000001"}}));

    const TXMLNode subTopics = topic.Child(QStringLiteral("ap:SubTopics"));
    const std::vector<TXMLNode> children = subTopics.Children();
    ASSERT_EQ(children.size(), 2u);
    // "Pack books" has no subtasks, so SubTopics is missing altogether and not written empty. It
    // lies one level below the written task, which is where the offset belongs.
    EXPECT_EQ(ChildNames(children[0]), (QStringList{"ap:TopicViewGroup", "ap:Text", "ap:Offset", "ap:Task"}));
    const TXMLNode offset = children[0].Child(QStringLiteral("ap:Offset"));
    // Numbers of this kind are written with a trailing point even when they are whole, and the
    // test holds the writer to that form.
    EXPECT_EQ(offset.AttributeOr(QStringLiteral("CX")), QStringLiteral("12."));
    EXPECT_EQ(offset.AttributeOr(QStringLiteral("CY")), QStringLiteral("0."));
    const TXMLNode doneTask = children[0].Child(QStringLiteral("ap:Task"));
    EXPECT_EQ(doneTask.AttributeOr(QStringLiteral("TaskPercentage")), QStringLiteral("100"));
    // The estimate goes back from days to hours: 1.25 x 24 = 30.
    EXPECT_EQ(doneTask.AttributeOr(QStringLiteral("DurationHours")), QStringLiteral("30"));

    EXPECT_EQ(ChildNames(children[1]), (QStringList{"ap:SubTopics", "ap:TopicViewGroup", "ap:Text", "ap:Offset", "ap:Task"}));
    const TXMLNode openTask = children[1].Child(QStringLiteral("ap:Task"));
    // A task that is neither done nor a project has no percentage at all. Writing one in between
    // would turn it into a project when the map is read back.
    EXPECT_FALSE(openTask.HasAttribute(QStringLiteral("TaskPercentage")));
    // The start at midnight is written with its time as well, so both dates have the same form.
    EXPECT_EQ(openTask.AttributeOr(QStringLiteral("StartDate")), QStringLiteral("2024-03-30T00:00:00"));
    EXPECT_EQ(openTask.AttributeOr(QStringLiteral("DeadlineDate")), QStringLiteral("2024-04-02T10:00:00"));
    // The contexts are joined by a semicolon and a blank in alphabetical order, although the task
    // lists "phone" first.
    EXPECT_EQ(openTask.AttributeOr(QStringLiteral("Categories")), QStringLiteral("Errands; phone"));
    EXPECT_FALSE(openTask.HasAttribute(QStringLiteral("DurationHours")));

    // Two levels below the written task: collapsed.
    const TXMLNode deep = FindXMLNodeByPath(QStringLiteral("ap:SubTopics/ap:Topic"), children[1]);
    const TXMLNode collapsed = FindXMLNodeByPath(QStringLiteral("ap:TopicViewGroup/ap:Collapsed"), deep);
    EXPECT_EQ(collapsed.AttributeOr(QStringLiteral("Collapsed")), QStringLiteral("true"));
    // The offset belongs to one level only. The task written and those two levels below it have
    // none.
    EXPECT_TRUE(deep.Child(QStringLiteral("ap:Offset")).IsNull());
}

TEST_F(MindManagerExport, WritesSeveralTasksUnderARootTopic)
{
    TXMLDocument doc;
    TXMLNode oneTopic = NewMap(doc);
    // Only one topic may stand below ap:OneTopic. With more than one task to write, the writer
    // therefore creates a topic of its own and puts the tasks below it.
    SaveToMindManagerXML(*Db, oneTopic, {Open, Other});
    ASSERT_EQ(ChildNames(oneTopic), QStringList{"ap:Topic"});
    const TXMLNode rootTopic = oneTopic.Child(QStringLiteral("ap:Topic"));
    EXPECT_EQ(ChildNames(rootTopic), (QStringList{"ap:SubTopics", "ap:TopicViewGroup", "ap:Text", "ap:Task"}));
    EXPECT_EQ(rootTopic.Child(QStringLiteral("ap:Text")).AttributeOr(QStringLiteral("PlainText")), QStringLiteral("ZUV"));
    const std::vector<TXMLNode> listed = rootTopic.Child(QStringLiteral("ap:SubTopics")).Children();
    // Checked before the elements are indexed, and at the same time proof that "Compare prices"
    // stays below its parent and is not listed beside it.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].Child(QStringLiteral("ap:Text")).AttributeOr(QStringLiteral("PlainText")), QStringLiteral("Book van"));
    // Levels count from 1 here: the second-level task gets the offset, its child is collapsed,
    // the top-level task neither.
    EXPECT_FALSE(listed[0].Child(QStringLiteral("ap:Offset")).IsNull());
    EXPECT_FALSE(FindXMLNodeByPath(QStringLiteral("ap:SubTopics/ap:Topic/ap:TopicViewGroup/ap:Collapsed"), listed[0]).IsNull());
    EXPECT_EQ(ChildNames(listed[1]), (QStringList{"ap:TopicViewGroup", "ap:Text", "ap:Task"}));

    // An empty list of tasks must leave the node exactly as it was, without a root topic and
    // without the changed mark.
    TXMLDocument empty;
    TXMLNode emptyTopic = NewMap(empty);
    SaveToMindManagerXML(*Db, emptyTopic, {});
    EXPECT_EQ(emptyTopic.ChildCount(), 0);
    EXPECT_FALSE(emptyTopic.HasAttribute(QStringLiteral("Dirty")));
    // Without a node to write into, the exporter has to return a null node, so the result can be
    // tested with IsNull() and no exception is needed.
    EXPECT_TRUE(ExportToMindManagerXML(*Other, TXMLNode(), 0, true, Db->PlacesList()).IsNull());
}

TEST_F(MindManagerExport, ReadsBackWhatItWrote)
{
    TXMLDocument doc;
    SaveToMindManagerXML(*Db, NewMap(doc), {Project});
    TXMLDocument reread;
    // Goes through the bytes and not through the nodes in memory, so the escaping of special
    // characters on writing and reading is covered too.
    reread.LoadFromBytes(doc.SaveToBytes());
    auto db2 = NewDatabase();
    // Four tasks, because "Other" was not among the tasks to be written: the project, its two
    // children and "Compare prices".
    EXPECT_EQ(LoadFromMindManagerXML(*db2, reread.DocumentElement(), nullptr, true),
              QStringLiteral("New tasks: 4. New contexts: 2."));
    TTaskNode *project = db2->TaskTreeRoot()->Child(0);
    EXPECT_EQ(project->Caption(), QStringLiteral("Move house"));
    // Nothing in the map says "project" directly. The 25 per cent worked out by the writer is what
    // makes the reader set the mark, since a value between 0 and 100 stands for a project.
    EXPECT_TRUE(project->IsProject());
    EXPECT_EQ(project->Note(), Project->Note());
    ASSERT_EQ(Captions(project), (QStringList{"Pack books", "Book van"}));
    // The date of completion is not compared: the reader takes 100 per cent as completed now, so 1
    // March cannot come back.
    EXPECT_TRUE(project->Child(0)->IsCompleted());
    EXPECT_DOUBLE_EQ(project->Child(0)->Estimate(), 1.25);
    TTaskNode *van = project->Child(1);
    EXPECT_EQ(van->DueDateTime(), EncodeDate(2024, 4, 2)); // the reader keeps whole days
    EXPECT_EQ(van->StartDateTime(), EncodeDate(2024, 3, 30));
    EXPECT_EQ(ContextNames(*db2, van), (QStringList{"Errands", "phone"}));
    EXPECT_EQ(Captions(van), QStringList{"Compare prices"});
}

TEST_F(MindManagerExport, WrittenMapsHoldOnlyWhatXMLCanHold)
{
    // Control characters such as U+0007 are not allowed in XML 1.0, not even in escaped form. The
    // writer has to remove them, or other programs could not open the map.
    Done->SetCaption(QStringLiteral("Pack\u0007 books"));
    Done->Note() = QStringList{QStringLiteral("\u001B[1mfragile\u001B[0m"), QStringLiteral("top shelf")};
    TXMLDocument doc;
    SaveToMindManagerXML(*Db, NewMap(doc), {Project});
    const QByteArray bytes = doc.SaveToBytes();
    // A second, independent reader judges the output. The project's own document class alone would
    // not show whether it is merely lenient about its own mistakes.
    QXmlStreamReader strict(bytes);
    // The prefixes are the map's own; only the characters are checked here.
    strict.setNamespaceProcessing(false);
    // atEnd() also becomes true on an error, so the loop ends on broken input too, and the error
    // is asked for afterwards.
    while (!strict.atEnd())
        strict.readNext();
    EXPECT_FALSE(strict.hasError()) << strict.errorString().toStdString();

    TXMLDocument reread;
    reread.LoadFromBytes(bytes, true);
    auto db2 = NewDatabase();
    LoadFromMindManagerXML(*db2, reread.DocumentElement(), nullptr, true);
    const TTaskNode *done = db2->TaskTreeRoot()->Child(0)->Child(0);
    EXPECT_EQ(done->Caption(), QStringLiteral("Pack books"));
    // Only the escape character itself is dropped. The "[1m" after it is ordinary text and stays.
    EXPECT_EQ(done->Note(), (QStringList{"[1mfragile[0m", "top shelf"}));
    // The preview attribute is written separately from the paragraphs, so it needs its own check.
    // The path leads to the first subtopic, which is "Pack books".
    EXPECT_EQ(FindXMLNodeByPath(QStringLiteral("ap:NotesGroup/ap:NotesXhtmlData"),
                                FindXMLNodeByPath(QStringLiteral("ap:SubTopics/ap:Topic"),
                                                  reread.DocumentElement().Child(QStringLiteral("ap:OneTopic"))
                                                      .Child(QStringLiteral("ap:Topic"))))
                  .AttributeOr(QStringLiteral("PreviewPlainText")),
              QStringLiteral("[1mfragile[0m\r\ntop shelf\r\n"));
}

TEST(MindManagerXML, ProgramStateIsNeverNamedAndEachLossOnceInTheUsersWords)
{
    // Each snippet stands in a topic "T" (or, with a map-level flag, beside the central topic).
    struct Case
    {
        const char *Snippet;
        bool MapLevel;
        const char *Named; // the errors line, or nothing for program state
    };
    // Pairs of cases show where the border runs. A bookmark named "T" is quiet because the topic's
    // title already says that, while "Start here" is reported; Milestone is quiet as false and
    // named as true.
    const Case cases[] = {
        // Program state, as the mapping program writes it into every map.
        {"<cor:Custom xmlns:cst0=\"c\" Uri=\"http://schemas.mindjet.com/MindManager/UpdateCompatibility/2004\" "
         "cst0:UpdatedNamedView=\"urn:mindjet:NamedView\" Index=\"0\"/>",
         true, nullptr},
        {"<ap:DocumentGroup><ap:DocumentProperties Language=\"en-US\" Author=\"Anna Berg\"/><ap:DocumentStatistics "
         "Words=\"12\"/><ap:PrintSettings Header=\"Page &amp;p\"/></ap:DocumentGroup>",
         true, nullptr},
        {"<ap:StyleGroup/><ap:MapViewGroup ViewIndex=\"0\"/><ap:MarkersSetGroup><ap:IconMarkersSets>"
         "<ap:IconMarkersSet><ap:Name Name=\"Priorities\"/></ap:IconMarkersSet></ap:IconMarkersSets></ap:MarkersSetGroup>"
         "<ap:NamedDefaultsId NamedDefaultsId=\"Default Map\"/>",
         true, nullptr},
        {"<ap:Text PlainText=\"T\" ReadOnly=\"false\" TextAlignment=\"urn:mindjet:Center\" Dirty=\"0\"><ap:Font Size=\"10.\" "
         "Name=\"Segoe UI\"/><ap:FontRange From=\"0\" To=\"1\"><ap:Font Bold=\"true\"/></ap:FontRange>"
         "<ap:IgnoreSpellingRange From=\"0\" To=\"1\" Word=\"Tbd\"/></ap:Text>",
         false, nullptr},
        {"<ap:Offset CX=\"1.\" CY=\"2.\"/><ap:Color FillColor=\"ff00ff00\"/><ap:SubTopicShape SubTopicShape=\"urn:mindjet:"
         "RoundedRectangle\"/><ap:CalloutFloatingTopicShape/><ap:TopicLayout TopicTextAndImagePosition=\"urn:mindjet:Left\"/>",
         false, nullptr},
        {"<ap:TopicViewGroup ViewIndex=\"0\"><ap:Collapsed Collapsed=\"true\"/></ap:TopicViewGroup>"
         "<ap:ModificationStamp Stamp=\"2024-03-20T12:00:00\"/><ap:ConditionalFormattingGroup><ap:Rule Name=\"Late tasks\"/>"
         "</ap:ConditionalFormattingGroup>",
         false, nullptr},
        {"<ap:Task DurationUnit=\"urn:mindjet:Day\" Milestone=\"false\" ReadOnlyStartDate=\"false\" "
         "ReadOnlyDueDate=\"false\" ReadOnlyDuration=\"false\" ReadOnlyEffort=\"false\" Dirty=\"0\"/>"
         "<ap:Hyperlink Url=\"u\" Absolute=\"true\"/>",
         false, nullptr},
        {"<ap:Task TaskPriority=\"urn:mindjet:Prio1\"/><ap:IconsGroup><ap:Icons><ap:Icon xsi:type=\"ap:StockIcon\" "
         "IconType=\"urn:mindjet:Prio1\"/></ap:Icons></ap:IconsGroup>",
         false, nullptr},
        // References to objects by their ids, whatever the id looks like.
        {"<ap:ObjectsSet OId=\"TwcFc9JPQvqdQcFm1yuG2w==\"><ap:ObjectsList><ap:ObjectReference "
         "OIdWeakRef=\"cbVEPVVRRKerzipDbPUnrQ==\"/><ap:ObjectReference OIdRef=\"+InenxAKTMmLoB0M/dRuyg==\"/>"
         "</ap:ObjectsList><ap:Name Name=\"Key Partners\"/></ap:ObjectsSet>",
         true, "ERROR: 1 text of the map was not converted, e.g. \"Key Partners\"."},
        // What the program made: a link's title it fetched from the address, the marker set's
        // name from the template, a drawn shape's default name.
        {"<ap:Hyperlink Url=\"https://x.example/issues\" Title=\"Issues · x · Example\" TitleAutoCreated=\"true\"/>",
         false, nullptr},
        {"<ap:Name Name=\"Project - Project Timeline\"/><ap:MarkersSetGroup/>", true, nullptr},
        {"<ap:DrawingObjects><ap:DrawingObject Name=\"Rounded Rectangle 15\"/><ap:DrawingObject Name=\"Text Box 19\">"
         "<ap:Text PlainText=\"Do it\"/></ap:DrawingObject></ap:DrawingObjects>",
         true, "ERROR: 1 text of the map was not converted, e.g. \"Do it\"."},
        // A boundary without a summary topic is drawing; markup holding no text of its own, or
        // only a text the output holds, is not a loss.
        {"<ap:OneBoundary><ap:Boundary><ap:BoundaryShape BoundaryShape=\"urn:mindjet:Curved\"/></ap:Boundary>"
         "</ap:OneBoundary><ap:Bookmark Name=\"T\"/><ap:Unknown Level=\"3\" Flag=\"true\"/>",
         false, nullptr},
        // Real losses: one line each, in the user's words.
        {"<ap:Task Resources=\"Anna\"/>", false,
         "ERROR: 1 task's resources were not converted, e.g. \"Anna\" of the topic \"T\"."},
        {"<ap:Task Milestone=\"true\"/>", false, "ERROR: 1 milestone of a task was not converted, e.g. the topic \"T\"."},
        {"<ap:Callouts><ap:Topic><ap:Text PlainText=\"ask first\"/></ap:Topic></ap:Callouts>", false,
         "ERROR: 1 callout of a topic was not converted, e.g. \"ask first\" of the topic \"T\"."},
        {"<ap:AttachmentGroup><ap:AttachmentData FileName=\"plan.pdf\" AttachmentId=\"x\"><cor:Uri>mmarch://bin/1.pdf"
         "</cor:Uri></ap:AttachmentData></ap:AttachmentGroup>",
         false, "ERROR: 1 attachment was not converted, e.g. \"plan.pdf\" of the topic \"T\"."},
        {"<ap:NotesGroup><ap:NotesXhtmlData><html><p>see<img src=\"1.png\"/></p></html></ap:NotesXhtmlData>"
         "<ap:NotesData ImageUri=\"1.png\"><cor:Uri>mmarch://bin/1.png</cor:Uri></ap:NotesData></ap:NotesGroup>",
         false, "ERROR: 1 picture inside a note was not converted, e.g. the topic \"T\"."},
        {"<ap:OneImage/>", false, "ERROR: 1 image of a topic was not converted, e.g. the topic \"T\"."},
        // An example stays on one line, and says in words what has no text.
        {"<ap:Text PlainText=\"two&#13;&#10;lines\"/><ap:OneImage/>", false,
         "ERROR: 1 image of a topic was not converted, e.g. the topic \"two lines\"."},
        {"<ap:Text PlainText=\"\"/><ap:OneImage/>", false,
         "ERROR: 1 topic holding only an image was not converted (each became a task without a title under the topic "
         "named), e.g. the top of the map."},
        {"<ap:Text PlainText=\"\"/><ap:Bookmark Name=\"Start here\"/>", false,
         "ERROR: 1 text of a topic was not converted, e.g. \"Start here\" of a topic without text."},
        {"<ap:IconsGroup><ap:Icons><ap:Icon IconType=\"file:///smile.ico\"/></ap:Icons></ap:IconsGroup>", false,
         "ERROR: 1 custom icon of a topic was not converted, e.g. the topic \"T\"."},
        {"<ap:Bookmark Name=\"Start here\"/>", false,
         "ERROR: 1 text of a topic was not converted, e.g. \"Start here\" of the topic \"T\"."},
        {"<ap:Legend><ap:Entry Title=\"Waiting on others\"/></ap:Legend>", true,
         "ERROR: 1 text of the map was not converted, e.g. \"Waiting on others\"."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Snippet);
        // A null Named stands for no errors and is turned into an empty text first, since a null
        // pointer must not be compared as a string. The whole text has to match, so one surplus
        // line fails the case.
        EXPECT_EQ(SnippetErrors(c.Snippet, c.MapLevel).toStdString(), c.Named ? c.Named : "");
    }
}

TEST(MindManagerXML, WhatOnlyTheProgramWritesIsQuietInItsPlaceWhateverItLooksLike)
{
    // Beside the program's values, the same elements hold what a person gave them, which stays
    // named.
    struct Case
    {
        const char *Snippet;
        bool MapLevel;
        // Named holds pieces that must occur in the errors text, Quiet pieces that must not.
        // Unlike the table above, the rest of the text is left open.
        std::vector<const char *> Named, Quiet;
    };
    // The address of a single ap:Hyperlink is not reported, but one inside a HyperlinkGroup is.
    // Two lost icons of one topic count as 2, yet the topic is given as the example only once.
    const Case cases[] = {
        // A custom icon is named once, as an icon, not by the signature it and its picture carry.
        {"<ap:IconsGroup><ap:Icons><ap:Icon xsi:type=\"ap:CustomIcon\" IconSignature=\"Wiv+KgAAAAAAAAAAAAAAAA==\"/>"
         "<ap:Icon xsi:type=\"ap:CustomIcon\" IconSignature=\"AsMsbgAAAAAAAAAAAAAAAA==\"/></ap:Icons>"
         "<ap:CustomIconImageData IconSignature=\"Wiv+KgAAAAAAAAAAAAAAAA==\" ImageType=\"urn:mindjet:IconImage\" "
         "Index=\"0\" CustomImageType=\"\"><cor:Uri xsi:nil=\"false\">mmarch://ico/2A2B895A.ico</cor:Uri>"
         "</ap:CustomIconImageData><ap:CustomIconImageData IconSignature=\"AsMsbgAAAAAAAAAAAAAAAA==\" Index=\"1\">"
         "<cor:Uri>mmarch://ico/6E620000.ico</cor:Uri></ap:CustomIconImageData></ap:IconsGroup>",
         false,
         {"ERROR: 2 custom icons of topics were not converted, e.g. the topic \"T\"."},
         {"Wiv+", "AsMs", "text of"}},
        // A link to another map caches a localized placeholder and the target's extension; the
        // title a person typed beside them is theirs.
        {"<ap:Hyperlink Url=\"..\\Design\\animation.mmap\" Absolute=\"false\" Name=\"\" Target=\"\" Hidden=\"false\" "
         "CachedName=\"超链接到图表&lt;/ct&gt;&lt;/al&gt;\" CachedDocumentExtension=\".mmap\" "
         "HyperlinkType=\"urn:mindjet:Unknown\" HyperlinkSourceHandling=\"urn:mindjet:CopySource\"/>",
         false, {}, {"ERROR"}},
        {"<ap:Hyperlink Url=\"..\\Design\\animation.mmap\" CachedName=\"Link to Map\" CachedDocumentExtension=\".mmap\" "
         "Title=\"Design review\" TitleAutoCreated=\"false\"/>",
         false, {"\"Design review\""}, {"Link to Map", ".mmap"}},
        // So does each link of a topic's group, with an id of its own.
        {"<ap:HyperlinkGroup><ap:IndexedHyperlink Index=\"0\" HyperlinkId=\"KueCOvcoQpmZCZlxTpVhwA==\" "
         "Url=\"https://i.example/a.png\" CachedName=\"Hyperlink to Map\" CachedDocumentExtension=\".pdf\" "
         "Title=\"报文\" TitleAutoCreated=\"false\"/></ap:HyperlinkGroup>",
         false, {"\"报文\"", "https://i.example/a.png"}, {"KueC", "Hyperlink to Map", ".pdf"}},
        {"<ap:HyperlinkGroup><ap:IndexedHyperlink Index=\"0\" Url=\"https://x.example/issues\" "
         "Title=\"Issues · x · Example\" TitleAutoCreated=\"true\"/></ap:HyperlinkGroup>",
         false, {"https://x.example/issues"}, {"Issues · x"}},
        {"<ap:HyperlinkGroup><ap:IndexedHyperlink Index=\"0\" Url=\"https://x.example/issues\" "
         "Title=\"12kg\" TitleAutoCreated=\"false\"/></ap:HyperlinkGroup>",
         false, {"\"12kg\""}, {}},
        // The Gantt view's zoom and scroll position, its splitter and columns.
        {"<ap:GanttViewOptions ChartTimeDelta=\"1.3888888992369175e-002\" ChartLeftMostTime=\"4.1275375e+004\" "
         "SplitterPos=\"312\" ChartShowHeader0=\"1\" ChartShowEmptyRows=\"0\" GridNameColumnIndex=\"1\"/>",
         true, {}, {"ERROR"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Snippet);
        const std::string errors = SnippetErrors(c.Snippet, c.MapLevel).toStdString();
        // Both texts are printed on failure, because a missing piece alone would not show what was
        // reported in its place.
        for (const char *named : c.Named)
            EXPECT_NE(errors.find(named), std::string::npos) << named << " in " << errors;
        // A case that lists "ERROR" here demands an empty errors list, as each reported line
        // begins with that word.
        for (const char *quiet : c.Quiet)
            EXPECT_EQ(errors.find(quiet), std::string::npos) << quiet << " in " << errors;
    }
}

TEST(MindManagerXML, WhatAPersonGaveATopicIsNamedWhateverItsValueLooksLike)
{
    // Each snippet stands in a topic "T". A property the user named and an icon they chose are
    // theirs, whatever the value looks like; what the program records about a topic is not.
    struct Case
    {
        const char *Snippet;
        const char *Named; // the errors lines, or nothing
    };
// The compiler joins the string literals that stand side by side, so the arguments have to be
// literals too. The value argument is a run of attributes, not a single value, because type,
// format and content sit in separate ones.
#define MM_PROPERTY(name, value)                                                                              \
    "<ap:CustomProperty CustomPropertyId=\"{6F9619FF-8B86-D011-B42D-00C04FC964FF}\" CustomPropertyName=\"" name \
    "\" IsFormulaTarget=\"false\"><ap:CustomPropertyValue " value " Dirty=\"0000000000000001\"/></ap:CustomProperty>"
// Adds the nesting in which properties are found. Several MM_PROPERTY calls can be passed one
// after the other without a comma, since they form one argument.
#define MM_PROPERTIES(properties)                                                                             \
    "<ap:BusinessDataGroup><ap:CustomPropertiesBusinessData><ap:CustomPropertyGroup>" properties              \
    "</ap:CustomPropertyGroup></ap:CustomPropertiesBusinessData></ap:BusinessDataGroup>"
// Takes any number of icons in a row. Where it is put before or after a task element in a case,
// the order is part of what is tested.
#define MM_ICONS(icons) "<ap:IconsGroup><ap:Icons>" icons "</ap:Icons></ap:IconsGroup>"
// The argument is the icon's name without the common prefix. The changed mark is there so that
// each case also covers an attribute that must not be reported.
#define MM_STOCK(type) \
    "<ap:Icon xsi:type=\"ap:StockIcon\" IconType=\"urn:mindjet:" type "\" Dirty=\"0000000000000001\"/>"
    // The priority line comes last although its icon stands second in the row. Whether that icon
    // is a loss is known only when the whole topic has been seen, because the task with the same
    // priority may follow the icons.
    const Case cases[] = {
        // Properties: a number, a date, a truth value, a code-like word, each under its own name.
        {MM_PROPERTIES(MM_PROPERTY("Budget", "Type=\"urn:mindjet:Number\" Format=\"urn:mindjet:Currency\" Number=\"1250.5\"")),
         "ERROR: 1 value of the property \"Budget\" was not converted, e.g. \"1250.5\" of the topic \"T\"."},
        {MM_PROPERTIES(MM_PROPERTY("Go-live", "Type=\"urn:mindjet:DateTime\" Format=\"urn:mindjet:Date\" "
                                              "DateTime=\"2024-05-01T00:00:00\"")),
         "ERROR: 1 value of the property \"Go-live\" was not converted, e.g. \"2024-05-01T00:00:00\" of the topic \"T\"."},
        {MM_PROPERTIES(MM_PROPERTY("Approved", "Type=\"urn:mindjet:Boolean\" Format=\"urn:mindjet:Boolean\" Boolean=\"true\"")
                           MM_PROPERTY("Tag", "Type=\"urn:mindjet:Text\" Format=\"urn:mindjet:Text\" Text=\"sm_root\"")),
         "ERROR: 1 value of the property \"Approved\" was not converted, e.g. \"true\" of the topic \"T\".\n"
         "ERROR: 1 value of the property \"Tag\" was not converted, e.g. \"sm_root\" of the topic \"T\"."},
        // A property left empty holds nothing.
        {MM_PROPERTIES(MM_PROPERTY("Budget", "Type=\"urn:mindjet:Number\" Format=\"urn:mindjet:Currency\" Number=\"\"")), nullptr},
        // Stock icons in words, once per kind; a priority icon only where the task carries no
        // priority, the icon before or after the task.
        {MM_ICONS(MM_STOCK("FlagGreen")), "ERROR: 1 green flag icon of a topic was not converted, e.g. the topic \"T\"."},
        {MM_ICONS(MM_STOCK("SmileyHappy") MM_STOCK("Prio1") MM_STOCK("ArrowRight") MM_STOCK("ExclamationMark")),
         "ERROR: 1 happy smiley icon of a topic was not converted, e.g. the topic \"T\".\n"
         "ERROR: 1 right arrow icon of a topic was not converted, e.g. the topic \"T\".\n"
         "ERROR: 1 exclamation mark icon of a topic was not converted, e.g. the topic \"T\".\n"
         "ERROR: 1 priority 1 icon of a topic was not converted, e.g. the topic \"T\"."},
        {"<ap:Task Milestone=\"false\" DurationUnit=\"urn:mindjet:Day\"/>" MM_ICONS(MM_STOCK("Prio3")),
         "ERROR: 1 priority 3 icon of a topic was not converted, e.g. the topic \"T\"."},
        {"<ap:Task TaskPriority=\"urn:mindjet:Prio2\"/>" MM_ICONS(MM_STOCK("Prio2")), nullptr},
        {MM_ICONS(MM_STOCK("Prio4")) "<ap:Task TaskPriority=\"urn:mindjet:Prio4\"/>", nullptr},
        // A task's values the reader does not take, each under its name whatever it looks like:
        // a number, a date, a truth value, a code-like word.
        {"<ap:Task EffortMinutes=\"120\"/>",
         "ERROR: 1 value of \"EffortMinutes\" was not converted, e.g. \"120\" of the topic \"T\"."},
        {"<ap:Task Baseline=\"2024-05-01T00:00:00\" Billable=\"yes\" Phase=\"sm_root\"/>",
         "ERROR: 1 value of \"Baseline\" was not converted, e.g. \"2024-05-01T00:00:00\" of the topic \"T\".\n"
         "ERROR: 1 value of \"Billable\" was not converted, e.g. the topic \"T\".\n"
         "ERROR: 1 value of \"Phase\" was not converted, e.g. \"sm_root\" of the topic \"T\"."},
        {"<ap:Task GeneralCost=\"250.\"/>",
         "ERROR: 1 value of \"GeneralCost\" was not converted, e.g. \"250.\" of the topic \"T\"."},
        // ...but not a cost that sets nothing, nor the totals the program works out.
        {"<ap:Task GeneralCost=\"0.\" ResourcesCost=\"0\" TotalCost=\"0\"/>", nullptr},
        {"<ap:Task ResourcesCost=\"800\" TotalCost=\"1050.\"/>", nullptr},
        // ...nor the task's program state: edit locks, ids, change times, units, defaults.
        {"<ap:Task EffortReadOnly=\"true\" CostReadOnly=\"false\" TaskId=\"{6F9619FF-8B86-D011-B42D-00C04FC964FF}\" "
         "ModifiedDate=\"2024-05-01T00:00:00\" DurationUnit=\"urn:mindjet:Hour\" Milestone=\"false\" Dirty=\"0\" "
         "Resources=\"\" Note=\"\"/>",
         nullptr},
        // Who created or changed a topic, and when, is the program's record; so is a colour, by
        // any name.
        {"<ap:RevisionGroup Dirty=\"0000000000000001\"><ap:Revision Author=\"Anna Berg\" Email=\"anna.berg@example.com\" "
         "Date=\"2024-03-20T12:00:00\" RevisionType=\"urn:mindjet:Created\"/><ap:Revision Author=\"Ben Ode\" "
         "Email=\"ben@example.com\" Date=\"2024-03-21T08:30:00\" RevisionType=\"urn:mindjet:Modified\"/></ap:RevisionGroup>",
         nullptr},
        {"<ap:RevisionGroup><ap:CreatedBy Name=\"Anna Berg\" EMail=\"anna.berg@example.com\"/></ap:RevisionGroup>", nullptr},
        {"<ap:Highlight bgColor=\"blue\" TextColour=\"dark red\" Note=\"check\"/>",
         "ERROR: 1 text of a topic was not converted, e.g. \"check\" of the topic \"T\"."},
        // A link's title the person typed, whatever it looks like; not one the program fetched.
        {"<ap:Hyperlink Url=\"https://x.example/a\" Title=\"Yes\" TitleAutoCreated=\"false\"/>"
         "<ap:Hyperlink Url=\"https://x.example/b\" Title=\"12kg\" TitleAutoCreated=\"true\"/>"
         "<ap:Hyperlink Url=\"https://x.example/c\" Title=\" 3.5h \" TitleAutoCreated=\"false\"/>",
         "ERROR: 2 texts of topics were not converted, e.g. \"Yes\" of the topic \"T\", \"3.5h\" of the topic \"T\"."},
    };
#undef MM_STOCK
#undef MM_ICONS
#undef MM_PROPERTIES
#undef MM_PROPERTY
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Snippet);
        // Newlines in the expected text separate the lines of the errors list, so the order of the
        // lines is checked as well as their wording.
        EXPECT_EQ(SnippetErrors(c.Snippet, false).toStdString(), c.Named ? c.Named : "");
    }
}

TEST(MindManagerXML, AStockIconIsNamedOnceForAllItsTopics)
{
    TXMLDocument doc;
    QString topics;
    // Gives four topics the same icon. Only the title differs, so the line can show which of them
    // are picked as examples.
    for (const char *caption : {"Plan", "Build", "Test", "Ship"})
        topics += QStringLiteral("<ap:Topic><ap:Text PlainText=\"%1\"/><ap:IconsGroup><ap:Icons><ap:Icon xsi:type=\"ap:StockIcon\" "
                                 "IconType=\"urn:mindjet:FlagGreen\"/></ap:Icons></ap:IconsGroup></ap:Topic>")
                      .arg(QLatin1String(caption));
    doc.LoadFromString(QStringLiteral("<ap:Map xmlns:ap=\"a\" xmlns:xsi=\"x\"><ap:OneTopic><ap:Topic><ap:Text PlainText=\"Roadmap\"/>"
                                      "<ap:SubTopics>%1</ap:SubTopics></ap:Topic></ap:OneTopic></ap:Map>")
                           .arg(topics));
    auto db = NewDatabase();
    QStringList errors;
    LoadFromMindManagerXML(*db, doc.DocumentElement(), nullptr, true, &errors);
    // All four are counted, but only the first two in map order are quoted. This keeps the line
    // short however often an icon is used.
    EXPECT_EQ(errors, QStringList{QStringLiteral("ERROR: 4 green flag icons of topics were not converted, e.g. the topic "
                                                 "\"Plan\", the topic \"Build\".")});
}

TEST(MindManagerXML, EachLineSaysWhatWasLostAndOfWhichTopic)
{
    // Each snippet stands in the topic "T" (or, with a map-level flag, beside it).
    struct Case
    {
        const char *Snippet;
        bool MapLevel;
        const char *Named;
    };
// Makes a subtopic that has no ap:Text element at all, which is not the same as one with an empty
// text. It still gets a task, and lines about it have to describe it in words.
#define MM_UNTITLED(content) "<ap:SubTopics><ap:Topic OId=\"u\">" content "</ap:Topic></ap:SubTopics>"
    // An unreadable date is reported on a line of its own with the value and a sample of the right
    // form. The other losses are counted, and the line grows into the plural from 2 on.
    const Case cases[] = {
        // A picture put on the map's background, under the name the program gave it.
        {"<ap:BackgroundObjects><ap:BackgroundObject Name=\"Image 1\" Dirty=\"0\"><ap:Image><ap:ImageData "
         "ImageType=\"urn:mindjet:PngImage\"><cor:Uri>mmarch://bin/1.png</cor:Uri></ap:ImageData><ap:ImageSize "
         "Width=\"120.\" Height=\"80.\"/></ap:Image></ap:BackgroundObject></ap:BackgroundObjects>",
         true, "ERROR: 1 picture on the map's background was not converted."},
        // A comment once, with who wrote it.
        {"<ap:Comments><ap:Comment Author=\"lrf\" Date=\"2024-03-20T12:00:00\"><ap:Text PlainText=\"Check the "
         "numbers\"/></ap:Comment><ap:Comment Author=\"Anna Berg\" Initials=\"AB\"><ap:Text PlainText=\"Agreed\"/>"
         "</ap:Comment></ap:Comments>",
         false,
         "ERROR: 2 comments on topics were not converted, e.g. \"Check the numbers\" by lrf on the topic \"T\", "
         "\"Agreed\" by Anna Berg on the topic \"T\"."},
        // A topic without a text element is named in words on every line.
        {MM_UNTITLED("<ap:IconsGroup><ap:Icons><ap:Icon xsi:type=\"ap:StockIcon\" IconType=\"urn:mindjet:ArrowUp\"/>"
                     "</ap:Icons></ap:IconsGroup>"),
         false, "ERROR: 1 up arrow icon of a topic was not converted, e.g. a topic without text."},
        {MM_UNTITLED("<ap:Task DeadlineDate=\"soon\"/>"), false,
         "ERROR: Could not read the \"due date\" value \"soon\" of a topic without text; it is left out (not a date "
         "like \"2024-07-25T00:00:00\")."},
        {MM_UNTITLED("<ap:NotesGroup><ap:NotesXhtmlData PreviewPlainText=\"Call first\"/></ap:NotesGroup>"), false,
         "ERROR: 1 note was not converted (its plain-text preview, which may be cut short, was read in its place), "
         "e.g. a topic without text."},
        {MM_UNTITLED("<ap:Bookmark Name=\"Start here\"/>"), false,
         "ERROR: 1 text of a topic was not converted, e.g. \"Start here\" of a topic without text."},
        // A topic put straight into a topic is not read, even when its text is its parent's.
        {"<ap:Topic OId=\"n\"><ap:Text PlainText=\"T\"/></ap:Topic>", false,
         "ERROR: 1 topic inside a topic but not among its subtopics was not converted, e.g. \"T\" of the topic "
         "\"T\"."},
    };
#undef MM_UNTITLED
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Snippet);
        // Each case here expects a line, so Named is compared directly and must not be left null.
        EXPECT_EQ(SnippetErrors(c.Snippet, c.MapLevel).toStdString(), c.Named);
    }
}

TEST(MindManagerXML, APictureOnTheBackgroundIsCountedOnceByTheImageItHolds)
{
    // Every object on a map's background has an image element; only a picture's holds an image.
#define MM_OBJECT(type, content, name)                                                                         \
    "<ap:BackgroundObject Dirty=\"0000000000000001\" OId=\"o\"><ap:BackgroundObjectType BackgroundObjectType=\"" \
    "urn:mindjet:" type "\"/><ap:Position CX=\"1.\" CY=\"2.\"/>" content "<ap:Name Name=\"" name "\"/>"        \
    "<ap:TitleGroup><ap:TitleText ReadOnly=\"false\"><ap:Font/></ap:TitleText></ap:TitleGroup></ap:BackgroundObject>"
// An image given by its data. For the count it matters that the element has some content; the
// reader is not asked to make a picture of it.
#define MM_BASE64 "<ap:ImageData ImageType=\"urn:mindjet:PngImage\"><cor:Base64>iVBORw0KGgo=</cor:Base64></ap:ImageData>"
// An image given by an address inside the map's archive. It has to count just like one with its
// data in place.
#define MM_URI "<ap:ImageData ImageType=\"urn:mindjet:PngImage\"><cor:Uri>mmarch://bin/1.png</cor:Uri></ap:ImageData>"
    // The objects' default names, such as "Image 13", must not turn up as lost texts. An empty
    // Named therefore demands silence about shapes, names and empty image elements alike.
    const struct
    {
        const char *Objects;
        const char *Named;
    } cases[] = {
        // A picture with its data, or with its address in the map's archive, under its default name.
        {MM_OBJECT("Image", MM_BASE64, "Image 13"), "ERROR: 1 picture on the map's background was not converted."},
        {MM_OBJECT("Image", MM_URI, "Image 1"), "ERROR: 1 picture on the map's background was not converted."},
        {MM_OBJECT("Image", MM_URI, "Image 1") MM_OBJECT("Image", MM_BASE64, "Image 2"),
         "ERROR: 2 pictures on the map's background were not converted."},
        // Shapes and text boxes with their empty image elements, and a picture left without an
        // image, hold none.
        {MM_OBJECT("Rectangle", "<ap:ImageData Dirty=\"0\"/>", "Rounded Rectangle 15")
             MM_OBJECT("Text", "<ap:Text PlainText=\"8\"/><ap:ImageData Dirty=\"0\"/>", "Text Box 19")
                 MM_OBJECT("Circle", "<ap:ImageData/>", "Circle 2")
                     MM_OBJECT("Image", "<ap:ImageData ImageType=\"urn:mindjet:PngImage\"><cor:Base64/></ap:ImageData>",
                               "Image 3"),
         ""},
        // ...but a text typed into a text box is named as the map's text.
        {MM_OBJECT("Text", "<ap:Text PlainText=\"Key Partners\"/><ap:ImageData/>", "Text Box 20")
             MM_OBJECT("Image", MM_BASE64, "Image 13"),
         "ERROR: 1 picture on the map's background was not converted.\n"
         "ERROR: 1 text of the map was not converted, e.g. \"Key Partners\"."},
    };
#undef MM_URI
#undef MM_BASE64
#undef MM_OBJECT
    for (const auto &c : cases) {
        // Kept in a variable because both calls below receive only a pointer into it. A temporary
        // would be gone before the trace message and the import had used it.
        const QByteArray snippet = QByteArrayLiteral("<ap:BackgroundObjects>") + c.Objects
                                   + QByteArrayLiteral("</ap:BackgroundObjects>");
        SCOPED_TRACE(snippet.constData());
        // Passed as map-level markup, because background objects belong to the map and not to a
        // topic. For the same reason the line gives no topic as an example.
        EXPECT_EQ(SnippetErrors(snippet.constData(), true).toStdString(), c.Named);
    }
    // A picture the map's style tiles behind everything is the map's look, as its colour is.
    EXPECT_EQ(SnippetErrors("<ap:StyleGroup><ap:BackgroundFill FillColor=\"ffffffff\"/><ap:BackgroundImageData "
                            "ImageTileOption=\"urn:mindjet:NoFlip\" ImageType=\"urn:mindjet:PngImage\"><cor:Base64>"
                            "iVBORw0KGgo=</cor:Base64></ap:BackgroundImageData></ap:StyleGroup>",
                            true)
                  .toStdString(),
              "");
}

TEST(MindManagerXML, ANoteHoldingOnlyAPictureStaysEmpty)
{
    // The plain-text preview stands for each picture with the object replacement character.
    struct Case
    {
        const char *Notes;
        // The lines the task's note should have after the import. An empty list means no note,
        // which differs from a note with one blank line.
        QStringList Note;
        const char *Named;
    };
    // The second case holds nothing but blanks, line breaks and picture marks, so it counts as
    // empty and brings no line about a lost note. In the third the text around the mark remains
    // and is split at the line break into two lines.
    const Case cases[] = {
        {"<ap:NotesXhtmlData PreviewPlainText=\"&#xFFFC;\"><html><p><img src=\"1.png\"/></p></html></ap:NotesXhtmlData>"
         "<ap:NotesData ImageUri=\"1.png\"/>",
         {},
         "ERROR: 1 picture inside a note was not converted, e.g. the topic \"T\"."},
        {"<ap:NotesXhtmlData PreviewPlainText=\" &#xFFFC;&#13;&#10;&#xFFFC; \"/><ap:NotesData ImageUri=\"1.png\"/>"
         "<ap:NotesData ImageUri=\"2.png\"/>",
         {},
         "ERROR: 2 pictures inside notes were not converted, e.g. the topic \"T\"."},
        // Beside a text, the preview still stands in for the note, without the pictures' marks.
        {"<ap:NotesXhtmlData PreviewPlainText=\"Sketch:&#xFFFC;&#13;&#10;1:50\"/><ap:NotesData ImageUri=\"1.png\"/>",
         {"Sketch:", "1:50"},
         "ERROR: 1 note was not converted (its plain-text preview, which may be cut short, was read in its place), e.g. "
         "\"T\".\n"
         "ERROR: 1 picture inside a note was not converted, e.g. the topic \"T\"."},
        {"<ap:NotesXhtmlData><html><p>see &#xFFFC;below</p></html></ap:NotesXhtmlData>", {"see below"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Notes);
        // Passed to SnippetErrors so that the database is still there afterwards and the note can
        // be checked beside the errors.
        auto db = NewDatabase();
        const QByteArray snippet = QByteArrayLiteral("<ap:NotesGroup>") + c.Notes + QByteArrayLiteral("</ap:NotesGroup>");
        EXPECT_EQ(SnippetErrors(snippet.constData(), false, db.get()).toStdString(), c.Named ? c.Named : "");
        EXPECT_EQ(db->TaskTreeRoot()->Child(0)->Note(), c.Note);
    }
}

TEST(MindManagerXML, ALabelHoldingOnlyTheRevisionRecordMakesNoTask)
{
    // The program records who made each topic, an empty relationship label too.
    TXMLDocument doc;
    // The relationship's label is a topic with an empty text and a revision record with an author
    // and a date. Neither the author nor the date may be taken for content.
    doc.LoadFromString(QStringLiteral(
        "<ap:Map xmlns:ap=\"a\"><ap:OneTopic><ap:Topic OId=\"c\"><ap:Text PlainText=\"Plan\"/></ap:Topic></ap:OneTopic>"
        "<ap:Relationships><ap:Relationship><ap:ConnectionGroup Index=\"0\"><ap:Connection><ap:ObjectReference "
        "OIdRef=\"c\"/></ap:Connection></ap:ConnectionGroup><ap:FloatingTopics><ap:Topic><ap:Text PlainText=\"\"/>"
        "<ap:RevisionGroup><ap:Revision Author=\"Anna Berg\" Date=\"2024-03-20T12:00:00\"/></ap:RevisionGroup></ap:Topic>"
        "</ap:FloatingTopics></ap:Relationship></ap:Relationships></ap:Map>"));
    auto db = NewDatabase();
    // Only "Plan" is counted. A label that did hold something would have to show up as a further
    // task or as a loss.
    EXPECT_EQ(LoadFromMindManagerXML(*db, doc.DocumentElement(), nullptr, true),
              QStringLiteral("New tasks: 1. New contexts: 0."));
    EXPECT_EQ(db->TaskTreeRoot()->Child(0)->ChildCount(), 0);
}

TEST(MindManagerXML, ALongRelationshipExampleKeepsBothTopics)
{
    // The two titles are far longer than an example may be. The 137 and 102 in the expected line
    // are their full lengths, so a reader of the errors file can tell how much was cut.
    const QString longFirst = QStringLiteral("Situation: Tình hình chống dịch COVID-19 ở các nước phương Tây và bài học cho "
                                             "Việt Nam trong giai đoạn mới của đại dịch toàn cầu hiện nay");
    const QString longSecond = QStringLiteral("Measures taken by the Nordic countries, region by region, from March 2020 "
                                              "to the end of the first wave");
    TXMLDocument doc;
    // Two relationships start at the same long topic. One leads to the short title "Sweden" and
    // the other to the second long title, so both ways of sharing the line are seen in one
    // message.
    doc.LoadFromString(
        QStringLiteral("<ap:Map xmlns:ap=\"a\"><ap:OneTopic><ap:Topic OId=\"c\"><ap:Text PlainText=\"COVID\"/><ap:SubTopics>"
                       "<ap:Topic OId=\"a\"><ap:Text PlainText=\"%1\"/></ap:Topic>"
                       "<ap:Topic OId=\"b\"><ap:Text PlainText=\"Sweden\"/></ap:Topic>"
                       "<ap:Topic OId=\"d\"><ap:Text PlainText=\"%2\"/></ap:Topic>"
                       "</ap:SubTopics></ap:Topic></ap:OneTopic><ap:Relationships>%3%4</ap:Relationships></ap:Map>")
            .arg(longFirst, longSecond,
                 QStringLiteral("<ap:Relationship><ap:ConnectionGroup Index=\"0\"><ap:Connection><ap:ObjectReference "
                                "OIdRef=\"a\"/></ap:Connection></ap:ConnectionGroup><ap:ConnectionGroup Index=\"1\">"
                                "<ap:Connection><ap:ObjectReference OIdRef=\"b\"/></ap:Connection></ap:ConnectionGroup>"
                                "</ap:Relationship>"),
                 QStringLiteral("<ap:Relationship><ap:ConnectionGroup Index=\"0\"><ap:Connection><ap:ObjectReference "
                                "OIdRef=\"a\"/></ap:Connection></ap:ConnectionGroup><ap:ConnectionGroup Index=\"1\">"
                                "<ap:Connection><ap:ObjectReference OIdRef=\"d\"/></ap:Connection></ap:ConnectionGroup>"
                                "</ap:Relationship>")));
    auto db = NewDatabase();
    QStringList errors;
    // The relationships refer to their topics by id only. The importer has to look up the titles
    // to write "first → second" in the line.
    LoadFromMindManagerXML(*db, doc.DocumentElement(), nullptr, true, &errors);
    // Beside a short topic a long one keeps the rest of the line; two long ones share it. Each
    // is cut as every example is, with its length.
    EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(),
              "ERROR: 2 relationships between two topics were not converted, e.g. \"Situation: Tình hình "
              "chống dịch COVID-19 ở các nước… (137 characters) → Sweden\", \"Situation: Tình hình chống d… (137 "
              "characters) → Measures taken by the Nordic … (102 characters)\".");
}

TEST(MindManagerXML, ANoteLinkWithinTheMapNamesTheTopicItLeadsTo)
{
    // The linked topic comes later in the map than the note; a link to no topic keeps its text.
    TXMLDocument doc;
    // The id contains a slash and equals signs and sits in quotes inside the link's address. It
    // has to be taken out whole to match the topic's OId.
    doc.LoadFromString(QStringLiteral(
        "<ap:Map xmlns:ap=\"a\"><ap:OneTopic><ap:Topic OId=\"p\"><ap:Text PlainText=\"Plan\"/><ap:NotesGroup>"
        "<ap:NotesXhtmlData><html xmlns=\"http://www.w3.org/1999/xhtml\"><p>check "
        "<a href=\"#xpointer(/descendant-or-self::ap:Topic[@OId='mrmx/lN2uMy2A=='])\">the budget</a> and "
        "<a href=\"#xpointer(/descendant-or-self::ap:Topic[@OId='gone'])\">the old plan</a></p></html>"
        "</ap:NotesXhtmlData></ap:NotesGroup><ap:SubTopics><ap:Topic OId=\"mrmx/lN2uMy2A==\">"
        "<ap:Text PlainText=\"Budget &amp; costs\"/></ap:Topic></ap:SubTopics></ap:Topic></ap:OneTopic></ap:Map>"));
    auto db = NewDatabase();
    QStringList errors;
    LoadFromMindManagerXML(*db, doc.DocumentElement(), nullptr, true, &errors);
    // The link's own words stay where they are, and the title follows in brackets. The link to the
    // id "gone" finds no topic and keeps just its words.
    EXPECT_EQ(db->TaskTreeRoot()->Child(0)->Note(),
              QStringList{QStringLiteral("check the budget (see \"Budget & costs\") and the old plan")});
    // Neither link counts as a loss, not even the one whose target does not exist.
    EXPECT_EQ(errors, QStringList());
}

// A note that links a long topic many times names it each time as the errors file would quote
// it, so the document does not grow by the whole title per link; a title on two lines is named
// on one.
TEST(MindManagerXML, ANoteLinkNamesALongTopicByAShortExcerpt)
{
    // Seven characters and a thousand more give the 1007 that appears in the excerpt.
    const QString title = QStringLiteral("Budget ") + QString(1000, QLatin1Char('x'));
    // A template for the three links: the first placeholder is the id of the topic, the second the
    // words shown in the note.
    const QString link = QStringLiteral("<a href=\"#xpointer(/descendant-or-self::ap:Topic[@OId='%1'])\">%2</a>");
    TXMLDocument doc;
    // The topics come after the note that links to them, so the titles can be filled in only once
    // the whole map is known.
    doc.LoadFromString(QStringLiteral("<ap:Map xmlns:ap=\"a\"><ap:OneTopic><ap:Topic OId=\"p\"><ap:Text PlainText=\"Plan\"/>"
                                      "<ap:NotesGroup><ap:NotesXhtmlData><html xmlns=\"http://www.w3.org/1999/xhtml\"><p>")
                       + link.arg(QStringLiteral("long"), QStringLiteral("one")) + QStringLiteral(", ")
                       + link.arg(QStringLiteral("long"), QStringLiteral("two")) + QStringLiteral(", ")
                       + link.arg(QStringLiteral("lines"), QStringLiteral("three"))
                       + QStringLiteral("</p></html></ap:NotesXhtmlData></ap:NotesGroup><ap:SubTopics>"
                                        "<ap:Topic OId=\"long\"><ap:Text PlainText=\"")
                       + title
                       + QStringLiteral("\"/></ap:Topic><ap:Topic OId=\"lines\"><ap:Text PlainText=\"First&#13;&#10;second\"/>"
                                        "</ap:Topic></ap:SubTopics></ap:Topic></ap:OneTopic></ap:Map>"));
    auto db = NewDatabase();
    QStringList errors;
    LoadFromMindManagerXML(*db, doc.DocumentElement(), nullptr, true, &errors);
    // The first 60 characters, an ellipsis and the full length. With two links the note grows by
    // two excerpts of this size and not by two titles of 1007 characters.
    const QString excerpt = title.left(60) + QStringLiteral("\u2026 (1007 characters)");
    // The same excerpt has to appear at both links to the long topic; it is not shortened further
    // the second time. The line break in the third title becomes a single blank, so the note
    // remains one line.
    EXPECT_EQ(db->TaskTreeRoot()->Child(0)->Note().join(QLatin1Char('\n')).toStdString(),
              QStringLiteral("one (see \"%1\"), two (see \"%1\"), three (see \"First second\")").arg(excerpt).toStdString());
    // Shortening a title inside a note loses nothing, because the linked topic is a task with its
    // full caption. So no line may be written for it.
    EXPECT_EQ(errors, QStringList());
}
