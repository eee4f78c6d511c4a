/*
 * Checks how a Toodledo XML document becomes folders, tasks and contexts in a database, and what
 * is reported when part of it cannot be carried over. Most tests write the document as text with
 * Item and Doc, pass it through LoadText and then compare the summary, the error lines and the
 * captions below the tree root. Whether an error list is passed decides how bad values end: with a
 * list the value costs one line and its item is still imported, without one a bad id stops the
 * import with an exception. Databases are not shared between tests or table cases, so counts start
 * from nothing.
 */
#include "conversion/ToodledoImport.h"
#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Takes a new temporary directory on each call, so contexts and tasks of one case cannot show up
// in another. The caller owns the database and must keep it alive while it uses nodes taken from
// it.
std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

// Goes one level deep and keeps the order of the children, so a single list comparison checks
// names, order and count together. Grandchildren need a call of their own.
QStringList Captions(const TTaskNode *aParent)
{
    QStringList r;
    for (const TTaskNode *c : aParent->Children())
        r << c->Caption();
    return r;
}

// Sorted because the order of the ids is not under test; expected lists must therefore be written
// in sorted order too, such as "Next Action" before "Office".
QStringList ContextNames(TTavoroDataBase &aDb, const TTaskNode *aTask)
{
    QStringList r;
    for (qint32 id : aTask->PlacesIDs())
        r << aDb.PlacesList().GetNameByID(id);
    r.sort();
    return r;
}

// With the defaults the import goes to the root of the tree, skips the format check and has no
// error list, which is the strict mode where a bad id throws. The XML document dies when this
// returns, so callers look at the tree after its source is gone.
QString LoadText(TTavoroDataBase &aDb, const QString &aXml, bool bCheckFormat = false, TTaskNode *aTarget = nullptr,
                 QStringList *aErrors = nullptr)
{
    TXMLDocument doc;
    doc.LoadFromString(aXml);
    return LoadFromToodledoXML(aDb, doc.DocumentElement(), aTarget, bCheckFormat, aErrors);
}

// Puts the text in as it is, without escaping, so callers must pass well-formed XML.
QString Item(const QString &aChildren)
{
    return QStringLiteral("<item>") + aChildren + QStringLiteral("</item>");
}

// Adds the version element that the format check looks for; a test of a document without it has to
// write its own root.
QString Doc(const QString &aItems)
{
    return QStringLiteral("<xml><toodledoversion>7</toodledoversion>") + aItems + QStringLiteral("</xml>");
}

} // namespace

