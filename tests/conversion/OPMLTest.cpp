#include "conversion/OPMLImportExportHelper.h"
#include "conversion/OPMLXML.h"
#include "conversion/XMLImportCfg.h"
#include "foundation/Exceptions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

TDateTime DT(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return EncodeDateTime(y, m, d, h, n, s, 0);
}

std::unique_ptr<TTavoroDataBase> NewDataBase()
{
    auto db = std::make_unique<TTavoroDataBase>(zuvtest::TempRoot() + QLatin1Char('/'));
    db->Clear(true);
    return db;
}

// Reads a document the way the converter does.
QString ReadOPML(TTavoroDataBase &aDataBase, const QByteArray &aBytes, bool bLoadCompletion = true,
                 TTaskNode *aTarget = nullptr, int aPosition = 0, QStringList *aErrors = nullptr)
{
    TXMLDocument doc;
    doc.LoadFromBytes(aBytes);
    TXMLImportExportSettings settings;
    TOPMLHelper helper;
    return LoadDataBaseFromOPMLXML(aDataBase, doc.DocumentElement(), aTarget, settings, helper, aPosition,
                                   bLoadCompletion, false, aErrors, true);
}

QByteArray WriteOPML(TTavoroDataBase &aDataBase, bool bSaveCompletion = true)
{
    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("opml"));
    root.SetAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    TXMLImportExportSettings settings;
    TOPMLHelper helper;
    SaveDataBaseToOPMLXML(aDataBase, root, settings, helper, nullptr, bSaveCompletion);
    return doc.SaveToBytes();
}

QByteArray Body(const QString &aOutlines)
{
    return (QStringLiteral("<opml version=\"2.0\"><body>") + aOutlines + QStringLiteral("</body></opml>")).toUtf8();
}

// Captions of the subtree in pre-order, nesting shown by brackets: "A[B[C] D] E".
QString Shape(const TTaskNode &aTask)
{
    QString s;
    for (int i = 0; i < aTask.ChildCount(); ++i) {
        if (i > 0)
            s += QLatin1Char(' ');
        const TTaskNode &child = *aTask.Child(i);
        s += child.Caption();
        if (child.ChildCount() > 0)
            s += QLatin1Char('[') + Shape(child) + QLatin1Char(']');
    }
    return s;
}

QString Contexts(TTavoroDataBase &aDataBase, const TTaskNode &aTask)
{
    QList<qint32> ids = aTask.PlacesIDs();
    return aDataBase.PlacesList().PlacesIDListToStr(ids, QStringLiteral(","), QString(), false);
}

// The attribute names of an element in document order, blank-separated.
QString AttributeNames(const TXMLNode &aNode)
{
    QStringList names;
    for (const auto &[name, value] : aNode.Attributes())
        names << name;
    return names.join(QLatin1Char(' '));
}

} // namespace

// ---- RFC 822 dates -------------------------------------------------------------------------

TEST(OPMLDates, WriterTextsAndRoundTrip)
{
    struct Case
    {
        TDateTime Value;
        const char *Text;
    } cases[] = {
        {DT(2024, 3, 15, 10, 30, 0), "Fri, 15 Mar 2024 10:30:00 GMT"},
        {DT(2024, 2, 29, 23, 59, 59), "Thu, 29 Feb 2024 23:59:59 GMT"},
        {DT(1999, 12, 5), "Sun, 05 Dec 1999 00:00:00 GMT"},
        {0, "Sat, 30 Dec 1899 00:00:00 GMT"},
        {DT(1899, 12, 29, 6, 0, 0), "Fri, 29 Dec 1899 06:00:00 GMT"},
        {DT(12, 1, 2, 3, 4, 5), "Mon, 02 Jan 0012 03:04:05 GMT"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DateTimeToRFC822Text(c.Value), QLatin1String(c.Text));
        EXPECT_DOUBLE_EQ(RFC822TextToDateTime(QLatin1String(c.Text)), c.Value) << c.Text;
    }
    // Milliseconds are dropped, not rounded up into the next second.
    EXPECT_EQ(DateTimeToRFC822Text(DT(2024, 3, 15, 10, 30, 0) + 999 * OneMillisecond),
              QStringLiteral("Fri, 15 Mar 2024 10:30:00 GMT"));
}

TEST(OPMLDates, ReaderAcceptsTheRFCVariantsAndIgnoresTheZone)
{
    const TDateTime expected = DT(2024, 3, 15, 10, 30, 0);
    for (const char *text : {"Fri, 15 Mar 2024 10:30:00 GMT", "15 Mar 2024 10:30:00 +0200", "Fri,15 mar 24 10:30 EST",
                             "  fri, 15 MAR 2024 10:30:00 z  ", "Mon, 15 Mar 2024 10:30:00 -0500",
                             "15 Mar 2024 10:30:00", "fri, 15 MAR 2024 10:30:00 gmt", "Fri, 15 Mar 2024 10:30:00 UTC",
                             "Fri, 15 Mar 2024 10:30:00 +0000"}) {
        EXPECT_DOUBLE_EQ(RFC822TextToDateTime(QLatin1String(text)), expected) << text;
    }
    EXPECT_DOUBLE_EQ(RFC822TextToDateTime(QStringLiteral("1 Jan 99 00:00 UT")), DT(1999, 1, 1));
    EXPECT_EQ(RFC822TextToDateTime(QString()), 0);
    EXPECT_EQ(RFC822TextToDateTime(QStringLiteral("   ")), 0);
}

TEST(OPMLDates, ReaderRefusesWhatIsNoDate)
{
    for (const char *text : {"2024-03-15T10:30:00", "Fri, 32 Mar 2024 10:30:00 GMT", "Fri, 15 Foo 2024 10:30:00 GMT",
                             "Fri, 15 Mar 2024 25:00:00 GMT", "Fri, 15 Mar 2024", "Fri, 15 Mar 2024 10:30:00 Mars",
                             "15 Mar 202 10:30", "Fri, 15 Mar 2024 10:30:00 GMT extra", "Fri, 29 Feb 2023 10:00 GMT",
                             "15 Mar 2024 10:3x", "15 Mar 2024 10::30", "+15 Mar 2024 10:30", "15 Mar 2024 10:30:",
                             "15 Mar 2024 :10:30", "15 Mar 2024 10:30:00:00", "15 Mar 2024 10",
                             // the usual width and layout, but no date
                             "Fri, 29 Feb 2023 10:00:00 GMT", "Xyz, 15 Mar 2024 10:30:00 GMT",
                             "Fri, 15 Mar 2024 10:30:60 GMT", "Fri, 1x Mar 2024 10:30:00 GMT",
                             "Fri, 15 Mar 2024 10:30:00 Mrs"}) {
        EXPECT_THROW(RFC822TextToDateTime(QLatin1String(text)), EConvertError) << text;
    }
}

// ---- Reading -------------------------------------------------------------------------------

