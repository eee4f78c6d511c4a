/*
 * Checks the pop-up that picks contexts or tags for a line edit, along with the name resolving and
 * list filling behind it. The fixture registers its own contexts list with the pickers and
 * replaces the global question and error handlers with recorders, then undoes this after the test.
 * Most pop-up tests follow one path: put names in an edit, open the pop-up, act on its rows, close
 * it and compare the edit's text. The pop-up is deleted through a posted event, so tests dispatch
 * DeferredDelete themselves before they expect it gone. The database test stands outside the
 * fixture and registers no list by hand.
 */
#include "database/TavoroDataBase.h"
#include "model/ListAttributes.h"
#include "support/TestSupport.h"
#include "ui/FilterValueEditorControls.h"
#include "ui/SelectListAttributes.h"
#include "ui/UIHelpers.h"
#include "ui/tagNodeEditor.h"
#include "ui/uBtnEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {
// Home, Office (includes Phone), Phone, Errands (hidden in selectors), set as the pickers'
// contexts; the question is answered by Answer and recorded.
class SelectListAttributes : public testing::Test
{
protected:
    void SetUp() override
    {
        // Added out of alphabetical order on purpose for the checks below: the views must show the
        // names sorted, not in list order.
        for (const char *name : {"Office", "Home", "Phone", "Errands"})
            FContexts.AddNewItem(QString::fromLatin1(name));
        // Item() finds entries by name and its result is used without a null check, so this has to
        // follow the loop that adds them.
        Item("Office")->AddIncludedItem(Item("Phone"));
        Item("Errands")->SetDoNotShowInSelector(true);
        FContexts.UpdateIncludedBy(QStringLiteral(";"));
        SetPickerPlacesList(&FContexts);
        // The handler captures this fixture, so the previous one is kept and must be put back
        // before the fixture goes away. It reads Answer at the time of the question, which lets a
        // test change the reply between two pop-ups.
        FOldQuestion = SetCreateNamesQuestion([this](const QString &aMessage, QWidget *) {
            Questions << aMessage;
            return Answer;
        });
        FOldError = SetControlErrorHandler([this](QWidget *, const QString &aMessage) { Errors << aMessage; });
        // The remembered geometry outlives a single window. Without this reset the default size
        // expected by SecondOpeningUsesTheFirstOnesGeometry would depend on which tests ran
        // before.
        TSelectListAttributesWnd::Remembered() = {};
    }
    void TearDown() override
    {
        // The pickers were given the address of FContexts, so they are detached before that member
        // is destroyed. It also clears lists set by a single test, which FillersNeedTheirLists
        // relies on.
        DetachPickerLists();
        SetCreateNamesQuestion(FOldQuestion);
        SetControlErrorHandler(FOldError);
    }

    TAttributeItemIncluded *Item(const char *aName)
    {
        // The cast is unchecked and holds because FContexts creates its items as this type. An
        // unknown name yields null, which callers here do not expect.
        return static_cast<TAttributeItemIncluded *>(FContexts.FindByName(QString::fromLatin1(aName)));
    }
    qint32 ID(const char *aName) { return FContexts.GetIDByName(QString::fromLatin1(aName)); }
    // Returns the column 0 texts of the top-level rows in view order, so a comparison checks the
    // sorting as well as the content.
    static QStringList Rows(const QTreeWidget *aView, bool aCheckedOnly = false)
    {
        QStringList rows;
        for (int i = 0; i < aView->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = aView->topLevelItem(i);
            if (!aCheckedOnly || row->checkState(0) == Qt::Checked)
                rows << row->text(0);
        }
        return rows;
    }

    TContextsList FContexts;
    int Answer = mrYes;
    QStringList Questions;
    QStringList Errors;
    TCreateNamesQuestion FOldQuestion;
    TControlErrorHandler FOldError;
};

// Sends a press and then a release directly to the widget, with no need for keyboard focus. A
// press may close the pop-up, but its deletion waits for the deferred delete event, so the release
// still has a target.
void SendKey(QWidget *aTarget, int aKey, Qt::KeyboardModifiers aMods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, aKey, aMods);
    QApplication::sendEvent(aTarget, &press);
    QKeyEvent release(QEvent::KeyRelease, aKey, aMods);
    QApplication::sendEvent(aTarget, &release);
}
} // namespace

