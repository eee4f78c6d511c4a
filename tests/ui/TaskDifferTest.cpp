/*
 * Checks the task comparison form and the notes comparison dialog, using a database created in a
 * new temporary directory. The fixture pairs a local task with a detached copy; a test changes one
 * side and then calls Build, which hands both tasks to the form and fills its rows. The checks
 * read the tree: group rows, their first child and its text columns. Dialogs block the call that
 * opens them, so their checks sit in a callback registered with WhenModal beforehand.
 */
#include "ui/CmpNotes.h"
#include "ui/MyRichEdit.h"
#include "ui/TaskDiffer.h"

#include "ModalDriver.h"
#include "database/TavoroDataBase.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"
#include "support/TestSupport.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <functional>
#include <set>

namespace {

// A local task in a database with a context and a flag, and a detached received copy of it.
class TaskDifference : public testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp is also called by hand between table cases, so the form goes first: it was given
        // plain pointers to the tasks that the lines below replace.
        Form.reset();
        DB = std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
        Office = DB->PlacesList().AddNewItem(QStringLiteral("Office"));
        Home = DB->PlacesList().AddNewItem(QStringLiteral("Home"));
        Local = DB->TaskTreeRoot()->AddChild(QStringLiteral("Call Bob"), -1);
        Local->PlacesIDs().append(Office->ID());
        Local->Note() = QStringList{QStringLiteral("first"), QStringLiteral("second")};
        Local->SetDueDateTime(EncodeDateTime(2024, 3, 20, 9, 0, 0, 0));
        Other = DB->TaskTreeRoot()->AddChild(QStringLiteral("Other"), -1);
        Remote = std::make_unique<TTaskNode>(nullptr);
        // Copying comes last, so the received task starts out with the same context, note and due
        // date as the local one. Anything that differs later was changed by the test itself.
        Remote->AssignFullDuplicate(*Local, true, true);
    }

    void Build()
    {
        Form = std::make_unique<TfrmTaskDiffer>();
        // Remote has a null parent, so the parents are passed separately. The local parent's GUID
        // stands for both sides, which keeps them equal here.
        Form->SetTasks(Local, Remote.get(), Local->GetParentGUID(), Local->GetParentGUID());
        Form->BuildRows();
    }

    // The captions of the groups marked as differing; checks that exactly those are
    // expanded and red.
    std::set<QString> DifferingGroups()
    {
        std::set<QString> groups;
        for (int i = 0; i < Form->VTV->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = Form->VTV->topLevelItem(i);
            const bool differs = Form->ItemOfRow(row)->HasDifference;
            EXPECT_EQ(row->isExpanded(), differs) << row->text(0).toStdString();
            EXPECT_EQ(row->foreground(0).color() == QColor(Qt::red), differs) << row->text(0).toStdString();
            // The detail row must carry the same flag as its group. The group therefore needs at
            // least one child, since child(0) is used without a check.
            EXPECT_EQ(Form->ItemOfRow(row->child(0))->HasDifference, differs);
            if (differs)
                groups.insert(row->text(0));
        }
        return groups;
    }

    // Finds a group by caption and returns its first child, or null if the group is missing. In
    // that row column 1 shows the local value, column 2 the received one and column 3 belongs to
    // editing. Callers use the result directly, so pass a caption that is listed.
    QTreeWidgetItem *Detail(const char *aGroup)
    {
        QTreeWidgetItem *group = Form->GroupRow(QString::fromLatin1(aGroup));
        return group ? group->child(0) : nullptr;
    }

    // Members are destroyed in reverse order, so the form goes before the received task and the
    // database. The plain pointers refer to items obtained from DB and are renewed with it in
    // SetUp.
    std::unique_ptr<TTavoroDataBase> DB;
    TTaskPlace *Office = nullptr;
    TTaskPlace *Home = nullptr;
    TTaskNode *Local = nullptr;
    TTaskNode *Other = nullptr;
    std::unique_ptr<TTaskNode> Remote;
    std::unique_ptr<TfrmTaskDiffer> Form;
};

} // namespace

