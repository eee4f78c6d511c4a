/*
 * Implements a family of edits with a button at the right, an optional check box at the left and,
 * in the derived classes, a drop-down window. The outer control paints the border and the check
 * box itself and owns a child line edit, which sends its keys, focus changes and clicks back to
 * the control. The parts come from virtual factories, so each class that replaces one calls
 * RecreateParts in its constructor. A button click runs through DoButtonClick, which tries the
 * click handler, then the menu, then the drop-down. Errors in the guarded event handlers end in
 * ShowControlError.
 */
#include "ui/uBtnEdit.h"

#include "foundation/Exceptions.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

namespace {
TControlErrorHandler &ErrorHandler()
{
    // A function-local static exists from its first use, so a handler can be installed even during
    // the start-up of other static objects.
    static TControlErrorHandler handler;
    return handler;
}

// Runs a handler body so that nothing escapes into Qt's event loop.
template <typename F>
void Guarded(QWidget *aWidget, F &&aBody)
{
    try {
        aBody();
    } catch (const std::exception &e) {
        ShowControlError(aWidget, e);
    }
}
} // namespace

// An installed handler replaces the message box altogether. The text of what() is read as UTF-8.
void ShowControlError(QWidget *aParent, const std::exception &aError)
{
    const QString message = QString::fromUtf8(aError.what());
    if (ErrorHandler()) {
        ErrorHandler()(aParent, message);
        return;
    }
    QMessageBox::critical(aParent, QApplication::applicationDisplayName(), message);
}

// Returns the previous handler so that the caller can put it back later; installing an empty one
// brings the message box back.
TControlErrorHandler SetControlErrorHandler(const TControlErrorHandler &aHandler)
{
    TControlErrorHandler old = ErrorHandler();
    ErrorHandler() = aHandler;
    return old;
}

// Places a pop-up under the control, or above it when the bottom limit is in the way. With a
// single border, a control at (100, 200) sized 120x20, a pop-up of 150x100 and limits of 800x600
// from (0, 0), the result is (99, 218). With the control's top at 550, 568 + 100 passes 600, so
// the pop-up goes to 550 - 100 = 450.
QPoint CalcPopupPosition(const QRect &aControl, const QSize &aPopupSize, const QRect &aLimits, bool aSingleBorder)
{
    const int width = aPopupSize.width();
    const int height = aPopupSize.height();
    int left = aControl.left() - (aSingleBorder ? 1 : 0);
    int top = aControl.top() + aControl.height() - (aSingleBorder ? 2 : 0);
    // Computed from top and height because QRect::bottom() lies one pixel less; the same goes for
    // the right side.
    const int bottomLimit = aLimits.top() + aLimits.height();
    const int rightLimit = aLimits.left() + aLimits.width();
    if (top + height > bottomLimit) {
        top = bottomLimit - height;
        if (top < aControl.top() + height - 1)
            top = aControl.top() - height;
    }
    if (left + width > rightLimit)
        left = rightLimit - width;
    // Checked last, so a pop-up wider than the limits keeps its left edge in view.
    if (left < aLimits.left())
        left = aLimits.left();
    return {left, top};
}

// ---- TComboBoxButton ---------------------------------------------------------------------

TComboBoxButton::TComboBoxButton(QWidget *aParent) : QAbstractButton(aParent)
{
    // The button takes no focus itself; mousePressEvent gives it to the parent control instead.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TComboBoxButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionButton panel;
    panel.initFrom(this);
    panel.rect = rect();
    if (isDown())
        panel.state |= QStyle::State_Sunken;
    else
        panel.state |= QStyle::State_Raised;
    if (FMouseInControl)
        panel.state |= QStyle::State_MouseOver;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &panel, &painter, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    // The arrow gets a centred square of half the shorter side: a 17x21 button gives side 8 at (4,
    // 6).
    const int side = qMin(width(), height()) / 2;
    arrow.rect = QRect((width() - side) / 2, (height() - side) / 2, side, side);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
}

void TComboBoxButton::enterEvent(QEnterEvent *aEvent)
{
    FMouseInControl = true;
    update();
    QAbstractButton::enterEvent(aEvent);
}

void TComboBoxButton::leaveEvent(QEvent *aEvent)
{
    FMouseInControl = false;
    update();
    QAbstractButton::leaveEvent(aEvent);
}