TEST(OPMLRead, FixtureGivesTasksInDocumentOrderWithTheirFields)
{
    auto db = NewDataBase();
    const QString summary = ReadOPML(*db, zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("opml/outline.opml"))));
    EXPECT_EQ(summary, QStringLiteral("New tasks: 6. "));
    TTaskNode &root = *db->TaskTreeRoot();
    EXPECT_EQ(Shape(root), QStringLiteral("Garden[Buy seeds[Compare prices] Water plants] Paperwork Archive"));

    TTaskNode &garden = *root.Child(0);
    EXPECT_TRUE(garden.IsProject());
    EXPECT_EQ(garden.Priority(), 150);
    // Outlines are read from the last to the first: "Paperwork" created "errands" before.
    EXPECT_EQ(Contexts(*db, garden), QStringLiteral("errands, Outdoors"));
    EXPECT_EQ(garden.CreatedDateTime(), DT(2024, 3, 4, 9, 0, 0));
    EXPECT_FALSE(garden.IsCompleted());

    // Checked without a completion date: completed when read.
    TTaskNode &seeds = *garden.Child(0);
    EXPECT_EQ(seeds.CompletionDateTime(), zuvtest::FixedNow());
    EXPECT_EQ(seeds.Note(), QStringList({QStringLiteral("Tomatoes"), QStringLiteral("Basil")}));
    ASSERT_NE(db->FlagsList().FindFlagByName(QStringLiteral("Waiting")), nullptr);
    EXPECT_EQ(seeds.Flag(), db->FlagsList().FindFlagByName(QStringLiteral("Waiting"))->ID());
    EXPECT_TRUE(seeds.Starred());
    EXPECT_EQ(seeds.CreatedDateTime(), zuvtest::FixedNow());

    TTaskNode &compare = *seeds.Child(0);
    EXPECT_EQ(compare.Urgency(), 20);
    EXPECT_EQ(compare.Effort(), 80);
    EXPECT_EQ(compare.Priority(), 100);
    EXPECT_EQ(compare.TextTag(), QStringLiteral("shop"));
    EXPECT_EQ(compare.ScheduleType(), 1);
    EXPECT_EQ(compare.DueDateTime(), DT(2024, 3, 20, 17, 0, 0));
    EXPECT_EQ(compare.StartDateTime(), 0);

    TTaskNode &water = *garden.Child(1);
    EXPECT_EQ(water.ScheduleType(), 2);
    EXPECT_EQ(water.DueDateTime(), DT(2024, 3, 16, 8, 0, 0));
    EXPECT_EQ(water.RecurrencePattern().Interval(), 2);
    EXPECT_EQ(water.RecurrencePattern().GetInRFC5545Format(true), QStringLiteral("FREQ=DAILY;INTERVAL=2"));
    ASSERT_TRUE(water.ReminderCreated());
    EXPECT_EQ(water.ReminderItem().ReminderState(), rstEnabled);
    EXPECT_NEAR(water.ReminderItem().ReminderDateTime(), DT(2024, 3, 16, 7, 45, 0), OneSecond);

    // An empty due date still makes the task dated, without dates; "created" wins over
    // "CDateTime" when completion is read.
    TTaskNode &paper = *root.Child(1);
    EXPECT_EQ(paper.CompletionDateTime(), DT(2024, 3, 12, 14, 15, 30));
    EXPECT_EQ(paper.ScheduleType(), 1);
    EXPECT_EQ(paper.DueDateTime(), 0);
    EXPECT_EQ(paper.StartDateTime(), 0);
    EXPECT_EQ(paper.CreatedDateTime(), DT(2024, 2, 2, 8, 0, 0));
    EXPECT_EQ(Contexts(*db, paper), QStringLiteral("errands"));
    EXPECT_EQ(db->PlacesList().FindPlaceByName(QStringLiteral("errands")), db->PlacesList().FindPlaceByName(QStringLiteral("Errands")));

    EXPECT_TRUE(root.Child(2)->IsFolder());
    // The tasks read are in the GUID index.
    EXPECT_EQ(db->FindTaskByGUIDIndexed(compare.GUID()), &compare);
}

TEST(OPMLRead, WithoutCompletionTheDatesAndRulesOfDoneWorkStayOut)
{
    auto db = NewDataBase();
    ReadOPML(*db, zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("opml/outline.opml"))), false);
    TTaskNode &root = *db->TaskTreeRoot();
    TTaskNode &water = *root.Child(0)->Child(1);
    EXPECT_EQ(water.ScheduleType(), 1);
    EXPECT_FALSE(water.RecurrencePatternCreated());
    // A completion date is not read; a checked status without one still completes.
    EXPECT_FALSE(root.Child(1)->IsCompleted());
    EXPECT_EQ(root.Child(0)->Child(0)->CompletionDateTime(), zuvtest::FixedNow());
    // "CDateTime" is the creation date now; "created" is ignored.
    EXPECT_EQ(root.Child(1)->CreatedDateTime(), DT(2024, 2, 1, 8, 0, 0));
    EXPECT_EQ(root.Child(0)->CreatedDateTime(), zuvtest::FixedNow());
}

TEST(OPMLRead, TargetTaskAndPositionKeepTheDocumentOrder)
{
    auto db = NewDataBase();
    TTaskNode &root = *db->TaskTreeRoot();
    TTaskNode *parent = root.AddChild(QStringLiteral("P"), -1);
    parent->AddChild(QStringLiteral("x"), -1);
    parent->AddChild(QStringLiteral("y"), -1);
    const QByteArray doc = Body(QStringLiteral("<outline text=\"a\"/><outline text=\"b\"><outline text=\"c\"/></outline>"));
    EXPECT_EQ(ReadOPML(*db, doc, true, parent, 1), QStringLiteral("New tasks: 3. "));
    EXPECT_EQ(Shape(root), QStringLiteral("P[x a b[c] y]"));
    ReadOPML(*db, doc, true, parent, 99);
    ReadOPML(*db, doc, true, parent, -1);
    EXPECT_EQ(Shape(root), QStringLiteral("P[x a b[c] y a b[c] a b[c]]"));
}

TEST(OPMLRead, EmptyReminderDateSetsNoReminder)
{
    auto db = NewDataBase();
    ReadOPML(*db, Body(QStringLiteral("<outline text=\"a\" ReminderDateTime=\"\"/>")));
    TTaskNode &task = *db->TaskTreeRoot()->Child(0);
    EXPECT_FALSE(task.ReminderCreated() && task.ReminderItem().ReminderState() == rstEnabled);
}

TEST(OPMLRead, RootAndSwitches)
{
    auto db = NewDataBase();
    try {
        ReadOPML(*db, QByteArrayLiteral("<outlines><body/></outlines>"));
        FAIL() << "no error";
    } catch (const ExImportXMLFormat &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid OPML format."));
    }
    // Root name without case; a document without "body" is empty.
    EXPECT_EQ(ReadOPML(*db, QByteArrayLiteral("<OPML/>")), QStringLiteral("New tasks: 0. "));

    TXMLDocument doc;
    doc.LoadFromBytes(Body(QStringLiteral("<outline text=\"a\"/>")));
    TXMLImportExportSettings settings;
    settings.ToDoItems = false;
    EXPECT_EQ(LoadDataBaseFromOPMLXML(*db, doc.DocumentElement(), nullptr, settings, TOPMLHelper(), 0, true, false,
                                      nullptr),
              QStringLiteral("New tasks: 0. "));
    EXPECT_EQ(db->TaskTreeRoot()->ChildCount(), 0);
}

