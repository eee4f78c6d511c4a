/*
 * Gives windows one look at any screen density and collects small widget services: fonts, link
 * labels, tree selection, cursors, message boxes, and drawn expand buttons and separators. Sizes
 * are written for 96 pixels per inch and pass through the MulDiv-based scale functions, which take
 * the density from the screen of the widget's window. Tree painting runs from the proxy style
 * through the shared helper object to a picture drawn on demand, and flat buttons reach the same
 * helper from their paint event. That helper is also the event filter of hovering link labels. Two
 * file-level variables hold the reference form and the plain selection choice, so both must be set
 * before the calls that read them.
 */
#include "ui/UIHelpers.h"

#include "foundation/LogManager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPolygonF>
#include <QStyleOption>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <cmath>

QString StandardUIFontName()
{
    return QStringLiteral("Segoe UI");
}

int StandardUIFontHeight()
{
    return -12;
}

// Half of the divisor's magnitude is added before the truncating division, and the sign is put
// back afterwards, so negatives mirror positives. MulDiv(12, 120, 96) gives (1440 + 48) / 96 = 15,
// and MulDiv(-5, 1, 2) gives -((5 + 1) / 2) = -3. A zero divisor yields -1, which a caller cannot
// tell from a real result of -1.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is formed in 64 bits, because two large int factors can exceed the int range
    // before the division brings the value down again.
    const long long p = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    const long long q = (p >= 0) == (c > 0) ? (std::llabs(p) + half) / std::llabs(c)
                                            : -((std::llabs(p) + half) / std::llabs(c));
    return static_cast<int>(q);
}

namespace {
// The top-level window decides the screen, so a child control gets the same density as the form
// around it. Without a control or a window screen the primary screen is used, and that can be null
// when no screen is connected.
QScreen *ScreenOf(const QWidget *aControl)
{
    if (aControl) {
        if (QScreen *s = aControl->window()->screen())
            return s;
    }
    return QGuiApplication::primaryScreen();
}

int ScreenPPI(QScreen *aScreen)
{
    // Qt reports the density as a floating-point number; it is rounded because the scaling works
    // in integers. Without a screen, 96 makes the scaling neutral.
    return aScreen ? qRound(aScreen->logicalDotsPerInch()) : 96;
}

// A guarded pointer: it turns null when the form is destroyed, and ScaleFromDefaultPPI then falls
// back to the primary screen.
QPointer<QWidget> GReferenceForm;
bool GPlainTreeSelection = false;
} // namespace

int PixelsPerInch(const QWidget *aControl)
{
    return ScreenPPI(ScreenOf(aControl));
}

namespace {
// Point size, height (negative: character height in pixels) and pixel density of a font.
QString FontDetails(const QWidget *aWidget)
{
    // QFontInfo describes the font actually matched, so a pixel size is available even when the
    // widget's font was set in points.
    const QFontInfo info(aWidget->font());
    return QStringLiteral("%1/%2/%3").arg(info.pointSize()).arg(-info.pixelSize()).arg(PixelsPerInch(aWidget));
}
} // namespace

void LogDPIDetails(const QWidget *aControl, const QString &aText, bool aForce)
{
    // Checked first so that no text is built when DPI logging is off. aForce skips only this check
    // and leaves the message category as it is.
    if (!aForce && !LogCategoryEnabled(4))
        return;
    const quint8 kDetail = 2;
    if (!aText.isEmpty())
        LogByCategory(QStringLiteral("[dpi] ") + aText, kDetail);
    if (!aControl)
        return;
    const QWidget *form = aControl->window();
    // The form's name is added only for a child control; for a top-level widget it would repeat
    // the control's own name.
    const QString formName = form && form != aControl ? QStringLiteral(" [") + form->objectName() + QLatin1Char(']')
                                                      : QString();
    LogByCategory(QStringLiteral("[dpi]   Control=%1%2; ppi=%3; Font=%4 l=%5; t=%6; w=%7; h=%8")
                      .arg(aControl->objectName(), formName)
                      .arg(PixelsPerInch(aControl))
                      .arg(FontDetails(aControl))
                      .arg(aControl->x())
                      .arg(aControl->y())
                      .arg(aControl->width())
                      .arg(aControl->height()),
                  kDetail);
    if (!form)
        return;
    QScreen *screen = ScreenOf(form);
    if (!screen)
        return;
    const QRect g = screen->geometry();
    // The monitor number is the zero-based position in Qt's screen list. Widths and heights are
    // padded to four characters and the density to three, which keeps successive lines aligned.
    LogByCategory(QStringLiteral("[dpi]   Form Monitor #%1 (%2x%3) dpi=%4 Font=%5 l=%6 t=%7")
                      .arg(QGuiApplication::screens().indexOf(screen))
                      .arg(g.width(), 4)
                      .arg(g.height(), 4)
                      .arg(ScreenPPI(screen), 3)
                      .arg(FontDetails(form))
                      .arg(g.left())
                      .arg(g.top()),
                  kDetail);
}