void TComboBoxButton::mousePressEvent(QMouseEvent *aEvent)
{
    // Runs before the base class handles the press, so the parent's focusInEvent has already
    // chosen between edit and check box when the click arrives.
    if (aEvent->button() == Qt::LeftButton && parentWidget() && parentWidget()->isEnabled())
        parentWidget()->setFocus(Qt::MouseFocusReason);
    QAbstractButton::mousePressEvent(aEvent);
}

// ---- TPopupWindow ------------------------------------------------------------------------

TPopupWindow::TPopupWindow(QWidget *aOwner)
    : QFrame(aOwner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Opening the window must not take the activation, so that the user can go on typing in the
    // edit; otherwise the edit would lose the focus as soon as the drop-down appeared.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // DropDown adds two pixels to each dimension of the content for this one-pixel frame, and the
    // content is inset by one pixel on each side; change these together.
    setLineWidth(1);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    hide();
}

void TPopupWindow::changeEvent(QEvent *aEvent)
{
    // Once the window becomes active, by a click for example, its content gets the keyboard.
    // Losing the activation again hides it.
    if (aEvent->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            if (FControl)
                FControl->setFocus(Qt::ActiveWindowFocusReason);
        } else if (isVisible()) {
            hide();
        }
    }
    QFrame::changeEvent(aEvent);
}

// Returns a bit set: 1 for the right edge, 2 for the bottom edge, 3 for the corner. The corner
// zone is 16 pixels and the edge zones are 4, so in a 200x150 window (190, 140) gives 3 and (197,
// 50) gives 1. The left and top edges are not offered, which keeps the window anchored at its top
// left.
int TPopupWindow::ResizeEdgesAt(const QPoint &aPos) const
{
    if (!FResizable)
        return 0;
    if (aPos.x() >= width() - 16 && aPos.y() >= height() - 16)
        return 3;
    int edges = 0;
    if (aPos.x() >= width() - 4)
        edges |= 1;
    if (aPos.y() >= height() - 4)
        edges |= 2;
    return edges;
}

void TPopupWindow::mousePressEvent(QMouseEvent *aEvent)
{
    FResizeEdges = aEvent->button() == Qt::LeftButton ? ResizeEdgesAt(aEvent->position().toPoint()) : 0;
    if (FResizeEdges) {
        FResizeStart = aEvent->globalPosition().toPoint();
        FResizeStartSize = size();
        return;
    }
    QFrame::mousePressEvent(aEvent);
}

void TPopupWindow::mouseMoveEvent(QMouseEvent *aEvent)
{
    if (FResizeEdges) {
        // Measured from the start of the drag, not from the last move, so the lower bound loses
        // nothing: from 200 wide, a delta of -190 gives 16, and moving back to -100 gives 100.
        const QPoint delta = aEvent->globalPosition().toPoint() - FResizeStart;
        QSize next = FResizeStartSize;
        if (FResizeEdges & 1)
            next.setWidth(qMax(16, next.width() + delta.x()));
        if (FResizeEdges & 2)
            next.setHeight(qMax(16, next.height() + delta.y()));
        resize(next);
        return;
    }
    if (FResizable) {
        const int edges = ResizeEdgesAt(aEvent->position().toPoint());
        setCursor(edges == 3 ? Qt::SizeFDiagCursor : edges == 1 ? Qt::SizeHorCursor
                              : edges == 2 ? Qt::SizeVerCursor : Qt::ArrowCursor);
    }
    QFrame::mouseMoveEvent(aEvent);
}

void TPopupWindow::mouseReleaseEvent(QMouseEvent *aEvent)
{
    if (FResizeEdges) {
        FResizeEdges = 0;
        return;
    }
    QFrame::mouseReleaseEvent(aEvent);
}

void TPopupWindow::resizeEvent(QResizeEvent *aEvent)
{
    QFrame::resizeEvent(aEvent);
    // Anchored on all four sides while resizable, else on the left and top only.
    if (FResizable && FControl)
        FControl->setGeometry(rect().adjusted(1, 1, -1, -1));
}

// ---- TCustomChildEdit --------------------------------------------------------------------

TCustomChildEdit::TCustomChildEdit(TCustomBtnEdit *aBtnEdit) : QLineEdit(aBtnEdit), FBtnEdit(aBtnEdit)
{
    setObjectName(QStringLiteral("ChildEdit"));
    // The outer control draws the border, so the edit must not add a second one.
    setFrame(false);
    // Tab should reach the outer control first; EditFocusIn and EditFocusOut change this policy as
    // the focus moves.
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(false);
}

