/*
 * Builds small task trees in memory and checks what three exporters write from them: tab-indented
 * text, SpreadsheetML rows and MS Project XML. A tree comes from NewDataBase or SmallTree, goes to
 * one export call, and the resulting bytes or XML nodes are compared with literals. The
 * spreadsheet tests address cells by position, so the column order of a row is itself pinned here.
 * The database owns the nodes, so the references into a tree are good only while its database
 * lives. Besides the normal output, the tests cover missing parents, failing writes and a row that
 * cannot be saved.
 */
#include "conversion/TaskNodeExport.h"
#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The parameter n is the minute, since m is already the month. Hour, minute and second default to
// midnight, so DT(2024, 3, 1) is a pure date.
TDateTime DT(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return EncodeDateTime(y, m, d, h, n, s, 0);
}

// The tree must be empty after Clear, because the tests count rows and compare whole outputs.
std::unique_ptr<TTavoroDataBase> NewDataBase()
{
    auto db = std::make_unique<TTavoroDataBase>(zuvtest::TempRoot() + QLatin1Char('/'));
    db->Clear(true);
    return db;
}

// Home[Paint[Buy brushes] Clean] Work, with notes on Paint.
std::unique_ptr<TTavoroDataBase> SmallTree()
{
    auto db = NewDataBase();
    TTaskNode &root = *db->TaskTreeRoot();
    // The index -1 appends: Home is added before Work, and the exports below list them in that
    // order.
    TTaskNode &home = *root.AddChild(QStringLiteral("Home"), -1);
    TTaskNode &paint = *home.AddChild(QStringLiteral("Paint"), -1);
    paint.Note() = {QStringLiteral("white"), QStringLiteral("two coats")};
    paint.AddChild(QStringLiteral("Buy brushes"), -1);
    home.AddChild(QStringLiteral("Clean"), -1);
    root.AddChild(QStringLiteral("Work"), -1);
    return db;
}

// The texts of a row's cells, '' for a cell without data, '|'-separated.
QString RowTexts(const TXMLNode &aRow)
{
    // A cell without a Data child adds an empty text, so each cell keeps its place: "+", "Task"
    // and an empty cell give "+|Task|".
    QStringList texts;
    for (const TXMLNode &cell : aRow.Children())
        texts << cell.Child(QStringLiteral("Data")).Text();
    return texts.join(QLatin1Char('|'));
}

} // namespace

// ---- Tab text ---------------------------------------------------------------------------------

TEST(TabTextExport, WholeTreeAndListsWithNotesInAnsi)
{
    auto db = SmallTree();
    const QString file = zuvtest::NewTempDir() + QStringLiteral("/tasks.txt");
    // A null list means the whole tree. The root itself gets no line, its children start without a
    // tab, and each deeper level adds one: Buy brushes, on the third level, has two. A note
    // follows its task on one unindented line, ahead of the subtasks.
    SaveDataBaseToTabFormat(*db, file, nullptr);
    // The pilcrow is one byte in Windows-1252.
    EXPECT_EQ(zuvtest::ReadFile(file),
              QByteArray("Home\r\n\tPaint\r\n<Note: white\xB6two coats>\r\n\t\tBuy brushes\r\n\tClean\r\nWork\r\n"));

    // A list writes each listed task with its subtree, indented by its place in the tree.
    TTaskNode &root = *db->TaskTreeRoot();
    // The nodes are listed against their tree order, which shows that the list's order decides.
    // Paint keeps its one tab although its parent Home is not listed.
    const TTaskNodeList list{root.Child(1), root.Child(0)->Child(0)};
    // Writing to the same path again replaces the content; none of the first export's lines are
    // expected afterwards.
    SaveDataBaseToTabFormat(*db, file, &list);
    EXPECT_EQ(zuvtest::ReadFile(file),
              QByteArray("Work\r\n\tPaint\r\n<Note: white\xB6two coats>\r\n\t\tBuy brushes\r\n"));
}

// The two failures have different types: a file that cannot be opened gives EFileError, a write
// that fails midway gives EWriteError.
TEST(TabTextExport, FileErrors)
{
    auto db = SmallTree();
    EXPECT_THROW(SaveDataBaseToTabFormat(*db, zuvtest::NewTempDir() + QStringLiteral("/missing/tasks.txt"), nullptr),
                 EFileError);

    // A device that stops taking bytes.
    zuvtest::TFailingDevice device(10);
    device.open(QIODevice::WriteOnly);
    EXPECT_THROW(SaveTaskNodeToTabFormat(*db->TaskTreeRoot(), device), EWriteError);
}