TEST(OPMLRead, UnreadableOutlinesNameTheOutlineAndAttribute)
{
    struct Case
    {
        const char *Outlines;
        const char *Message;
    } cases[] = {
        {"<outline _note=\"n\"/>",
         "EConvertError: The outline has no \"text\" attribute. OPML XML Node: \"\" Attribute: \"text\""},
        {"<outline text=\"a\" Importance=\"high\"/>",
         "EConvertError: 'high' is not a valid integer value OPML XML Node: \"a\" Attribute: \"Importance\""},
        {"<outline text=\"a\" IsFolder=\"yes\"/>",
         "EConvertError: 'yes' is not a valid boolean value OPML XML Node: \"a\" Attribute: \"IsFolder\""},
        {"<outline text=\"a\" DueDateTime=\"\" StartDateTime=\"tomorrow\"/>",
         "EConvertError: 'tomorrow' is not a valid RFC 822 date OPML XML Node: \"a\" Attribute: \"StartDateTime\""},
        // Each enclosing outline wraps the message again, naming the attribute it read last; the
        // class of the wrapping is said once.
        {"<outline text=\"top\"><outline text=\"mid\"><outline text=\"low\" Effort=\"1.5\"/></outline></outline>",
         "ExLoadError: EConvertError: '1.5' is not a valid integer value OPML XML Node: \"low\" "
         "Attribute: \"Effort\" OPML XML Node: \"mid\" Attribute: \"created\" OPML XML Node: \"top\" Attribute: "
         "\"created\""},
    };
    for (const Case &c : cases) {
        auto db = NewDataBase();
        try {
            ReadOPML(*db, Body(QString::fromUtf8(c.Outlines)));
            ADD_FAILURE() << "no error for " << c.Outlines;
        } catch (const ExLoadError &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message)) << c.Outlines;
        }
    }
}

TEST(OPMLRead, WithAnErrorsListUnreadableAttributesCostOnlyThemselves)
{
    const auto left = [](const char *aName, const char *aValue, const char *aOutline, const char *aReason) {
        return QStringLiteral("ERROR: Could not read the \"%1\" value \"%2\" of the outline \"%3\"; it is left out "
                              "(%4).")
            .arg(QString::fromUtf8(aName), QString::fromUtf8(aValue), QString::fromUtf8(aOutline),
                 QString::fromUtf8(aReason));
    };
    auto db = NewDataBase();
    QStringList errors;
    ReadOPML(*db,
             Body(QStringLiteral(
                 "<outline text=\"top\" IsFolder=\"yes\" Urgency=\"120\">"
                 "<outline _note=\"n\"/>"
                 "<outline text=\"done\" _status=\"checked\" Completion=\"last week\" Effort=\"60\"/>"
                 "<outline text=\"remind\" ReminderDateTime=\"soon\"/>"
                 "<outline text=\"two&#10;lines\" Importance=\"high\"/>"
                 "</outline>")),
             true, nullptr, 0, &errors);
    // An outline without "text" is carried with all below it, with an empty caption: nothing is
    // lost to name. A caption's line break is a blank in the line that names it. The lines follow
    // the file, though its lists are read last-first.
    EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(),
              QStringList({left("IsFolder", "yes", "top", "not true or false"),
                           left("Completion", "last week", "done", "not a date like \"Tue, 25 Jul 2006 19:33:21 GMT\""),
                           left("ReminderDateTime", "soon", "remind", "not a date like \"Tue, 25 Jul 2006 19:33:21 GMT\""),
                           left("Importance", "high", "two lines", "not a whole number")})
                  .join(QLatin1Char('\n'))
                  .toStdString());
    TTaskNode &root = *db->TaskTreeRoot();
    ASSERT_EQ(Shape(root), QStringLiteral("top[ done remind two\nlines]"));
    const TTaskNode &top = *root.Child(0);
    EXPECT_FALSE(top.IsFolder());
    EXPECT_EQ(top.Urgency(), 120);
    EXPECT_EQ(top.Child(0)->Note(), QStringList{QStringLiteral("n")});
    // The date is lost, not the fact that the task is done.
    EXPECT_TRUE(top.Child(1)->IsCompleted());
    EXPECT_EQ(top.Child(1)->Effort(), 60);
    EXPECT_FALSE(top.Child(2)->ReminderCreated() && top.Child(2)->ReminderItem().ReminderState() == rstEnabled);
}

