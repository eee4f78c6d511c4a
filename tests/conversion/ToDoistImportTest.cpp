#include "conversion/ToDoistImport.h"
#include "database/TavoroDataBase.h"
#include "foundation/CSVUtils.h"
#include "model/TaskNode.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString TreeText(const TTaskNode *aNode, const TTaskNode *aRoot)
{
    QStringList children;
    for (const TTaskNode *child : aNode->Children())
        children << TreeText(child, aRoot);
    const QString caption = aNode == aRoot ? QStringLiteral("root") : aNode->Caption();
    return children.isEmpty() ? caption : caption + QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
}

class ToDoistImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FDataBase = std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir());
        FDataBase->Clear(true);
    }
    QString WriteInput(const QByteArray &aBytes)
    {
        const QString path = zuvtest::NewTempDir() + QStringLiteral("/export.csv");
        zuvtest::WriteFile(path, aBytes);
        return path;
    }
    QString Import(const QString &aFileName, TTaskNode *aRoot = nullptr, QStringList *aErrors = nullptr)
    {
        return ImportFromToDoistFormat(*FDataBase, aFileName, aRoot, aErrors);
    }
    TTaskNode *Root() const { return FDataBase->TaskTreeRootNode(); }
    QString Tree() const { return TreeText(Root(), Root()); }

    std::unique_ptr<TTavoroDataBase> FDataBase;
};

} // namespace

TEST_F(ToDoistImport, ReadsAnExport)
{
    EXPECT_EQ(Import(zuvtest::DataPath(QStringLiteral("csv/todoist_export.csv"))), QStringLiteral("New tasks: 4"));
    // The kind decides: a task whose content is "note" is a task. Blank and section rows add
    // nothing and leave the level alone.
    EXPECT_EQ(Tree(), QStringLiteral("root(Plan trip(Book hotel,note),Pay bills)"));
    const TTaskNode *trip = Root()->Child(0);
    EXPECT_EQ(trip->Note(), QStringList({"Bring the passport"}));
    EXPECT_EQ(trip->Child(1)->Note(), QStringList({"First line", "Second line, with a comma"}));
}

TEST_F(ToDoistImport, IndentLevelsRebuildTheHierarchy)
{
    const struct
    {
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
        EXPECT_EQ(Import(WriteInput(input)), QStringLiteral("New tasks: %1").arg(c.Levels.size()));
        EXPECT_EQ(Tree(), QString::fromUtf8(c.Tree)) << c.Tree;
    }
}

TEST_F(ToDoistImport, ImportsBelowAGivenTask)
{
    TTaskNode *target = Root()->AddChild(QStringLiteral("Target"), -1);
    EXPECT_EQ(Import(WriteInput("TYPE,CONTENT,INDENT\r\ntask,A,1\r\ntask,B,2\r\ntask,C,1\r\n"), target),
              QStringLiteral("New tasks: 3"));
    EXPECT_EQ(Tree(), QStringLiteral("root(Target(A(B),C))"));
}

TEST_F(ToDoistImport, RecognisesOnlyItsFormat)
{
    // No data section at all: not taken, nothing said.
    for (const QByteArray &input : {QByteArray(), QByteArray("\r\n  \r\n"), QByteArray("[1, 2, 3]\n")})
        EXPECT_EQ(Import(WriteInput(input)), QString()) << input.constData();

    // A header without the two columns: not a Todoist export.
    for (const QByteArray &input : {QByteArray("<?xml version=\"1.0\"?>\n<opml version=\"2.0\"/>\n"),
                                    QByteArray("TYPE,TEXT,INDENT\r\ntask,A,1\r\n"),
                                    QByteArray("\"Folder Name\",\"List Name\",\"Title\"\r\n")}) {
        try {
            Import(WriteInput(input));
            ADD_FAILURE() << input.constData();
        } catch (const ExImportXMLFormat &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid Todoist format"));
        }
    }
    EXPECT_EQ(Root()->ChildCount(), 0);
}