bool TCustomChildEdit::HandleKey(QKeyEvent *aEvent)
{
    return FBtnEdit->EditKeyDown(aEvent);
}

void TCustomChildEdit::keyPressEvent(QKeyEvent *aEvent)
{
    // If the handler throws, this stays false and the key still reaches the line edit.
    bool consumed = false;
    Guarded(this, [&] { consumed = HandleKey(aEvent); });
    if (!consumed)
        QLineEdit::keyPressEvent(aEvent);
}

void TCustomChildEdit::focusInEvent(QFocusEvent *aEvent)
{
    QLineEdit::focusInEvent(aEvent);
    Guarded(this, [&] { FBtnEdit->EditFocusIn(); });
}

void TCustomChildEdit::focusOutEvent(QFocusEvent *aEvent)
{
    QLineEdit::focusOutEvent(aEvent);
    Guarded(this, [&] { FBtnEdit->EditFocusOut(aEvent); });
}

void TCustomChildEdit::mousePressEvent(QMouseEvent *aEvent)
{
    Guarded(this, [&] { FBtnEdit->EditMousePress(); });
    QLineEdit::mousePressEvent(aEvent);
}

// ---- TCustomBtnEdit ----------------------------------------------------------------------

TCustomBtnEdit::TCustomBtnEdit(QWidget *aParent) : QWidget(aParent)
{
    resize(121, 21);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    // A virtual call in a constructor reaches only the factories of the class built so far, so
    // this makes the plain button and edit; derived constructors rebuild them.
    RecreateParts();
}

TCustomBtnEdit::~TCustomBtnEdit() = default;

// Replaces the button and the edit with new ones from the factories and carries the text over. The
// old objects are deleted, so pointers to them must not be kept across a call. All stored settings
// have to be applied again afterwards, which the last steps do.
void TCustomBtnEdit::RecreateParts()
{
    const QString text = FEdit ? FEdit->text() : QString();
    delete FBtn;
    delete FEdit;
    FBtn = CreateButton();
    FBtn->setParent(this);
    FBtn->setFocusPolicy(Qt::NoFocus);
    connect(FBtn, &QAbstractButton::clicked, this, &TCustomBtnEdit::ButtonClicked);
    FEdit = CreateEdit();
    // Set before textChanged is connected, so carrying the text over does not count as a change.
    FEdit->setText(text);
    connect(FEdit, &QLineEdit::textChanged, this, &TCustomBtnEdit::EditTextChanged);
    setFocusProxy(nullptr);
    ApplyEnabledStates();
    UpdateLayout();
    FBtn->setVisible(FBtnVisible);
    FEdit->show();
}

QAbstractButton *TCustomBtnEdit::CreateButton()
{
    auto *button = new QToolButton(this);
    button->setText(QStringLiteral("..."));
    return button;
}

TCustomChildEdit *TCustomBtnEdit::CreateEdit()
{
    return new TCustomChildEdit(this);
}

QString TCustomBtnEdit::Text() const
{
    return FEdit->text();
}

void TCustomBtnEdit::SetText(const QString &aValue)
{
    FEdit->setText(aValue);
}

void TCustomBtnEdit::SetButtonEnabled(bool aValue)
{
    FBtnEnabled = aValue;
    ApplyEnabledStates();
}

void TCustomBtnEdit::SetButtonVisible(bool aValue)
{
    FBtnVisible = aValue;
    FBtn->setVisible(aValue);
    UpdateLayout();
}

void TCustomBtnEdit::SetBorderStyle(TBorderStyle aValue)
{
    if (FBorderStyle == aValue)
        return;
    FBorderStyle = aValue;
    UpdateLayout();
}

void TCustomBtnEdit::SetButtonWidth(int aValue)
{
    if (FButtonWidth == aValue)
        return;
    FButtonWidth = aValue;
    UpdateLayout();
}

void TCustomBtnEdit::SetShowCheckBox(bool aValue)
{
    if (FShowCheckBox == aValue)
        return;
    FShowCheckBox = aValue;
    // A hidden box must not stay the keyboard target that keyPressEvent acts on.
    if (!aValue)
        SetCheckBoxFocused(false);
    UpdateLayout();
}

void TCustomBtnEdit::SetCheckBoxSize(int aValue)
{
    if (FCheckBoxSize == aValue)
        return;
    FCheckBoxSize = aValue;
    UpdateLayout();
}