// ---- SpreadsheetML ----------------------------------------------------------------------------

TEST(ExcelExport, RowCellsForAFullTask)
{
    // Fills enough fields that most of the 33 columns hold a known value. Project must be a
    // project for its name to show up in cells 18 and 19 of the subtask's row.
    auto db = NewDataBase();
    TTaskNode &root = *db->TaskTreeRoot();
    TTaskNode &project = *root.AddChild(QStringLiteral("Project"), -1);
    project.SetIsProject(true);
    project.SetProjectStatus(1);
    TTaskNode &task = *project.AddChild(QStringLiteral("Task"), -1);
    task.SetCompletionDateTimeRaw(DT(2024, 3, 10, 9, 0, 0));
    task.SetScheduleType(1);
    task.SetStartDateTime(DT(2024, 3, 1));
    task.SetDueDateTime(DT(2024, 3, 9, 17, 30, 0));
    // Braced initializers run left to right, so Office is created and assigned first, yet the
    // expected cell reads "Calls; Office": the export does not keep the order of assignment.
    task.PlacesIDs() = {db->PlacesList().AddNewItem(QStringLiteral("Office"))->ID(),
                        db->PlacesList().AddNewItem(QStringLiteral("Calls"))->ID()};
    task.SetTextTag(QStringLiteral("tt"));
    task.SetFlag(db->FlagsList().AddNewItem(QStringLiteral("Red"))->ID());
    task.SetStarred(true);
    // Each note line ends in a line break in its cell, the last one too: "n1\r\nn2\r\n".
    task.Note() = {QStringLiteral("n1"), QStringLiteral("n2")};
    task.SetCreatedDateTime(DT(2024, 1, 2, 3, 4, 5));
    task.SetModifiedDateTimeRaw(DT(2024, 2, 3));
    task.SetPriority(150);
    task.SetUrgency(20);
    task.SetGoalInherited(2);
    task.SetEffort(70);
    task.SetEstimate(OneHour); // raises the maximum along
    task.SetCompleteSubTasksInOrder(true);
    task.AddChild(QStringLiteral("Open"), -1);
    // Under ordering method 1 the last three cells of the row are plain zeros; the next test uses
    // method 2, which fills them with computed priorities.
    db->SetToDoOrderingMethod(1);

    TXMLDocument doc;
    TXMLNode table = doc.CreateDocument(QStringLiteral("Table"));
    // The root writes no row of its own, so the three rows are Project, Task and Open, each parent
    // ahead of its children.
    ExportTaskNodeToExcelXML(root, table, 0);
    ASSERT_EQ(table.ChildCount(), 3);
    const TXMLNode row = table.Children()[1];
    ASSERT_EQ(row.ChildCount(), 33);
    EXPECT_EQ(RowTexts(row),
              QStringLiteral("+|Task|2024-03-01T00:00:00|2024-03-09T17:30:00||Calls; Office|tt|Red|+|n1\r\nn2\r\n|Task|"
                             "\\Project\\|2024-01-02T03:04:05|2024-02-03T00:00:00|2024-03-10T09:00:00|150|20|m|Project|"
                             "Project||||70|") + DurationToText(true, true, false, OneHour, false)
                  + QLatin1Char('|')
                  + DurationToText(true, true, false, OneHour, false) + QStringLiteral("||+|+|+|0|0|0"));
    const std::vector<TXMLNode> cells = row.Children();
    // In SpreadsheetML ss:Index counts from one, so the row starts in the second column and the
    // cells after it follow on.
    EXPECT_EQ(cells[0].AttributeOr(QStringLiteral("ss:Index")), QStringLiteral("2"));
    EXPECT_EQ(cells[0].Child(QStringLiteral("Data")).AttributeOr(QStringLiteral("ss:Type")), QStringLiteral("String"));
    EXPECT_EQ(cells[2].Child(QStringLiteral("Data")).AttributeOr(QStringLiteral("ss:Type")), QStringLiteral("DateTime"));
    EXPECT_EQ(cells[15].Child(QStringLiteral("Data")).AttributeOr(QStringLiteral("ss:Type")), QStringLiteral("Number"));
    // Empty texts are cells without data.
    EXPECT_EQ(cells[4].ChildCount(), 0);
    // The tree root's children count from level 1.
    EXPECT_EQ(cells[10].AttributeOr(QStringLiteral("ss:StyleID")), QStringLiteral("sIndent1"));
    EXPECT_EQ(table.Children()[0].Children()[10].AttributeOr(QStringLiteral("ss:StyleID")), QStringLiteral("sIndent0"));

    // The project's row: its status and completion percentage.
    const std::vector<TXMLNode> projectCells = table.Children()[0].Children();
    // Cells 20 to 22 are filled for a project only; in the ordinary task's row above they are
    // empty.
    EXPECT_EQ(projectCells[20].Child(QStringLiteral("Data")).Text(), QStringLiteral("+"));
    EXPECT_EQ(projectCells[21].Child(QStringLiteral("Data")).Text(), QStringLiteral("In Progress"));
    EXPECT_TRUE(projectCells[22].Child(QStringLiteral("Data")).Text().endsWith(QStringLiteral(" %")));
}

