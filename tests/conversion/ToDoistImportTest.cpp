#include "conversion/ToDoistImport.h"
#include "database/TavoroDataBase.h"
#include "foundation/CSVUtils.h"
#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"
#include "model/TaskNode.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Writes the tree depth first as one line, a parent followed by its children in brackets: A
// holding B, with C beside A, gives root(A(B),C). Captions are not escaped, so a test caption with
// a comma or bracket would make the text ambiguous. The recursion goes as deep as the tree; the
// depth tests walk or count instead of calling this.
QString TreeText(const TTaskNode *aNode, const TTaskNode *aRoot)
{
    QStringList children;
    for (const TTaskNode *child : aNode->Children())
        children << TreeText(child, aRoot);
    // The root is known by its address, not its caption, so the expected texts do not depend on
    // what the database calls its root node.
    const QString caption = aNode == aRoot ? QStringLiteral("root") : aNode->Caption();
    // A leaf gets no brackets, so "A" and "A(B)" are enough to tell an empty task from a parent.
    return children.isEmpty() ? caption : caption + QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
}

// GoogleTest builds a new fixture for each test, so tests cannot see each other's tasks. The cases
// inside one test do share this object and its database.
class ToDoistImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FDataBase = std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir());
        // Child indexes and counts in the tests start from an empty root.
        FDataBase->Clear(true);
    }
    // Takes bytes rather than a QString, so that a test decides line ends, stray quotes and NUL
    // characters itself. A new directory is asked for on each call, which lets the file name stay
    // fixed.
    QString WriteInput(const QByteArray &aBytes)
    {
        const QString path = zuvtest::NewTempDir() + QStringLiteral("/export.csv");
        zuvtest::WriteFile(path, aBytes);
        return path;
    }
    // A null aRoot imports at the top of the tree. A null aErrors chooses the strict import, where
    // exceptions pass straight through to the test. The returned summary, such as "New tasks: 3",
    // is empty when the file was not taken at all.
    QString Import(const QString &aFileName, TTaskNode *aRoot = nullptr, QStringList *aErrors = nullptr)
    {
        return ImportFromToDoistFormat(*FDataBase, aFileName, aRoot, aErrors);
    }
    // Asked of the database on each call instead of being kept, so the fixture holds no node
    // pointer across a Clear.
    TTaskNode *Root() const { return FDataBase->TaskTreeRootNode(); }
    QString Tree() const { return TreeText(Root(), Root()); }

    // Null until SetUp has run, and released with the fixture. Node pointers taken from the tree
    // are plain borrowed ones and must not outlive it.
    std::unique_ptr<TTavoroDataBase> FDataBase;
};

} // namespace

TEST_F(ToDoistImport, ReadsAnExport)
{
    // The tree below has five nodes but the count is 4: Plan trip, Book hotel, note and Pay bills
    // are tasks, while the folder Later is not counted.
    EXPECT_EQ(Import(zuvtest::DataPath(QStringLiteral("csv/todoist_export.csv"))), QStringLiteral("New tasks: 4"));
    // The kind decides: a task whose content is "note" is a task. A blank row adds nothing; a
    // section is a folder holding the tasks after it.
    EXPECT_EQ(Tree(), QStringLiteral("root(Plan trip(Book hotel,note),Later(Pay bills))"));
    EXPECT_TRUE(Root()->Child(1)->IsFolder());
    const TTaskNode *trip = Root()->Child(0);
    // A note is a list of lines, one entry for each, so the comma in the second expectation
    // belongs to its line and separates nothing.
    EXPECT_EQ(trip->Note(), QStringList({"Bring the passport"}));
    EXPECT_EQ(trip->Child(1)->Note(), QStringList({"First line", "Second line, with a comma"}));
}

// The expected trees follow the difference between neighbouring levels. A higher number goes one
// step down, however big the jump; a lower one climbs as many steps as it falls, stopping at the
// root. In {1, 3, 2} T2 goes below T1, then the fall from 3 to 2 climbs one step from there, which
// puts T3 at the top level and not below T1.
TEST_F(ToDoistImport, IndentLevelsRebuildTheHierarchy)
{
    const struct
    {
        // Entry i is the INDENT of task T(i + 1), in file order.
        QList<int> Levels;
        const char *Tree;
    } cases[] = {
        {{1, 2, 2, 1}, "root(T1(T2,T3),T4)"},
        {{2, 1}, "root(T1,T2)"},
        {{1, 2, 3, 1}, "root(T1(T2(T3)),T4)"},
        {{1, 2, 3, 2}, "root(T1(T2(T3),T4))"},
        // A skipped level still gives a direct child; the level follows the file's numbers.
        {{1, 3, 2}, "root(T1(T2),T3)"},
        {{1, 3, 3}, "root(T1(T2,T3))"},
    };
    for (const auto &c : cases) {
        FDataBase->Clear(true);
        QByteArray input = "TYPE,CONTENT,PRIORITY,INDENT\r\n";
        for (int i = 0; i < c.Levels.size(); ++i)
            input += "task,T" + QByteArray::number(i + 1) + ",1," + QByteArray::number(c.Levels[i]) + "\r\n";
        // The count is the number of rows whatever their levels: an odd level moves a task but
        // never loses it.
        EXPECT_EQ(Import(WriteInput(input)), QStringLiteral("New tasks: %1").arg(c.Levels.size()));
        EXPECT_EQ(Tree(), QString::fromUtf8(c.Tree)) << c.Tree;
    }
}