void InitStandardAppFontDPI(QWidget *aFormOrControl, bool aForce)
{
    if (!aFormOrControl)
        return;
    LogDPIDetails(aFormOrControl, QStringLiteral("ENTER InitStandardAppFontDPI(aFormOrControl : TControl;...)"), false);
    QFont font = aFormOrControl->font();
    // Only the family is compared, not the size. A widget that already has the standard font
    // therefore keeps its old height after moving to a screen of another density unless aForce is
    // set.
    if (font.family() == StandardUIFontName() && !aForce)
        return;
    const int ppi = PixelsPerInch(aFormOrControl);
    // The standard height is negative by convention while setPixelSize needs a positive number,
    // hence the sign change. At 144 pixels per inch the 12 becomes MulDiv(12, 144, 96) = 18.
    int height = -StandardUIFontHeight();
    if (ppi != 96)
        height = MulDiv(height, ppi, 96);
    font.setFamily(StandardUIFontName());
    font.setPixelSize(height);
    aFormOrControl->setFont(font);
    LogDPIDetails(aFormOrControl,
                  QStringLiteral("LEAVE InitStandardAppFontDPI(aFormOrControl : TControl;...) ppi=%1").arg(ppi), false);
}

int ScaleToDefaultPPI(int aSize, const QWidget *aControl)
{
    // The inverse of ScaleForControl up to rounding: at 144 pixels per inch 11 scales to 17, and
    // 17 comes back as (1632 + 72) / 144 = 11.
    return MulDiv(aSize, 96, PixelsPerInch(aControl));
}

int ScaleForControl(int aSize, const QWidget *aControl)
{
    return MulDiv(aSize, PixelsPerInch(aControl), 96);
}

int ScaleFromDefaultPPI(int aSize)
{
    return MulDiv(aSize, GReferenceForm ? PixelsPerInch(GReferenceForm) : PixelsPerInch(nullptr), 96);
}

void SetScaleReferenceForm(QWidget *aForm)
{
    GReferenceForm = aForm;
}

QColor LinkLabelColor()
{
    return QColor(15, 74, 171);
}

void SetupLinkLabel(QLabel *aLabel, bool aHover, bool aUnderline, bool aKeepColor, bool aKeepSize)
{
    if (!aLabel)
        return;
    const QFont old = aLabel->font();
    // Starting from the parent's font drops the label's own bold, italic or underline. A label
    // without a parent takes the application font.
    QFont font = aLabel->parentWidget() ? aLabel->parentWidget()->font() : QApplication::font();
    if (aKeepSize) {
        // A QFont holds its size either in pixels or in points, and pixelSize() is -1 for a font
        // set in points. The size is copied in the unit it was given in.
        if (old.pixelSize() > 0)
            font.setPixelSize(old.pixelSize());
        else
            font.setPointSizeF(old.pointSizeF());
    }
    if (aUnderline)
        font.setUnderline(true);
    aLabel->setFont(font);
    if (!aKeepColor) {
        QPalette pal = aLabel->palette();
        pal.setColor(QPalette::WindowText, LinkLabelColor());
        aLabel->setPalette(pal);
    }
    if (aHover)
        TZUVUIHelperObject::Get().InstallLinkLabelHover(aLabel);
    aLabel->setCursor(Qt::PointingHandCursor);
}

