/*
 * Checks the shared helpers for scaling, fonts, cursors, windows, message boxes, logging and
 * custom painting. Many expected sizes are computed from the widget's own density, so they don't
 * assume 96 pixels per inch. Painting is verified by reading single pixels from grabbed or
 * generated images. Some helpers keep state for the whole process, such as the scale reference
 * form, the tree selection style and the log categories; the tests that change it set it back,
 * because later tests share the same application.
 */
#include "foundation/Environment.h"
#include "foundation/LogManager.h"
#include "foundation/RegistryMngr.h"
#include "foundation/SettingsStore.h"
#include "support/TestSupport.h"
#include "ui/UIHelpers.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QPainter>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

TEST(UIHelpers, MulDivAndScaling)
{
    EXPECT_EQ(MulDiv(10, 3, 4), 8); // 7.5 rounds away from zero
    EXPECT_EQ(MulDiv(-10, 3, 4), -8);
    EXPECT_EQ(MulDiv(10, 3, -4), -8);
    // 27 / 4 is 6.75, which rounds up to 7.
    EXPECT_EQ(MulDiv(9, 3, 4), 7);
    // A zero divisor gives -1 instead of a division error.
    EXPECT_EQ(MulDiv(5, 1, 0), -1);

    QWidget w;
    const int ppi = PixelsPerInch(&w);
    EXPECT_GT(ppi, 0);
    // The two directions swap 96 and the widget's density. At 120 pixels per inch, 100 becomes 125
    // when scaled for the control and 80 when scaled to the default.
    EXPECT_EQ(ScaleForControl(100, &w), MulDiv(100, ppi, 96));
    EXPECT_EQ(ScaleToDefaultPPI(100, &w), MulDiv(100, 96, ppi));
    EXPECT_EQ(ScaleFromDefaultPPI(100), MulDiv(100, PixelsPerInch(nullptr), 96));
    SetScaleReferenceForm(&w);
    EXPECT_EQ(ScaleFromDefaultPPI(100), MulDiv(100, ppi, 96));
    // The reference form is a local widget, so it must be unset before the widget is destroyed at
    // the end of the test.
    SetScaleReferenceForm(nullptr);
}