// INDENT is relative to the given task: level 1 means a direct child of Target, so A and C land
// there and B one step deeper. Target existed before the import and is not among the 3 new tasks.
TEST_F(ToDoistImport, ImportsBelowAGivenTask)
{
    TTaskNode *target = Root()->AddChild(QStringLiteral("Target"), -1);
    EXPECT_EQ(Import(WriteInput("TYPE,CONTENT,INDENT\r\ntask,A,1\r\ntask,B,2\r\ntask,C,1\r\n"), target),
              QStringLiteral("New tasks: 3"));
    EXPECT_EQ(Tree(), QStringLiteral("root(Target(A(B),C))"));
}

// Two kinds of refusal are kept apart: an empty summary for input without a data section, and an
// exception for a header that does not fit. TYPE alone is not enough, as the header with TEXT in
// place of CONTENT shows.
TEST_F(ToDoistImport, RecognisesOnlyItsFormat)
{
    // No data section at all: not taken, nothing said.
    for (const QByteArray &input : {QByteArray(), QByteArray("\r\n  \r\n"), QByteArray("[1, 2, 3]\n")})
        EXPECT_EQ(Import(WriteInput(input)), QString()) << input.constData();

    // A header without the two columns: not a Todoist export.
    for (const QByteArray &input : {QByteArray("<?xml version=\"1.0\"?>\n<opml version=\"2.0\"/>\n"),
                                    QByteArray("TYPE,TEXT,INDENT\r\ntask,A,1\r\n"),
                                    QByteArray("\"Folder Name\",\"List Name\",\"Title\"\r\n")}) {
        // Written as try and catch because the message is checked as well as the type.
        try {
            Import(WriteInput(input));
            // Reached only when nothing was thrown. ADD_FAILURE records the failure and lets the
            // loop go on, where FAIL would leave the test.
            ADD_FAILURE() << input.constData();
        } catch (const ExImportXMLFormat &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid Todoist format"));
        }
    }
    // The database is not cleared between these inputs, so this one check covers all six: none of
    // them may leave a task behind.
    EXPECT_EQ(Root()->ChildCount(), 0);
}

// The strict import, without an errors list. The errors-list test that follows feeds the same
// kinds of mistake and expects them to be survived.
TEST_F(ToDoistImport, Failures)
{
    try {
        Import(WriteInput("TYPE,CONTENT,INDENT\r\nnote,Orphan,\r\ntask,A,1\r\n"));
        // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL();
    } catch (const ExImportExport &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid Todoist format: \"note\" should be added after \"task\""));
    }

    // Tasks made before a bad row stay.
    FDataBase->Clear(true);
    // Rows are applied as they are read, with no rollback: A is already in the tree when the level
    // "two" of the next row fails, and B is not added.
    EXPECT_THROW(Import(WriteInput("TYPE,CONTENT,INDENT\r\ntask,A,1\r\ntask,B,two\r\n")), EConvertError);
    EXPECT_EQ(Tree(), QStringLiteral("root(A)"));

    FDataBase->Clear(true);
    // With no INDENT column at all the strict import gives up; the type of the exception is left
    // open here. With an errors list the same kind of file is read as a flat list of tasks.
    EXPECT_ANY_THROW(Import(WriteInput("TYPE,CONTENT\r\ntask,A\r\n")));
}

