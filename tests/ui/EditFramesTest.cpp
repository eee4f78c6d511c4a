/*
 * Exercises the small edit controls used in forms: the date edit with its drop-down calendar, the
 * date frame with its function menu, the track bar frames and the tag frame with its picker
 * window. Keys, clicks and text changes go in at the child widgets, and the tests check that text,
 * value, popup and change callbacks agree afterwards. Dates depend on a test clock that stands at
 * 15 March 2024. The tag picker works on lists registered for the whole process, so they are
 * detached again before the test's own lists go.
 */
#include "model/ListAttributes.h"
#include "support/TestSupport.h"
#include "ui/SelectListAttributes.h"
#include "ui/fmDateTimeEditControl.h"
#include "ui/tagNodeEditor.h"
#include "ui/trackBarEdit.h"
#include "ui/uCalendar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {
// Sends the press and the release, both synchronously. The target must outlive the press, because
// the release goes to the same widget.
void SendKey(QWidget *aTarget, int aKey, Qt::KeyboardModifiers aMods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, aKey, aMods);
    QApplication::sendEvent(aTarget, &press);
    QKeyEvent release(QEvent::KeyRelease, aKey, aMods);
    QApplication::sendEvent(aTarget, &release);
}
} // namespace

TEST(CalendarBtnEdit, NewEditShowsTodayAndKeepsNow)
{
    TCalendarBtnEdit edit;
    // Date holds the full date and time, while the text shows the day alone.
    EXPECT_EQ(edit.Date(), zuvtest::FixedNow());
    EXPECT_EQ(edit.Text(), QStringLiteral("3/15/2024"));
    EXPECT_TRUE(edit.SelAllOnDateSelect());
    // Typing leaves Date alone.
    edit.SetText(QStringLiteral("4/1/2024"));
    EXPECT_EQ(edit.Date(), zuvtest::FixedNow());
    // A time one minute before midnight must not push the text on to 1/1/2024.
    edit.SetDate(EncodeDateTime(2023, 12, 31, 23, 59, 0, 0));
    EXPECT_EQ(edit.Text(), QStringLiteral("12/31/2023"));
}