TEST_F(SelectListAttributes, ResolveKnownAndUnknownNames)
{
    struct TCase { int answer; bool ask; QStringList expectedNames; int questions; };
    const TCase cases[] = {
        {mrYes, true, {"Home", "Garden", "Shed"}, 1},
        {mrNo, true, {"Home"}, 1},
        {mrCancel, false, {"Home", "Garden", "Shed"}, 0}, // without asking the answer is Yes
    };
    for (const TCase &c : cases) {
        TContextsList list;
        list.AddNewItem(QStringLiteral("Home"));
        Answer = c.answer;
        Questions.clear();
        // Both outputs start with leftovers to show that they are replaced and not appended to: a
        // surviving 99 would add an extra entry to names below.
        QList<qint32> ids{99};
        QStringList newNames{QStringLiteral("stale")};
        // The input covers the parsing rules: "home" matches Home regardless of case, blanks
        // around names are trimmed, the empty part in ";;" is skipped, and "garden" counts as the
        // same new name as "Garden". The result is true because unknown names were found, even
        // when the answer is No.
        EXPECT_TRUE(ResolveAttributeNames(QStringLiteral("home; Garden;;Shed ; garden"), list, ids,
                                          QStringLiteral(";"), nullptr, c.ask, newNames));
        EXPECT_EQ(newNames, (QStringList{"Garden", "Shed"}));
        QStringList names;
        for (qint32 id : ids)
            names << list.GetNameByID(id);
        EXPECT_EQ(names, c.expectedNames);
        // An assert, since the check below reads the first question.
        ASSERT_EQ(Questions.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(Questions[0], QStringLiteral("Would you like to create the following new item(s)?\n\r\n\rGarden; Shed; "));
        }
    }

    // Cancel ends the whole operation and leaves the caller's IDs alone.
    Answer = mrCancel;
    QList<qint32> ids{ID("Home")};
    // Cancel is signalled by an exception and not by the return value, which only tells whether
    // there were new names.
    EXPECT_THROW(ResolveAttributeNamesAsk(QStringLiteral("Nowhere"), FContexts, ids, QStringLiteral(";"), nullptr), EAbort);
    EXPECT_EQ(ids, QList<qint32>{ID("Home")});
    EXPECT_EQ(FContexts.FindByName(QStringLiteral("Nowhere")), nullptr);

    // Only known names: no question, nothing new.
    Questions.clear();
    // The IDs come out in the order of the text, Phone before Office, and replace the Home ID left
    // from above.
    EXPECT_FALSE(ResolveAttributeNamesAsk(QStringLiteral("Phone;Office"), FContexts, ids, QStringLiteral(";"), nullptr));
    EXPECT_EQ(ids, (QList<qint32>{ID("Phone"), ID("Office")}));
    EXPECT_TRUE(Questions.isEmpty());
}