TEST_F(ToDoistImport, WithAnErrorsListABadRowCostsOnlyWhatItGotWrong)
{
    const struct
    {
        QByteArray Input;
        QString Tree;
        // All messages of the import joined by line breaks, so an extra message fails the
        // comparison too.
        QString Errors;
    } cases[] = {
        // A level that cannot be read keeps the current one.
        {"TYPE,CONTENT,INDENT\r\ntask,A,1\r\ntask,B,2\r\ntask,C,two\r\ntask,D,1\r\n", "root(A(B,C),D)",
         "ERROR: Could not read the \"INDENT\" value \"two\" of the task \"C\" on line 4; it is left out (not a "
         "whole number)."},
        // Before any task that is the top level: the tasks after it are not its children.
        {"TYPE,CONTENT,INDENT\r\ntask,A,two\r\ntask,B,1\r\n", "root(A,B)",
         "ERROR: Could not read the \"INDENT\" value \"two\" of the task \"A\" on line 2; it is left out (not a "
         "whole number)."},
        // Tasks without a level are kept as a matter of course: one line for all.
        {"TYPE,CONTENT\r\ntask,A\r\ntask,B\r\ntask,C\r\n", "root(A,B,C)",
         "ERROR: 3 tasks had no \"INDENT\" level; they were read at the level of the task before them, e.g. the "
         "task \"A\" on line 2 (at the top level), the task \"B\" on line 3 (at the top level)."},
        {"TYPE,CONTENT,INDENT\r\ntask,A,\r\ntask,B,1\r\ntask,C,2\r\ntask,D,\r\n", "root(A,B(C,D))",
         "ERROR: 2 tasks had no \"INDENT\" level; they were read at the level of the task before them, e.g. the "
         "task \"A\" on line 2 (at the top level), the task \"D\" on line 5 (below \"B\")."},
        {"TYPE,CONTENT,INDENT\r\nnote,\"Orphan\nof two lines\",\r\ntask,A,1\r\n", "root(A)",
         "ERROR: The note on line 2 stands before any task; it is left out: Orphan of two lines"},
        // Stray quotes are read as they stand; a quote that never closes is read as text.
        {"TYPE,CONTENT,INDENT\r\ntask,\"A\" b,1\r\ntask,B \"5\" tall,1\r\ntask,\"C,1\r\ntask,D,1\r\n",
         "root(A b,B \"5\" tall,\"C,D)",
         "ERROR: A quote opened on line 4 is never closed; the line was read with the quote as text."},
    };
    for (const auto &c : cases) {
        FDataBase->Clear(true);
        QStringList errors;
        // Whatever the bad row did, the import must still report that it took the file.
        EXPECT_FALSE(Import(WriteInput(c.Input), nullptr, &errors).isEmpty()) << c.Input.constData();
        EXPECT_EQ(Tree(), c.Tree) << c.Input.constData();
        // Compared as std::string because GoogleTest prints that as readable text when the long
        // messages differ.
        EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), c.Errors.toStdString());
    }
}

// Row i asks for level i, so every task would be the child of the one before it. With the limit at
// 256 there are 261 rows; t1 to t256 nest, and t257 to t261 have no deeper place to go.
TEST_F(ToDoistImport, IndentsDeeperThanTheTreeCostOnlyTheirLevel)
{
    QByteArray input = "TYPE,CONTENT,INDENT\r\n";
    const int rows = TTaskNode::KMaxTreeDepth + 5;
    for (int i = 1; i <= rows; ++i)
        input += QStringLiteral("task,t%1,%1\r\n").arg(i).toUtf8();
    QStringList errors;
    EXPECT_EQ(Import(WriteInput(input), nullptr, &errors), QStringLiteral("New tasks: %1").arg(rows));
    const TTaskNode *deepest = Root();
    // Following the last child at each step ends at the last of the tasks on the deepest level,
    // which must be the last row of the file if the order is kept.
    while (deepest->ChildCount() > 0)
        deepest = deepest->Child(deepest->ChildCount() - 1);
    // The root has level 0 and t1 level 1, so t256 and the tasks beside it are exactly at the
    // limit.
    EXPECT_EQ(deepest->Level(), TTaskNode::KMaxTreeDepth);
    EXPECT_EQ(deepest->Caption(), QStringLiteral("t%1").arg(rows));
    // The tasks past the deepest level stand side by side, named in one line.
    EXPECT_EQ(deepest->Parent()->ChildCount(), rows - TTaskNode::KMaxTreeDepth + 1);
    // Only the count comes from KMaxTreeDepth. The 256, the two task names and their line numbers
    // are written out, so a change of the limit means editing this text and the same text in the
    // test with thousands of levels.
    EXPECT_EQ(errors, QStringList(QStringLiteral("ERROR: %1 tasks would be nested more than 256 levels deep; each "
                                                 "stands beside the task before it, e.g. the task \"t257\" on line "
                                                 "258, the task \"t258\" on line 259.")
                                      .arg(rows - TTaskNode::KMaxTreeDepth)));
    // Without an errors list the import still refuses such a file.
    FDataBase->Clear(true);
    EXPECT_ANY_THROW(Import(WriteInput(input)));
}

// All priorities go into one file, so that the shared error line can be checked. An empty or
// unreadable priority ends at 100, the same as priority 4, but only the unreadable ones, "p1" and
// "5", are reported.
TEST_F(ToDoistImport, PrioritiesCountFromOneTheHighest)
{
    const struct
    {
        const char *Priority;
        int Importance;
        // Only priority 1 also sets the goal.
        int Goal;
    } cases[] = {{"1", 175, 1}, {"2", 150, 0}, {"3", 25, 0}, {"4", 100, 0}, {"", 100, 0}, {"p1", 100, 0}, {"5", 100, 0}};
    QByteArray input = "TYPE,CONTENT,PRIORITY,INDENT\r\n";
    for (const auto &c : cases)
        input += QByteArray("task,T,") + c.Priority + ",1\r\n";
    QStringList errors;
    Import(WriteInput(input), nullptr, &errors);
    // Fatal on purpose: the loop runs over the children and uses their index into cases, so a
    // surplus task would read past the end of the array.
    ASSERT_EQ(Root()->ChildCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < Root()->ChildCount(); ++i) {
        EXPECT_EQ(Root()->Child(i)->Priority(), cases[i].Importance) << cases[i].Priority;
        EXPECT_EQ(Root()->Child(i)->TheGoal(), cases[i].Goal) << cases[i].Priority;
    }
    // The values it cannot read share one line.
    EXPECT_EQ(errors, QStringList({"ERROR: 2 values of the \"PRIORITY\" column were not converted (Todoist priorities "
                                   "are 1 to 4), e.g. \"p1\", \"5\"."}));
}

