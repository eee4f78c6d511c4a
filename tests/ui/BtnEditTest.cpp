/*
 * Drives the button edits as a user would, with synthetic key and mouse events sent straight to
 * the widgets, and checks the state and callbacks that follow. The events are delivered
 * synchronously, so each expectation can come right after the action without running an event
 * loop. Tests of the plain edit cover layout, check box, button, error handling and keyboard
 * focus; those of the drop-down use a subclass whose popup is a label of known size, so window
 * sizes can be checked to the pixel. Callbacks mostly count into local variables, which shows both
 * that they fire and that they don't fire twice.
 */
#include "foundation/Exceptions.h"
#include "support/TestSupport.h"
#include "ui/uBtnEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {
// Sends a press and a release directly to aTarget, whether or not it has the focus. The events can
// live on the stack because sendEvent does not take ownership and returns only after they are
// handled.
void SendKey(QWidget *aTarget, int aKey, Qt::KeyboardModifiers aMods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, aKey, aMods);
    QApplication::sendEvent(aTarget, &press);
    QKeyEvent release(QEvent::KeyRelease, aKey, aMods);
    QApplication::sendEvent(aTarget, &release);
}

// Left click at aPos, given in the coordinates of aTarget; the event goes to that widget even if a
// child covers the point.
void Click(QWidget *aTarget, QPoint aPos)
{
    QMouseEvent press(QEvent::MouseButtonPress, aPos, aTarget->mapToGlobal(aPos), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(aTarget, &press);
    // The buttons argument is the state after the event, so it is Left for the press but none for
    // the release.
    QMouseEvent release(QEvent::MouseButtonRelease, aPos, aTarget->mapToGlobal(aPos), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(aTarget, &release);
}

// A drop-down edit with a plain label as its drop-down control.
class TLabelPopupEdit : public TComboBtnEdit
{
public:
    using TComboBtnEdit::TComboBtnEdit;

protected:
    QWidget *CreatePopupControl(QWidget *aParent) override
    {
        auto *label = new QLabel(QStringLiteral("popup"), aParent);
        // The popup tests count on this size: the window around it comes out as 82 by 42.
        label->resize(80, 40);
        return label;
    }
};
} // namespace

TEST(BtnEdit, NewControlDefaults)
{
    TCustomBtnEdit edit;
    EXPECT_EQ(edit.size(), QSize(121, 21));
    EXPECT_FALSE(edit.ShowCheckBox());
    EXPECT_EQ(edit.ButtonWidth(), 17);
    EXPECT_EQ(edit.Button()->width(), 17);
    // The state is checked even while no check box is shown, so a plain edit starts out enabled.
    EXPECT_TRUE(edit.Checked());
    EXPECT_EQ(edit.CheckBoxState(), cbChecked);
    EXPECT_EQ(edit.ChildEdit()->objectName(), QStringLiteral("ChildEdit"));
    // The edit fills the room left of the button.
    EXPECT_EQ(edit.ChildEdit()->width(), 121 - 17 - 4);

    // Hiding the button hands its 17 pixels to the edit, which grows from 100 to 117; the other 4
    // stay reserved.
    edit.SetButtonVisible(false);
    EXPECT_EQ(edit.ChildEdit()->width(), 121 - 4);
    edit.SetShowCheckBox(true);
    EXPECT_GT(edit.ChildEdit()->x(), edit.CheckBoxRect().right());
}

TEST(BtnEdit, TextAndOnChange)
{
    TCustomBtnEdit edit;
    int changes = 0;
    edit.SetOnChange([&](QObject *aSender) {
        EXPECT_EQ(aSender, &edit);
        ++changes;
    });
    edit.SetText(QStringLiteral("abc"));
    EXPECT_EQ(edit.Text(), QStringLiteral("abc"));
    edit.ChildEdit()->insert(QStringLiteral("d"));
    // One call comes from SetText and one from the insertion into the child edit, so both routes
    // notify exactly once.
    EXPECT_EQ(changes, 2);
}

TEST(BtnEdit, UncheckingDisablesTheEditAndFiresOnCheckOncePerChange)
{
    QWidget form;
    auto *edit = new TCustomBtnEdit(&form);
    form.show();
    int checks = 0;
    edit->SetOnCheck([&](QObject *) { ++checks; });

    // While the form loads, nothing fires.
    edit->SetLoading(true);
    edit->SetShowCheckBox(true);
    // Loading silences the callback only; the child edit is still disabled to match the state.
    edit->SetChecked(false);
    EXPECT_EQ(checks, 0);
    EXPECT_FALSE(edit->ChildEdit()->isEnabled());
    // Checked again before loading ends, so that the next uncheck is a real change and counts as
    // the first one.
    edit->SetChecked(true);
    edit->SetLoading(false);

    edit->SetChecked(false);
    EXPECT_FALSE(edit->ChildEdit()->isEnabled());
    EXPECT_EQ(checks, 1);
    // Setting the value it already has is not a change, so the count stays at 1.
    edit->SetChecked(false);
    EXPECT_EQ(checks, 1);
    edit->SetChecked(true);
    EXPECT_TRUE(edit->ChildEdit()->isEnabled());
    EXPECT_EQ(checks, 2);

    // Without DisableEditOnUncheck the edit stays usable; switching it off enables at once.
    edit->SetChecked(false);
    edit->SetDisableEditOnUncheck(false);
    EXPECT_TRUE(edit->ChildEdit()->isEnabled());
}

TEST(BtnEdit, GrayedStateLeavesCheckedFalse)
{
    TCustomBtnEdit edit;
    edit.SetShowCheckBox(true);
    // Checked() folds three states into two: only cbChecked gives true, while CheckBoxState()
    // still tells grayed from unchecked.
    edit.SetCheckBoxState(cbGrayed);
    EXPECT_FALSE(edit.Checked());
    EXPECT_EQ(edit.CheckBoxState(), cbGrayed);
    edit.SetCheckBoxState(cbChecked);
    EXPECT_TRUE(edit.Checked());
}

TEST(BtnEdit, ClickOnCheckBoxTogglesAndSpaceToggles)
{
    QWidget form;
    auto *edit = new TCustomBtnEdit(&form);
    edit->SetShowCheckBox(true);
    form.show();
    // The box starts out checked, so the first click clears it. It also moves the focus to the
    // box, where Space then toggles it back.
    Click(edit, edit->CheckBoxRect().center());
    EXPECT_FALSE(edit->Checked());
    EXPECT_TRUE(edit->CheckBoxFocused());
    SendKey(edit, Qt::Key_Space);
    EXPECT_TRUE(edit->Checked());
    // A click elsewhere does not toggle.
    Click(edit, QPoint(edit->width() / 2, 1));
    EXPECT_TRUE(edit->Checked());
}

TEST(BtnEdit, ButtonClickChecksTheBoxAndHonoursHandled)
{
    QWidget form;
    auto *edit = new TCustomBtnEdit(&form);
    edit->SetShowCheckBox(true);
    // Starts unchecked, so that the button's effect on the box can be seen.
    edit->SetChecked(false);
    form.show();
    bool handled = true;
    int clicks = 0;
    // The handler reads the local flag by reference, so changing it further down alters the answer
    // to the next click.
    edit->SetOnBtnClick([&](QObject *, bool &aHandled) {
        ++clicks;
        aHandled = handled;
    });
    EXPECT_TRUE(edit->DoButtonClick());
    EXPECT_FALSE(edit->Checked()); // handled: nothing else happens
    handled = false;
    // A real click goes through the same handler as DoButtonClick, hence two calls. Left
    // unhandled, it goes on to check the box.
    edit->Button()->click();
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(edit->Checked());
}

TEST(BtnEdit, ButtonWithMenuOpensTheMenuNotThePopup)
{
    QWidget form;
    auto *edit = new TLabelPopupEdit(&form);
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    edit->SetBtnMenu(&menu);
    int drops = 0;
    edit->SetOnDropDown([&](QObject *) { ++drops; });
    form.show();
    // The call has to return with the menu still open, so the menu must be shown without blocking;
    // QMenu::exec would hold the test here until it closed.
    edit->Button()->click();
    EXPECT_TRUE(menu.isVisible());
    EXPECT_FALSE(edit->PopupVisible());
    EXPECT_EQ(drops, 0);
    menu.hide();
}

TEST(BtnEdit, AltDownDropsDownAndEscapeClosesOnce)
{
    QWidget form;
    auto *edit = new TLabelPopupEdit(&form);
    form.show();
    int drops = 0, closes = 0;
    edit->SetOnDropDown([&](QObject *) { ++drops; });
    edit->SetOnCloseUp([&](QObject *) { ++closes; });
    SendKey(edit->ChildEdit(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(edit->PopupVisible());
    EXPECT_EQ(drops, 1);
    // The 80 by 40 label plus one pixel on each side.
    EXPECT_EQ(edit->PopupWindow()->size(), QSize(82, 42));
    SendKey(edit->ChildEdit(), Qt::Key_Escape);
    EXPECT_FALSE(edit->PopupVisible());
    EXPECT_EQ(closes, 1);
    // With the popup already closed, neither a second Escape nor a direct CloseUp may report
    // another closing.
    SendKey(edit->ChildEdit(), Qt::Key_Escape);
    edit->CloseUp();
    EXPECT_EQ(closes, 1);
}

TEST(BtnEdit, PopupWithoutControlDoesNothing)
{
    TComboBtnEdit edit;
    int drops = 0;
    edit.SetOnDropDown([&](QObject *) { ++drops; });
    // The base class is used directly here, so there is no control to show: the click still
    // returns true, but OnDropDown stays silent because nothing opened.
    EXPECT_TRUE(edit.DoButtonClick());
    EXPECT_FALSE(edit.PopupVisible());
    EXPECT_EQ(drops, 0);
}

TEST(BtnEdit, ExceptionsInHandlersAreShownNotThrown)
{
    QStringList shown;
    // The error handler is shared by the controls, not set per edit. The old one must be put back
    // before the test ends, since this one holds a reference to the local list.
    const auto old = SetControlErrorHandler([&](QWidget *, const QString &aMsg) { shown << aMsg; });
    TCustomBtnEdit edit;
    edit.SetOnChange([](QObject *) { throw EConvertError(QStringLiteral("bad")); });
    edit.SetOnBtnClick([](QObject *, bool &) { throw EConvertError(QStringLiteral("worse")); });
    edit.SetText(QStringLiteral("x"));
    edit.Button()->click();
    SetControlErrorHandler(old);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("bad"), QStringLiteral("worse")}));
}