TEST_F(SelectListAttributes, FillersNeedTheirLists)
{
    // A plain function pointer is enough because the people case uses a lambda without captures,
    // which converts to one while fixing the extra argument.
    struct TCase { void (*fill)(TAttributeItemEntries &); const char *message; };
    const TCase cases[] = {
        {FillProjectStatusItems, "Internal error: FRProjectStatusList not initialized."},
        {FillGoalTypeItems, "Internal error: FRGoalTypeList not initialized."},
        {FillFlagItems, "Internal error: FRFlagsList not initialized."},
        {FillRecurPatternItems, "Internal error: FRRecurPatternsList not initialized."},
        {[](TAttributeItemEntries &aItems) { FillPeopleItems(aItems, true); }, "Internal error: FRPeopleList not initialized."},
    };
    // The fixture registers the contexts list alone, so each filler here finds its own list unset
    // and has to throw with that list's name.
    for (const TCase &c : cases) {
        TAttributeItemEntries items;
        try {
            c.fill(items);
            ADD_FAILURE() << c.message;
        } catch (const TZUVInternalError &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
    }

    TGoalTypeList goals;
    goals.AddNewItem(QStringLiteral("Zeta"));
    goals.AddNewItem(QStringLiteral("Alpha"));
    SetPickerGoalTypeList(&goals);
    TAttributeItemEntries items;
    FillGoalTypeItems(items);
    // The numbers are the item IDs, given in the order of adding: Zeta 1, Alpha 2.
    EXPECT_EQ(items, (TAttributeItemEntries{{"Zeta", 1}, {"Alpha", 2}})); // list order, not sorted

    TAttributeListAdvanced people;
    people.AddNewItem(QStringLiteral("Ann"))->SetNotes(QStringLiteral("boss"));
    people.AddNewItem(QStringLiteral("Bob"));
    SetPickerPeopleList(&people);
    items.clear();
    // With true the notes follow the name in brackets. Bob has no notes and gets no empty
    // brackets.
    FillPeopleItems(items, true);
    EXPECT_EQ(items, (TAttributeItemEntries{{"Ann [boss]", 1}, {"Bob", 2}}));
    items.clear();
    FillPeopleItems(items, false);
    EXPECT_EQ(items[0].Caption, QStringLiteral("Ann"));
}

TEST_F(SelectListAttributes, ListViewRows)
{
    QTreeWidget view;
    view.setColumnCount(2);
    // Here hidden items are included and nothing is excluded, so all four names appear, sorted,
    // and none is checked.
    FillAttributeListView(&view, FContexts, true, false, nullptr);
    EXPECT_EQ(Rows(&view), (QStringList{"Errands", "Home", "Office", "Phone"}));
    EXPECT_TRUE(Rows(&view, true).isEmpty());
    EXPECT_EQ(view.topLevelItem(3)->text(1), QStringLiteral("Office"));
    // The row carries the item's ID in the user data of column 0, which ties it to the list
    // whatever its position.
    EXPECT_EQ(view.topLevelItem(3)->data(0, Qt::UserRole).toInt(), ID("Phone"));

    // Hidden items skipped, the exclude item left out and what it includes checked.
    FillAttributeListView(&view, FContexts, false, true, Item("Office"));
    // Errands is hidden and Office is the excluded item, which leaves two rows. Phone is checked
    // because Office includes it.
    EXPECT_EQ(Rows(&view), (QStringList{"Home", "Phone"}));
    EXPECT_EQ(Rows(&view, true), QStringList{"Phone"});
    // Phone is still included by Office, but in this call the second column stays empty.
    EXPECT_TRUE(view.topLevelItem(1)->text(1).isEmpty());
}

TEST_F(SelectListAttributes, PopupShowsCurrentNamesCheckedFirst)
{
    QLineEdit edit;
    edit.setText(QStringLiteral("Phone; Home"));
    edit.show();
    // The QPointer turns null when the window is deleted, which is how the end of the test sees
    // that the pop-up is gone.
    QPointer<TSelectListAttributesWnd> wnd = ShowSelectContextsPopup(nullptr, &edit);
    ASSERT_TRUE(wnd);
    EXPECT_EQ(wnd->windowTitle(), QStringLiteral("Select contexts"));
    EXPECT_EQ(wnd->lvAttributes->headerItem()->text(0), QStringLiteral("Context"));
    EXPECT_EQ(wnd->lvAttributes->headerItem()->text(1), QStringLiteral("Included by context"));
    // Checked rows come first and each group is sorted by itself: Home, Phone, then Errands,
    // Office. Errands is listed although it is marked as not shown in selectors.
    EXPECT_EQ(Rows(wnd->lvAttributes), (QStringList{"Home", "Phone", "Errands", "Office"}));
    EXPECT_EQ(Rows(wnd->lvAttributes, true), (QStringList{"Home", "Phone"}));
    EXPECT_EQ(wnd->lvAttributes->currentItem(), wnd->lvAttributes->topLevelItem(0));
    EXPECT_EQ(wnd->pos(), edit.mapToGlobal(QPoint(0, edit.height())));
    EXPECT_TRUE(Questions.isEmpty());

    // A click on a row's text flips it and rewrites the edit in row order.
    wnd->RowClicked(wnd->lvAttributes->topLevelItem(3), true);
    // Row 3 is Office. The typed order "Phone; Home" is lost here, as the text is rebuilt from the
    // checked rows from top to bottom.
    EXPECT_EQ(edit.text(), QStringLiteral("Home; Phone; Office"));
    // A click on the check box itself (already flipped by the list) only applies.
    wnd->lvAttributes->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    // False means the check state has already changed. Flipping it again would put Home back into
    // the text.
    wnd->RowClicked(wnd->lvAttributes->topLevelItem(0), false);
    EXPECT_EQ(edit.text(), QStringLiteral("Phone; Office"));

    // Cancel restores the text as it was when the pop-up opened.
    wnd->btnCancel->click();
    EXPECT_EQ(edit.text(), QStringLiteral("Phone; Home"));
    // No event loop runs in the test, so the posted deletion is delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(wnd.isNull());
}

TEST_F(SelectListAttributes, UnknownNamesAskOnceBeforeOpening)
{
    QLineEdit edit;
    edit.setText(QStringLiteral("Home; Garden; Shed"));
    // With No the pop-up still opens, but Garden and Shed are neither created nor checked, and OK
    // then drops them from the text.
    Answer = mrNo;
    QPointer<TSelectListAttributesWnd> wnd = ShowSelectContextsPopup(nullptr, &edit);
    ASSERT_TRUE(wnd);
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Would you like to create the following new item(s)?\n\r\n\rGarden; Shed; ")});
    EXPECT_EQ(Rows(wnd->lvAttributes, true), QStringList{"Home"});
    // Still the fixture's four items.
    EXPECT_EQ(FContexts.Count(), 4);
    wnd->OKClick();
    EXPECT_EQ(edit.text(), QStringLiteral("Home"));

    Answer = mrYes;
    edit.setText(QStringLiteral("Garden"));
    wnd = ShowSelectContextsPopup(nullptr, &edit);
    ASSERT_TRUE(wnd);
    // With Yes the item exists before the window is used, so its row can be shown checked at once.
    EXPECT_NE(FContexts.FindByName(QStringLiteral("Garden")), nullptr);
    EXPECT_EQ(Rows(wnd->lvAttributes, true), QStringList{"Garden"});
    wnd->close();

    Answer = mrCancel;
    edit.setText(QStringLiteral("Cellar"));
    // Cancel at the question means no window at all, and the edit keeps the unknown name.
    EXPECT_EQ(ShowSelectContextsPopup(nullptr, &edit), nullptr);
    EXPECT_EQ(edit.text(), QStringLiteral("Cellar"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SelectListAttributes, EnterKeys)
{
    QLineEdit edit;
    // Counts the edit's editingFinished signals, to show that closing with OK tells the edit's
    // listeners exactly once.
    int exits = 0;
    QObject::connect(&edit, &QLineEdit::editingFinished, [&] { ++exits; });

    // Enter checks the selected row when no space was pressed, then closes with OK.
    edit.setText(QString());
    QPointer<TSelectListAttributesWnd> wnd = ShowSelectContextsPopup(nullptr, &edit);
    ASSERT_TRUE(wnd);
    // The edit is empty, so no row is checked and the rows are purely sorted. The selected first
    // row is Errands, and Enter takes it.
    SendKey(wnd->lvAttributes, Qt::Key_Return);
    EXPECT_EQ(edit.text(), QStringLiteral("Errands"));
    EXPECT_EQ(exits, 1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(wnd.isNull());

    // Ctrl+Enter keeps only the selected row.
    edit.setText(QStringLiteral("Home; Office"));
    wnd = ShowSelectContextsPopup(nullptr, &edit);
    ASSERT_TRUE(wnd);
    // Home and Office are checked and therefore lead the list, which makes row 1 Office.
    // Ctrl+Enter must drop the check on Home.
    wnd->lvAttributes->setCurrentItem(wnd->lvAttributes->topLevelItem(1));
    SendKey(wnd->lvAttributes, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("Office"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SelectListAttributes, SecondOpeningUsesTheFirstOnesGeometry)
{
    QLineEdit edit;
    TSelectListAttributesWnd *wnd = ShowSelectContextsPopup(nullptr, &edit);
    ASSERT_NE(wnd, nullptr);
    // The size of a first opening, valid because SetUp cleared the remembered geometry.
    EXPECT_EQ(wnd->size(), QSize(318, 357));
    wnd->resize(400, 300);
    wnd->lvAttributes->setColumnWidth(0, 111);
    wnd->lvAttributes->setColumnWidth(1, 77);
    // The size and column widths must be stored by the time the window is gone, because the second
    // pop-up is a new object.
    wnd->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    wnd = ShowSelectContextsPopup(nullptr, &edit);
    ASSERT_NE(wnd, nullptr);
    // The size is expected to pass through the default resolution and back, which can round. The
    // expected value takes the same two steps, so the check also holds on a scaled display. The
    // column widths below are compared as they were set.
    EXPECT_EQ(wnd->size(), QSize(ScaleFromDefaultPPI(ScaleToDefaultPPI(400, wnd)), ScaleFromDefaultPPI(ScaleToDefaultPPI(300, wnd))));
    EXPECT_EQ(wnd->lvAttributes->columnWidth(0), 111);
    EXPECT_EQ(wnd->lvAttributes->columnWidth(1), 77);
    wnd->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SelectListAttributes, TagsPopupWithoutTagListReportsIt)
{
    QLineEdit edit;
    // No tags list is registered yet, so the call must throw to its caller before any window is
    // shown.
    try {
        ShowSelectTagsPopup(nullptr, &edit);
        ADD_FAILURE();
    } catch (const TZUVInternalError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Internal error: FRTagsList not initialized."));
    }
    TTagsList tags;
    tags.AddNewItem(QStringLiteral("red"));
    SetPickerTagsList(&tags);
    edit.setText(QStringLiteral("red"));
    // The same call works once a list is set, and the window takes its title and headers from the
    // kind of list picked.
    TSelectListAttributesWnd *wnd = ShowSelectTagsPopup(nullptr, &edit);
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->windowTitle(), QStringLiteral("Select tags"));
    EXPECT_EQ(wnd->lvAttributes->headerItem()->text(0), QStringLiteral("Tag"));
    EXPECT_EQ(wnd->lvAttributes->headerItem()->text(1), QStringLiteral("Included by tag"));
    wnd->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SelectListAttributes, EditFreedWhileOpenIsLeftAlone)
{
    auto *edit = new QLineEdit;
    edit->setText(QStringLiteral("Home"));
    QPointer<TSelectListAttributesWnd> wnd = ShowSelectContextsPopup(nullptr, edit);
    ASSERT_TRUE(wnd);
    // The pop-up now outlives the edit it writes to. A row click and OK would both set its text,
    // so each must notice that the edit is gone, and the window must still close.
    delete edit;
    wnd->RowClicked(wnd->lvAttributes->topLevelItem(1), true);
    wnd->OKClick();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(wnd.isNull());
}

TEST_F(SelectListAttributes, EscapeCancels)
{
    QLineEdit edit;
    edit.setText(QStringLiteral("Home"));
    QPointer<TSelectListAttributesWnd> wnd = ShowSelectContextsPopup(nullptr, &edit);
    ASSERT_TRUE(wnd);
    // Home is checked and leads, followed by Errands, so this click adds Errands to the text.
    wnd->RowClicked(wnd->lvAttributes->topLevelItem(1), true);
    EXPECT_NE(edit.text(), QStringLiteral("Home"));
    SendKey(wnd, Qt::Key_Escape);
    EXPECT_EQ(edit.text(), QStringLiteral("Home"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(wnd.isNull());
}

TEST(SelectListAttributesDataBase, TheDatabasesListsReachThePickersWhileItLives)
{
    QStringList errors;
    // There is no fixture here, so the test installs its own handler and puts the old one back at
    // its end. The handler refers to the local errors list and must not outlive it.
    const auto oldError = SetControlErrorHandler([&](QWidget *, const QString &aMessage) { errors << aMessage; });
    auto db = std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
    // No SetPicker function is called in this test: the pickers can find these items only if the
    // database registers its own lists.
    db->PlacesList().AddNewItem(QStringLiteral("Home"));
    db->PlacesList().AddNewItem(QStringLiteral("Office"));
    db->FlagsList().AddNewItem(QStringLiteral("Red"));

    // The contexts picker of a value editor's frame lists the database's contexts.
    TfrTagNodeEdit frame;
    // The list name decides which picker the frame's button opens.
    frame.SetListName(QStringLiteral("contexts"));
    frame.edTags->setText(QStringLiteral("Office"));
    frame.SpeedButton1->click();
    TSelectListAttributesWnd *wnd = nullptr;
    // The button click returns nothing, so the pop-up is looked up among the top-level windows.
    // The visibility check passes over closed windows that are not yet deleted.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<TSelectListAttributesWnd *>(w); found && found->isVisible())
            wnd = found;
    ASSERT_NE(wnd, nullptr) << errors.join('\n').toStdString();
    QStringList rows;
    for (int i = 0; i < wnd->lvAttributes->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = wnd->lvAttributes->topLevelItem(i);
        rows << row->text(0) + (row->checkState(0) == Qt::Checked ? QStringLiteral(" [x]") : QString());
    }
    // Office is in the frame's edit, so it is checked and comes before Home despite the sorting.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Office [x]"), QStringLiteral("Home")}));
    wnd->CancelClick();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The drop-down value controls are made from the database's lists.
    struct TCase { const char *Name; TZuvNodePropEditorPtr Editor; QStringList Items; };
    // Only Red was added by this test. The goal, status and recurrence entries come with a new
    // database, and the flags control puts "(none)" ahead of the list's items.
    const TCase cases[] = {
        {"flags", TFlagPropertyEditor::Create(), {"(none)", "Red"}},
        {"goals", TGoalTypePropertyEditor::Create(), {"None", "Week", "Month", "Year"}},
        {"statuses", TProjectStatusPropertyEditor::Create(), {"Not Started", "In Progress", "Suspended", "Completed"}},
        {"recurrence", TRecurPatternPropertyEditor::Create(), {"None", "Hourly", "Daily", "Weekly", "Monthly", "Yearly"}},
    };
    QWidget host;
    for (const TCase &c : cases) {
        TZuvPropEditorControl control(c.Editor);
        control.CreateEditor(&host, QRect(0, 0, 120, 20), 0, nullptr);
        auto *combo = qobject_cast<QComboBox *>(control.VisualEditor());
        ASSERT_NE(combo, nullptr) << c.Name;
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        EXPECT_EQ(items, c.Items);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // Once the database is gone no picker reaches its lists.
    db.reset();
    // Through the button the failure arrives at the error handler and does not leave the click as
    // an exception. A direct call to a filler, as below, throws.
    frame.SpeedButton1->click();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Internal error: FRPlacesList not initialized.")});
    TAttributeItemEntries items;
    EXPECT_THROW(FillFlagItems(items), TZUVInternalError);
    SetControlErrorHandler(oldError);
}

TEST_F(SelectListAttributes, LeavingThePopupKeepsTheChoice)
{
    QLineEdit edit;
    QPointer<TSelectListAttributesWnd> wnd = ShowSelectContextsPopup(nullptr, &edit);
    ASSERT_TRUE(wnd);
    // Activation is switched by hand, so that the pop-up first is the active window and then loses
    // that state to another one.
    QApplication::setActiveWindow(wnd);
    // With an empty edit the rows are sorted only, so row 1 is Home.
    wnd->RowClicked(wnd->lvAttributes->topLevelItem(1), true);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Losing activation closes the pop-up as OK does and not as Cancel does: the text keeps the
    // choice.
    EXPECT_TRUE(wnd.isNull());
    EXPECT_EQ(edit.text(), QStringLiteral("Home"));
}