// The first eight dates convert and the other nine do not. Language codes match in either case and
// an empty one counts as English. A time needs minutes or am/pm: "12am" is midnight, "9:35 pm" is
// 21:35, but a bare "9" rejects the whole value, date included. So do an impossible day or hour
// and a zone suffix.
TEST_F(ToDoistImport, OnlyAbsoluteEnglishDatesWithAYearBecomeDueDates)
{
    const struct
    {
        const char *Date;
        const char *Language;
        // The first character decides further down whether a date is expected, so a value that is
        // not converted must be an empty string and not a null pointer.
        const char *Due; // '' when not converted
    } cases[] = {
        {"2 Jan 2025", "en", "2025-01-02T00:00:00"},
        {"2 Jan 2026 09:35", "en", "2026-01-02T09:35:00"},
        {"Jan 2 2025", "", "2025-01-02T00:00:00"},
        {"January 2, 2025 9:35 pm", "EN", "2025-01-02T21:35:00"},
        {"2 Sept 2025 12am", "en", "2025-09-02T00:00:00"},
        {"2025-01-02", "en", "2025-01-02T00:00:00"},
        {"2025-01-02T09:35:10", "en", "2025-01-02T09:35:10"},
        {"2025-01-02 09:35", "en", "2025-01-02T09:35:00"},
        {"every sun", "en", ""},
        {"today", "en", ""},
        {"2 Jan", "en", ""},
        {"31 Feb 2025", "en", ""},
        {"2 Jan 2025 25:00", "en", ""},
        {"2 Jan 2025 9", "en", ""},
        {"2 Janvier 2025", "en", ""},
        {"2025-01-02T09:35:00Z", "en", ""},
        {"2 Jan 2025", "de", ""},
    };
    QByteArray input = "TYPE,CONTENT,INDENT,DATE,DATE_LANG\r\n";
    for (const auto &c : cases)
        input += QByteArray("task,T") + QByteArray::number(&c - cases) + ",1,\"" + c.Date + "\"," + c.Language + "\r\n";
    QStringList errors;
    Import(WriteInput(input), nullptr, &errors);
    ASSERT_EQ(Root()->ChildCount(), static_cast<int>(std::size(cases)));
    int notConverted = 0;
    for (int i = 0; i < Root()->ChildCount(); ++i) {
        const TTaskNode *task = Root()->Child(i);
        EXPECT_EQ(DateTimeToISOText(true, task->DueDateTime()), QString::fromUtf8(cases[i].Due)) << cases[i].Date;
        // The schedule type goes with the due date: 1 when there is one, 0 when there is none, so
        // a rejected date must not leave a task marked as scheduled.
        EXPECT_EQ(task->ScheduleType(), *cases[i].Due ? 1 : 0) << cases[i].Date;
        notConverted += !*cases[i].Due;
    }
    // One line for the whole file, whatever the number of rows, with the rule and the tasks.
    EXPECT_EQ(errors, QStringList(QStringLiteral("ERROR: %1 values of the \"DATE\" column were not converted (a due "
                                                 "date is read only from an absolute English date with a year, such "
                                                 "as \"2 Jan 2025\", where \"DATE_LANG\" is \"en\" or empty), e.g. "
                                                 "\"every sun\" of the task \"T8\" on line 10, \"today\" of the task "
                                                 "\"T9\" on line 11.")
                                      .arg(notConverted)));
}