void TCustomBtnEdit::SetDisableEditOnUncheck(bool aValue)
{
    FDisableEditOnUncheck = aValue;
    ApplyEnabledStates();
}

// Works out the effective states from the stored wishes, the control's own state and the check
// mark. With FDisableEditOnUncheck set and the box unchecked, the edit is disabled while the
// button stays usable, so that DoButtonClick can check the box again.
void TCustomBtnEdit::ApplyEnabledStates()
{
    if (FBtn)
        FBtn->setEnabled(FBtnEnabled && isEnabled());
    if (FEdit)
        FEdit->setEnabled(FEditEnabled && isEnabled() && (FChecked || !FDisableEditOnUncheck));
}

void TCustomBtnEdit::SetCheckBoxFocused(bool aValue)
{
    if (FCheckBoxFocused == aValue)
        return;
    FCheckBoxFocused = aValue;
    update();
}

// Sets the check mark and, when the check box is shown and nothing is loading, moves the focus and
// reports the change. Setting the value it already has can still move the focus but does not call
// FOnCheck.
void TCustomBtnEdit::SetChecked(bool aValue)
{
    const bool changed = FChecked != aValue;
    FChecked = aValue;
    FCheckBoxState = aValue ? cbChecked : cbUnchecked;
    // Unchecking disables the edit even without a visible check box.
    ApplyEnabledStates();
    if (FShowCheckBox && !FLoading) {
        if (aValue) {
            // The counter is above zero while a user action is being handled, so setting the value
            // from code leaves the focus where it is. The edit was enabled above, as a disabled
            // widget cannot take the focus.
            if (FCanChangeFocus > 0) {
                FEdit->setFocus(Qt::OtherFocusReason);
                if (FSelAllOnCheck)
                    FEdit->selectAll();
            }
            SetCheckBoxFocused(false);
        } else {
            // The edit may just have been disabled, so the control itself has to be reachable by
            // Tab again.
            setFocusPolicy(Qt::StrongFocus);
            if (FCanChangeFocus > 0 && isEnabled() && isVisible())
                setFocus(Qt::OtherFocusReason);
        }
        if (changed && FOnCheck)
            FOnCheck(this);
    }
    update();
}

void TCustomBtnEdit::SetCheckBoxState(TCheckBoxState aValue)
{
    if (FCheckBoxState == aValue)
        return;
    // SetChecked stores a plain checked or unchecked state, so the requested one is written after
    // it. For cbGrayed this leaves FChecked false and the box grey.
    SetChecked(aValue == cbChecked);
    FCheckBoxState = aValue;
    update();
}

// Returns true when the click has been dealt with. FOnBtnClick comes first and can claim it, which
// skips everything else; otherwise an unchecked box is checked before the menu opens. False tells
// a derived class to do its own action.
bool TCustomBtnEdit::DoButtonClick()
{
    bool handled = false;
    if (FOnBtnClick) {
        FOnBtnClick(this, handled);
        if (handled)
            return true;
    }
    if (FShowCheckBox && !FChecked) {
        // Lets SetChecked move the focus. The counter has to come down on the exception path too,
        // or later changes from code would move the focus as well.
        ++FCanChangeFocus;
        try {
            SetChecked(true);
        } catch (...) {
            --FCanChangeFocus;
            throw;
        }
        --FCanChangeFocus;
    }
    if (FBtnMenu) {
        // The menu opens at the button's lower left corner and popup() returns without waiting for
        // a choice. Returning true keeps TPopupBtnEdit from opening its drop-down as well.
        FBtnMenu->popup(FBtn->mapToGlobal(QPoint(0, FBtn->height())));
        return true;
    }
    return false;
}

void TCustomBtnEdit::ButtonClicked()
{
    Guarded(this, [&] {
        if (qobject_cast<TComboBoxButton *>(FBtn) && FEdit->isEnabled())
            FEdit->setFocus(Qt::MouseFocusReason);
        DoButtonClick();
    });
}

void TCustomBtnEdit::EditTextChanged()
{
    Guarded(this, [&] {
        if (FOnChange)
            FOnChange(this);
    });
}

void TCustomBtnEdit::UpdateLayout()
{
    if (!FBtn || !FEdit)
        return;
    // The check box has to be placed before the edit, because AlignEdit starts from FCheckBoxRect.
    AlignButton();
    AlignCheckBox();
    AlignEdit();
    update();
}