TEST(OPMLRead, WhatAUserWroteIsNamedInTheirWordsAndProgramStateIsNot)
{
    struct Case
    {
        const char *Head, *Outline, *Named;
    } cases[] = {
        // Texts a person wrote that no task holds: a second column keeps the name its user gave it.
        {"", "<outline text=\"a\" English=\"house\"/>",
         "ERROR: 1 value of \"English\" was not converted, e.g. \"house\" of the item \"a\"."},
        {"", "<outline text=\"a\" category=\"/Work/Calls\"/>",
         "ERROR: 1 value of \"category\" was not converted, e.g. \"/Work/Calls\" of the item \"a\"."},
        {"", "<outline text=\"a\" title=\"Another\"/>",
         "ERROR: 1 value of \"title\" was not converted, e.g. \"Another\" of the item \"a\"."},
        {"", "<outline text=\"a\" type=\"include\" url=\"https://x.example/l.opml\"/>",
         "ERROR: 1 \"include\" outline's content was not converted (it is not fetched from the address in the "
         "note), e.g. \"a\"."},
        {"", "<outline text=\"a\"><note>see below</note></outline>",
         "ERROR: 1 value of \"note\" was not converted, e.g. \"see below\" of the item \"a\"."},
        {"", "<outline text=\"a\"><x:image xmlns:x=\"urn:x\" src=\"b.png\" width=\"40\"/></outline>",
         "ERROR: 1 value of \"image\" was not converted, e.g. \"b.png\" of the item \"a\"."},
        {"<description>Notes for the spring term</description>", "<outline text=\"a\"/>",
         "ERROR: 1 value of \"description\" was not converted, e.g. \"Notes for the spring term\"."},
        // Tags given to the whole document, one value each, whatever they look like.
        {"<title>Garden</title><tags><tag>Tests</tag><tag>2024</tag><tag>Work</tag></tags>", "<outline text=\"a\"/>",
         "ERROR: 3 values of \"tag\" were not converted, e.g. \"Tests\", \"2024\"."},
        {"<tags>Tests, Work</tags>", "<outline text=\"a\"/>",
         "ERROR: 1 value of \"tags\" was not converted, e.g. \"Tests, Work\"."},
        // A commented-out line is a mark the user set; named once per file, with the items.
        {"", "<outline text=\"a\"><outline text=\"draft\" isComment=\"true\"/><outline text=\"old\" isComment=\" TRUE\">"
             "<outline text=\"under\"/></outline></outline>",
         "ERROR: 2 outlines marked as comments were converted as ordinary tasks, e.g. \"draft\", \"old\"."},
        // A caption's line break is a blank in the example; an item without text says so.
        {"", "<outline text=\"a\"><outline text=\"two&#13;&#10;lines\" English=\"house\"/>"
             "<outline text=\"\" English=\"tree\"/></outline>",
         "ERROR: 2 values of \"English\" were not converted, e.g. \"house\" of the item \"two lines\", \"tree\" of "
         "an item without text."},
        // What is carried, what is empty, and values that are no text of a person.
        {"", "<outline text=\"a\" title=\"a\" type=\"link\" url=\"https://x.example\"/>", ""},
        {"", "<outline text=\"a\" type=\"rss\" xmlUrl=\"https://x.example/f\" htmlUrl=\"https://x.example\"/>", ""},
        {"", "<outline title=\"a\"/>", ""},
        {"", "<outline text=\"a\" English=\"\" xmlns:x=\"urn:x\"/>", ""},
        {"", "<outline text=\"a\" isComment=\"false\" language=\"en-GB\" modified=\"2024-03-04T08:12:40Z\" "
             "uid=\"3f2504e0-4f89-11d3-9a0c-0305e82c3301\" key=\"aGVsbG8gd29ybGQxMjM0\" tint=\"#a0b0c0\"/>",
         ""},
        {"", "<outline text=\"a\"><meta><size>12pt</size><seen>false</seen></meta></outline>", ""},
        // Values a program made: the item's text again (URL-encoded, as markup), no value.
        {"", "<outline text=\"a\" _mubu_text=\"%3Cspan%3Ea%3C%2Fspan%3E\" title=\"%61\" _owner=\"null\" "
             "_extra=\"undefined\" structure=\"headline\"/>",
         ""},
        // How outliners show their items.
        {"", "<outline text=\"a\" _pinned=\"true\" icon=\"star\" _icon=\"s\" color=\"#f00\" _color=\"red\" "
             "colour=\"red\" colorLabel=\"2\" heading=\"h1\" id=\"7\" _id=\"x\" collapsed=\"true\" _collapsed=\"true\" "
             "isBreakpoint=\"true\" pgfnum=\"1.2\" thumbWidth=\"120\" thumbHeight=\"80\"/>",
         ""},
        // Kinds an outliner marks its items with: every outline is a task.
        {"", "<outline text=\"a\" type=\"task\" checkbox=\"true\"/>", ""},
        // Dynalist's and Workflowy's exports, and an outliner's settings.
        {"<title>Garden</title><flavor>dynalist</flavor><source>https://dynalist.io</source>",
         "<outline text=\"a\" checkbox=\"true\" checked=\"false\" _note=\"n\"/>", ""},
        {"<ownerEmail>anna@example.org</ownerEmail>", "<outline text=\"a\" _complete=\"true\"/>", ""},
        // The head describes the file and the program that wrote it, whatever it calls its parts.
        {"<generator>https://github.com/edavis/org-opml</generator><urlPublic>http://a.example/x.opml</urlPublic>"
         "<urlJson>http://a.example/x.json</urlJson><urlUpdateSocket>ws://a.example:1229/</urlUpdateSocket>"
         "<ownerTwitterScreenName>anna</ownerTwitterScreenName><link>https://blog.example</link>"
         "<feed>https://blog.example/rss</feed><cactusUrl>file://localhost/Users/anna/a.opml</cactusUrl>"
         "<category>/Work</category>",
         "<outline text=\"a\"/>", ""},
        {"<checkSpellingWhileTyping>Wording</checkSpellingWhileTyping><expansionState>1,3</expansionState>"
         "<vertScrollState>2</vertScrollState><windowTop>1</windowTop><windowLeft>2</windowLeft>"
         "<windowBottom>3</windowBottom><windowRight>4</windowRight><docs>http://opml.org/spec2.opml</docs>"
         "<title>Garden</title><dateCreated>Mon, 04 Mar 2024 08:12:40 GMT</dateCreated>"
         "<dateModified>Mon, 04 Mar 2024 08:12:40 GMT</dateModified><ownerName>Anna</ownerName>"
         "<ownerEmail>anna@example.org</ownerEmail><ownerId>https://anna.example</ownerId>",
         "<outline text=\"a\"/>", ""},
    };
    for (const Case &c : cases) {
        auto db = NewDataBase();
        QStringList errors;
        ReadOPML(*db,
                 (QStringLiteral("<opml version=\"2.0\"><head>") + QString::fromUtf8(c.Head)
                  + QStringLiteral("</head><body>") + QString::fromUtf8(c.Outline) + QStringLiteral("</body></opml>"))
                     .toUtf8(),
                 true, nullptr, 0, &errors);
        EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), c.Named) << c.Head << c.Outline;
        EXPECT_EQ(db->TaskTreeRoot()->Child(0)->Caption(), QStringLiteral("a")) << c.Outline;
    }
}

// An attribute the reader does not know is left unnamed for its name, never for how its value looks.
TEST(OPMLRead, AnUnknownAttributeIsNamedUnlessItsNameSaysItIsProgramState)
{
    const auto named = [](const char *aName, const QString &aExample) {
        return QStringLiteral("ERROR: 1 value of \"%1\" was not converted, e.g. %2.").arg(QLatin1String(aName), aExample);
    };
    const auto value = [](const char *aValue) { return QStringLiteral("\"%1\" of the item \"a\"").arg(QLatin1String(aValue)); };
    const QString mark = QStringLiteral("the item \"a\"");
    struct Case
    {
        const char *Name, *Value;
        QString Named; // '' for none
    } cases[] = {
        // A person's settings under names no outliner here declares, in each shape of value.
        {"due", "2024-05-01", named("due", value("2024-05-01"))},
        {"remindAt", "2024-05-01T09:00:00Z", named("remindAt", value("2024-05-01T09:00:00Z"))},
        {"at", "10:30", named("at", value("10:30"))},
        {"priority", "2", named("priority", value("2"))},
        {"rank", "-1.5", named("rank", value("-1.5"))},
        {"done", "yes", named("done", mark)},
        {"starred", "true", named("starred", mark)},
        {"estimate", "30m", named("estimate", value("30m"))},
        {"estimate", "PT30M", named("estimate", value("PT30M"))},
        {"percent", "50%", named("percent", value("50%"))},
        {"tags", "sm_root", named("tags", value("sm_root"))},
        {"tags", "de_CH", named("tags", value("de_CH"))},
        {"tags", "release-2024-q3-launch", named("tags", value("release-2024-q3-launch"))},
        // Names that hold a program's word inside a word of their own.
        {"guide", "Read chapter 2 first", named("guide", value("Read chapter 2 first"))},
        {"recreated", "2024-05-01", named("recreated", value("2024-05-01"))},
        // Values that set nothing.
        {"done", "no", {}},
        {"rank", "0", {}},
        {"estimate", "0.", {}},
        {"due", "none", {}},
        {"tags", "[]", {}},
        // Names that say what an outliner keeps for itself, with values of those shapes, and the
        // publishing marks of a blogging outliner.
        {"lastModified", "2024-05-01", {}},
        {"whenLastSave", "Mon, 04 Mar 2024 08:12:40 GMT", {}},
        {"dateCreated", "10:30", {}},
        {"ctSaves", "1234", {}},
        {"versionClient", "0.52", {}},
        {"versionServer", "PT30M", {}},
        {"_position_x", "120", {}},
        {"_position_y", "-1.5", {}},
        {"colorLabel", "2", {}},
        {"_user_id", "12345", {}},
        {"thumbWidth", "50%", {}},
        {"expanded", "yes", {}},
        {"language", "de_CH", {}},
        {"flLiveBlog", "true", {}},
        {"flNotInChronology", "false", {}},
        {"flPreview", "true", {}},
        {"flDiscusComments", "false", {}},
        {"flDisquaComments", "true", {}},
        {"menuEnabled", "true", {}},
        {"storySerialNum", "17", {}},
        // Values no person sets, whatever the name.
        {"ref", "3f2504e0-4f89-11d3-9a0c-0305e82c3301", {}},
        {"owner", "null", {}},
        {"due", " ", {}},
    };
    for (const Case &c : cases) {
        auto db = NewDataBase();
        QStringList errors;
        ReadOPML(*db, Body(QStringLiteral("<outline text=\"a\" %1=\"%2\"/>").arg(QLatin1String(c.Name), QLatin1String(c.Value))),
                 true, nullptr, 0, &errors);
        EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), c.Named.toStdString()) << c.Name << "=" << c.Value;
    }

    // Values shaped like program state on one item, each its own line in the order met; an
    // outliner's tags, one of them shaped like a language code.
    auto db = NewDataBase();
    QStringList errors;
    ReadOPML(*db,
             Body(QStringLiteral("<outline text=\"Pay rent\" due=\"2024-05-01\" priority=\"2\" estimate=\"30m\" "
                                 "done=\"yes\" starred=\"true\" percent=\"50%\"/><outline text=\"Home\" tags=\"sm_root\"/>"
                                 "<outline text=\"Links\" tags=\"rel_root\"/><outline text=\"Car\" tags=\"errands\"/>")),
             true, nullptr, 0, &errors);
    EXPECT_EQ(errors,
              (QStringList{
                  QStringLiteral("ERROR: 1 value of \"due\" was not converted, e.g. \"2024-05-01\" of the item \"Pay rent\"."),
                  QStringLiteral("ERROR: 1 value of \"priority\" was not converted, e.g. \"2\" of the item \"Pay rent\"."),
                  QStringLiteral("ERROR: 1 value of \"estimate\" was not converted, e.g. \"30m\" of the item \"Pay rent\"."),
                  QStringLiteral("ERROR: 1 value of \"done\" was not converted, e.g. the item \"Pay rent\"."),
                  QStringLiteral("ERROR: 1 value of \"starred\" was not converted, e.g. the item \"Pay rent\"."),
                  QStringLiteral("ERROR: 1 value of \"percent\" was not converted, e.g. \"50%\" of the item \"Pay rent\"."),
                  QStringLiteral("ERROR: 3 values of \"tags\" were not converted, e.g. \"sm_root\" of the item \"Home\", "
                                 "\"rel_root\" of the item \"Links\"."),
              }));
}