TEST_F(ToDoistImport, AuthorsAndZonesAreNamedOnlyWhenThereAreSeveral)
{
    // One person's export carries that person's name, and the zone its due times are written in,
    // on every row: nothing is lost. Names of more than sixty characters are cut in the examples:
    // two that differ only at their end are still two people. Due times are taken as written, so
    // tasks of several zones lose the difference between them; a day without a time has none.
    const QByteArray longName(70, 'n');
    const QByteArray authors = "TYPE,CONTENT,INDENT,AUTHOR\r\n";
    const QByteArray zones = "TYPE,CONTENT,INDENT,DATE,DATE_LANG,TIMEZONE\r\n";
    // A due time, not just a day, which is what makes its zone count in the cases below.
    const QByteArray lisbon = "task,A,1,\"Jan 2, 2025 9:35 pm\",en,Europe/Lisbon\r\n";
    // Rows are counted, not people: Ann, Ben, Ann and Cy make 4 values, the note's author among
    // them, though only two different names are quoted. An empty author and one padded with spaces
    // do not make a second person. The two long names differ in their 71st character, so they
    // count as 2 but look the same once cut and are quoted once. Tokyo beside a date without a
    // time is ignored; beside a time it is reported.
    const struct
    {
        QByteArray Input;
        QString Error; // '' for none
    } cases[] = {
        {authors + "task,A,1,Ann (1)\r\nnote,Hi,,Ann (1)\r\ntask,B,1,Ann (1)\r\n", ""},
        {authors + "task,A,1,Ann (1)\r\ntask,B,1,\r\ntask,C,1, Ann (1) \r\n", ""},
        {authors + "task,A,1,Ann (1)\r\nnote,Hi,,Ben (2)\r\ntask,B,1,Ann (1)\r\ntask,C,1,Cy (3)\r\n",
         "ERROR: 4 values of the \"AUTHOR\" column were not converted, e.g. \"Ann (1)\", \"Ben (2)\"."},
        {authors + "task,A,1," + longName + "1\r\ntask,B,1," + longName + "2\r\n",
         "ERROR: 2 values of the \"AUTHOR\" column were not converted, e.g. \""
             + QuotedExcerpt(QString::fromLatin1(longName + "1"), 60) + "\"."},
        {zones + lisbon + "task,B,1,\"Jan 3, 2025 8:00 am\",en,Europe/Lisbon\r\n", ""},
        {zones + lisbon + "task,B,1,2 Jan 2025,en,Asia/Tokyo\r\n", ""},
        {zones + lisbon + "task,B,1,\"Jan 3, 2025 8:00 am\",en,Asia/Tokyo\r\n",
         "ERROR: 2 values of the \"TIMEZONE\" column were not converted (due times are taken as written), e.g. "
         "\"Europe/Lisbon\", \"Asia/Tokyo\"."},
    };
    for (const auto &c : cases) {
        FDataBase->Clear(true);
        QStringList errors;
        Import(WriteInput(c.Input), nullptr, &errors);
        // An empty Error has to become an empty list: a list made from an empty string would hold
        // one entry and never match.
        EXPECT_EQ(errors, c.Error.isEmpty() ? QStringList() : QStringList(c.Error)) << c.Input.constData();
    }
}

// A level below 1 is raised to 1 before the tree is built. In the second case C with -1 therefore
// leaves A and stands at the top, and D with level 1 is its neighbour and not its child. Of the
// three rows concerned, C, E and F, the first two are quoted.
TEST_F(ToDoistImport, LevelsBelowOneAreReadAsOne)
{
    const struct
    {
        QByteArray Rows;
        const char *Tree;
        QStringList Errors;
    } cases[] = {
        // Read as it stood, the level 0 made the top-level tasks after it its children.
        {"task,A,0\r\ntask,B,1\r\ntask,C,2\r\n", "root(A,B(C))",
         {"ERROR: 1 task had an \"INDENT\" level below 1; it was read at level 1, e.g. \"0\" of the task \"A\" on "
          "line 2."}},
        // However many rows have one, one line.
        {"task,A,1\r\ntask,B,2\r\ntask,C,-1\r\ntask,D,1\r\ntask,E,0\r\ntask,F,-3\r\n", "root(A(B),C,D,E,F)",
         {"ERROR: 3 tasks had \"INDENT\" levels below 1; they were read at level 1, e.g. \"-1\" of the task \"C\" on "
          "line 4, \"0\" of the task \"E\" on line 6."}},
    };
    for (const auto &c : cases) {
        FDataBase->Clear(true);
        QStringList errors;
        Import(WriteInput("TYPE,CONTENT,INDENT\r\n" + c.Rows), nullptr, &errors);
        EXPECT_EQ(Tree(), QString::fromUtf8(c.Tree)) << c.Rows.constData();
        EXPECT_EQ(errors, c.Errors) << c.Rows.constData();
    }
}

// Unlike rejected dates, which share a line, dropped NULs get a line for each value that held
// them, in the order of the rows and then of the columns. Two NULs in one value are counted within
// its line.
TEST_F(ToDoistImport, NULCharactersAreDroppedAndTheRestKept)
{
    QStringList errors;
    // \0 is an octal escape, so a digit from 0 to 7 straight after it would become part of the
    // character. The input must keep other characters there, as y and the spaces do.
    const char input[] = "TYPE,CONTENT,DESCRIPTION,INDENT\r\ntask,Bu\0y milk,\"two\0\0 litres\",1\r\n"
                         "note,\"Lactose\0 free\",,\r\n";
    // The length is given because a QByteArray made from the pointer alone would stop at the first
    // NUL. The 1 taken off is the terminator the compiler adds.
    Import(WriteInput(QByteArray(input, sizeof input - 1)), nullptr, &errors);
    ASSERT_EQ(Root()->ChildCount(), 1);
    const TTaskNode *task = Root()->Child(0);
    EXPECT_EQ(task->Caption(), QStringLiteral("Buy milk"));
    // The description comes first and the text of the note row is added after it.
    EXPECT_EQ(task->Note(), QStringList({"two litres", "Lactose free"}));
    EXPECT_EQ(errors, QStringList({
                          "ERROR: The \"CONTENT\" value of the task \"Buy milk\" on line 2 held a NUL character, which "
                          "was dropped; the rest of the text is kept.",
                          "ERROR: The \"DESCRIPTION\" value of the task \"Buy milk\" on line 2 held 2 NUL characters, "
                          "which were dropped; the rest of the text is kept.",
                          "ERROR: The \"CONTENT\" value of the note on line 3 held a NUL character, which was dropped; "
                          "the rest of the text is kept.",
                      }));
}