TEST(UIHelpers, StandardFont)
{
    EXPECT_EQ(StandardUIFontName(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(StandardUIFontHeight(), -12);
    QWidget w;
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(20);
    w.setFont(f);
    InitStandardAppFontDPI(&w, false);
    // The standard height of 12 applies at 96 pixels per inch and grows with the density: 18 at
    // 144.
    const int expected = MulDiv(12, PixelsPerInch(&w), 96);
    EXPECT_EQ(w.font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(w.font().pixelSize(), expected);

    // A widget that already has the standard font keeps it unless forced.
    QFont bigger = w.font();
    // The family stays the standard one and just the size changes. The unforced call below must
    // leave 30 alone, while the forced one returns to the computed size.
    bigger.setPixelSize(30);
    w.setFont(bigger);
    InitStandardAppFontDPI(&w, false);
    EXPECT_EQ(w.font().pixelSize(), 30);
    InitStandardAppFontDPI(&w, true);
    EXPECT_EQ(w.font().pixelSize(), expected);
}

TEST(UIHelpers, LinkLabel)
{
    QWidget parent;
    QFont pf(QStringLiteral("DejaVu Sans"));
    pf.setPixelSize(14);
    parent.setFont(pf);
    auto *label = new QLabel(QStringLiteral("link"), &parent);
    QFont own = label->font();
    own.setPixelSize(22);
    label->setFont(own);

    // With the four flags off, the label gives up its own 22 pixels for the parent's 14 and gets
    // the link colour and the hand cursor. The second label below has them all on and keeps its
    // size and colour, but is underlined.
    SetupLinkLabel(label, false, false, false, false);
    EXPECT_EQ(label->font().pixelSize(), 14);
    EXPECT_FALSE(label->font().underline());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(15, 74, 171));
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);

    auto *kept = new QLabel(QStringLiteral("kept"), &parent);
    QFont k = kept->font();
    k.setPixelSize(22);
    kept->setFont(k);
    const QColor before = kept->palette().color(QPalette::WindowText);
    SetupLinkLabel(kept, true, true, true, true);
    EXPECT_EQ(kept->font().pixelSize(), 22);
    EXPECT_TRUE(kept->font().underline());
    EXPECT_EQ(kept->palette().color(QPalette::WindowText), before);

    // Hover underlines and removes it again.
    SetupLinkLabel(label, true, false, false, false);
    // Sending the events directly needs no real mouse, and delivery is immediate, so the font can
    // be checked on the next line.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(label, &enter);
    EXPECT_TRUE(label->font().underline());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(label, &leave);
    EXPECT_FALSE(label->font().underline());
}

TEST(UIHelpers, CursorGuards)
{
    // A cursor left over from an earlier test would make the checks below meaningless, so stop
    // here in that case.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        ISaveCursorPtr outer = SaveCursorHourGlass();
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            ISaveCursorPtr inner = SaveCursor(Qt::PointingHandCursor);
            // Copies share one guard. Resetting the first pointer must not restore the cursor
            // while the copy lives; the wait cursor returns when the copy goes out of scope at the
            // end of the block.
            ISaveCursorPtr copy = inner;
            inner.reset();
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(UIHelpers, WindowAndLayoutHelpers)
{
    QWidget form;
    form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The result tells whether the flag was set and had to be removed, so a second call returns
    // false. That value is what RestoreStayOnTop takes as its second argument.
    EXPECT_TRUE(SuspendStayOnTop(&form));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(SuspendStayOnTop(&form));
    RestoreStayOnTop(&form, true);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    QWidget panel;
    panel.resize(300, 100);
    auto *label = new QLabel(&panel);
    label->setGeometry(10, 5, 50, 20);
    // The label's left offset is repeated on the right: 300 - 2 * 10 = 280. The height stays at 20
    // unless the last argument is true; then the top offset is repeated below: 100 - 2 * 5 = 90.
    FitLabelToPanel(label, &panel, false);
    EXPECT_EQ(label->size(), QSize(280, 20));
    FitLabelToPanel(label, &panel, true);
    EXPECT_EQ(label->size(), QSize(280, 90));

    QTreeView tree;
    const QColor original = tree.palette().color(QPalette::Active, QPalette::Highlight);
    ApplyTreeSelectionStyle(&tree);
    EXPECT_EQ(tree.palette().color(QPalette::Active, QPalette::Highlight), original);
    // The setting is read when the style is applied, so it can be switched back at once: the tree
    // keeps its colours and later trees are not affected.
    SetPlainTreeSelection(true);
    ApplyTreeSelectionStyle(&tree);
    SetPlainTreeSelection(false);
    EXPECT_EQ(tree.palette().color(QPalette::Active, QPalette::Highlight), QColor(150, 151, 155));
    // The inactive colour must match the active one, so the selection looks the same when the
    // tree's window is not active.
    EXPECT_EQ(tree.palette().color(QPalette::Inactive, QPalette::Highlight), QColor(150, 151, 155));
}

TEST(UIHelpers, MessageDlgDefButtonFocusesTheDefault)
{
    struct Case { TMsgDlgButtons buttons; TMsgDlgBtn def; int result; QString text; };
    const Case cases[] = {
        {TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo, TMsgDlgBtn::mbNo, mrNo, QStringLiteral("No")},
        {TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo, TMsgDlgBtn::mbYes, mrYes, QStringLiteral("Yes")},
        {TMsgDlgBtn::mbOK | TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbCancel, mrCancel, QStringLiteral("Cancel")},
        {TMsgDlgBtn::mbYes | TMsgDlgBtn::mbAll | TMsgDlgBtn::mbYesToAll, TMsgDlgBtn::mbAll, mrAll,
         QStringLiteral("All")},
    };
    for (const Case &c : cases) {
        QString pressed, shownText;
        // The message box blocks the test, so the timer is set first and fires inside the box's
        // own event loop. Capturing by reference works because these variables outlive that call.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            shownText = box->text();
            if (QPushButton *def = box->defaultButton()) {
                // The ampersand marks the keyboard shortcut in a button's text and is dropped
                // before comparing.
                pressed = def->text().remove(QLatin1Char('&'));
                def->click();
            } else {
                // Without a default button the box still has to close, or the test would hang. The
                // text stays empty and the comparison below fails instead.
                box->reject();
            }
        });
        const int result = MessageDlgDefButton(QStringLiteral("Skip?"), TMsgDlgType::mtWarning, c.buttons, 0, c.def);
        EXPECT_EQ(shownText, QStringLiteral("Skip?"));
        EXPECT_EQ(pressed, c.text);
        EXPECT_EQ(result, c.result);
    }
}