TEST(ToodledoImport, ReadsItemsFoldersAndParentLinks)
{
    auto db = NewDatabase();
    TXMLDocument doc;
    doc.LoadFromFile(zuvtest::DataPath(QStringLiteral("toodledo/export.xml")));
    const QString summary = LoadFromToodledoXML(*db, doc.DocumentElement(), nullptr, true);
    // The tree gains six nodes, but the two folders are not counted: the four tasks are Write
    // report, Budget, Collect figures and Water plants.
    EXPECT_EQ(summary, QStringLiteral("New tasks: 4. New contexts: 3."));

    TTaskNode *root = db->TaskTreeRoot();
    // Folders first in sorted order (names compared without case; the first spelling wins),
    // then the items without parent and folder. Home is used only by an item with a parent.
    ASSERT_EQ(Captions(root), (QStringList{"Home", "Work", "Water plants"}));
    TTaskNode *home = root->Child(0);
    TTaskNode *work = root->Child(1);
    EXPECT_TRUE(home->IsFolder());
    EXPECT_TRUE(work->IsFolder());
    // The parent link wins over the folder, so the folder is made and stays empty.
    EXPECT_EQ(home->ChildCount(), 0);
    ASSERT_EQ(Captions(work), (QStringList{"Write report", "Budget"}));
    // The subitem came before its parent in the file.
    TTaskNode *budget = work->Child(1);
    EXPECT_EQ(Captions(budget), QStringList{"Collect figures"});

    TTaskNode *report = work->Child(0);
    EXPECT_EQ(report->ScheduleType(), 1);
    EXPECT_EQ(report->StartDateTime(), EncodeDateTime(2024, 3, 18, 9, 0, 0, 0));
    EXPECT_EQ(report->DueDateTime(), EncodeDateTime(2024, 3, 20, 17, 30, 0, 0));
    EXPECT_FALSE(report->IsCompleted()); // "0000-00-00"
    EXPECT_EQ(report->TheGoal(), 1);
    EXPECT_EQ(report->Priority(), 150);
    EXPECT_EQ(report->TextTag(), QStringLiteral("q1"));
    // Times are counted in days, so two and a half hours are 2.5 / 24, about 0.104.
    EXPECT_DOUBLE_EQ(report->EstimateMax(), 2.5 / 24);
    EXPECT_TRUE(report->Starred());
    // The status of an item is kept as a context next to its real one, which is how Home, Office
    // and Next Action add up to the three new contexts of the summary.
    EXPECT_EQ(ContextNames(*db, report), (QStringList{"Next Action", "Office"}));
    EXPECT_EQ(report->Note(), (QStringList{"Line one", "Line two"}));
    EXPECT_FALSE(report->RecurrencePatternCreated());

    EXPECT_EQ(budget->CompletionDateTime(), EncodeDate(2024, 3, 10));
    EXPECT_EQ(budget->Priority(), 125);
    TTaskNode *figures = budget->Child(0);
    EXPECT_FALSE(figures->Starred());
    EXPECT_TRUE(figures->PlacesIDs().isEmpty()); // status None, no context

    TTaskNode *water = root->Child(2);
    EXPECT_EQ(water->ScheduleType(), 2);
    EXPECT_EQ(water->DueDateTime(), EncodeDate(2024, 3, 15)); // today, no time
    EXPECT_EQ(water->StartDateTime(), EncodeDate(2024, 3, 15));
    EXPECT_TRUE(water->RecurrencePattern().UseCompletionDate());
    EXPECT_EQ(water->RecurrencePattern().RecurrenceType(), olRecursWeekly);
    EXPECT_EQ(water->Priority(), 0);
    EXPECT_EQ(water->TheGoal(), 0);
    EXPECT_EQ(ContextNames(*db, water), (QStringList{"Home", "Next Action"}));
    // The import leaves the GUID index marked as out of date instead of updating it for each node;
    // fetching the index later rebuilds it.
    EXPECT_TRUE(db->TasksGUIDIndexRebuildNeeded());
}

TEST(ToodledoImport, RecognitionOfTheFormat)
{
    auto db = NewDatabase();
    const QString noVersion = QStringLiteral("<xml><item><title>a</title></item></xml>");
    try {
        LoadText(*db, noVersion, true);
        // FAIL returns from the test at once, so the checks below do not run on a tree that should
        // have been refused. An exception of another type is not caught here and fails the test as
        // well.
        FAIL() << "no exception";
    } catch (const ExImportXMLFormat &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid Toodledo XML format."));
    }
    // The format is refused before a node is made, so a rejected document leaves the tree
    // untouched.
    EXPECT_EQ(db->TaskTreeRoot()->ChildCount(), 0);
    // The converter has already seen the version element and does not ask again.
    EXPECT_EQ(LoadText(*db, noVersion, false), QStringLiteral("New tasks: 1. New contexts: 0."));
}

TEST(ToodledoImport, ImportsIntoAGivenTask)
{
    auto db = NewDatabase();
    TTaskNode *target = db->TaskTreeRoot()->AddChild(QStringLiteral("Inbox"), -1);
    LoadText(*db, Doc(Item("<id>1</id><title>a</title><folder>F</folder>") + Item("<id>2</id><title>b</title>")),
             true, target);
    // The folder F must not appear here: folders are made below the target just like tasks, and
    // the root keeps its single child.
    EXPECT_EQ(Captions(db->TaskTreeRoot()), QStringList{"Inbox"});
    ASSERT_EQ(Captions(target), (QStringList{"F", "b"}));
    EXPECT_EQ(Captions(target->Child(0)), QStringList{"a"});
}