TEST_F(TaskDifference, MarksExactlyTheDifferingGroups)
{
    struct Case
    {
        const char *Name;
        std::function<void(TTaskNode &)> Change;
        std::set<QString> Expected;
    };
    const Case cases[] = {
        {"nothing", [](TTaskNode &) {}, {}},
        {"urgency", [](TTaskNode &t) { t.SetUrgency(t.Urgency() + 7); }, {QStringLiteral("Urgency")}},
        {"caption", [](TTaskNode &t) { t.SetCaption(QStringLiteral("Call Alice")); }, {QStringLiteral("Caption")}},
        {"note", [](TTaskNode &t) { t.Note() << QStringLiteral("third"); }, {QStringLiteral("Notes")}},
        {"due date", [](TTaskNode &t) { t.SetDueDateTime(EncodeDateTime(2024, 3, 21, 9, 0, 0, 0)); },
         {QStringLiteral("Timing")}},
        {"contexts", [this](TTaskNode &t) { t.PlacesIDs() = {Home->ID()}; }, {QStringLiteral("Contexts")}},
        {"completed", [](TTaskNode &t) { t.SetCompletionDateTimeRaw(EncodeDate(2024, 3, 15)); },
         {QStringLiteral("Completed")}},
        {"starred and folder",
         [](TTaskNode &t) {
             t.SetStarred(true);
             t.SetIsFolder(true);
         },
         {QStringLiteral("Starred"), QStringLiteral("Folder")}},
    };
    for (const Case &c : cases) {
        // The test framework has already run this once. Running it again gives a new pair of
        // tasks, so changes don't add up: otherwise the urgency change would still be marked in
        // the caption case.
        SetUp();
        c.Change(*Remote);
        Build();
        EXPECT_EQ(DifferingGroups(), c.Expected) << c.Name;
        // Every property group is listed whatever differs.
        EXPECT_NE(Form->GroupRow(QStringLiteral("Effort")), nullptr) << c.Name;
        EXPECT_EQ(Form->GroupRow(QStringLiteral("Recurrence")), nullptr) << c.Name;
    }
}

TEST_F(TaskDifference, RowTexts)
{
    // The local note is 150 characters long, so its cell shows the first 100 and three dots. The
    // received copy still holds the two lines from SetUp and has to be cleared to get the
    // placeholder text.
    Local->Note() = QStringList{QString(150, QLatin1Char('n'))};
    Remote->Note().clear();
    Remote->SetUrgency(Local->Urgency() + 1);
    Build();
    // Called after the rows are built, so the header has to change on an existing tree. No remote
    // name is given, and that column keeps its default title.
    Form->SetLocalName(QStringLiteral("Desktop"));
    EXPECT_EQ(Detail("Notes")->text(1), QString(100, QLatin1Char('n')) + QStringLiteral("..."));
    EXPECT_EQ(Detail("Notes")->text(2), QStringLiteral("<EMPTY NOTES>"));
    EXPECT_EQ(Detail("Notes")->text(3), QStringLiteral("..."));
    EXPECT_EQ(Detail("Contexts")->text(1), QStringLiteral("Office"));
    EXPECT_EQ(Detail("Completed")->text(1), QStringLiteral("no"));
    EXPECT_EQ(Detail("Urgency")->text(2), QString::number(Local->Urgency() + 1));
    EXPECT_TRUE(Detail("Timing")->text(1).startsWith(QStringLiteral("Start: ")));
    EXPECT_EQ(Form->VTV->headerItem()->text(1), QStringLiteral("Desktop data"));
    EXPECT_EQ(Form->VTV->headerItem()->text(2), QStringLiteral("Remote data"));
}

TEST_F(TaskDifference, EqualDependencySummariesWithDifferentListsAreMarked)
{
    // The two sides are linked to different tasks: the local one with Other, the received one with
    // the local task's GUID. The local cell then states the difference in words while the received
    // cell stays empty.
    Local->AddToDependency(Other);
    Remote->DependencyList().AddGUID(Local->GUID());
    Build();
    EXPECT_EQ(Detail("Dependency")->text(1), QStringLiteral("The dependency list differs from other task."));
    EXPECT_EQ(Detail("Dependency")->text(2), QString());
    EXPECT_EQ(DifferingGroups(), std::set<QString>{QStringLiteral("Dependency")});
}