TEST(UIHelpers, LogDPIDetailsFollowsTheLogCategories)
{
    const QString log = GetLogsFolder(false) + QStringLiteral("/zuv_log.txt");
    // Flushes the logs, reads the file and deletes it, so a call returns what was written since
    // the previous one. The check for a missing "not forced" line relies on this.
    auto logText = [&] {
        FreeAppLogs(); // writes what is buffered
        const QString text = QString::fromUtf8(zuvtest::ReadFile(log));
        QFile::remove(log);
        return text;
    };
    QWidget form;
    form.setObjectName(QStringLiteral("frmTest"));
    auto *edit = new QLabel(&form);
    edit->setObjectName(QStringLiteral("lbName"));
    edit->setGeometry(3, 4, 50, 20);

    // Off by default; forcing alone does not reach the log while detail messages are off.
    FreeAppLogs();
    QFile::remove(log);
    // The log categories are loaded from the settings, so the test calls this again after changing
    // them.
    LoadLogCategories();
    InitStandardAppFontDPI(&form, true);
    LogDPIDetails(edit, QStringLiteral("forced"), true);
    EXPECT_FALSE(logText().contains(QStringLiteral("[dpi]")));

    RegWriteInt(RegKeySettings, QStringLiteral("LogDetailed"), 1);
    LoadLogCategories();
    LogDPIDetails(edit, QStringLiteral("forced"), true);
    const QString forced = logText();
    EXPECT_TRUE(forced.contains(QStringLiteral("[dpi] forced")));
    EXPECT_TRUE(forced.contains(QStringLiteral("[dpi]   Control=lbName [frmTest]; ppi=")));
    EXPECT_TRUE(forced.contains(QStringLiteral(" l=3; t=4; w=50; h=20")));
    EXPECT_TRUE(forced.contains(QStringLiteral("[dpi]   Form Monitor #0 (")));
    // Detail messages are on now, but the DPI category is still off, so a message that isn't
    // forced must not appear.
    LogDPIDetails(edit, QStringLiteral("not forced"), false);
    EXPECT_FALSE(logText().contains(QStringLiteral("not forced")));

    RegWriteInt(RegKeySettings, QStringLiteral("LogDPIDetailed"), 1);
    LoadLogCategories();
    // The true here forces the font, not the logging. The ENTER and LEAVE lines appear because the
    // DPI category has been switched on.
    InitStandardAppFontDPI(&form, true);
    const QString text = logText();
    EXPECT_TRUE(text.contains(QStringLiteral("[dpi] ENTER InitStandardAppFontDPI(aFormOrControl : TControl;...)")));
    EXPECT_TRUE(text.contains(QStringLiteral("[dpi] LEAVE InitStandardAppFontDPI(aFormOrControl : TControl;...) ppi=")));
    EXPECT_TRUE(text.contains(QStringLiteral("[dpi]   Control=frmTest; ppi=")));

    // Removes the settings written above and reloads the categories, so that later tests log with
    // the defaults again.
    TEnvironment::Get().Settings().DeleteKey(RegKeySettings);
    LoadLogCategories();
    FreeAppLogs();
}