bool PlainTreeSelection()
{
    return GPlainTreeSelection;
}

void SetPlainTreeSelection(bool aValue)
{
    GPlainTreeSelection = aValue;
}

// Acts once on the given tree and reads the choice at that moment. Changing the choice later does
// not restyle trees already handled, so SetPlainTreeSelection has to come first.
void ApplyTreeSelectionStyle(QAbstractItemView *aTree)
{
    if (!aTree || !GPlainTreeSelection)
        return;
    // The focus rectangle goes; the selection is one grey, focused or not.
    aTree->setStyleSheet(aTree->styleSheet() + QStringLiteral("\nQAbstractItemView { outline: 0; }"));
    QPalette pal = aTree->palette();
    const QColor grey(150, 151, 155);
    // Active and Inactive are set separately because Qt otherwise may paint the selection
    // differently when the window loses focus. The Disabled group keeps its colour.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        pal.setColor(g, QPalette::Highlight, grey);
    aTree->setPalette(pal);
}

namespace {
// Qt keeps override cursors on a stack: the constructor pushes one and the destructor pops the top
// one. Copying is forbidden because a second destructor would pop an entry belonging to someone
// else. Nested savers should end in reverse order of creation.
class TCursorSaver final : public ISaveCursor
{
public:
    explicit TCursorSaver(Qt::CursorShape aCursor) { QGuiApplication::setOverrideCursor(QCursor(aCursor)); }
    ~TCursorSaver() override { QGuiApplication::restoreOverrideCursor(); }
    TCursorSaver(const TCursorSaver &) = delete;
    TCursorSaver &operator=(const TCursorSaver &) = delete;
};
} // namespace

ISaveCursorPtr SaveCursor(Qt::CursorShape aCursor)
{
    // The caller must keep the returned pointer for as long as the cursor should last; a discarded
    // result restores the old cursor at once.
    return std::make_shared<TCursorSaver>(aCursor);
}

ISaveCursorPtr SaveCursorHourGlass()
{
    return SaveCursor(Qt::WaitCursor);
}

namespace {
void SetStayOnTop(QWidget *aForm, bool aOn)
{
    // Read before the flag changes, because the change itself hides the window and would make this
    // answer false.
    const bool visible = aForm->isVisible();
    aForm->setWindowFlag(Qt::WindowStaysOnTopHint, aOn);
    // Changing window flags hides a window; show it again as it was.
    if (visible)
        aForm->show();
}
} // namespace

