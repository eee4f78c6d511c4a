#pragma once

#include <QColor>
#include <QFlags>
#include <QImage>
#include <QObject>
#include <QProxyStyle>
#include <QString>
#include <QToolButton>
#include <memory>

class QAbstractButton;
class QAbstractItemView;
class QLabel;
class QPainter;
class QPalette;
class QRect;
class QWidget;

// Helpers that give the program's windows a common look on screens of any pixel density.

// The standard dialog font: "Segoe UI", character height 12 pixels at 96 pixels per inch
// (negative heights are character heights).
QString StandardUIFontName();
int StandardUIFontHeight();

// Unless the widget's font already has the standard name (and aForce is off), gives it the
// standard font with its height scaled to the pixel density of the widget's screen.
void InitStandardAppFontDPI(QWidget *aFormOrControl, bool aForce);

// Writes the control's size, font and pixel density (and its screen's) to the main log, when
// aForce or the DPI log category (4) is on; the lines are detail messages (category 2).
void LogDPIDetails(const QWidget *aControl, const QString &aText, bool aForce);

// Pixel density (logical dots per inch) of the screen aControl's window is on, else of the
// primary screen.
int PixelsPerInch(const QWidget *aControl);
// aSize x 96 / the density of aControl's screen.
int ScaleToDefaultPPI(int aSize, const QWidget *aControl);
// aSize x the density of aControl's screen / 96.
int ScaleForControl(int aSize, const QWidget *aControl);
// aSize x the density of the reference form's screen / 96; the primary screen's density while
// no reference form is set.
int ScaleFromDefaultPPI(int aSize);
void SetScaleReferenceForm(QWidget *aForm);
// a x b / c rounded half away from zero, as the platform's multiply-divide.
int MulDiv(int a, int b, int c);

// The link colour of labels used as links: RGB(15, 74, 171).
QColor LinkLabelColor();
// Gives a label the look of a link: its parent's font, the link colour (unless aKeepColor),
// underlined when aUnderline, the old font size kept when aKeepSize, underlined under the
// mouse when aHover, and the pointing-hand cursor.
void SetupLinkLabel(QLabel *aLabel, bool aHover, bool aUnderline, bool aKeepColor, bool aKeepSize);

// The application-wide choice of a plain grey selection in lists and trees (off by default).
bool PlainTreeSelection();
void SetPlainTreeSelection(bool aValue);
// With plain selection on: no focus rectangle and both selection colours RGB(150, 151, 155).
void ApplyTreeSelectionStyle(QAbstractItemView *aTree);

// Holds a cursor shape over the whole application; the remembered cursor returns when the
// last reference goes.
class ISaveCursor
{
public:
    virtual ~ISaveCursor() = default;
};
using ISaveCursorPtr = std::shared_ptr<ISaveCursor>;
ISaveCursorPtr SaveCursor(Qt::CursorShape aCursor);
ISaveCursorPtr SaveCursorHourGlass();

// A stay-on-top window becomes normal (true is returned); RestoreStayOnTop puts it back.
bool SuspendStayOnTop(QWidget *aForm);
void RestoreStayOnTop(QWidget *aForm, bool aWasOnTop);

// label width := panel width - 2 x label left (and the same for the height when aHeightToo).
void FitLabelToPanel(QLabel *aLabel, const QWidget *aPanel, bool aHeightToo);

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
    mbClose = 1u << 11
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// The modal results of message dialogs.
enum TModalResult {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
    mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11, mrHelp = 12
};

// A modal message box centred on the screen with aDefButton focused; the modal result. The
// program has no help file, so aHelpCtx is carried but opens nothing.
int MessageDlgDefButton(const QString &aMsg, TMsgDlgType aDlgType, TMsgDlgButtons aButtons, int aHelpCtx,
                        TMsgDlgBtn aDefButton);

// The pictures of the trees' expand buttons: the tasks' tree shows triangles, the views' tree
// boxes with a plus or a minus. Index 0 collapsed, 1 collapsed under the mouse, 2 expanded,
// 3 expanded under the mouse; square, aSize pixels.
enum class TNodeButtonImages { Tasks, Views };
QImage NodeButtonImage(TNodeButtonImages aImages, int aIndex, int aSize);
int NodeButtonImageIndex(bool aExpanded, bool aHot);
// The pictures' size at 96 pixels per inch.
constexpr int NodeButtonImageSize = 11;

// The colour of a flat button's separator lines, chosen by the button's colour: gray on the
// standard button face (aPalette's), light gray on a gray button, blue on a button in the
// selection colour, and the button's own colour on any other (so the lines do not show).
QColor ZUVButtonLineColor(const QColor &aButtonColor, const QPalette &aPalette);

// The shared event handlers of controls: labels used as links underline under the mouse; the
// trees' expand buttons and the flat buttons' separators are drawn here.
class TZUVUIHelperObject : public QObject
{
    Q_OBJECT
public:
    static TZUVUIHelperObject &Get();
    // Installs the hover handlers on a link label.
    void InstallLinkLabelHover(QLabel *aLabel);
    void OnLinkLabelMouseEnter(QLabel *aLabel);
    void OnLinkLabelMouseLeave(QLabel *aLabel);

    // Draw a tree node's expand button with the tasks' or the views' pictures at (left + 3,
    // top + 1) of aButtonRect, offsets and size scaled for aTree's pixel density.
    void OnPaintNodeButton_Tasks(const QWidget *aTree, QPainter &aCanvas, const QRect &aButtonRect, bool aExpanded,
                                 bool aHot);
    void OnPaintNodeButton_Views(const QWidget *aTree, QPainter &aCanvas, const QRect &aButtonRect, bool aExpanded,
                                 bool aHot);
    // Draws the separator lines of a flat button (one at its left and one at its right edge,
    // clear of the top and bottom by 3 pixels at 96 PPI) in ZUVButtonLineColor of the button's
    // colour (its palette's button colour).
    void OnDrawZUVButton(const QAbstractButton *aButton, QPainter &aCanvas);

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    TZUVUIHelperObject() = default;
    void PaintNodeButton(TNodeButtonImages aImages, const QWidget *aTree, QPainter &aCanvas, const QRect &aButtonRect,
                         bool aExpanded, bool aHot);
};

// A style that draws the expand buttons of a tree with the tasks' or the views' pictures and
// leaves everything else to the base style. Not owned by the view: give it an owner.
class TNodeButtonStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit TNodeButtonStyle(TNodeButtonImages aImages, QStyle *aBaseStyle = nullptr);
    void drawPrimitive(PrimitiveElement aElement, const QStyleOption *aOption, QPainter *aPainter,
                       const QWidget *aWidget = nullptr) const override;

private:
    TNodeButtonImages FImages;
};

// A flat button in the colour of its palette's button colour, with separator lines at its
// edges (OnDrawZUVButton).
class TZUVFlatButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TZUVFlatButton(QWidget *aParent = nullptr);

protected:
    void paintEvent(QPaintEvent *aEvent) override;
};
