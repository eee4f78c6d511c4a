#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>

class QMenu;

// Compound input controls of the filter value editors: a one-line edit with a button at its
// right edge and an optional check box at its left edge, a variant whose button drops down
// a window holding another control, and a combo-style variant of that.

class TCustomBtnEdit;

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TBorderStyle { bsNone, bsSingle };

using TNotifyEvent = std::function<void(QObject *aSender)>;
// aHandled set to true stops the button's own action.
using TBtnClickEvent = std::function<void(QObject *aSender, bool &aHandled)>;

// Shows aError's message in a box; the entry points of these controls catch with it, so no
// exception leaves a slot or event handler.
void ShowControlError(QWidget *aParent, const std::exception &aError);
// Replaces the message box of ShowControlError (tests; nullptr restores the box); returns the
// previous handler.
using TControlErrorHandler = std::function<void(QWidget *aParent, const QString &aMessage)>;
TControlErrorHandler SetControlErrorHandler(const TControlErrorHandler &aHandler);

// Where a drop-down window of aPopupSize opens below a control at aControl (screen
// coordinates): below its lower-left corner, moved inside aLimits (right and bottom edges of
// the desktop or work area, left edge of the desktop), opening above the control when there
// is no room below. aSingleBorder shifts the corner one pixel left and two up.
QPoint CalcPopupPosition(const QRect &aControl, const QSize &aPopupSize, const QRect &aLimits, bool aSingleBorder);

// A button drawn as a combo box's drop-down arrow.
class TComboBoxButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TComboBoxButton(QWidget *aParent = nullptr);
    bool MouseInControl() const { return FMouseInControl; }
    bool Pressed() const { return isDown(); }

protected:
    void paintEvent(QPaintEvent *aEvent) override;
    void enterEvent(QEnterEvent *aEvent) override;
    void leaveEvent(QEvent *aEvent) override;
    void mousePressEvent(QMouseEvent *aEvent) override;

private:
    bool FMouseInControl = false;
};

// The window a drop-down shows; Control takes the focus when the window is activated.
class TPopupWindow : public QFrame
{
    Q_OBJECT
public:
    explicit TPopupWindow(QWidget *aOwner);
    QWidget *Control() const { return FControl; }
    void SetControl(QWidget *aValue) { FControl = aValue; }
    // With resizing on, the mouse resizes the window at its right edge, its bottom edge (4
    // pixels each) or its lower-right corner (16 x 16 pixels), and the control fills it.
    bool Resizable() const { return FResizable; }
    void SetResizable(bool aValue) { FResizable = aValue; }
    // Which edges a press at aPos grabs: bit 0 right, bit 1 bottom.
    int ResizeEdgesAt(const QPoint &aPos) const;

protected:
    void changeEvent(QEvent *aEvent) override;
    void mousePressEvent(QMouseEvent *aEvent) override;
    void mouseMoveEvent(QMouseEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    QWidget *FControl = nullptr;
    bool FResizable = false;
    int FResizeEdges = 0;
    QPoint FResizeStart;
    QSize FResizeStartSize;
};

// The edit part of a button edit; it has no border and is no tab stop of its own.
class TCustomChildEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TCustomChildEdit(TCustomBtnEdit *aBtnEdit);
    TCustomBtnEdit *BtnEdit() const { return FBtnEdit; }

protected:
    void keyPressEvent(QKeyEvent *aEvent) override;
    void focusInEvent(QFocusEvent *aEvent) override;
    void focusOutEvent(QFocusEvent *aEvent) override;
    void mousePressEvent(QMouseEvent *aEvent) override;
    // Handles the keys the owning control reacts to; true when consumed.
    virtual bool HandleKey(QKeyEvent *aEvent);

    TCustomBtnEdit *FBtnEdit;
};

class TCustomBtnEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TCustomBtnEdit(QWidget *aParent = nullptr);
    ~TCustomBtnEdit() override;

    bool ButtonEnabled() const { return FBtnEnabled; }
    void SetButtonEnabled(bool aValue);
    bool ButtonVisible() const { return FBtnVisible; }
    void SetButtonVisible(bool aValue);
    QString Text() const;
    void SetText(const QString &aValue);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle aValue);
    int ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int aValue);
    bool ShowCheckBox() const { return FShowCheckBox; }
    void SetShowCheckBox(bool aValue);
    TCheckBoxState CheckBoxState() const { return FCheckBoxState; }
    void SetCheckBoxState(TCheckBoxState aValue);
    bool DisableEditOnUncheck() const { return FDisableEditOnUncheck; }
    void SetDisableEditOnUncheck(bool aValue);
    bool SelAllOnCheck() const { return FSelAllOnCheck; }
    void SetSelAllOnCheck(bool aValue) { FSelAllOnCheck = aValue; }
    int CheckBoxSize() const { return FCheckBoxSize; }
    void SetCheckBoxSize(int aValue);
    bool Checked() const { return FChecked; }
    void SetChecked(bool aValue);
    bool CheckBoxFocused() const { return FCheckBoxFocused; }
    QLineEdit *ChildEdit() const { return FEdit; }
    QAbstractButton *Button() const { return FBtn; }
    QMenu *BtnMenu() const { return FBtnMenu; }
    void SetBtnMenu(QMenu *aValue) { FBtnMenu = aValue; }
    QRect CheckBoxRect() const { return FCheckBoxRect; }

    // While loading (the form's stored settings being applied) a check change neither moves
    // the focus nor fires OnCheck.
    bool Loading() const { return FLoading; }
    void SetLoading(bool aValue) { FLoading = aValue; }

    const TBtnClickEvent &OnBtnClick() const { return FOnBtnClick; }
    void SetOnBtnClick(const TBtnClickEvent &aValue) { FOnBtnClick = aValue; }
    const TNotifyEvent &OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent &aValue) { FOnChange = aValue; }
    const TNotifyEvent &OnCheck() const { return FOnCheck; }
    void SetOnCheck(const TNotifyEvent &aValue) { FOnCheck = aValue; }

    // Runs the button's action; true when something handled the click.
    virtual bool DoButtonClick();
    void UpdateLayout();

    // Key handling shared with the child edit; true when the key was consumed.
    virtual bool EditKeyDown(QKeyEvent *aEvent);
    virtual void EditFocusOut(QFocusEvent *aEvent);
    void EditFocusIn();
    void EditMousePress();