// True means that the flag was really removed here. Handing the result to RestoreStayOnTop keeps a
// window that was never on top, or a null form, from being changed there.
bool SuspendStayOnTop(QWidget *aForm)
{
    if (!aForm || !aForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return false;
    SetStayOnTop(aForm, false);
    return true;
}

void RestoreStayOnTop(QWidget *aForm, bool aWasOnTop)
{
    if (aForm && aWasOnTop)
        SetStayOnTop(aForm, true);
}

void FitLabelToPanel(QLabel *aLabel, const QWidget *aPanel, bool aHeightToo)
{
    if (!aLabel || !aPanel)
        return;
    // The label's left offset serves as the margin on both sides: in a panel 300 wide, a label at
    // x = 8 becomes 300 - 16 = 284 wide. The label's position must therefore be set beforehand.
    const int width = aPanel->width() - 2 * aLabel->x();
    const int height = aHeightToo ? aPanel->height() - 2 * aLabel->y() : aLabel->height();
    aLabel->resize(width, height);
}

int MessageDlgDefButton(const QString &aMsg, TMsgDlgType aDlgType, TMsgDlgButtons aButtons, int aHelpCtx,
                        TMsgDlgBtn aDefButton)
{
    struct TButtonInfo { TMsgDlgBtn Btn; QMessageBox::StandardButton Qt; int Result; };
    // Links each requested flag to Qt's button and to the modal result, since Qt's own button
    // codes differ from the mr values. The rows also fix the order in which buttons are added.
    static const TButtonInfo kButtons[] = {
        {TMsgDlgBtn::mbYes, QMessageBox::Yes, mrYes},
        {TMsgDlgBtn::mbNo, QMessageBox::No, mrNo},
        {TMsgDlgBtn::mbOK, QMessageBox::Ok, mrOk},
        {TMsgDlgBtn::mbCancel, QMessageBox::Cancel, mrCancel},
        {TMsgDlgBtn::mbAbort, QMessageBox::Abort, mrAbort},
        {TMsgDlgBtn::mbRetry, QMessageBox::Retry, mrRetry},
        {TMsgDlgBtn::mbIgnore, QMessageBox::Ignore, mrIgnore},
        {TMsgDlgBtn::mbAll, QMessageBox::YesToAll, mrAll},
        {TMsgDlgBtn::mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
        {TMsgDlgBtn::mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
        {TMsgDlgBtn::mbHelp, QMessageBox::Help, mrHelp},
        {TMsgDlgBtn::mbClose, QMessageBox::Close, mrClose},
    };
    QMessageBox box;
    switch (aDlgType) {
    case TMsgDlgType::mtWarning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Warning"));
        break;
    case TMsgDlgType::mtError:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Error"));
        break;
    case TMsgDlgType::mtInformation:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Information"));
        break;
    case TMsgDlgType::mtConfirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Confirm"));
        break;
    case TMsgDlgType::mtCustom:
        box.setWindowTitle(QApplication::applicationDisplayName());
        break;
    }
    box.setText(aMsg);
    // Stored as a dynamic property, so the number travels with the box without affecting its
    // behaviour.
    box.setProperty("helpContext", aHelpCtx);
    // "All" and "Yes to all" share Qt's button; each gets a button of its own here.
    QHash<QAbstractButton *, int> results;
    for (const TButtonInfo &b : kButtons) {
        if (!aButtons.testFlag(b.Btn))
            continue;
        QAbstractButton *button = nullptr;
        if (b.Btn == TMsgDlgBtn::mbAll)
            button = box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole);
        else
            button = box.addButton(b.Qt);
        // Results are keyed by the button object rather than by the standard button code, because
        // the separately made "All" button has no such code.
        results.insert(button, b.Result);
        // A default that is not among the requested buttons never matches, and the choice is then
        // left to Qt.
        if (b.Btn == aDefButton) {
            if (auto *push = qobject_cast<QPushButton *>(button))
                box.setDefaultButton(push);
        }
    }
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // The box needs its final size before it is centred, so this runs after the text and
        // buttons are in place. The available geometry leaves out areas such as the task bar.
        box.adjustSize();
        box.move(screen->availableGeometry().center() - box.rect().center());
    }
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // The return value of exec() is ignored, as it is not a modal result of this program; the
    // clicked button is looked up instead.
    if (clicked && results.contains(clicked))
        return results.value(clicked);
    // Closed without a button: the escape button's result, else Cancel.
    return aButtons.testFlag(TMsgDlgBtn::mbCancel) ? int(mrCancel) : int(mrNone);
}

TZUVUIHelperObject &TZUVUIHelperObject::Get()
{
    static TZUVUIHelperObject helper;
    return helper;
}

// The label must not be null. However often it is called for a label, the filter is installed
// once, so one mouse entry is handled once.
void TZUVUIHelperObject::InstallLinkLabelHover(QLabel *aLabel)
{
    aLabel->removeEventFilter(this);
    aLabel->installEventFilter(this);
}

void TZUVUIHelperObject::OnLinkLabelMouseEnter(QLabel *aLabel)
{
    QFont f = aLabel->font();
    f.setUnderline(true);
    aLabel->setFont(f);
}

void TZUVUIHelperObject::OnLinkLabelMouseLeave(QLabel *aLabel)
{
    QFont f = aLabel->font();
    f.setUnderline(false);
    aLabel->setFont(f);
}

// Only the underline changes here. The event goes on to the base filter, which does not consume
// it, so the label still gets its own enter and leave handling.
bool TZUVUIHelperObject::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (auto *label = qobject_cast<QLabel *>(aWatched)) {
        if (aEvent->type() == QEvent::Enter)
            OnLinkLabelMouseEnter(label);
        else if (aEvent->type() == QEvent::Leave)
            OnLinkLabelMouseLeave(label);
    }
    return QObject::eventFilter(aWatched, aEvent);
}