// What each outliner writes for itself beside an item's text is not named; what a person set is.
TEST(OPMLRead, EachOutlinersOwnStateIsNotNamed)
{
    struct Case
    {
        const char *Outline, *Named;
    } cases[] = {
        // Dynalist: a checklist's box, a heading, a colour label, a numbered list, a collapsed item.
        {"<outline text=\"a\" checkbox=\"true\" complete=\"true\" heading=\"2\" colorLabel=\"3\" "
         "listStyle=\"arabic\" collapsed=\"true\"><outline text=\"b\"/></outline>",
         ""},
        // Workflowy: the done mark and the note it writes.
        {"<outline text=\"a\" _complete=\"true\" _note=\"n\"/>", ""},
        // OmniOutliner: its check state; each further column is the user's and named.
        {"<outline text=\"a\" _status=\"indeterminate\" Owner=\"Anna\"/>",
         "ERROR: 1 value of \"Owner\" was not converted, e.g. \"Anna\" of the item \"a\"."},
        // The blogging outliners: how they render an item's subs, collapse it, place it in the
        // calendar, and the calendar items' names made from their own text.
        {"<outline text=\"a\" flNumberedSubs=\"true\" flBulletedSubs=\"false\" flCodeSubs=\"true\" "
         "flSinglespaceMarkdown=\"true\" flInCalendar=\"true\" collapse=\"true\"/>",
         ""},
        {"<outline text=\"2021\" name=\"2021\" type=\"calendarYear\"><outline text=\"November 2021\" "
         "name=\"november2021\" type=\"calendarMonth\"><outline text=\"December 6\" name=\"06\" "
         "type=\"calendarDay\"/></outline></outline>",
         ""},
        // The older blogging outliners: whether an item goes into the feed and when it went out,
        // their switches of the "fl" family, an enclosure's size and type beside its address
        // (which is named), and a post's name made of its own words in camel case.
        {"<outline text=\"First essay of the year\" name=\"firstEssayOfTheYear\" isFeedItem=\"true\" "
         "pubDate=\"Tue, 25 Jul 2006 19:33:21 GMT\" flMarkdown=\"true\" flDisqusComments=\"true\" "
         "flShowIcons=\"true\"/>",
         ""},
        {"<outline text=\"Chapter 5: In which Dave goes to Harvard\" name=\"chapter5InWhichDaveGoesToHarvard\"/>"
         "<outline text=\"A cold basement, a lightpen, and NCSA Mosaic\" name=\"aColdBasementALightpenAndNcsaMosaic\"/>",
         ""},
        {"<outline text=\"Show 12\" enclosureUrl=\"http://x.example/show12.mp3\" enclosureLength=\"12582912\" "
         "enclosureType=\"audio/mpeg\"/>",
         "ERROR: 1 value of \"enclosureUrl\" was not converted, e.g. \"http://x.example/show12.mp3\" of the item \"Show "
         "12\"."},
        // A name not made of the item's words, and a name of "fl" and a small letter, stay named.
        {"<outline text=\"First essay of the year\" name=\"draftForTheBoard\" flight=\"LH 402\"/>",
         "ERROR: 1 value of \"flight\" was not converted, e.g. \"LH 402\" of the item \"First essay of the year\".\n"
         "ERROR: 1 value of \"name\" was not converted, e.g. \"draftForTheBoard\" of the item \"First essay of the "
         "year\"."},
        // A name that is not the item's text, and a person's picture, stay named.
        {"<outline text=\"December 6\" name=\"garden-plans\" image=\"http://x.example/rose.png\"/>",
         "ERROR: 1 value of \"image\" was not converted, e.g. \"http://x.example/rose.png\" of the item \"December "
         "6\".\nERROR: 1 value of \"name\" was not converted, e.g. \"garden-plans\" of the item \"December 6\"."},
        {"<outline text=\"December 6\" name=\"07\"/>",
         "ERROR: 1 value of \"name\" was not converted, e.g. \"07\" of the item \"December 6\"."},
    };
    for (const Case &c : cases) {
        auto db = NewDataBase();
        QStringList errors;
        ReadOPML(*db, Body(QString::fromUtf8(c.Outline)), true, nullptr, 0, &errors);
        EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), c.Named) << c.Outline;
    }
}