TEST_F(ToDoistImport, AnUnclosedQuoteInALongRowIsReadAsText)
{
    const QByteArray longText(100000, 'x');
    QStringList errors;
    Import(WriteInput("TYPE,CONTENT,INDENT\r\ntask,A,1\r\ntask,\"" + longText + ",1\r\n"), nullptr, &errors);
    // The caption keeps the opening quote, and the ",1" after the long text is still read as the
    // level, which puts the task beside A. Were the quote taken as open, everything up to the end
    // of the file would be caption.
    EXPECT_EQ(Tree(), QStringLiteral("root(A,\"") + QString::fromLatin1(longText) + QStringLiteral(")"));
    EXPECT_EQ(errors, QStringList({QStringLiteral("ERROR: A quote opened on line 3 is never closed; the line was read "
                                                  "with the quote as text.")}));
}

// Only the errors are compared here, not the tree. Deadlines are compared with due dates by day:
// one on 20 Mar raises nothing for a task due that day at 09:00, but is reported for a task due on
// 25 Mar. "None", "False" and a unit without a duration count as no value.
TEST_F(ToDoistImport, ProgramStateIsNeverNamedAndEachLossIsOneLine)
{
    // Twelve columns, so each row below needs eleven commas; adding a column here means adding one
    // to every row, or the values move under the wrong names.
    const QByteArray header = "TYPE,CONTENT,INDENT,DATE,DATE_LANG,DEADLINE,DEADLINE_LANG,IS_COLLAPSED,DURATION,"
                              "DURATION_UNIT,RESPONSIBLE,EXTRA\r\n";
    // Begins with a space and has no full stop, since it is set between "not converted" and the
    // examples.
    const QString dateRule = QStringLiteral(" (a due date is read only from an absolute English date with a year, "
                                            "such as \"2 Jan 2025\", where \"DATE_LANG\" is \"en\" or empty)");
    const struct
    {
        // Shown by SCOPED_TRACE when a check fails, as the rows are hard to tell apart.
        const char *Name;
        QByteArray Rows;
        QString Error; // '' for none
    } cases[] = {
        {"the view's style", "meta,view_style=list,,,,,,,,,,\r\ntask,A,1,,,,,False,,None,,\r\n", {}},
        {"a collapsed task", "task,A,1,,,,,True,,,,\r\ntask,B,2,,,,,False,,,,\r\n", {}},
        {"the dates' languages and a unit without duration", "task,A,1,,en,,en,False,,None,,\r\n", {}},
        {"a deadline alone", "task,A,1,,,20 Mar 2026,en,,,,,\r\n", {}},
        {"a deadline on the due day", "task,A,1,20 Mar 2026 09:00,en,20 Mar 2026,en,,,,,\r\n", {}},
        {"a deadline after the due date", "task,A,1,12 Mar 2026,en,20 Mar 2026,en,,,,,\r\n", {}},
        {"an id in a column of no known meaning", "task,A,1,,,,,,,,,a3f9c0d2e1b4\r\n", {}},
        {"numbers and dates in a column of no known meaning",
         "task,B,1,,,,,,,,,12\r\ntask,C,1,,,,,,,,,2024-01-05\r\n",
         QStringLiteral("ERROR: 2 values of the \"EXTRA\" column were not converted, e.g. \"12\", \"2024-01-05\".")},
        {"a recurring date", "task,A,1,every mon,en,,,,,,,\r\n",
         QStringLiteral("ERROR: 1 value of the \"DATE\" column was not converted") + dateRule
             + QStringLiteral(", e.g. \"every mon\" of the task \"A\" on line 2.")},
        {"a relative deadline", "task,A,1,,,next week,en,,,,,\r\n",
         QStringLiteral("ERROR: 1 value of the \"DEADLINE\" column was not converted (a deadline is read only from an "
                        "absolute English date with a year, such as \"2 Jan 2025\", where \"DEADLINE_LANG\" is \"en\" "
                        "or empty), e.g. \"next week\" of the task \"A\" on line 2.")},
        {"a deadline before the due date", "task,A,1,25 Mar 2026,en,20 Mar 2026,en,,,,,\r\n",
         QStringLiteral("ERROR: 1 task had a deadline (\"DEADLINE\" column) before its due date, which it keeps, e.g. "
                        "\"20 Mar 2026\" of the task \"A\" on line 2.")},
        {"a duration", "task,A,1,,,,,,30,minute,,\r\n",
         QStringLiteral("ERROR: 1 value of the \"DURATION\" column was not converted, e.g. \"30 minute\".")},
        {"an assignee", "task,A,1,,,,,,,,Ben (2),\r\n",
         QStringLiteral("ERROR: 1 value of the \"RESPONSIBLE\" column was not converted, e.g. \"Ben (2)\".")},
        {"a text in a column of no known meaning", "task,A,1,,,,,,,,,Bring snacks\r\n",
         QStringLiteral("ERROR: 1 value of the \"EXTRA\" column was not converted, e.g. \"Bring snacks\".")},
        {"a row of a kind to come", "label,Errands,,,,,,,,,,\r\n",
         QStringLiteral("ERROR: 1 row of the kind \"label\" was not converted, e.g. \"Errands\".")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FDataBase->Clear(true);
        QStringList errors;
        Import(WriteInput(header + c.Rows), nullptr, &errors);
        EXPECT_EQ(errors, c.Error.isEmpty() ? QStringList() : QStringList(c.Error));
    }
}

// Inputs that multiply: each costs one line, and time and memory in proportion to its size.
// A column the reader does not know is left unnamed for its name, never for how its values look.
TEST_F(ToDoistImport, AnUnknownColumnIsNamedUnlessItsNameSaysItIsProgramState)
{
    // Several values appear under two names to show that the name decides: "true" is reported for
    // COMPLETED but not for IS_COLLAPSED, "50%" for PROGRESS but not for POSITION. Words are
    // matched whole, so the ID inside GUIDE and the CREATED inside RECREATED do not hide those
    // columns. The last two rows are the exception, where the value itself is enough to leave the
    // column out.
    const struct
    {
        const char *Column, *Value;
        bool Named;
    } cases[] = {
        // Settings a person made, in columns of a later export, in each shape of value.
        {"REMINDER", "2024-05-01 09:00", true}, {"REMINDER", "09:00", true}, {"COMPLETED", "true", true},
        {"LABELS", "sm_root", true}, {"LABELS", "de_CH", true}, {"ESTIMATE", "30m", true}, {"ESTIMATE", "PT30M", true},
        {"PROGRESS", "50%", true}, {"POINTS", "3", true}, {"LABELS", "release-2024-q3-launch", true},
        // Names that hold a program's word inside a word of their own.
        {"GUIDE", "Read chapter 2 first", true}, {"RECREATED", "2024-05-01", true},
        // Values that set nothing.
        {"POINTS", "0", false}, {"PROGRESS", "0.0", false}, {"COMPLETED", "false", false}, {"LABELS", "none", false},
        {"LABELS", "[]", false},
        // Columns whose names say what Todoist keeps for itself, with values of those shapes.
        {"ADDED_AT", "2024-05-01 09:00", false}, {"UPDATED_AT", "09:00", false}, {"TASK_ID", "12", false},
        {"PARENT_ID", "6Jf8VQXxpwv56VQ7", false}, {"IS_COLLAPSED", "true", false}, {"DATE_LANG", "de_CH", false},
        {"COLOR", "30", false}, {"VERSION", "2.5", false}, {"POSITION", "50%", false},
        // Values no person sets.
        {"LABELS", "null", false}, {"LABELS", "3f2504e0-4f89-11d3-9a0c-0305e82c3301", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Column) + " = " + c.Value);
        FDataBase->Clear(true);
        QStringList errors;
        // Column and value go in unquoted, so a new case must not hold a comma or a quote.
        Import(WriteInput(QByteArray("TYPE,CONTENT,INDENT,") + c.Column + "\r\ntask,Pay rent,1," + c.Value + "\r\n"),
               nullptr, &errors);
        // Both texts go into a single arg call, which fills the places in one pass, so a percent
        // sign in a value such as "50%" cannot be taken for a place.
        EXPECT_EQ(errors, c.Named ? QStringList(QStringLiteral("ERROR: 1 value of the \"%1\" column was not converted, "
                                                              "e.g. \"%2\".")
                                                   .arg(QLatin1String(c.Column), QLatin1String(c.Value)))
                                  : QStringList());
    }

    // The columns of a later export, each its own line.
    QStringList errors;
    FDataBase->Clear(true);
    Import(WriteInput("TYPE,CONTENT,INDENT,REMINDER,COMPLETED,LABELS,ESTIMATE\r\n"
                      "task,Pay rent,1,2024-05-01 09:00,true,sm_root,30m\r\n"),
           nullptr, &errors);
    // The lines come in the order of the header's columns. The outer brackets are needed: the
    // preprocessor would otherwise split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(errors, (QStringList{
                          "ERROR: 1 value of the \"REMINDER\" column was not converted, e.g. \"2024-05-01 09:00\".",
                          "ERROR: 1 value of the \"COMPLETED\" column was not converted, e.g. \"true\".",
                          "ERROR: 1 value of the \"LABELS\" column was not converted, e.g. \"sm_root\".",
                          "ERROR: 1 value of the \"ESTIMATE\" column was not converted, e.g. \"30m\".",
                      }));
}