TEST(CalendarBtnEdit, ArrowKeysGoToTheOpenCalendar)
{
    QWidget form;
    auto *edit = new TCalendarBtnEdit(&form);
    form.show();
    int closes = 0;
    edit->SetOnCloseUp([&](QObject *) { ++closes; });
    edit->DropDown();
    ASSERT_TRUE(edit->PopupVisible());
    EXPECT_EQ(edit->Calendar()->selectedDate(), QDate(2024, 3, 15));
    // A caret in the middle of the text shows two things below: Down did not move it, and
    // rewriting the text put it back.
    edit->ChildEdit()->setCursorPosition(2);
    SendKey(edit->ChildEdit(), Qt::Key_Down);
    // Down moves one week, from 15 to 22 March. The edit follows at once, before anything is
    // picked.
    EXPECT_EQ(edit->Calendar()->selectedDate(), QDate(2024, 3, 22));
    EXPECT_EQ(edit->Text(), QStringLiteral("3/22/2024"));
    // Moving in the calendar gives a plain day: the time of the clock that Date held at first is
    // gone.
    EXPECT_EQ(edit->Date(), EncodeDate(2024, 3, 22));
    EXPECT_EQ(edit->ChildEdit()->cursorPosition(), 2);

    // Enter picks the day: closed, text selected, OnSelectDate told.
    int selects = 0;
    // Set only now, so the earlier Down is not covered. Right moves to 23 March and Enter picks
    // it, and the two keys together must report one selection.
    edit->SetOnSelectDate([&](QObject *) { ++selects; });
    SendKey(edit->ChildEdit(), Qt::Key_Right);
    SendKey(edit->ChildEdit(), Qt::Key_Return);
    EXPECT_FALSE(edit->PopupVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(edit->Text(), QStringLiteral("3/23/2024"));
    EXPECT_EQ(edit->ChildEdit()->selectedText(), edit->Text());

    // With the calendar closed the arrows move the caret as usual.
    edit->ChildEdit()->setCursorPosition(0);
    // The same key that changed the day above now moves the caret from 0 to 1, and Date stays at
    // 23 March.
    SendKey(edit->ChildEdit(), Qt::Key_Right);
    EXPECT_EQ(edit->ChildEdit()->cursorPosition(), 1);
    EXPECT_EQ(edit->Date(), EncodeDate(2024, 3, 23));
}

TEST(CalendarBtnEdit, KeysInTheCalendarReachTheEdit)
{
    QWidget form;
    auto *edit = new TCalendarBtnEdit(&form);
    form.show();
    edit->DropDown();
    // The calendar's inner day grid, which gets the keys here directly and not by way of the edit.
    QWidget *grid = edit->Calendar()->DayView();
    ASSERT_NE(grid, nullptr);
    // Page Down moves one month, from 15 March to 15 April.
    SendKey(grid, Qt::Key_PageDown);
    EXPECT_EQ(edit->Date(), EncodeDate(2024, 4, 15));
    // Escape closes the calendar but takes nothing back: the day reached by Page Down stays in the
    // text.
    SendKey(grid, Qt::Key_Escape);
    EXPECT_FALSE(edit->PopupVisible());
    EXPECT_EQ(edit->Text(), QStringLiteral("4/15/2024"));
}

TEST(DateTimeEditFrame, FunctionItemsPutTheirCaption)
{
    TfrDateTrimeEditControl frame;
    EXPECT_EQ(frame.size(), QSize(142, 20));
    EXPECT_EQ(frame.CalendarBtnEdit1->BtnMenu(), frame.pmnuDateTimeEdit);
    int changes = 0;
    frame.SetOnChange([&](QObject *) { ++changes; });
    // The text comes from the action's caption and not from its name, so this action gives
    // "Today+2".
    frame.OnFunctionClick(frame.oday21);
    EXPECT_EQ(frame.Text(), QStringLiteral("Today+2"));
    EXPECT_EQ(frame.CalendarBtnEdit1->ChildEdit()->selectedText(), QStringLiteral("Today+2"));
    EXPECT_EQ(changes, 1);
    // The mnemonic marks are removed wherever they stand, so "&Due&Date" becomes "DueDate".
    QAction amp(QStringLiteral("&Due&Date"));
    frame.OnFunctionClick(&amp);
    EXPECT_EQ(frame.Text(), QStringLiteral("DueDate"));
    // Triggers the menu action itself, which also proves that it is connected to the handler
    // called directly above.
    frame.StartDateTime1->trigger();
    EXPECT_EQ(frame.Text(), QStringLiteral("StartDateTime"));
}

TEST(DateTimeEditFrame, ButtonOpensTheMenu)
{
    TfrDateTrimeEditControl frame;
    frame.show();
    frame.CalendarBtnEdit1->Button()->click();
    EXPECT_TRUE(frame.pmnuDateTimeEdit->isVisible());
    // In this frame the button belongs to the menu; the calendar opens through a menu item.
    EXPECT_FALSE(frame.CalendarBtnEdit1->PopupVisible());
    frame.pmnuDateTimeEdit->hide();
}

TEST(DateTimeEditFrame, CalendarKeepsAFormulaAndPickingReplacesIt)
{
    TfrDateTrimeEditControl frame;
    frame.show();
    frame.SetText(QStringLiteral("Today+1"));
    frame.Calendar1->trigger();
    TCalendarBtnEdit *edit = frame.CalendarBtnEdit1;
    ASSERT_TRUE(edit->PopupVisible());
    // "Today+1" is not a plain date, so the calendar falls back to today. Opening it must not
    // overwrite the formula.
    EXPECT_EQ(edit->Calendar()->selectedDate(), QDate(2024, 3, 15));
    EXPECT_EQ(frame.Text(), QStringLiteral("Today+1"));

    edit->Calendar()->setSelectedDate(QDate(2024, 3, 20));
    // setSelectedDate does not emit clicked, so the signal is sent by hand to stand for the mouse
    // click that picks a day.
    emit edit->Calendar()->clicked(QDate(2024, 3, 20));
    EXPECT_FALSE(edit->PopupVisible());
    EXPECT_EQ(frame.Text(), QStringLiteral("3/20/2024"));
    EXPECT_EQ(edit->ChildEdit()->selectedText(), QStringLiteral("3/20/2024"));

    // A date text opens the calendar at that date.
    frame.SetText(QStringLiteral("5/2/2024"));
    frame.Calendar1Click();
    EXPECT_EQ(edit->Calendar()->selectedDate(), QDate(2024, 5, 2));
    EXPECT_EQ(frame.Text(), QStringLiteral("5/2/2024"));
    // Closed here, so that the next call opens the calendar afresh from the empty text.
    edit->CloseUp();

    // An empty text opens at today and shows today's date.
    frame.SetText(QString());
    frame.Calendar1Click();
    EXPECT_EQ(edit->Calendar()->selectedDate(), QDate(2024, 3, 15));
    // Unlike a formula, an empty text is filled in by merely opening the calendar.
    EXPECT_EQ(frame.Text(), QStringLiteral("3/15/2024"));
}

TEST(TrackBarEdit, TextAndTrackBarFollowEachOther)
{
    TfrTrackBarEdit frame;
    EXPECT_EQ(frame.TrackBar->minimum(), 0);
    EXPECT_EQ(frame.TrackBar->maximum(), 200);
    EXPECT_EQ(frame.edText->text(), QStringLiteral("0"));
    int changes = 0;
    frame.SetOnChange([&](QObject *) { ++changes; });

    struct TCase { const char *typed; const char *text; int position; int changes; };
    // The rows run on one frame and build on each other: "abc" and "" expect position 12 because
    // the " 12 " row left it there. Numbers outside 0 to 200 are pulled to the nearer end and
    // written back, and that second change of the text must not be reported as another change.
    const TCase cases[] = {
        {"57", "57", 57, 1},
        {"250", "200", 200, 1},
        {"-5", "0", 0, 1},
        {" 12 ", "12", 12, 1},
        {"abc", "abc", 12, 0}, // not a number: nothing moves, nothing fires
        {"", "", 12, 0},
    };
    for (const TCase &c : cases) {
        changes = 0;
        frame.edText->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(frame.edText->text(), QString::fromLatin1(c.text)) << c.typed;
        EXPECT_EQ(frame.TrackBar->value(), c.position) << c.typed;
        EXPECT_EQ(changes, c.changes) << c.typed;
    }

    changes = 0;
    frame.TrackBar->setValue(150);
    EXPECT_EQ(frame.edText->text(), QStringLiteral("150"));
    EXPECT_EQ(changes, 1);
    // The counter is not reset here, so one more step of the bar brings it from 1 to 2.
    frame.TrackBar->setValue(151);
    EXPECT_EQ(changes, 2);
}

TEST(TrackBarEdit, EffortScaleEndsAtHundred)
{
    TEfortControl frame;
    EXPECT_EQ(frame.TrackBar->maximum(), 100);
    // The same typed 150 that fits the scale of 200 is cut to 100 here.
    frame.edText->setText(QStringLiteral("150"));
    EXPECT_EQ(frame.edText->text(), QStringLiteral("100"));
    EXPECT_EQ(frame.TrackBar->value(), 100);
}

TEST(TagNodeEdit, ButtonOpensThePickerOfItsList)
{
    TContextsList contexts;
    contexts.AddNewItem(QStringLiteral("Home"));
    TTagsList tags;
    tags.AddNewItem(QStringLiteral("red"));
    // The lists are locals of this test, so DetachPickerLists below has to run before they go out
    // of scope.
    SetPickerPlacesList(&contexts);
    SetPickerTagsList(&tags);

    struct TCase { const char *listName; const char *title; };
    const TCase cases[] = {
        {"contexts", "Select contexts"},
        {"Contexts", "Select tags"}, // the list name is compared exactly
        {"tags", "Select tags"},
        {"", "Select tags"},
    };
    for (const TCase &c : cases) {
        TfrTagNodeEdit frame;
        frame.SetListName(QString::fromLatin1(c.listName));
        // The click returns while the picker is still open, so the test can look for the window
        // and work in it.
        frame.SpeedButton1->click();
        TSelectListAttributesWnd *wnd = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Asks for a visible window, so that a picker already closed in an earlier round is
            // not taken for the new one.
            if (auto *found = qobject_cast<TSelectListAttributesWnd *>(w); found && found->isVisible())
                wnd = found;
        }
        ASSERT_NE(wnd, nullptr) << c.listName;
        EXPECT_EQ(wnd->windowTitle(), QString::fromLatin1(c.title));
        // Each list has one entry, so the first row is "Home" or "red", and the text that comes
        // back tells which list was used.
        wnd->lvAttributes->topLevelItem(0)->setCheckState(0, Qt::Checked);
        wnd->OKClick();
        EXPECT_EQ(frame.edTags->text(), QString::fromLatin1(c.title) == QStringLiteral("Select tags")
                                            ? QStringLiteral("red") : QStringLiteral("Home"));
        // Widgets given to deleteLater go only when the event loop runs or when they are flushed
        // like this; no loop runs between the rounds.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    DetachPickerLists();

    // Without a list the button reports the problem instead of throwing.
    QStringList errors;
    // Collects the message in place of the normal report. The old handler is put back before the
    // check, so that later tests get it again.
    const auto old = SetControlErrorHandler([&](QWidget *, const QString &aMessage) { errors << aMessage; });
    TfrTagNodeEdit frame;
    frame.SpeedButton1->click();
    SetControlErrorHandler(old);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Internal error: FRTagsList not initialized.")});
}