TEST_F(ToDoistImport, Failures)
{
    try {
        Import(WriteInput("TYPE,CONTENT,INDENT\r\nnote,Orphan,\r\ntask,A,1\r\n"));
        FAIL();
    } catch (const ExImportExport &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid Todoist format: \"note\" should be added after \"task\""));
    }

    // Tasks made before a bad row stay.
    FDataBase->Clear(true);
    EXPECT_THROW(Import(WriteInput("TYPE,CONTENT,INDENT\r\ntask,A,1\r\ntask,B,two\r\n")), EConvertError);
    EXPECT_EQ(Tree(), QStringLiteral("root(A)"));

    FDataBase->Clear(true);
    EXPECT_ANY_THROW(Import(WriteInput("TYPE,CONTENT\r\ntask,A\r\n")));
}

TEST_F(ToDoistImport, WithAnErrorsListABadRowCostsOnlyWhatItGotWrong)
{
    const struct
    {
        QByteArray Input;
        QString Tree;
        QString Errors;
    } cases[] = {
        // A level that cannot be read keeps the current one.
        {"TYPE,CONTENT,INDENT\r\ntask,A,1\r\ntask,B,2\r\ntask,C,two\r\ntask,D,1\r\n", "root(A(B,C),D)",
         "ERROR: Could not read the \"INDENT\" value \"two\" of the task \"C\" on line 4; it is left out ('two' is "
         "not a valid integer value)."},
        {"TYPE,CONTENT\r\ntask,A\r\ntask,B\r\n", "root(A,B)",
         "ERROR: Could not read the \"INDENT\" value \"\" of the task \"A\" on line 2; it is left out (the file has "
         "no \"INDENT\" column).\n"
         "ERROR: Could not read the \"INDENT\" value \"\" of the task \"B\" on line 3; it is left out (the file has "
         "no \"INDENT\" column)."},
        {"TYPE,CONTENT,INDENT\r\nnote,\"Orphan\nof two lines\",\r\ntask,A,1\r\n", "root(A)",
         "ERROR: The note on line 2 stands before any task; it is left out: Orphan\r\nof two lines"},
        // Stray quotes are read as they stand; a quote that never closes costs the rest, which
        // the log keeps.
        {"TYPE,CONTENT,INDENT\r\ntask,\"A\" b,1\r\ntask,B \"5\" tall,1\r\ntask,\"C,1\r\ntask,D,1\r\n",
         "root(A b,B \"5\" tall)",
         "ERROR: Could not read the record on line 4; it is left out: task,\"C,1\r\ntask,D,1\r\n"},
    };
    for (const auto &c : cases) {
        FDataBase->Clear(true);
        QStringList errors;
        EXPECT_FALSE(Import(WriteInput(c.Input), nullptr, &errors).isEmpty()) << c.Input.constData();
        EXPECT_EQ(Tree(), c.Tree) << c.Input.constData();
        EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), c.Errors.toStdString());
    }
}

TEST_F(ToDoistImport, IndentsDeeperThanTheTreeCostOnlyTheirLevel)
{
    QByteArray input = "TYPE,CONTENT,INDENT\r\n";
    const int rows = TTaskNode::KMaxTreeDepth + 5;
    for (int i = 1; i <= rows; ++i)
        input += QStringLiteral("task,t%1,%1\r\n").arg(i).toUtf8();
    QStringList errors;
    EXPECT_EQ(Import(WriteInput(input), nullptr, &errors), QStringLiteral("New tasks: %1").arg(rows));
    const TTaskNode *deepest = Root();
    while (deepest->ChildCount() > 0)
        deepest = deepest->Child(deepest->ChildCount() - 1);
    EXPECT_EQ(deepest->Level(), TTaskNode::KMaxTreeDepth);
    EXPECT_EQ(deepest->Caption(), QStringLiteral("t%1").arg(rows));
    // The tasks past the deepest level stand side by side, each named in the errors.
    EXPECT_EQ(deepest->Parent()->ChildCount(), rows - TTaskNode::KMaxTreeDepth + 1);
    ASSERT_EQ(errors.size(), rows - TTaskNode::KMaxTreeDepth);
    EXPECT_TRUE(errors.last().startsWith(QStringLiteral("ERROR: The task \"t%1\" on line %2 would be nested").arg(rows).arg(rows + 1)))
        << errors.last().toStdString();
    // Without an errors list the import still refuses such a file.
    FDataBase->Clear(true);
    EXPECT_ANY_THROW(Import(WriteInput(input)));
}