TEST_F(ToDoistImport, NestingThousandsOfLevelsDeepCostsOneLine)
{
    // Far past the limit of 256: 20000 - 256 = 19744 tasks are moved, yet the message is the one
    // for a few rows with another number in it.
    const int rows = 20000;
    QByteArray input = "TYPE,CONTENT,INDENT\r\n";
    for (int i = 1; i <= rows; ++i)
        input += "task,t" + QByteArray::number(i) + ',' + QByteArray::number(i) + "\r\n";
    QStringList errors;
    EXPECT_EQ(Import(WriteInput(input), nullptr, &errors), QStringLiteral("New tasks: %1").arg(rows));
    EXPECT_EQ(errors, QStringList(QStringLiteral("ERROR: %1 tasks would be nested more than 256 levels deep; each "
                                                 "stands beside the task before it, e.g. the task \"t257\" on "
                                                 "line 258, the task \"t258\" on line 259.")
                                      .arg(rows - TTaskNode::KMaxTreeDepth)));
}

TEST_F(ToDoistImport, AHeaderOfManyColumnsCostsOneLine)
{
    const int columns = 200000;
    QByteArray input = "TYPE,CONTENT,INDENT";
    // Room for the whole input at once: a column takes at most 8 bytes in the header, as in
    // ",c199999", and 2 in the row.
    input.reserve(12 * columns);
    for (int i = 0; i < columns; ++i)
        input.append(",c").append(QByteArray::number(i));
    // Starts with two commas for each column and turns every pair into ",v", which gives each of
    // the 200000 columns the value v.
    input += "\r\ntask,A,1" + QByteArray(columns * 2, ',').replace(",,", ",v") + "\r\n";
    QStringList errors;
    Import(WriteInput(input), nullptr, &errors);
    // With this many columns the usual line for each one is replaced by a single line, and its
    // examples are column names instead of values.
    EXPECT_EQ(errors, QStringList(QStringLiteral("ERROR: %1 columns with values were not converted, e.g. \"c0\", "
                                                 "\"c1\".")
                                      .arg(columns)));
}