// ---- Expand buttons and flat buttons -------------------------------------------------------

namespace {
const QColor KNodeGray(128, 128, 128);
const QColor KNodeDark(64, 64, 64);
const QColor KNodeHot(0, 120, 215);
} // namespace

int NodeButtonImageIndex(bool aExpanded, bool aHot)
{
    // Expansion counts 2 and hover 1, so an expanded node under the mouse gives 3. NodeButtonImage
    // takes the index apart the same way, and the two must stay in step.
    return (aExpanded ? 2 : 0) + (aHot ? 1 : 0);
}

QImage NodeButtonImage(TNodeButtonImages aImages, int aIndex, int aSize)
{
    // A null image is returned for an index outside 0 to 3 or a size that is not positive.
    if (aIndex < 0 || aIndex > 3 || aSize <= 0)
        return QImage();
    const bool expanded = aIndex >= 2;
    const bool hot = aIndex % 2 == 1;
    QImage image(aSize, aSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before painting; the transparent
    // rest lets the row's background show through.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on the grid of the 96-PPI size.
    p.scale(double(aSize) / NodeButtonImageSize, double(aSize) / NodeButtonImageSize);
    if (aImages == TNodeButtonImages::Tasks) {
        // Collapsed: an open triangle pointing right; expanded: a filled one pointing down-right.
        const QColor line = hot ? KNodeHot : expanded ? KNodeDark : KNodeGray;
        p.setPen(QPen(line, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(hot || expanded ? line : QColor(Qt::white));
        if (expanded)
            p.drawPolygon(QPolygonF({{9.5, 2}, {9.5, 9.5}, {2, 9.5}}));
        else
            p.drawPolygon(QPolygonF({{3, 1}, {8.5, 5.5}, {3, 10}}));
    } else {
        // A box with a minus, and the plus's upright while collapsed.
        p.setPen(QPen(hot ? KNodeHot : KNodeGray, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::white);
        // With a pen one unit wide, edges at 0.5 and 10.5 cover whole pixels of the 11-unit grid,
        // which keeps the box sharp at the base size despite antialiasing.
        p.drawRect(QRectF(0.5, 0.5, 10, 10));
        p.setPen(QPen(hot ? KNodeHot : KNodeDark, 1, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(2.5, 5.5), QPointF(8.5, 5.5));
        if (!expanded)
            p.drawLine(QPointF(5.5, 2.5), QPointF(5.5, 8.5));
    }
    // The painter must let go of the image before it is returned.
    p.end();
    return image;
}

// The first match wins, so the order matters: if the palette's standard button colour is itself
// RGB(128, 128, 128), the result is the gray of the first test and not the light gray of the
// second.
QColor ZUVButtonLineColor(const QColor &aButtonColor, const QPalette &aPalette)
{
    if (aButtonColor == aPalette.color(QPalette::Button))
        return QColor(128, 128, 128);
    if (aButtonColor == QColor(128, 128, 128))
        return QColor(192, 192, 192);
    if (aButtonColor == aPalette.color(QPalette::Highlight))
        return QColor(0, 0, 255);
    return aButtonColor;
}

void TZUVUIHelperObject::PaintNodeButton(TNodeButtonImages aImages, const QWidget *aTree, QPainter &aCanvas,
                                         const QRect &aButtonRect, bool aExpanded, bool aHot)
{
    // The pictures are drawn for the density, not scaled afterwards, so they stay sharp.
    const QImage image = NodeButtonImage(aImages, NodeButtonImageIndex(aExpanded, aHot),
                                         ScaleForControl(NodeButtonImageSize, aTree));
    // Offsets and picture size are scaled and rounded separately. At 144 pixels per inch the
    // picture is 17 pixels wide and sits 5 pixels right of and 2 below the rectangle's corner.
    aCanvas.drawImage(aButtonRect.left() + ScaleForControl(3, aTree), aButtonRect.top() + ScaleForControl(1, aTree),
                      image);
}

void TZUVUIHelperObject::OnPaintNodeButton_Tasks(const QWidget *aTree, QPainter &aCanvas, const QRect &aButtonRect,
                                                 bool aExpanded, bool aHot)
{
    PaintNodeButton(TNodeButtonImages::Tasks, aTree, aCanvas, aButtonRect, aExpanded, aHot);
}

void TZUVUIHelperObject::OnPaintNodeButton_Views(const QWidget *aTree, QPainter &aCanvas, const QRect &aButtonRect,
                                                 bool aExpanded, bool aHot)
{
    PaintNodeButton(TNodeButtonImages::Views, aTree, aCanvas, aButtonRect, aExpanded, aHot);
}

void TZUVUIHelperObject::OnDrawZUVButton(const QAbstractButton *aButton, QPainter &aCanvas)
{
    if (!aButton)
        return;
    const QRect r = aButton->rect();
    const int margin = ScaleForControl(3, aButton);
    aCanvas.save();
    // The caller's painter state is changed only between save and restore. Without antialiasing,
    // and with pen width 0, which Qt draws one device pixel wide, the lines stay crisp.
    aCanvas.setRenderHint(QPainter::Antialiasing, false);
    // The button's own colour is compared with the application palette for its widget class, not
    // with its own palette, which would always match and hide a recoloured button.
    aCanvas.setPen(QPen(ZUVButtonLineColor(aButton->palette().color(QPalette::Button), QApplication::palette(aButton)),
                        0));
    aCanvas.drawLine(r.left(), r.top() + margin, r.left(), r.bottom() - margin);
    aCanvas.drawLine(r.right(), r.top() + margin, r.right(), r.bottom() - margin);
    aCanvas.restore();
}

// QProxyStyle takes ownership of the base style passed in; with null it works on the application's
// default style.
TNodeButtonStyle::TNodeButtonStyle(TNodeButtonImages aImages, QStyle *aBaseStyle)
    : QProxyStyle(aBaseStyle), FImages(aImages)
{
}

void TNodeButtonStyle::drawPrimitive(PrimitiveElement aElement, const QStyleOption *aOption, QPainter *aPainter,
                                     const QWidget *aWidget) const
{
    // Rows without children, and every other primitive, go to the base style, so branch lines and
    // leaf rows look as usual.
    if (aElement != PE_IndicatorBranch || !aOption || !aPainter || !aOption->state.testFlag(State_Children)) {
        QProxyStyle::drawPrimitive(aElement, aOption, aPainter, aWidget);
        return;
    }
    const bool expanded = aOption->state.testFlag(State_Open);
    const bool hot = aOption->state.testFlag(State_MouseOver);
    TZUVUIHelperObject &helper = TZUVUIHelperObject::Get();
    if (FImages == TNodeButtonImages::Tasks)
        helper.OnPaintNodeButton_Tasks(aWidget, *aPainter, aOption->rect, expanded, hot);
    else
        helper.OnPaintNodeButton_Views(aWidget, *aPainter, aOption->rect, expanded, hot);
}

TZUVFlatButton::TZUVFlatButton(QWidget *aParent)
    : QToolButton(aParent)
{
    // Auto-raise removes the raised frame while the button is idle. The fill uses the background
    // role, so that role is set to Button to make the palette's button colour the visible surface.
    setAutoRaise(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void TZUVFlatButton::paintEvent(QPaintEvent *aEvent)
{
    // The base class paints first; the separators drawn afterwards would otherwise be covered by
    // the button's own picture.
    QToolButton::paintEvent(aEvent);
    QPainter painter(this);
    TZUVUIHelperObject::Get().OnDrawZUVButton(this, painter);
}