TEST(ExcelExport, IndentLimitRecurrenceAndComputedPriorities)
{
    auto db = NewDataBase();
    TTaskNode *task = db->TaskTreeRoot();
    // Each new task becomes the parent of the next, so after the loop the variable points at L22,
    // the deepest one.
    for (int i = 0; i < 22; ++i)
        task = task->AddChild(QStringLiteral("L%1").arg(i + 1), -1);
    task->SetScheduleType(2);
    // 18 March 2024 is a Monday, so the due date fits the weekly rule on Mondays.
    task->SetDueDateTime(DT(2024, 3, 18, 9, 0, 0));
    task->RecurrencePattern().InitWithRFC5545Format(QStringLiteral("FREQ=WEEKLY;BYDAY=MO"), task->DueDateTime());

    // A task 20 levels below the export root: style capped at 15.
    TXMLDocument doc;
    TXMLNode table = doc.CreateDocument(QStringLiteral("Table"));
    ExportTaskNodeToExcelXML(*task, table, 2);
    // A start node other than the tree root writes its own row, and this one has no subtasks to
    // add more.
    ASSERT_EQ(table.ChildCount(), 1);
    const std::vector<TXMLNode> cells = table.FirstChild().Children();
    EXPECT_EQ(cells[10].AttributeOr(QStringLiteral("ss:StyleID")), QStringLiteral("sIndent15"));
    EXPECT_EQ(cells[4].Child(QStringLiteral("Data")).Text(), task->RecurrencePattern().TextExplanation());
    // Without this check the comparison above would also pass if both texts were empty.
    EXPECT_FALSE(cells[4].Child(QStringLiteral("Data")).Text().isEmpty());

    // Ordering by computed priority writes the priorities in the user's number format.
    TFormatSettings settings = TEnvironment::Get().FormatSettings();
    // The change is made on a local copy and reaches the exporter only through SetFormatSettings.
    settings.DecimalSeparator = QLatin1Char(',');
    TEnvironment::Get().SetFormatSettings(settings);
    db->SetToDoOrderingMethod(2);
    // The priorities are computed for a fixed time, so the values do not hang on the clock of the
    // test run.
    task->MPriorityCalc().CalcNow(db->PriorityCalcConsts(), zuvtest::FixedNow());
    // A second table keeps the earlier row apart; FirstChild below must be the row written under
    // the new settings.
    TXMLNode table2 = doc.DocumentElement().AddChild(QStringLiteral("T2"));
    ExportTaskNodeToExcelXML(*task, table2, 2);
    const std::vector<TXMLNode> cells2 = table2.FirstChild().Children();
    // Turns the general form into the comma form set above, for example 1.5 into 1,5; a whole
    // number stays as it is.
    const auto expected = [](double aValue) {
        return FloatToGeneralText(aValue).replace(QLatin1Char('.'), QLatin1Char(','));
    };
    ASSERT_GE(task->MPriorityCalc().PriorityByImportance(), 0);
    EXPECT_EQ(cells2[30].Child(QStringLiteral("Data")).Text(), expected(task->MPriorityCalc().PriorityByImportance()));
    EXPECT_EQ(cells2[31].Child(QStringLiteral("Data")).Text(), expected(task->MPriorityCalc().PriorityByUrgency()));
    EXPECT_EQ(cells2[32].Child(QStringLiteral("Data")).Text(), expected(task->MPriorityCalc().PriorityByBoth()));
}