TEST(BtnEdit, PopupPosition)
{
    const QRect limits(0, 0, 1000, 800);
    struct TCase { QRect control; QSize size; bool single; QPoint expected; };
    // Normally the popup starts at the control's bottom left, y = 100 + 21 = 121; the single flag
    // shifts it by -1 and -2. Below the control at 700 it would end at 721 + 150 = 871, past 800,
    // so it goes to 700 - 150 = 550. From x = 900 it would reach 1100, so it moves to 1000 - 200 =
    // 800, and a start at -50 is raised to 0.
    const TCase cases[] = {
        {QRect(100, 100, 121, 21), QSize(200, 150), false, QPoint(100, 121)},
        {QRect(100, 100, 121, 21), QSize(200, 150), true, QPoint(99, 119)},
        // No room below: opens above the control.
        {QRect(100, 700, 121, 21), QSize(200, 150), false, QPoint(100, 550)},
        // No room on the right: moved left, never past the left edge.
        {QRect(900, 100, 121, 21), QSize(200, 150), false, QPoint(800, 121)},
        {QRect(-50, 100, 121, 21), QSize(200, 150), false, QPoint(0, 121)},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(CalcPopupPosition(c.control, c.size, limits, c.single), c.expected) << c.control.x() << "," << c.control.y();
}

TEST(BtnEdit, ResizablePopupFollowsTheMouse)
{
    QWidget form;
    auto *edit = new TLabelPopupEdit(&form);
    form.show();
    edit->SetResizePopup(true);
    edit->DropDown();
    TPopupWindow *popup = edit->PopupWindow();
    ASSERT_TRUE(popup->isVisible());
    // The result is a bit mask: 1 for the right edge, 2 for the bottom, 3 for the corner where
    // both move. In a window of 82 by 42 the corner still answers at (70, 30), 12 pixels in from
    // both sides.
    EXPECT_EQ(popup->ResizeEdgesAt(QPoint(80, 10)), 1);
    EXPECT_EQ(popup->ResizeEdgesAt(QPoint(10, 40)), 2);
    EXPECT_EQ(popup->ResizeEdgesAt(QPoint(70, 30)), 3);
    EXPECT_EQ(popup->ResizeEdgesAt(QPoint(10, 10)), 0);

    const QPoint start(81, 20);
    QMouseEvent press(QEvent::MouseButtonPress, start, popup->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(popup, &press);
    const QPoint to(101, 20);
    // A move names no button of its own but carries the held one in the buttons state. The global
    // position is the press point plus 20, so the window widens from 82 to 102 with its height
    // unchanged, and the control follows at 102 - 2 = 100.
    QMouseEvent move(QEvent::MouseMove, to, popup->mapToGlobal(start) + QPoint(20, 0), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(popup, &move);
    EXPECT_EQ(popup->size(), QSize(102, 42));
    EXPECT_EQ(edit->PopupControl()->width(), 100);

    // Without resizing the edges are plain.
    edit->CloseUp();
    edit->SetResizePopup(false);
    // The pointer taken earlier is used again below, so the popup window has to survive being
    // closed and reopened.
    edit->DropDown();
    EXPECT_EQ(popup->ResizeEdgesAt(QPoint(81, 41)), 0);
    edit->CloseUp();
}

TEST(BtnEdit, KeyboardMovesBetweenCheckBoxAndEdit)
{
    QWidget form;
    auto *edit = new TCustomBtnEdit(&form);
    auto *next = new QLineEdit(&form);
    edit->SetShowCheckBox(true);
    form.show();
    // hasFocus() is true only inside the active window, so the form is activated before any focus
    // is set.
    QApplication::setActiveWindow(&form);
    edit->ChildEdit()->setFocus();
    ASSERT_TRUE(edit->ChildEdit()->hasFocus());
    // While the edit has the focus it is the tab stop, not the control.
    EXPECT_EQ(edit->ChildEdit()->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(edit->focusPolicy(), Qt::ClickFocus);

    edit->SetText(QStringLiteral("ab"));
    edit->ChildEdit()->setCursorPosition(1);
    // Left leaves the edit only when the caret is already at the start: from position 1 the first
    // press moves it to 0, and the second goes to the check box.
    SendKey(edit->ChildEdit(), Qt::Key_Left);
    EXPECT_FALSE(edit->CheckBoxFocused()); // the caret moved to 0 first
    SendKey(edit->ChildEdit(), Qt::Key_Left);
    EXPECT_TRUE(edit->CheckBoxFocused());
    EXPECT_TRUE(edit->hasFocus());
    // The tab stop has moved along with the focus, from the child edit to the control itself.
    EXPECT_EQ(edit->focusPolicy(), Qt::StrongFocus);

    SendKey(edit, Qt::Key_Space);
    EXPECT_FALSE(edit->Checked());
    SendKey(edit, Qt::Key_Space);
    EXPECT_TRUE(edit->Checked());
    SendKey(edit, Qt::Key_Right);
    EXPECT_FALSE(edit->CheckBoxFocused());
    EXPECT_TRUE(edit->ChildEdit()->hasFocus());
    // Once the focus leaves altogether, the child edit accepts it by click only and is no longer a
    // tab stop.
    next->setFocus();
    EXPECT_EQ(edit->ChildEdit()->focusPolicy(), Qt::ClickFocus);
}

TEST(BtnEdit, FocusLeavingTheEditClosesThePopup)
{
    QWidget form;
    auto *edit = new TLabelPopupEdit(&form);
    auto *other = new QLineEdit(&form);
    form.show();
    QApplication::setActiveWindow(&form);
    edit->ChildEdit()->setFocus();
    int closes = 0;
    edit->SetOnCloseUp([&](QObject *) { ++closes; });
    edit->DropDown();
    // Opening the popup must not itself count as the edit losing focus, or it would already be
    // closed here.
    ASSERT_TRUE(edit->PopupVisible());
    other->setFocus();
    EXPECT_FALSE(edit->PopupVisible());
    EXPECT_EQ(closes, 1);
}