TEST(ToodledoImport, WhatAUserSetIsNamedInToodledosWordsAndProgramStateIsNot)
{
    struct Case
    {
        // Document is what stands between the version element and the end of the root. Named is
        // the whole expected log, so an extra line fails a case just as a lost one does, and an
        // empty text means that nothing may be reported.
        const char *Document, *Named;
    } cases[] = {
        {"<item><title>a</title><location id=\"3\">Office</location></item>",
         "ERROR: 1 location of a task was not converted, e.g. \"Office\" of the task \"a\"."},
        {"<item><title>a</title><remind>60</remind></item>",
         "ERROR: 1 reminder of a task was not converted, e.g. \"60\" of the task \"a\"."},
        {"<item><title>a</title><timer>1800</timer></item>",
         "ERROR: 1 time recorded for a task was not converted, e.g. \"1800\" of the task \"a\"."},
        {"<item><title>a</title><duedate>2024-03-01</duedate><duedatemodifier>1</duedatemodifier></item>",
         "ERROR: 1 due date's modifier (such as \"due on\") was not converted, e.g. \"1\" of the task \"a\"."},
        {"<item><title>a</title><duedate modifier=\"?\">2024-03-01</duedate></item>",
         "ERROR: 1 due date's modifier (such as \"due on\") was not converted, e.g. \"?\" of the task \"a\"."},
        {"<item><title>a</title><attachment id=\"4\"><name>scan.pdf</name><size>1024</size></attachment></item>",
         "ERROR: 1 attachment of a task was not converted, e.g. \"scan.pdf\" of the task \"a\"."},
        {"<item><title>a</title><mood>Hopeful</mood></item>",
         "ERROR: 1 value of \"mood\" was not converted, e.g. \"Hopeful\" of the task \"a\"."},
        {"<item shared=\"1\"><title>a</title></item>",
         "ERROR: 1 value of \"shared\" was not converted, e.g. \"1\" of the task \"a\"."},
        // An export's own header, the records' ids, order and stamps, defaults and empty values,
        // and what is read.
        {"<title>Toodledo Tasks</title><link>http://www.toodledo.com/</link><description>Your tasks</description>"
         "<item><id>5</id><title>a</title><order>3</order><children>2</children><meta>{\"k\":1}</meta>"
         "<added>2024-01-05</added><modified>2024-03-01 10:15:00</modified><context id=\"9\">Home</context>"
         "<goal id=\"0\"></goal><location id=\"0\"></location><remind>0</remind><timer>0</timer>"
         "<duedate>2024-03-01</duedate><duedatemodifier>0</duedatemodifier><starttime>09:00</starttime>"
         "<duetime></duetime><repeatfrom>0</repeatfrom></item>",
         ""},
    };
    for (const Case &c : cases) {
        auto db = NewDatabase();
        QStringList errors;
        LoadText(*db,
                 QStringLiteral("<xml><toodledoversion>7</toodledoversion>") + QString::fromUtf8(c.Document)
                     + QStringLiteral("</xml>"),
                 true, nullptr, &errors);
        EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), c.Named) << c.Document;
        // A field that is left out must not cost the task itself. value(0) gives an empty string
        // for an empty list, so a lost task shows up as a failed comparison and not as an access
        // out of range.
        EXPECT_EQ(Captions(db->TaskTreeRoot()).value(0), QStringLiteral("a")) << c.Document;
    }
}