TEST(OPMLRead, APostsNameMadeOfItsTextIsTheOutlinersWhateverItsPunctuation)
{
    const auto outline = [](const char *aText, const char *aName) {
        return QStringLiteral("<outline text=\"%1\" name=\"%2\"/>").arg(QString::fromUtf8(aText), QLatin1String(aName));
    };
    // Names made from other items' texts, with their own.
    const auto made = [&](int aCount) {
        QString outlines;
        for (int i = 0; i < aCount; ++i)
            outlines += outline("The paper-of-record", "thePaperofrecord");
        return outlines;
    };
    const QString earlier = outline("Icon Chooser 2.0", "iconChooserDialog20");
    const QString earlierNamed = QStringLiteral(
        "ERROR: 1 value of \"name\" was not converted, e.g. \"iconChooserDialog20\" of the item \"Icon Chooser 2.0\".");
    struct Case
    {
        QString Outlines, Named;
    } cases[] = {
        // The outliner drops the punctuation of the words and runs them together.
        {outline("It's amazing anyone uses Google+", "itsAmazingAnyoneUsesGoogle")
             + outline("Comments on the Google-Blogger deal", "commentsOnTheGooglebloggerDeal")
             + outline("The paper-of-record", "thePaperofrecord") + outline("Thanks in the U.S.A.", "thanksInTheUsa"),
         QString()},
        // Part of the text, or another wording of it, may be a person's.
        {outline("It's amazing anyone uses Google+", "itsAmazing"),
         QStringLiteral("ERROR: 1 value of \"name\" was not converted, e.g. \"itsAmazing\" of the item \"It's amazing "
                        "anyone uses Google+\".")},
        {made(3) + earlier, earlierNamed},
        // Where nine names in ten are made from their items' texts, the others are the outliner's
        // too, made from an earlier wording.
        {made(9) + earlier, QString()},
        {made(8) + earlier + outline("Budget", "draftForTheBoard"),
         QStringLiteral("ERROR: 2 values of \"name\" were not converted, e.g. \"iconChooserDialog20\" of the item "
                        "\"Icon Chooser 2.0\", \"draftForTheBoard\" of the item \"Budget\".")},
    };
    for (const Case &c : cases) {
        auto db = NewDataBase();
        QStringList errors;
        ReadOPML(*db, Body(c.Outlines), true, nullptr, 0, &errors);
        EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), c.Named.toStdString()) << c.Outlines.toStdString();
    }
}

// Some outliners give a done item the date it was done: the task is completed then.
TEST(OPMLRead, ACompletedDateIsTheCompletion)
{
    const TDateTime now = Now();
    struct Case
    {
        const char *Completed;
        TDateTime When; // 0: open; -1: completed at the time of reading
        const char *Error;
    } cases[] = {
        {"2013-04-21", DT(2013, 4, 21), ""},
        {" 2013-04-21 18:30 ", DT(2013, 4, 21, 18, 30), ""},
        {"2013-04-21T18:30:05Z", DT(2013, 4, 21, 18, 30, 5), ""},
        {"Sun, 21 Apr 2013 18:30:00 GMT", DT(2013, 4, 21, 18, 30), ""},
        {"", 0, ""},
        {"false", 0, ""},
        {"true", -1, ""},
        {"soon", 0,
         "ERROR: Could not read the \"completed\" value \"soon\" of the outline \"a\"; it is left out"},
    };
    // With an errors list and without one (as a caller of the library reads): a date that cannot be
    // read costs that date, not the file.
    for (const Case &c : cases) {
        for (const bool withList : {true, false}) {
            SCOPED_TRACE(std::string(c.Completed) + (withList ? " with a list" : " without a list"));
            auto db = NewDataBase();
            QStringList errors;
            ASSERT_NO_THROW(ReadOPML(*db,
                                     Body(QStringLiteral("<outline text=\"a\" completed=\"%1\"/><outline text=\"b\"/>")
                                              .arg(QLatin1String(c.Completed))),
                                     true, nullptr, 0, withList ? &errors : nullptr));
            ASSERT_EQ(Shape(*db->TaskTreeRoot()), QStringLiteral("a b"));
            const TTaskNode &task = *db->TaskTreeRoot()->Child(0);
            if (c.When == 0) {
                EXPECT_FALSE(task.IsCompleted());
            } else if (c.When < 0) {
                EXPECT_GE(task.CompletionDateTime(), now);
            } else {
                EXPECT_EQ(task.CompletionDateTime(), c.When);
            }
            if (*c.Error && withList) {
                ASSERT_EQ(errors.size(), 1);
                EXPECT_TRUE(errors.at(0).startsWith(QLatin1String(c.Error))) << errors.at(0).toStdString();
            } else {
                EXPECT_EQ(errors, QStringList());
            }
        }
    }
    // The product's own completion date comes first; an outliner's mark beside an unreadable
    // date still says the task is done.
    auto db = NewDataBase();
    QStringList errors;
    ReadOPML(*db, Body(QStringLiteral("<outline text=\"a\" completed=\"2013-04-21\" Completion=\"Sat, 02 Mar 2024 18:00:00 GMT\"/>"
                                      "<outline text=\"b\" completed=\"soon\" _complete=\"true\"/>")),
             true, nullptr, 0, &errors);
    EXPECT_EQ(db->TaskTreeRoot()->Child(0)->CompletionDateTime(), DT(2024, 3, 2, 18));
    EXPECT_TRUE(db->TaskTreeRoot()->Child(1)->IsCompleted());
}

TEST(OPMLRead, ATickedItemIsCompletedAsAnOutlinerCompletesIt)
{
    auto db = NewDataBase();
    ReadOPML(*db, Body(QStringLiteral("<outline text=\"ticked\" checkbox=\"true\" checked=\"true\"/>"
                                      "<outline text=\"open\" checkbox=\"true\" checked=\"false\"/>"
                                      "<outline text=\"done\" _complete=\"true\"/>")));
    const TTaskNode &root = *db->TaskTreeRoot();
    EXPECT_TRUE(root.Child(0)->IsCompleted());
    EXPECT_FALSE(root.Child(1)->IsCompleted());
    EXPECT_TRUE(root.Child(2)->IsCompleted());
}

TEST(OPMLRead, AddressesFollowTheNoteEachOnALine)
{
    auto db = NewDataBase();
    ReadOPML(*db, Body(QStringLiteral("<outline text=\"feed\" _note=\"one&#10;two\" type=\"rss\" htmlUrl=\"h\" "
                                      "xmlUrl=\"x\" url=\"x\"/><outline text=\"link\" url=\" u \"/>")));
    const TTaskNode &root = *db->TaskTreeRoot();
    EXPECT_EQ(root.Child(0)->Note(), (QStringList{"one", "two", "x", "h"}));
    EXPECT_EQ(root.Child(1)->Note(), QStringList{"u"});
}

TEST(OPMLRead, FailureKeepsWhatWasReadAndTheIndexKnowsIt)
{
    auto db = NewDataBase();
    // Read backwards: "late" comes in before "bad" fails.
    EXPECT_THROW(ReadOPML(*db, Body(QStringLiteral("<outline text=\"bad\" Urgency=\"x\"/><outline text=\"late\"/>"))),
                 ExLoadError);
    TTaskNode &root = *db->TaskTreeRoot();
    ASSERT_EQ(Shape(root), QStringLiteral("bad late"));
    EXPECT_EQ(db->FindTaskByGUIDIndexed(root.Child(1)->GUID()), root.Child(1));
}