void TCustomBtnEdit::AlignButton()
{
    const int b = BorderWidth();
    FBtn->setGeometry(width() - b - FButtonWidth, b, FButtonWidth, qMax(0, height() - 2 * b));
}

void TCustomBtnEdit::AlignCheckBox()
{
    const int b = BorderWidth();
    const int clientHeight = height() - 2 * b;
    // Centred in the height inside the border: with a border of 1, a height of 21 and a size of
    // 14, the box is 15x15 at (2, 3).
    FCheckBoxRect = QRect(b + 1, b + (clientHeight - FCheckBoxSize) / 2, FCheckBoxSize + 1, FCheckBoxSize + 1);
}

void TCustomBtnEdit::AlignEdit()
{
    const int b = BorderWidth();
    // In the client area: after the check box (its right edge + 1), else at 0.
    const int left = FShowCheckBox ? (FCheckBoxRect.left() - b) + FCheckBoxRect.width() + 1 : 0;
    const int textHeight = QFontMetrics(font()).boundingRect(QStringLiteral("A")).height();
    // The edit is one text line high and centred, but no higher than the inner area and at least
    // one pixel. With a text height of 9 and an inner height of 19 it is 11 high and starts 4
    // pixels below the border.
    const int editHeight = qMin(qMax(textHeight + 2, 1), qMax(height() - 2 * b, 1));
    const int top = b + (height() - 2 * b - editHeight) / 2;
    const int buttonWidth = FBtnVisible ? FButtonWidth : 0;
    // Width 121, a button of 17, a border of 1 and a check box of size 14 give left = 17, so the
    // edit starts at 18 and is 121 - 17 - 17 - 4 = 83 wide.
    FEdit->setGeometry(b + left, top, qMax(0, width() - buttonWidth - left - 4), editHeight);
}