// An element or attribute the reader does not know is left unnamed for its name, never for how
// its value looks.
TEST(ToodledoImport, AnUnknownValueIsNamedUnlessItsNameSaysItIsProgramState)
{
    struct Case
    {
        // Named tells whether the value has to be reported. The same name can stand in both
        // groups, as "points" does with 3 and with 0, because name and value decide together.
        const char *Name, *Value;
        bool Named;
    } cases[] = {
        // A person's settings in elements of a later export, in each shape of value.
        {"reviewdate", "2024-05-01", true}, {"reviewtime", "10:30", true}, {"points", "3", true},
        {"pinned", "yes", true}, {"estimate", "30m", true}, {"estimate", "PT30M", true}, {"progress", "50%", true},
        {"label", "sm_root", true}, {"label", "de_CH", true}, {"label", "release-2024-q3-launch", true},
        {"guidelines", "Ask Bob first", true},
        // Values that set nothing.
        {"points", "0", false}, {"pinned", "no", false}, {"label", "none", false}, {"progress", "0.", false},
        // Names that say what Toodledo keeps for itself, with values of those shapes.
        {"datecreated", "2024-05-01", false}, {"lastmodified", "2024-05-01 10:30:00", false},
        {"user_id", "12", false}, {"version", "3", false},
        {"collapsed", "yes", false}, {"language", "de_CH", false}, {"color", "50%", false},
        // Values no person sets.
        {"label", "null", false}, {"label", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", false},
        {"userid", "a1b2c3d4e5", false},
    };
    for (const Case &c : cases) {
        // Each pair is tried twice, as a child element of the item and as an attribute on it, and
        // both forms must give the same report.
        for (const bool element : {true, false}) {
            auto db = NewDatabase();
            QStringList errors;
            const QString name = QLatin1String(c.Name), value = QLatin1String(c.Value);
            // The two-argument arg fills both marks in one pass, so a percent sign inside a value
            // such as "50%" is not taken for a mark. In the element form %1 serves the opening and
            // the closing tag.
            const QString item = element ? QStringLiteral("<item><title>a</title><%1>%2</%1></item>").arg(name, value)
                                         : QStringLiteral("<item %1=\"%2\"><title>a</title></item>").arg(name, value);
            LoadText(*db, Doc(item), true, nullptr, &errors);
            // A set mark says nothing beside its name: the task is the example.
            const QString example = value == QLatin1String("yes") ? QStringLiteral("the task \"a\"")
                                                        : QStringLiteral("\"%1\" of the task \"a\"").arg(value);
            // For points with 3 the line ends in: e.g. "3" of the task "a". For pinned with yes it
            // ends in: e.g. the task "a". The whole list is compared, so a named value must give
            // exactly one line.
            EXPECT_EQ(errors, c.Named ? QStringList(QStringLiteral("ERROR: 1 value of \"%1\" was not converted, e.g. %2.")
                                                        .arg(name, example))
                                      : QStringList())
                << item.toStdString();
        }
    }
}

TEST(ToodledoImport, ParentLinksThatWouldLoopLeaveTheItemInPlace)
{
    auto db = NewDatabase();
    // 1 names itself; 2 and 3 name each other: 3 goes under 2, and 2 stays on top.
    const QString summary = LoadText(*db, Doc(Item("<id>1</id><parent>1</parent><title>self</title>")
                                              + Item("<id>2</id><parent>3</parent><title>two</title>")
                                              + Item("<id>3</id><parent>2</parent><title>three</title>")
                                              + Item("<id>4</id><parent>99</parent><title>orphan</title><folder>F</folder>")));
    // No error list is passed and still nothing throws: a link to itself, a loop and an unknown
    // parent are settled by where the item is placed. All four items are imported once.
    EXPECT_EQ(summary, QStringLiteral("New tasks: 4. New contexts: 0."));
    TTaskNode *root = db->TaskTreeRoot();
    // An unknown parent keeps the item on top, out of its folder.
    ASSERT_EQ(Captions(root), (QStringList{"F", "self", "two", "orphan"}));
    EXPECT_EQ(Captions(root->Child(2)), QStringList{"three"});
    // The folder is made from its name even though its one item stays outside it.
    EXPECT_EQ(root->Child(0)->ChildCount(), 0);
}

TEST(ToodledoImport, BadValuesFailTheImport)
{
    struct TCase
    {
        // Items goes through two runs. Message is the text of the exception in the strict run,
        // where an empty one means that the wording is not checked. Error is the whole log of the
        // run with a list.
        const char *Name;
        QString Items;
        QString Message;
        // With an errors list: what it receives; every item is read.
        QString Error;
    };
    // An item without an id counts as id 0. Two of them therefore clash in the strict run, while
    // the run with a list reports nothing.
    const TCase cases[] = {
        {"id not a number", Item("<id>abc</id><title>a</title>"), "'abc' is not a valid integer value",
         "ERROR: Could not read the \"id\" value \"abc\" of the item \"a\"; it is left out (not a whole number)."},
        {"parent not a number", Item("<id>1</id><parent>1.5</parent><title>a</title>"), "'1.5' is not a valid integer value",
         "ERROR: Could not read the \"parent\" value \"1.5\" of the item \"a\"; it is left out (not a whole "
         "number)."},
        {"id beyond Int64", Item("<id>99999999999999999999</id>"), "'99999999999999999999' is not a valid integer value",
         "ERROR: Could not read the \"id\" value \"99999999999999999999\" of the item \"\"; it is left out (not a "
         "whole number)."},
        {"same id twice", Item("<id>7</id><title>a</title>") + Item("<id>7</id><title>b</title>"),
         "Toodledo item id 7 occurs more than once.",
         "ERROR: Could not read the \"id\" value \"7\" of the item \"b\"; it is left out (the same id as an earlier "
         "item)."},
        // Without ids nothing is lost: no item can name them as parent.
        {"two items without id", Item("<title>a</title>") + Item("<title>b</title>"),
         "Toodledo item id 0 occurs more than once.", QString()},
        {"bad due date", Item("<id>1</id><title>a</title><duedate>2024-13-45</duedate>"), QString(),
         "ERROR: Could not read the \"duedate\" value \"2024-13-45 \" of the item \"a\"; it is left out (not a "
         "date like \"2024-07-25\")."},
        {"bad completion date", Item("<id>1</id><title>a</title><completed>yesterday</completed>"), QString(),
         "ERROR: Could not read the \"completed\" value \"yesterday\" of the item \"a\"; it is left out (not a "
         "date like \"2024-07-25\")."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto db = NewDatabase();
        QStringList errors;
        // First run, with an error list: the bad value is dropped and reported, and the import
        // goes on.
        LoadText(*db, Doc(c.Items), false, nullptr, &errors);
        EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), c.Error.toStdString());
        // Counts the opening tags in the source, so "same id twice" expects two tasks. All of them
        // hang directly below the root, since no case contains a parent link that can be followed.
        EXPECT_EQ(db->TaskTreeRoot()->ChildCount(), c.Items.count(QStringLiteral("<item>")));
    }
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto db = NewDatabase();
        try {
            // Second run, without an error list: the same items must now end in an exception.
            LoadText(*db, Doc(c.Items));
            ADD_FAILURE() << "no exception";
        } catch (const ExImportXMLFormat &) {
            // This handler stands before the general one, so that a bad value passed off as a
            // foreign file format fails the case instead of being accepted as just another
            // Exception.
            ADD_FAILURE() << "reported as another format";
        } catch (const Exception &e) {
            if (!c.Message.isEmpty()) {
                EXPECT_EQ(e.Message(), c.Message);
            }
        }
    }
    // Ids are Int64.
    auto db = NewDatabase();
    // 9000000000 is larger than 4294967296, the number of values 32 bits can hold, so a narrower
    // id would be cut off and the parent link of "c" would not match.
    LoadText(*db, Doc(Item("<id>9000000000</id><title>big</title>") + Item("<id>2</id><parent>9000000000</parent><title>c</title>")));
    EXPECT_EQ(Captions(db->TaskTreeRoot()->Child(0)), QStringList{"c"});
}