TEST_F(TaskDifference, EditingNotesRefreshesTheNotesRow)
{
    Build();
    // Starting from equal tasks proves that the mark found at the end comes from the edit.
    ASSERT_EQ(DifferingGroups(), std::set<QString>());
    WhenModal<TfrmCmpNotes>([](TfrmCmpNotes *aForm) {
        EXPECT_EQ(aForm->lbLeft->text(), QStringLiteral(" Local"));
        aForm->MyRichEditRight()->setPlainText(QStringLiteral("received"));
        aForm->btnOK->click();
    });
    // Blocks until the callback has pressed OK. The right pane's text must then be in the received
    // task, and its cell, group colour and expansion must follow without another Build.
    Form->EditRow(Detail("Notes"), true);
    EXPECT_EQ(Remote->Note(), QStringList{QStringLiteral("received")});
    EXPECT_EQ(Detail("Notes")->text(2), QStringLiteral("received"));
    EXPECT_TRUE(Form->Modified());
    EXPECT_EQ(DifferingGroups(), std::set<QString>{QStringLiteral("Notes")});
}

TEST_F(TaskDifference, EditButtonOpensOnlyOverTheNotesEditCell)
{
    Build();
    const QModelIndex notesEdit = Form->VTV->indexFromItem(Detail("Notes"), 3);
    Form->HoverEdit(Form->VTV->indexFromItem(Detail("Caption"), 3));
    EXPECT_EQ(Form->VTV->itemWidget(Detail("Caption"), 3), nullptr);
    Form->HoverEdit(notesEdit);
    EXPECT_NE(qobject_cast<QPushButton *>(Form->VTV->itemWidget(Detail("Notes"), 3)), nullptr);
    // Moving to another column of the same row is enough to take the button away again.
    Form->HoverEdit(Form->VTV->indexFromItem(Detail("Notes"), 1));
    EXPECT_EQ(Form->VTV->itemWidget(Detail("Notes"), 3), nullptr);
}

TEST(CompareNotes, ReturnsEditedNotesOnlyOnOK)
{
    struct Case
    {
        const char *Name;
        std::function<void(TfrmCmpNotes *)> Close;
        bool Accepted;
    };
    const Case cases[] = {
        {"OK", [](TfrmCmpNotes *f) { f->btnOK->click(); }, true},
        {"Cancel", [](TfrmCmpNotes *f) { f->btnCancel->click(); }, false},
        {"Escape",
         [](TfrmCmpNotes *f) {
             // The key goes to the editor pane, not to the dialog, so Escape must close the dialog
             // from inside the text as well.
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(f->MyRichEditLeft(), &esc);
         },
         false},
    };
    for (const Case &c : cases) {
        const QStringList left0{QStringLiteral("a"), QString(), QStringLiteral("b")};
        // One empty line and no line at all both look like an empty text. Converting the pane back
        // could not tell them apart, so this value reveals whether an unedited note is left alone.
        const QStringList right0{QString()};
        QStringList left = left0;
        QStringList right = right0;
        WhenModal<TfrmCmpNotes>([&c](TfrmCmpNotes *aForm) {
            EXPECT_EQ(aForm->MyRichEditLeft()->toPlainText(), QStringLiteral("a\n\nb"));
            EXPECT_EQ(aForm->lbRight->text(), QStringLiteral(" Device"));
            // Filling the panes with the initial notes must not count as a change.
            EXPECT_FALSE(aForm->Modified());
            aForm->MyRichEditLeft()->setPlainText(QStringLiteral("a\nedited"));
            c.Close(aForm);
        });
        EXPECT_EQ(ShowCompareNotes(left, right, QString(), QStringLiteral("Device")), c.Accepted) << c.Name;
        EXPECT_EQ(left, c.Accepted ? (QStringList{QStringLiteral("a"), QStringLiteral("edited")}) : left0) << c.Name;
        // An untouched pane keeps its note exactly.
        EXPECT_EQ(right, right0) << c.Name;
    }
}