void TCustomBtnEdit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (FBorderStyle == bsSingle) {
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = rect();
        frame.lineWidth = 1;
        frame.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    }
    if (FShowCheckBox) {
        QStyleOptionButton box;
        box.initFrom(this);
        box.rect = FCheckBoxRect;
        // Focus is shown by the separate rectangle below, not by the box itself.
        box.state &= ~QStyle::State_HasFocus;
        box.state |= FCheckBoxState == cbChecked   ? QStyle::State_On
                     : FCheckBoxState == cbGrayed ? QStyle::State_NoChange
                                                  : QStyle::State_Off;
        if (!isEnabled())
            box.state &= ~QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, this);
        // focusOutEvent leaves FCheckBoxFocused as it is, so the real focus has to be checked too.
        if (FCheckBoxFocused && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = FCheckBoxRect.adjusted(-1, -1, 1, 1);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

void TCustomBtnEdit::resizeEvent(QResizeEvent *aEvent)
{
    QWidget::resizeEvent(aEvent);
    UpdateLayout();
}

void TCustomBtnEdit::mousePressEvent(QMouseEvent *aEvent)
{
    Guarded(this, [&] {
        if (FShowCheckBox && aEvent->button() == Qt::LeftButton && FCheckBoxRect.contains(aEvent->position().toPoint())) {
            // Set before the toggle, because SetChecked drops the highlight again when it checks
            // the box and the edit takes over.
            SetCheckBoxFocused(true);
            ++FCanChangeFocus;
            try {
                SetChecked(!FChecked);
            } catch (...) {
                --FCanChangeFocus;
                throw;
            }
            --FCanChangeFocus;
            // Covers the case where the toggle gave the focus to neither the control nor the edit.
            if (!hasFocus() && !FEdit->hasFocus())
                setFocus(Qt::MouseFocusReason);
            return;
        }
        QWidget::mousePressEvent(aEvent);
    });
}

void TCustomBtnEdit::keyPressEvent(QKeyEvent *aEvent)
{
    bool consumed = false;
    Guarded(this, [&] {
        // These keys belong to the check box, so without its highlight they go on to the base
        // class.
        if (!FShowCheckBox || !FCheckBoxFocused)
            return;
        switch (aEvent->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (FEdit->isEnabled()) {
                SetCheckBoxFocused(false);
                FEdit->setFocus(Qt::OtherFocusReason);
            }
            // Consumed even when the edit is disabled and the focus stays on the check box.
            consumed = true;
            break;
        case Qt::Key_Space:
            ++FCanChangeFocus;
            try {
                SetChecked(!FChecked);
            } catch (...) {
                --FCanChangeFocus;
                throw;
            }
            --FCanChangeFocus;
            consumed = true;
            break;
        default:
            break;
        }
    });
    if (!consumed)
        QWidget::keyPressEvent(aEvent);
}

void TCustomBtnEdit::focusInEvent(QFocusEvent *aEvent)
{
    QWidget::focusInEvent(aEvent);
    Guarded(this, [&] {
        const bool fromMouse = aEvent->reason() == Qt::MouseFocusReason;
        // Decides who gets the focus. Without a check box it is passed to the edit, and so it is
        // for a mouse click while the box is checked; in the other cases, such as Tab, the check
        // box is highlighted first.
        if (!FShowCheckBox || (fromMouse && FChecked)) {
            if (FEdit->isEnabled())
                FEdit->setFocus(aEvent->reason());
        } else {
            SetCheckBoxFocused(true);
        }
        update();
    });
}

void TCustomBtnEdit::focusOutEvent(QFocusEvent *aEvent)
{
    QWidget::focusOutEvent(aEvent);
    update();
}

bool TCustomBtnEdit::focusNextPrevChild(bool aNext)
{
    // The control and its edit are one tab stop: leaving either goes past the whole control.
    return QWidget::focusNextPrevChild(aNext);
}

void TCustomBtnEdit::changeEvent(QEvent *aEvent)
{
    // The child states depend on isEnabled(), so they are worked out again whenever the control is
    // switched on or off.
    if (aEvent->type() == QEvent::EnabledChange)
        ApplyEnabledStates();
    QWidget::changeEvent(aEvent);
}

bool TCustomBtnEdit::EditKeyDown(QKeyEvent *aEvent)
{
    const int key = aEvent->key();
    // Alt+Down does the same as a click on the button.
    if (key == Qt::Key_Down && (aEvent->modifiers() & Qt::AltModifier)) {
        DoButtonClick();
        return true;
    }
    // At the very start of the text, Left or Up steps back to the check box. With a selection the
    // key stays with the edit, where it first has to clear the selection.
    if ((key == Qt::Key_Left || key == Qt::Key_Up) && FShowCheckBox && FEdit->cursorPosition() == 0 &&
        !FEdit->hasSelectedText()) {
        SetCheckBoxFocused(true);
        setFocusPolicy(Qt::StrongFocus);
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

void TCustomBtnEdit::EditFocusIn()
{
    // The edit is the tab stop while it has the focus, so that Shift+Tab leaves the control.
    FEdit->setFocusPolicy(Qt::StrongFocus);
    setFocusPolicy(Qt::ClickFocus);
    SetCheckBoxFocused(false);
}

void TCustomBtnEdit::EditFocusOut(QFocusEvent *)
{
    // Undoes EditFocusIn: the control is the tab stop again and the edit can be entered by a
    // click.
    FEdit->setFocusPolicy(Qt::ClickFocus);
    setFocusPolicy(Qt::StrongFocus);
}

void TCustomBtnEdit::EditMousePress()
{
    SetCheckBoxFocused(false);
}

// ---- TPopupBtnEdit -----------------------------------------------------------------------

TPopupBtnEdit::TPopupBtnEdit(QWidget *aParent) : TCustomBtnEdit(aParent)
{
    // The base constructor could not reach this class's CreateEdit, so the parts are built again
    // with a TPopupChildEdit.
    RecreateParts();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &TPopupBtnEdit::ApplicationStateChanged);
}

TPopupBtnEdit::~TPopupBtnEdit()
{
    // Done here, while the event filter's target is still a whole TPopupBtnEdit, instead of
    // leaving the child window to the QWidget destructor.
    delete FPopupWindow;
}

TCustomChildEdit *TPopupBtnEdit::CreateEdit()
{
    return new TPopupChildEdit(this);
}

QWidget *TPopupBtnEdit::CreatePopupControl(QWidget *)
{
    // A class without its own content has no drop-down: DropDown returns before it shows anything.
    return nullptr;
}

QSize TPopupBtnEdit::GetPopupSize()
{
    return FPopupControl ? FPopupControl->size() : QSize();
}

// Creates the window and its content on first use and keeps them for later drop-downs. The filter
// lets Escape close the window when the key arrives there and not in the edit.
TPopupWindow *TPopupBtnEdit::PopupWindow()
{
    if (!FPopupWindow) {
        FPopupWindow = new TPopupWindow(this);
        FPopupControl = CreatePopupControl(FPopupWindow);
        FPopupWindow->SetControl(FPopupControl);
        FPopupWindow->installEventFilter(this);
    }
    return FPopupWindow;
}

QWidget *TPopupBtnEdit::PopupControl()
{
    PopupWindow();
    return FPopupControl;
}

bool TPopupBtnEdit::PopupVisible() const
{
    return FPopupWindow && FPopupWindow->isVisible();
}

bool TPopupBtnEdit::DoButtonClick()
{
    if (!TCustomBtnEdit::DoButtonClick())
        DropDown();
    return true;
}

void TPopupBtnEdit::DropDown()
{
    PopupWindow();
    if (!FPopupControl)
        return;
    // Room for the frame: content of 200x150 needs a window of 202x152.
    const QSize size = GetPopupSize() + QSize(2, 2);
    const QRect control(mapToGlobal(QPoint(0, 0)), this->size());
    QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    QRect limits;
    if (scr) {
        const QRect desktop = scr->virtualGeometry();
        const QRect work = window() ? scr->availableGeometry() : desktop;
        // Sideways the pop-up may use the whole virtual desktop, but its bottom stops at the
        // available area of the control's screen, clear of a task bar there. The two-point QRect
        // includes both corners, which matches right() and bottom().
        limits = QRect(QPoint(desktop.left(), desktop.top()), QPoint(desktop.right(), work.bottom()));
    } else {
        limits = QRect(0, 0, 1 << 16, 1 << 16);
    }
    const QPoint pos = CalcPopupPosition(control, size, limits, FBorderStyle == bsSingle);
    FPopupWindow->SetResizable(FResizePopup);
    FPopupWindow->setGeometry(QRect(pos, size));
    // The window's resizeEvent places the content only while it is resizable, so a fixed pop-up
    // depends on this line.
    FPopupControl->setGeometry(1, 1, size.width() - 2, size.height() - 2);
    FPopupWindow->show();
    if (FOnDropDown)
        FOnDropDown(this);
}

void TPopupBtnEdit::CloseUp()
{
    // Several events can ask for closing, so FOnCloseUp runs only when this call really hides a
    // visible window.
    if (FPopupWindow && FPopupWindow->isVisible()) {
        FPopupWindow->hide();
        if (FOnCloseUp)
            FOnCloseUp(this);
    }
}

bool TPopupBtnEdit::EditKeyDown(QKeyEvent *aEvent)
{
    // Escape is consumed only while the drop-down is open; otherwise it takes its usual course.
    if (aEvent->key() == Qt::Key_Escape && PopupVisible()) {
        CloseUp();
        return true;
    }
    return TCustomBtnEdit::EditKeyDown(aEvent);
}

void TPopupBtnEdit::EditFocusOut(QFocusEvent *aEvent)
{
    // The tab stop has to be restored whether or not a drop-down is open, so this comes before the
    // early returns.
    TCustomBtnEdit::EditFocusOut(aEvent);
    if (!PopupVisible())
        return;
    // Focus that moved into the drop-down keeps it open.
    QWidget *now = QApplication::focusWidget();
    if (now && (now == FPopupWindow || FPopupWindow->isAncestorOf(now)))
        return;
    CloseUp();
}

bool TPopupBtnEdit::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == FPopupWindow && aEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(aEvent)->key() == Qt::Key_Escape) {
        Guarded(this, [&] { CloseUp(); });
        return true;
    }
    return TCustomBtnEdit::eventFilter(aWatched, aEvent);
}

void TPopupBtnEdit::ApplicationStateChanged(Qt::ApplicationState aState)
{
    // The window stays on top of others, so it must not remain when the user switches to another
    // application.
    if (aState != Qt::ApplicationActive)
        Guarded(this, [&] { CloseUp(); });
}

// ---- TComboBtnEdit -----------------------------------------------------------------------

TComboBtnEdit::TComboBtnEdit(QWidget *aParent) : TPopupBtnEdit(aParent)
{
    // Builds the parts once more, now with this class's CreateButton; the edit is again a
    // TPopupChildEdit.
    RecreateParts();
}

QAbstractButton *TComboBtnEdit::CreateButton()
{
    // ButtonClicked recognises this type and moves the focus into the edit before the click is
    // handled.
    return new TComboBoxButton(this);
}