TEST(ToodledoImport, ChainsOfParentsDeeperThanTheLimitAreRefused)
{
    auto db = NewDatabase();
    QString items;
    // Each item names the one before it, which makes one chain. Item 1 names 0, an id that no item
    // carries, and so stays on top. The chain ends up ten items longer than kMaxXMLDepth.
    for (int i = 1; i <= kMaxXMLDepth + 10; ++i)
        items += Item(QStringLiteral("<id>%1</id><parent>%2</parent><title>t%1</title>").arg(i).arg(i - 1));
    EXPECT_THROW(LoadText(*db, Doc(items)), ExImportExport);
    // With an errors list only the links past the deepest level are lost.
    auto dbWithErrors = NewDatabase();
    QStringList errors;
    LoadText(*dbWithErrors, Doc(items), false, nullptr, &errors);
    int count = 0;
    // Counts the nodes below the root with a stack of its own, so the depth of the tree does not
    // turn into depth of calls. The root is the start of the walk and is not counted.
    std::vector<const TTaskNode *> stack{dbWithErrors->TaskTreeRoot()};
    while (!stack.empty()) {
        const TTaskNode *node = stack.back();
        stack.pop_back();
        for (const TTaskNode *child : node->Children()) {
            stack.push_back(child);
            ++count;
        }
    }
    // Items whose link was given up are still in the tree, just in another place, so the total is
    // the number of items.
    EXPECT_EQ(count, kMaxXMLDepth + 10);
    EXPECT_FALSE(errors.isEmpty());

    // The counterpart to the refusal: a chain of 100 lies within the limit, and without an error
    // list it must load with all its links.
    auto db2 = NewDatabase();
    items.clear();
    for (int i = 1; i <= 100; ++i)
        items += Item(QStringLiteral("<id>%1</id><parent>%2</parent><title>t%1</title>").arg(i).arg(i - 1));
    LoadText(*db2, Doc(items));
    int depth = 0;
    // Following the first child is enough because each node of the chain has one child. The root
    // is not counted, so 100 linked items give a depth of 100.
    for (TTaskNode *t = db2->TaskTreeRoot(); t->ChildCount() > 0; t = t->Child(0))
        ++depth;
    EXPECT_EQ(depth, 100);
}