TEST(OPMLRead, NestingBeyondTheLimitIsRefused)
{
    // Parsed documents are refused by the XML layer already.
    QString deep;
    for (int i = 0; i < kMaxXMLDepth + 5; ++i)
        deep += QStringLiteral("<outline text=\"t\">");
    for (int i = 0; i < kMaxXMLDepth + 5; ++i)
        deep += QStringLiteral("</outline>");
    auto db = NewDataBase();
    EXPECT_THROW(ReadOPML(*db, Body(deep)), EXMLError);

    // A document built in memory passes no parser: the reader stops by itself.
    TXMLDocument doc;
    TXMLNode node = doc.CreateDocument(QStringLiteral("opml")).AddChild(QStringLiteral("body"));
    for (int i = 0; i < kMaxXMLDepth + 5; ++i) {
        node = node.AddChild(QStringLiteral("outline"));
        node.SetAttribute(QStringLiteral("text"), QStringLiteral("t"));
    }
    TXMLImportExportSettings settings;
    try {
        LoadDataBaseFromOPMLXML(*db, doc.DocumentElement(), nullptr, settings, TOPMLHelper(), 0, true, false, nullptr);
        FAIL() << "no error";
    } catch (const ExLoadError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("EXMLError: The outlines are nested deeper than")));
    }
}

// ---- Writing -------------------------------------------------------------------------------

namespace {

// A database with one task of every kind of field, and a plain subtask.
std::unique_ptr<TTavoroDataBase> FullDataBase()
{
    auto db = NewDataBase();
    TTaskNode &root = *db->TaskTreeRoot();
    TTaskNode &full = *root.AddChild(QStringLiteral("Full"), -1);
    full.Note() = {QStringLiteral("one"), QStringLiteral("two")};
    full.SetCompletionDateTimeRaw(DT(2024, 3, 10, 9, 15, 0));
    full.SetIsProject(true);
    full.SetTextTag(QStringLiteral("tt"));
    full.SetScheduleType(2);
    full.SetDueDateTime(DT(2024, 3, 18, 12, 0, 0));
    full.RecurrencePattern().InitWithRFC5545Format(QStringLiteral("FREQ=WEEKLY;BYDAY=MO"), full.DueDateTime());
    full.ReminderItem().SetReminderDateTime(DT(2024, 3, 18, 11, 30, 42) + 250 * OneMillisecond);
    full.SetPriority(180);
    full.SetUrgency(30);
    full.SetEffort(10);
    full.SetStarred(true);
    full.SetFlag(db->FlagsList().AddNewItem(QStringLiteral("Red"))->ID());
    full.PlacesIDs() = {db->PlacesList().AddNewItem(QStringLiteral("Work"))->ID(),
                        db->PlacesList().AddNewItem(QStringLiteral("Home"))->ID()};
    full.SetCreatedDateTime(DT(2024, 1, 5, 8, 0, 0));
    TTaskNode &sub = *full.AddChild(QStringLiteral("Sub"), -1);
    sub.SetCreatedDateTime(DT(2024, 1, 6, 8, 0, 0));
    TTaskNode &folder = *root.AddChild(QStringLiteral("Folder"), -1);
    folder.SetIsFolder(true);
    folder.SetScheduleType(1);
    folder.SetStartDateTime(DT(2024, 4, 1));
    folder.SetCreatedDateTime(DT(2024, 1, 7, 8, 0, 0));
    return db;
}

} // namespace

TEST(OPMLWrite, OutlineAttributesInOrder)
{
    auto db = FullDataBase();
    TXMLDocument doc;
    doc.LoadFromBytes(WriteOPML(*db));
    const TXMLNode body = doc.DocumentElement().Child(QStringLiteral("body"));
    ASSERT_EQ(body.ChildCount(), 2);
    const TXMLNode full = body.FirstChild();
    EXPECT_EQ(AttributeNames(full),
              QStringLiteral("text _note _status Completion IsProject TextTag DueDateTime StartDateTime Recurrence "
                             "ReminderDateTime Importance Urgency Effort Starred Flag Category created"));
    EXPECT_EQ(full.AttributeOr(QStringLiteral("_note")), QStringLiteral("one\r\ntwo\r\n"));
    EXPECT_EQ(full.AttributeOr(QStringLiteral("_status")), QStringLiteral("checked"));
    EXPECT_EQ(full.AttributeOr(QStringLiteral("Completion")), QStringLiteral("Sun, 10 Mar 2024 09:15:00 GMT"));
    EXPECT_EQ(full.AttributeOr(QStringLiteral("IsProject")), QStringLiteral("true"));
    EXPECT_EQ(full.AttributeOr(QStringLiteral("DueDateTime")), QStringLiteral("Mon, 18 Mar 2024 12:00:00 GMT"));
    EXPECT_EQ(full.AttributeOr(QStringLiteral("StartDateTime"), QStringLiteral("?")), QString());
    EXPECT_EQ(full.AttributeOr(QStringLiteral("Recurrence")), full.AttributeOr(QStringLiteral("Recurrence")));
    EXPECT_TRUE(full.AttributeOr(QStringLiteral("Recurrence")).contains(QStringLiteral("FREQ=WEEKLY")));
    // Seconds and milliseconds of the reminder are dropped.
    EXPECT_EQ(full.AttributeOr(QStringLiteral("ReminderDateTime")), QStringLiteral("Mon, 18 Mar 2024 11:30:00 GMT"));
    EXPECT_EQ(full.AttributeOr(QStringLiteral("Importance")), QStringLiteral("180"));
    EXPECT_EQ(full.AttributeOr(QStringLiteral("Flag")), QStringLiteral("Red"));
    EXPECT_EQ(full.AttributeOr(QStringLiteral("Category")), QStringLiteral("Home, Work"));
    EXPECT_EQ(full.AttributeOr(QStringLiteral("created")), QStringLiteral("Fri, 05 Jan 2024 08:00:00 GMT"));
    EXPECT_EQ(AttributeNames(full.FirstChild()), QStringLiteral("text created"));
    EXPECT_EQ(AttributeNames(full.NextSibling()), QStringLiteral("text IsFolder DueDateTime StartDateTime created"));

    // Without completion: no status, no recurrence, the creation date twice.
    doc.LoadFromBytes(WriteOPML(*db, false));
    const TXMLNode bare = doc.DocumentElement().Child(QStringLiteral("body")).FirstChild();
    EXPECT_EQ(AttributeNames(bare),
              QStringLiteral("text _note IsProject TextTag DueDateTime StartDateTime ReminderDateTime Importance "
                             "Urgency Effort Starred Flag Category CDateTime created"));
    EXPECT_EQ(bare.AttributeOr(QStringLiteral("CDateTime")), bare.AttributeOr(QStringLiteral("created")));
}