namespace {
// What a pixel shows: nothing, white, blue (the hot state) or a gray.
char Tone(const QColor &c)
{
    // The order of the tests matters: transparency first, since the colour of a mostly transparent
    // pixel says nothing, then white, then blue.
    if (c.alpha() < 128)
        return ' ';
    if (c.red() > 230 && c.green() > 230 && c.blue() > 230)
        return 'w';
    if (c.blue() > c.red() + 60)
        return 'b';
    // Gray needs red and blue close together and not too bright. A light gray such as (210, 210,
    // 210) is neither white nor gray here and gives '?', which matches no expected tone.
    return std::abs(c.red() - c.blue()) < 20 && c.red() < 200 ? 'g' : '?';
}

// The painted pixels' bounds on a white canvas.
QRect PaintedBounds(const QImage &aImage)
{
    // Starts as a null rectangle, which a union ignores, so the result begins at the first painted
    // pixel. An untouched canvas returns the null rectangle.
    QRect bounds;
    for (int y = 0; y < aImage.height(); ++y)
        for (int x = 0; x < aImage.width(); ++x)
            if (aImage.pixelColor(x, y) != QColor(Qt::white))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}
} // namespace

TEST(UIHelpers, NodeButtonPicturesShowTheFourStates)
{
    // Pixels of the 11-pixel pictures that tell the states apart: for the tasks a corner only
    // the right-pointing triangle covers and one only the down-pointing one covers; for the
    // views the box's top edge and the plus's upright.
    struct TCase
    {
        TNodeButtonImages Images;
        bool Expanded, Hot;
        QPoint At;
        char Tone;
    };
    // The first row reads: tasks, collapsed, not hot, and the pixel at (4, 4) is white, inside the
    // right-pointing triangle. Expanded, that pixel is empty and (8, 3) is covered instead. For
    // the views, (5, 3) is gray on the plus and white on the minus.
    const TCase cases[] = {
        {TNodeButtonImages::Tasks, false, false, {4, 4}, 'w'}, {TNodeButtonImages::Tasks, false, false, {8, 3}, ' '},
        {TNodeButtonImages::Tasks, false, false, {3, 1}, 'g'}, {TNodeButtonImages::Tasks, false, true, {4, 4}, 'b'},
        {TNodeButtonImages::Tasks, true, false, {8, 3}, 'g'},  {TNodeButtonImages::Tasks, true, false, {4, 4}, ' '},
        {TNodeButtonImages::Tasks, true, true, {8, 3}, 'b'},
        {TNodeButtonImages::Views, false, false, {5, 0}, 'g'}, {TNodeButtonImages::Views, false, false, {5, 3}, 'g'},
        {TNodeButtonImages::Views, false, false, {2, 3}, 'w'}, {TNodeButtonImages::Views, false, true, {5, 0}, 'b'},
        {TNodeButtonImages::Views, false, true, {5, 3}, 'b'},  {TNodeButtonImages::Views, true, false, {5, 3}, 'w'},
        {TNodeButtonImages::Views, true, false, {3, 5}, 'g'},  {TNodeButtonImages::Views, true, true, {3, 5}, 'b'},
        {TNodeButtonImages::Views, true, true, {5, 3}, 'w'},
    };
    for (const TCase &c : cases) {
        const int index = NodeButtonImageIndex(c.Expanded, c.Hot);
        const QImage image = NodeButtonImage(c.Images, index, NodeButtonImageSize);
        // Checked before any pixel is read, because the positions in the table hold for this size
        // alone.
        ASSERT_EQ(image.size(), QSize(11, 11));
        EXPECT_EQ(Tone(image.pixelColor(c.At)), c.Tone)
            << (c.Images == TNodeButtonImages::Tasks ? "tasks " : "views ") << index << " at " << c.At.x() << ','
            << c.At.y();
    }
    // Being expanded counts 2 and being hot counts 1, so an expanded hot button has index 3.
    EXPECT_EQ(NodeButtonImageIndex(false, false), 0);
    EXPECT_EQ(NodeButtonImageIndex(false, true), 1);
    EXPECT_EQ(NodeButtonImageIndex(true, false), 2);
    EXPECT_EQ(NodeButtonImageIndex(true, true), 3);
}