TEST(ExcelExport, NothingWithoutParentElementOrDatabase)
{
    auto db = SmallTree();
    // A null parent element must simply end the call; there is no result to compare.
    ExportTaskNodeToExcelXML(*db->TaskTreeRoot(), TXMLNode(), 0);
    // A node made with a null database has nothing to export from, so even its child gives no row.
    TTaskNode detached(nullptr);
    detached.AddChild(QStringLiteral("c"), -1);
    TXMLDocument doc;
    TXMLNode table = doc.CreateDocument(QStringLiteral("Table"));
    ExportTaskNodeToExcelXML(detached, table, 0);
    EXPECT_EQ(table.ChildCount(), 0);
    // A flat list of rows for the whole tree.
    ExportTaskNodeToExcelXML(*db->TaskTreeRoot(), table, 0);
    QStringList captions;
    for (const TXMLNode &row : table.Children())
        captions << row.Children()[1].Child(QStringLiteral("Data")).Text();
    EXPECT_EQ(captions.join(QLatin1Char(' ')), QStringLiteral("Home Paint Buy brushes Clean Work"));
}

// ---- MS Project XML ---------------------------------------------------------------------------

TEST(ProjectXMLExport, TasksWithOutlineNumbers)
{
    auto db = SmallTree();
    TXMLDocument doc;
    TXMLNode tasks = doc.CreateDocument(QStringLiteral("Tasks"));
    // Unlike the spreadsheet export, this one writes the start node too. Past the first child, the
    // outline number is the level, a dot and the zero-based place among the siblings: Clean,
    // second on level 2, gets 2.1.
    ExportTaskNodeToProjectXML(*db->TaskTreeRoot(), tasks, 0);
    QStringList rows;
    for (const TXMLNode &task : tasks.Children()) {
        ASSERT_EQ(task.NodeName(), QStringLiteral("Task"));
        QStringList texts;
        for (const TXMLNode &child : task.Children())
            texts << child.NodeName() + QLatin1Char('=') + child.Text();
        rows << texts.join(QLatin1Char(' '));
    }
    // The root is written too; a first child has the bare level.
    EXPECT_EQ(rows, QStringList({
                        QStringLiteral("Name= OutlineLevel=0 OutlineNumber=0 Type=0 IsNull=0"),
                        QStringLiteral("Name=Home OutlineLevel=1 OutlineNumber=1 Type=0 IsNull=0"),
                        QStringLiteral("Name=Paint OutlineLevel=2 OutlineNumber=2 Type=0 IsNull=0"),
                        QStringLiteral("Name=Buy brushes OutlineLevel=3 OutlineNumber=3 Type=0 IsNull=0"),
                        QStringLiteral("Name=Clean OutlineLevel=2 OutlineNumber=2.1 Type=0 IsNull=0"),
                        QStringLiteral("Name=Work OutlineLevel=1 OutlineNumber=1.1 Type=0 IsNull=0"),
                    }));

    TXMLNode sub = doc.DocumentElement().AddChild(QStringLiteral("Sub"));
    // Clean stands on level 2 and the base level is 2, so its level comes out as 0. The number is
    // then a bare 0, although Clean is a second child.
    ExportTaskNodeToProjectXML(*db->TaskTreeRoot()->Child(0)->Child(1), sub, 2);
    EXPECT_EQ(sub.FirstChild().Child(QStringLiteral("OutlineNumber")).Text(), QStringLiteral("0"));
    ExportTaskNodeToProjectXML(*db->TaskTreeRoot(), TXMLNode(), 0);
}

TEST(ExcelExport, AFailingRowIsNamedInTheReport)
{
    auto db = SmallTree();
    // A date value counts days, so 1e9 lies millions of years ahead and cannot be written as a
    // calendar date. Only the row of Work fails.
    db->TaskTreeRoot()->Child(1)->SetCreatedDateTime(1e9);
    TXMLDocument doc;
    TXMLNode table = doc.CreateDocument(QStringLiteral("Table"));
    try {
        ExportTaskNodeToExcelXML(*db->TaskTreeRoot(), table, 0);
        // Reached only if the export did not throw. The check below stops at the opening
        // parenthesis, so the wording of the reason is not pinned.
        FAIL() << "no error";
    } catch (const TZUVExceptionMinorReport &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error saving this ZUV task to XML: \"\\Work\". (")))
            << e.Message().toStdString();
    }
}