TEST(OPMLWrite, RoundTripKeepsTheTasks)
{
    auto db = FullDataBase();
    auto copy = NewDataBase();
    EXPECT_EQ(ReadOPML(*copy, WriteOPML(*db)), QStringLiteral("New tasks: 3. "));
    TTaskNode &root = *copy->TaskTreeRoot();
    ASSERT_EQ(Shape(root), QStringLiteral("Full[Sub] Folder"));
    TTaskNode &a = *db->TaskTreeRoot()->Child(0);
    TTaskNode &b = *root.Child(0);
    EXPECT_EQ(b.Note(), a.Note());
    EXPECT_EQ(b.CompletionDateTime(), a.CompletionDateTime());
    EXPECT_EQ(b.IsProject(), true);
    EXPECT_EQ(b.TextTag(), a.TextTag());
    EXPECT_EQ(b.ScheduleType(), 2);
    EXPECT_EQ(b.DueDateTime(), a.DueDateTime());
    EXPECT_EQ(b.StartDateTime(), 0);
    EXPECT_EQ(b.RecurrencePattern().GetInRFC5545Format(true), a.RecurrencePattern().GetInRFC5545Format(true));
    EXPECT_EQ(b.ReminderItem().ReminderState(), rstEnabled);
    EXPECT_NEAR(b.ReminderItem().ReminderDateTime(), DT(2024, 3, 18, 11, 30, 0), OneSecond);
    EXPECT_EQ(b.Priority(), 180);
    EXPECT_EQ(b.Urgency(), 30);
    EXPECT_EQ(b.Effort(), 10);
    EXPECT_TRUE(b.Starred());
    EXPECT_EQ(copy->FlagsList().FlagIDToStr(b.Flag()), QStringLiteral("Red"));
    EXPECT_EQ(Contexts(*copy, b), QStringLiteral("Home, Work"));
    EXPECT_EQ(b.CreatedDateTime(), a.CreatedDateTime());
    EXPECT_EQ(b.Child(0)->CreatedDateTime(), DT(2024, 1, 6, 8, 0, 0));
    const TTaskNode &folder = *root.Child(1);
    EXPECT_TRUE(folder.IsFolder());
    EXPECT_EQ(folder.ScheduleType(), 1);
    EXPECT_EQ(folder.StartDateTime(), DT(2024, 4, 1));
    EXPECT_EQ(folder.DueDateTime(), 0);

    // Written and read without completion: the creation dates travel as "CDateTime".
    auto bare = NewDataBase();
    ReadOPML(*bare, WriteOPML(*db, false), false);
    EXPECT_FALSE(bare->TaskTreeRoot()->Child(0)->IsCompleted());
    EXPECT_EQ(bare->TaskTreeRoot()->Child(0)->CreatedDateTime(), DT(2024, 1, 5, 8, 0, 0));
}

TEST(OPMLWrite, TaskListsSwitchesAndDeepTrees)
{
    auto db = FullDataBase();
    TTaskNode &root = *db->TaskTreeRoot();
    TOPMLHelper helper;

    // A list writes its tasks with the current subtasks switch.
    {
        TXMLDocument doc;
        TXMLNode opml = doc.CreateDocument(QStringLiteral("opml"));
        TXMLImportExportSettings settings;
        settings.ExportSubtasks = false;
        const TTaskNodeList list{root.Child(1), root.Child(0)};
        SaveDataBaseToOPMLXML(*db, opml, settings, helper, &list, true);
        auto copy = NewDataBase();
        ReadOPML(*copy, doc.SaveToBytes());
        EXPECT_EQ(Shape(*copy->TaskTreeRoot()), QStringLiteral("Folder Full"));
    }
    // Without ToDoItems nothing is written, not even "body".
    {
        TXMLDocument doc;
        TXMLNode opml = doc.CreateDocument(QStringLiteral("opml"));
        TXMLImportExportSettings settings;
        settings.ToDoItems = false;
        SaveDataBaseToOPMLXML(*db, opml, settings, helper, nullptr, true);
        EXPECT_EQ(opml.ChildCount(), 0);
    }
    // A flag or context ID left without its item writes nothing for it instead of failing.
    root.Child(0)->SetFlag(4711);
    root.Child(0)->PlacesIDs() = {4712};
    {
        TXMLDocument doc;
        doc.LoadFromBytes(WriteOPML(*db));
        const TXMLNode full = doc.DocumentElement().Child(QStringLiteral("body")).FirstChild();
        EXPECT_FALSE(full.HasAttribute(QStringLiteral("Flag")));
        EXPECT_FALSE(full.HasAttribute(QStringLiteral("Category")));
        EXPECT_EQ(root.Child(0)->PlacesIDs(), QList<qint32>({4712}));
    }
    // A tree at its deepest is written whole.
    TTaskNode *task = root.Child(1);
    while (task->Level() < TTaskNode::KMaxTreeDepth)
        task = task->AddChild(QStringLiteral("d"), -1);
    TXMLDocument doc;
    TXMLNode opml = doc.CreateDocument(QStringLiteral("opml"));
    TXMLImportExportSettings settings;
    SaveDataBaseToOPMLXML(*db, opml, settings, helper, nullptr, true);
    TXMLNode node = opml.Child(QStringLiteral("body")).Child(QStringLiteral("outline")).NextSibling();
    int depth = 0;
    for (; !node.FirstChild().IsNull(); node = node.FirstChild())
        ++depth;
    EXPECT_EQ(depth, TTaskNode::KMaxTreeDepth - 1);
}

TEST(OPMLWrite, AFailingTaskIsNamedInTheReport)
{
    auto db = NewDataBase();
    TTaskNode &parent = *db->TaskTreeRoot()->AddChild(QStringLiteral("Parent"), -1);
    // A date beyond the calendar cannot be written.
    parent.AddChild(QStringLiteral("Bad"), -1)->SetCompletionDateTimeRaw(1e9);
    try {
        WriteOPML(*db);
        FAIL() << "no error";
    } catch (const TZUVExceptionMinorReport &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error saving this ZUV task to OPML: \"\\Parent\\Bad\". (")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(QLatin1Char(')')));
    }
}

TEST(OPMLRead, ConsumingReadGivesTheSameTasksAndEmptiesTheBody)
{
    const QByteArray bytes = Body(QStringLiteral(
        "<outline text=\"a\" _note=\"n\"><outline text=\"b\"><outline text=\"c\"/></outline></outline>"
        "<other/><outline text=\"d\" Importance=\"150\"/>"));
    auto kept = NewDataBase();
    auto consumed = NewDataBase();
    TXMLDocument keptDoc;
    keptDoc.LoadFromBytes(bytes);
    TXMLDocument consumedDoc;
    consumedDoc.LoadFromBytes(bytes);
    TXMLImportExportSettings settings;
    EXPECT_EQ(LoadDataBaseFromOPMLXML(*kept, keptDoc.DocumentElement(), nullptr, settings, TOPMLHelper(), 0, true,
                                      false, nullptr),
              QStringLiteral("New tasks: 4. "));
    EXPECT_EQ(LoadDataBaseFromOPMLXML(*consumed, consumedDoc.DocumentElement(), nullptr, settings, TOPMLHelper(), 0,
                                      true, false, nullptr, true),
              QStringLiteral("New tasks: 4. "));
    EXPECT_EQ(WriteOPML(*consumed), WriteOPML(*kept));

    // Without consuming the document stays as it was read; consuming leaves what is no outline.
    EXPECT_EQ(keptDoc.DocumentElement().Child(QStringLiteral("body")).ChildCount(), 3);
    const TXMLNode body = consumedDoc.DocumentElement().Child(QStringLiteral("body"));
    ASSERT_EQ(body.ChildCount(), 1);
    EXPECT_EQ(body.FirstChild().NodeName(), QStringLiteral("other"));
}