TEST(UIHelpers, NodeButtonsAreDrawnAtTheirPlace)
{
    // The picture's top-left corner is 3 pixels right of and 1 below the button rectangle's,
    // both scaled for the tree's density; the views' box fills the whole picture.
    QWidget tree;
    const int size = ScaleForControl(NodeButtonImageSize, &tree);
    QImage canvas(60, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    TZUVUIHelperObject::Get().OnPaintNodeButton_Views(&tree, painter, QRect(10, 5, 20, 18), true, false);
    // The painter must finish before the canvas is read.
    painter.end();
    // At 96 pixels per inch the button at (10, 5) yields a picture at (13, 6), 11 pixels wide and
    // high.
    EXPECT_EQ(PaintedBounds(canvas),
              QRect(10 + ScaleForControl(3, &tree), 5 + ScaleForControl(1, &tree), size, size));

    // A tree with the views' style draws its expand buttons so, collapsed and expanded.
    QTreeWidget view;
    TNodeButtonStyle style(TNodeButtonImages::Views);
    view.setStyle(&style);
    view.resize(200, 100);
    auto *parent = new QTreeWidgetItem(&view, QStringList{QStringLiteral("Parent")});
    new QTreeWidgetItem(parent, QStringList{QStringLiteral("Child")});
    const QRect row = view.visualItemRect(parent);
    // An item's rectangle starts to the right of its expand button, so one indentation is
    // subtracted to reach the button's left edge.
    const QPoint picture(row.left() - view.indentation() + ScaleForControl(3, &view),
                         row.top() + ScaleForControl(1, &view));
    // Grabs the tree anew on each call, so it sees the current state. The top edge is there in
    // both states and proves that the box was found; the returned tone is that of the plus's
    // upright. At 96 pixels per inch these are pixels (5, 0) and (5, 3) of the picture, as in the
    // table of the previous test.
    auto upright = [&] {
        const QImage shot = view.viewport()->grab().toImage();
        const int mid = ScaleForControl(NodeButtonImageSize, &view) / 2;
        EXPECT_EQ(Tone(shot.pixelColor(picture + QPoint(mid, 0))), 'g'); // the box's top edge
        return Tone(shot.pixelColor(picture + QPoint(mid, ScaleForControl(3, &view))));
    };
    EXPECT_EQ(upright(), 'g');
    parent->setExpanded(true);
    EXPECT_EQ(upright(), 'w');
}

TEST(UIHelpers, FlatButtonSeparatorLinesFollowTheButtonColour)
{
    const QPalette standard = QApplication::palette();
    struct TCase
    {
        const char *Name;
        QColor Face, Line;
    };
    // Three faces have a line colour of their own. Any other colour, like the last one, is used
    // for the line too, so the separator blends into the button.
    const TCase cases[] = {
        {"standard face", standard.color(QPalette::Button), QColor(128, 128, 128)},
        {"gray", QColor(128, 128, 128), QColor(192, 192, 192)},
        {"selection colour", standard.color(QPalette::Highlight), QColor(0, 0, 255)},
        {"own colour", QColor(200, 40, 40), QColor(200, 40, 40)},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(ZUVButtonLineColor(c.Face, standard), c.Line) << c.Name;
        TZUVFlatButton button;
        QPalette pal = button.palette();
        pal.setColor(QPalette::Button, c.Face);
        button.setPalette(pal);
        button.resize(40, 24);
        const QImage shot = button.grab().toImage();
        // The lines stop short of the top and bottom edges by this margin. With a margin of 3 in a
        // height of 24 they cover rows 3 to 20, so rows 2 and 21 must show the face.
        const int margin = ScaleForControl(3, &button);
        // The first and last pixel columns of the 40-pixel button, where the two lines are drawn.
        for (int x : {0, 39}) {
            EXPECT_EQ(shot.pixelColor(x, 12), c.Line) << c.Name << " x=" << x;
            EXPECT_EQ(shot.pixelColor(x, margin), c.Line) << c.Name << " x=" << x;
            EXPECT_EQ(shot.pixelColor(x, margin - 1), c.Face) << c.Name << " x=" << x;
            EXPECT_EQ(shot.pixelColor(x, 23 - margin + 1), c.Face) << c.Name << " x=" << x;
        }
        EXPECT_EQ(shot.pixelColor(20, 12), c.Face) << c.Name;
    }
}