protected:
    // The button and the edit come from the virtual factories, which cannot dispatch from a
    // base constructor: a subclass that overrides one calls this again from its own.
    void RecreateParts();
    virtual QAbstractButton *CreateButton();
    virtual TCustomChildEdit *CreateEdit();
    virtual void AlignButton();
    virtual void AlignEdit();
    virtual void AlignCheckBox();
    int BorderWidth() const { return FBorderStyle == bsSingle ? 2 : 0; }
    void ApplyEnabledStates();
    void SetCheckBoxFocused(bool aValue);

    void paintEvent(QPaintEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;
    void mousePressEvent(QMouseEvent *aEvent) override;
    void keyPressEvent(QKeyEvent *aEvent) override;
    void focusInEvent(QFocusEvent *aEvent) override;
    void focusOutEvent(QFocusEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override;
    bool focusNextPrevChild(bool aNext) override;

    void ButtonClicked();
    void EditTextChanged();

    bool FBtnEnabled = true;
    bool FBtnVisible = true;
    QMenu *FBtnMenu = nullptr;
    TBorderStyle FBorderStyle = bsSingle;
    int FButtonWidth = 17;
    bool FShowCheckBox = false;
    int FCheckBoxSize = 14;
    bool FChecked = true;
    bool FCheckBoxFocused = false;
    TBtnClickEvent FOnBtnClick;
    TNotifyEvent FOnChange;
    bool FDisableEditOnUncheck = true;
    TCheckBoxState FCheckBoxState = cbChecked;
    TNotifyEvent FOnCheck;
    bool FSelAllOnCheck = false;
    int FCanChangeFocus = 0;
    bool FEditEnabled = true;
    bool FLoading = false;
    QAbstractButton *FBtn = nullptr;
    TCustomChildEdit *FEdit = nullptr;
    QRect FCheckBoxRect;
};

// The child edit of a drop-down button edit: the owner sees its keys first.
class TPopupChildEdit : public TCustomChildEdit
{
    Q_OBJECT
public:
    using TCustomChildEdit::TCustomChildEdit;
};

class TPopupBtnEdit : public TCustomBtnEdit
{
    Q_OBJECT
public:
    explicit TPopupBtnEdit(QWidget *aParent = nullptr);
    ~TPopupBtnEdit() override;

    // Created on first use, as the drop-down window and its control depend on the subclass.
    TPopupWindow *PopupWindow();
    QWidget *PopupControl();
    bool PopupVisible() const;
    bool ResizePopup() const { return FResizePopup; }
    void SetResizePopup(bool aValue) { FResizePopup = aValue; }
    const TNotifyEvent &OnDropDown() const { return FOnDropDown; }
    void SetOnDropDown(const TNotifyEvent &aValue) { FOnDropDown = aValue; }
    const TNotifyEvent &OnCloseUp() const { return FOnCloseUp; }
    void SetOnCloseUp(const TNotifyEvent &aValue) { FOnCloseUp = aValue; }

    bool DoButtonClick() override;
    virtual void DropDown();
    void CloseUp();

    bool EditKeyDown(QKeyEvent *aEvent) override;
    void EditFocusOut(QFocusEvent *aEvent) override;

protected:
    TCustomChildEdit *CreateEdit() override;
    // nullptr here: a plain drop-down button edit shows nothing.
    virtual QWidget *CreatePopupControl(QWidget *aParent);
    virtual QSize GetPopupSize();
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    void ApplicationStateChanged(Qt::ApplicationState aState);

    TPopupWindow *FPopupWindow = nullptr;
    QWidget *FPopupControl = nullptr;
    bool FResizePopup = false;
    TNotifyEvent FOnDropDown;
    TNotifyEvent FOnCloseUp;
};

class TComboBtnEdit : public TPopupBtnEdit
{
    Q_OBJECT
public:
    explicit TComboBtnEdit(QWidget *aParent = nullptr);

protected:
    QAbstractButton *CreateButton() override;
};