TEST_F(ToDoistImport, AKindOfMegabytesIsCutAsValuesAre)
{
    // The long text is in the TYPE column itself, five mebibytes of it. The row is not a task, so
    // its CONTENT, "Packing", serves only as the example.
    const QByteArray kind(5 * 1024 * 1024, 'k');
    QStringList errors;
    Import(WriteInput("TYPE,CONTENT,INDENT\r\n" + kind + ",Packing,1\r\n"), nullptr, &errors);
    EXPECT_EQ(errors, QStringList(QStringLiteral("ERROR: 1 row of the kind \"%1\" was not converted, e.g. "
                                                 "\"Packing\".")
                                      .arg(QuotedExcerpt(QString::fromLatin1(kind), 60))));
}

// A title of hundreds of characters is quoted as every example is, on every line that names its
// task: its first 60 characters and its length.
TEST_F(ToDoistImport, ALongTitleIsQuotedAsShortlyAsEveryExample)
{
    // 23 characters of words and 600 of x make the 623 in the expected text; the first 60 are the
    // words and 37 times x.
    const QByteArray title = "Draft the launch post: " + QByteArray(600, 'x');
    // Spelled out here and not taken from QuotedExcerpt, as other tests do, so that this test
    // fixes the form of the cut itself.
    const QString cut = QString::fromLatin1(title.left(60)) + QStringLiteral("\u2026 (623 characters)");
    // The title is quoted in four roles: the task of a rejected date, the task of an unreadable
    // level, the parent in "below", and the text of an orphaned note. In the third case Second has
    // no level, takes level 2 from First, and so stands below the long title.
    const struct
    {
        QByteArray Input;
        QString Errors;
    } cases[] = {
        {"TYPE,CONTENT,INDENT,DATE\r\ntask," + title + ",1,today\r\n",
         QStringLiteral("ERROR: 1 value of the \"DATE\" column was not converted (a due date is read only from an "
                        "absolute English date with a year, such as \"2 Jan 2025\", where \"DATE_LANG\" is \"en\" or "
                        "empty), e.g. \"today\" of the task \"%1\" on line 2.")
             .arg(cut)},
        {"TYPE,CONTENT,INDENT\r\ntask," + title + ",two\r\n",
         QStringLiteral("ERROR: Could not read the \"INDENT\" value \"two\" of the task \"%1\" on line 2; it is left "
                        "out (not a whole number).")
             .arg(cut)},
        {"TYPE,CONTENT,INDENT\r\ntask," + title + ",1\r\ntask,First,2\r\ntask,Second,\r\n",
         QStringLiteral("ERROR: 1 task had no \"INDENT\" level; it was read at the level of the task before it, e.g. "
                        "the task \"Second\" on line 4 (below \"%1\").")
             .arg(cut)},
        {"TYPE,CONTENT,INDENT\r\nnote," + title + ",\r\ntask,A,1\r\n",
         QStringLiteral("ERROR: The note on line 2 stands before any task; it is left out: %1").arg(cut)},
    };
    for (const auto &c : cases) {
        FDataBase->Clear(true);
        QStringList errors;
        Import(WriteInput(c.Input), nullptr, &errors);
        EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), c.Errors.toStdString());
    }
}
