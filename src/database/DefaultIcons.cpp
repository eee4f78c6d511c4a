/*
 * Draws the small pictures of default views and library icons with QPainter and packs images into
 * Windows icon files. A view's picture is chosen by block number, a library icon's by the words of
 * its caption; either way a plain function paints on the 24 x 24 grid, and the painter's scale
 * brings it to the wanted size. The drawing functions share one painter and set the pens and
 * brushes they need themselves. Parts painted later cover earlier ones, so the order of the calls
 * inside a function is part of the shape.
 */
#include "database/DefaultIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegularExpression>
#include <QtEndian>
#include <cmath>
#include <optional>

// The file is a 6-byte header, a 16-byte entry per image, then the bitmaps in the same order. The
// images must be square, because the width is used as the height too. An empty list gives the bare
// header with a count of 0.
QByteArray IconFileFromImages(const QList<QImage> &aImages)
{
    const int count = static_cast<int>(aImages.size());
    // Zero-filled, so the fields not written below stay 0. The pointer h leads into this array,
    // which therefore must not be resized while the entries are filled in.
    QByteArray header(6 + 16 * count, '\0');
    auto *h = reinterpret_cast<uchar *>(header.data());
    qToLittleEndian<quint16>(1, h + 2);
    qToLittleEndian<quint16>(static_cast<quint16>(count), h + 4);
    QByteArray images;
    for (int i = 0; i < count; ++i) {
        // The pictures are painted with premultiplied alpha, while the file wants plain colour
        // values beside the alpha. The conversion also makes it valid to read the scan lines as
        // QRgb.
        const QImage image = aImages[i].convertToFormat(QImage::Format_ARGB32);
        const int size = image.width();
        // The AND mask stays clear: the alpha channel carries the shape.
        const int maskRow = ((size + 31) / 32) * 4;
        // The mask has one bit per pixel in rows padded to 4 bytes: 24 pixels need 4 bytes, 48
        // need 8. A 24-pixel image thus takes 40 + 2304 + 96 = 2440 bytes.
        QByteArray bitmap(40 + size * size * 4 + maskRow * size, '\0');
        auto *b = reinterpret_cast<uchar *>(bitmap.data());
        qToLittleEndian<quint32>(40, b);
        qToLittleEndian<qint32>(size, b + 4);
        qToLittleEndian<qint32>(size * 2, b + 8); // the colour rows and the mask rows
        qToLittleEndian<quint16>(1, b + 12);
        qToLittleEndian<quint16>(32, b + 14);
        uchar *pixel = b + 40;
        // Bitmap rows run from the bottom up, each pixel blue, green, red, alpha.
        for (int y = size - 1; y >= 0; --y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < size; ++x, pixel += 4) {
                pixel[0] = static_cast<uchar>(qBlue(line[x]));
                pixel[1] = static_cast<uchar>(qGreen(line[x]));
                pixel[2] = static_cast<uchar>(qRed(line[x]));
                pixel[3] = static_cast<uchar>(qAlpha(line[x]));
            }
        }
        uchar *entry = h + 6 + 16 * i;
        entry[0] = static_cast<uchar>(size); // 256 is written as 0
        entry[1] = static_cast<uchar>(size);
        qToLittleEndian<quint16>(1, entry + 4);
        qToLittleEndian<quint16>(32, entry + 6);
        qToLittleEndian<quint32>(static_cast<quint32>(bitmap.size()), entry + 8);
        // The offset counts from the start of the file, so it has to be taken before this bitmap
        // is appended. For images of 16 and 24 pixels the header is 38 bytes and the first bitmap
        // 1128, giving offsets 38 and 1166.
        qToLittleEndian<quint32>(static_cast<quint32>(header.size() + images.size()), entry + 12);
        images += bitmap;
    }
    return header + images;
}

namespace {

// The glyphs are drawn on a 24 x 24 grid.
const QColor KOutline(60, 60, 60);
const QColor KBlue(50, 100, 190);
const QColor KRed(205, 45, 40);
const QColor KGreen(45, 150, 60);
const QColor KYellow(250, 200, 40);

// The round cap also turns a single point into a dot as wide as the pen, which Exclamation relies
// on.
QPen Pen(const QColor &aColor, double aWidth)
{
    return QPen(aColor, aWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The box comes first, the inner lip is an open line over it, and the arrow comes last so that its
// tip at y 12 lies over the tray's top edge at y 11.
void Tray(QPainter &p)
{
    p.setPen(Pen(KBlue.darker(130), 1.4));
    p.setBrush(QColor(205, 222, 245));
    p.drawRoundedRect(QRectF(3, 11, 18, 9.5), 1.5, 1.5);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{3, 13.5}, {8, 13.5}, {9.5, 16}, {14.5, 16}, {16, 13.5}, {21, 13.5}}));
    p.setPen(Pen(KBlue, 2.4));
    p.drawLine(QPointF(12, 2), QPointF(12, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(KBlue);
    p.drawPolygon(QPolygonF({{7.5, 7}, {16.5, 7}, {12, 12}}));
}

void Star(QPainter &p)
{
    QPolygonF star;
    // Ten corners, 36 degrees apart, alternate between the outer and the inner radius, starting
    // straight up. With the centre at y 13 the top point is at 2.5 and the lowest at about 21.5,
    // so the margins above and below are equal.
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 10.5 : 4.4;
        const double a = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(12 + r * std::cos(a), 13 + r * std::sin(a));
    }
    p.setPen(Pen(QColor(200, 130, 0), 1.3));
    p.setBrush(KYellow);
    p.drawPolygon(star);
}

void List(QPainter &p)
{
    for (double y : {6.0, 12.0, 18.0}) {
        p.setPen(Qt::NoPen);
        p.setBrush(KBlue);
        p.drawEllipse(QPointF(5, y), 2, 2);
        p.setPen(Pen(KOutline, 2));
        p.drawLine(QPointF(9.5, y), QPointF(21, y));
    }
}

// The clip is painted after the board because it overlaps the board's top edge: it reaches from y
// 1.5 to 5.5, and the board starts at 3.5.
void Clipboard(QPainter &p)
{
    p.setPen(Pen(QColor(130, 90, 40), 1.4));
    p.setBrush(QColor(238, 226, 196));
    p.drawRoundedRect(QRectF(4, 3.5, 16, 19), 1.5, 1.5);
    p.setBrush(QColor(150, 150, 150));
    p.drawRoundedRect(QRectF(8, 1.5, 8, 4), 1, 1);
    p.setPen(Pen(KOutline, 1.5));
    p.drawLine(QPointF(7.5, 10), QPointF(16.5, 10));
    p.drawLine(QPointF(7.5, 14), QPointF(16.5, 14));
    p.drawLine(QPointF(7.5, 18), QPointF(13.5, 18));
}

void Target(QPainter &p)
{
    p.setPen(Pen(KRed.darker(130), 1));
    // Largest disc first, since each covers the middle of the one before. Only the first element
    // names its type; the others take theirs from it.
    for (const auto &[r, c] : {std::pair{10.5, KRed}, {7.0, QColor(Qt::white)}, {3.5, KRed}}) {
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 12), r, r);
    }
}

// The handle is painted first so that the lens covers its round inner end.
void Magnifier(QPainter &p)
{
    p.setPen(Pen(QColor(110, 80, 50), 3.6));
    p.drawLine(QPointF(15, 15), QPointF(21, 21));
    p.setPen(Pen(KBlue, 2.2));
    p.setBrush(QColor(225, 238, 252));
    p.drawEllipse(QPointF(10, 10), 6.8, 6.8);
}

void Play(QPainter &p)
{
    p.setPen(Pen(KGreen.darker(140), 1.4));
    p.setBrush(KGreen);
    p.drawPolygon(QPolygonF({{6, 3}, {20.5, 12}, {6, 21}}));
}

// The shaft ends at x 15, inside the head that begins at 12.5, so its round cap does not show.
void Arrow(QPainter &p)
{
    p.setPen(Pen(KBlue, 3));
    p.drawLine(QPointF(3.5, 12), QPointF(15, 12));
    p.setPen(Pen(KBlue, 1));
    p.setBrush(KBlue);
    p.drawPolygon(QPolygonF({{12.5, 5}, {21, 12}, {12.5, 19}}));
}

void Pin(QPainter &p)
{
    QPainterPath pin;
    pin.moveTo(12, 22.5);
    pin.lineTo(6.6, 12.5);
    // The arc belongs to a circle of radius 6.5 around (12, 9). It starts at 208 degrees, lower
    // left, and runs clockwise over the top to -28 degrees, lower right, leaving the gap where the
    // two sides run down to the point.
    pin.arcTo(QRectF(5.5, 2.5, 13, 13), 208, -236);
    pin.closeSubpath();
    p.setPen(Pen(KRed.darker(140), 1.2));
    p.setBrush(KRed);
    p.drawPath(pin);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 9), 2.4, 2.4);
}

void Flag(QPainter &p)
{
    p.setPen(Pen(KOutline, 2));
    p.drawLine(QPointF(6, 2.5), QPointF(6, 22));
    p.setPen(Pen(KRed.darker(140), 1));
    p.setBrush(KRed);
    // The corner at (16.5, 8) lies left of its neighbours at x 20 and cuts the notch into the
    // flag's free end.
    p.drawPolygon(QPolygonF({{6.5, 3}, {20, 3}, {16.5, 8}, {20, 13}, {6.5, 13}}));
}

// A calendar page: the header in aColor, and the days ahead marked in it (one row of a week,
// or the whole month).
void Calendar(QPainter &p, const QColor &aColor, bool aMonth)
{
    p.setPen(Pen(KOutline, 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 4, 18, 17));
    p.setPen(Qt::NoPen);
    p.setBrush(aColor);
    p.drawRect(QRectF(3, 4, 18, 4.5));
    // Three rows of four cells, ending at x 19.6 and y 19.9, inside the page that ends at 21.
    // Without aMonth four cells get the colour and eight are gray.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            p.setBrush(row == 0 || aMonth ? aColor : QColor(200, 200, 200));
            p.drawRect(QRectF(5 + col * 4, 10.5 + row * 3.5, 2.6, 2.4));
        }
}

void Check(QPainter &p)
{
    p.setPen(Pen(KGreen, 3.6));
    p.drawPolyline(QPolygonF({{4, 13}, {9.5, 18.5}, {20, 5.5}}));
}

void Clock(QPainter &p)
{
    p.setPen(Pen(KOutline, 1.6));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    p.setPen(Pen(KBlue, 1.9));
    p.drawLine(QPointF(12, 12), QPointF(12, 6));
    p.drawLine(QPointF(12, 12), QPointF(16.5, 14.5));
}

// Shared by Bell and BellShape, which differ only in fill and edge. The two curves mirror each
// other about x 12; the clapper and the knob keep the outline colour whatever the fill.
void BellOf(QPainter &p, const QColor &aFill, const QPen &aEdge)
{
    QPainterPath bell;
    bell.moveTo(4.5, 18);
    bell.cubicTo(7.5, 15, 6, 4.5, 12, 4.5);
    bell.cubicTo(18, 4.5, 16.5, 15, 19.5, 18);
    bell.closeSubpath();
    p.setPen(aEdge);
    p.setBrush(aFill);
    p.drawPath(bell);
    p.setPen(Qt::NoPen);
    p.setBrush(KOutline);
    p.drawEllipse(QPointF(12, 20), 2, 2);
    p.drawEllipse(QPointF(12, 3.5), 1.3, 1.3);
}

void Bell(QPainter &p)
{
    BellOf(p, KYellow, Pen(QColor(190, 120, 0), 1.3));
}

// The connecting lines are painted first, so that the top box covers the start of the vertical
// one.
void Outline(QPainter &p)
{
    p.setPen(Pen(KOutline, 1.4));
    p.drawLine(QPointF(5, 3), QPointF(5, 18.5));
    p.drawLine(QPointF(5, 9.5), QPointF(10, 9.5));
    p.drawLine(QPointF(5, 18.5), QPointF(10, 18.5));
    p.setBrush(QColor(205, 222, 245));
    p.setPen(Pen(KBlue, 1.3));
    p.drawRect(QRectF(2.5, 1, 6, 4));
    p.drawRect(QRectF(10.5, 7, 10, 5));
    p.drawRect(QRectF(10.5, 16, 10, 5));
}

void Exclamation(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(KRed);
    p.drawEllipse(QPointF(12, 12), 11, 11);
    p.setPen(Pen(Qt::white, 3.4));
    p.drawLine(QPointF(12, 5.5), QPointF(12, 13));
    // A point drawn with the round 3.4 pen gives the dot of the mark.
    p.drawPoint(QPointF(12, 18));
}

using TGlyph = void (*)(QPainter &);

// A smaller glyph on a white disc in the lower right corner: what the view adds to the main
// glyph (active, next, completed...).
void Badge(QPainter &p, TGlyph aGlyph)
{
    // The glyph changes the pen, the brush and the scale; save and restore keep this from reaching
    // the caller's painter.
    p.save();
    p.translate(10.5, 10.5);
    // Maps the whole 24-unit grid onto the square from 10.5 to 24, so glyphs need no version of
    // their own for badges.
    p.scale(13.5 / 24, 13.5 / 24);
    p.setPen(Pen(QColor(150, 150, 150), 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 12), 12, 12);
    // Shrinks the glyph within the disc. The shift of 3 is itself scaled, to 2.4, so the glyph
    // spans 2.4 to 21.6 and stays centred; its total scale is 0.5625 * 0.8 = 0.45.
    p.scale(0.8, 0.8);
    p.translate(3, 3);
    aGlyph(p);
    p.restore();
}

} // namespace

// Gives a null image for a number outside the table, for an empty slot and for a size that is not
// positive; DefaultViewIconFile tests for this.
QImage DefaultViewPictogram(int aBlock, int aSize)
{
    struct TPictogram
    {
        TGlyph Main;
        TGlyph Badge;
    };
    // These lambdas capture nothing, so they convert to plain function pointers, which stay valid
    // in the static table after this call returns.
    auto dueWeek = [](QPainter &p) { Calendar(p, KRed, false); };
    auto dueMonth = [](QPainter &p) { Calendar(p, KRed, true); };
    auto startWeek = [](QPainter &p) { Calendar(p, KGreen, false); };
    auto startMonth = [](QPainter &p) { Calendar(p, KGreen, true); };
    // The position in the table is the block number, so the empty rows have to stay to keep later
    // ones in place. A row beyond the count does not compile; one left out at the end would be
    // null and draw nothing.
    static const TPictogram pictograms[DefaultViewIconBlockCount] = {
        {Tray, nullptr},         // 0 Inbox
        {Star, nullptr},         // 1 Starred
        {nullptr, nullptr},      // 2
        {List, nullptr},         // 3 All tasks
        {Clipboard, nullptr},    // 4 Projects
        {Target, nullptr},       // 5 Goals
        {Magnifier, nullptr},    // 6 Review
        {nullptr, nullptr},      // 7
        {Play, nullptr},         // 8 Active Actions
        {Pin, Play},             // 9 Active by Context
        {Clipboard, Play},       // 10 Active by Project
        {Clipboard, Arrow},      // 11 Next by Project
        {Flag, Play},            // 12 Active by Flag
        {Star, Play},            // 13 Active Starred
        {Target, Play},          // 14 Active Goals
        {dueWeek, nullptr},      // 15 Due Next 7 days
        {dueMonth, nullptr},     // 16 Due Next 30 days
        {startWeek, nullptr},    // 17 Start Next 7 days
        {startMonth, nullptr},   // 18 Start Next 30 days
        {nullptr, nullptr},      // 19
        {Check, Clock},          // 20 Completed Recently
        {Outline, Check},        // 21 Completed in Outline
        {Pin, Check},            // 22 Completed by Context
        {Clipboard, Check},      // 23 Completed by Project
        {Flag, Check},           // 24 Completed by Flag
        {Bell, nullptr},         // 25 By Next Alert
        {Bell, Exclamation},     // 26 Missed Reminders
        {Clock, nullptr},        // 27 Created / Modified Recently
    };
    if (aBlock < 0 || aBlock >= DefaultViewIconBlockCount || !pictograms[aBlock].Main || aSize <= 0)
        return QImage();
    QImage image(aSize, aSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has unset pixels, so the background must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // One grid unit becomes aSize / 24 pixels, 2 at size 48; the drawing functions never see the
    // real size.
    p.scale(aSize / 24.0, aSize / 24.0);
    pictograms[aBlock].Main(p);
    if (pictograms[aBlock].Badge)
        Badge(p, pictograms[aBlock].Badge);
    // The painter has to let go of the image before it is returned, as p is still alive at that
    // point.
    p.end();
    return image;
}

// At 24 pixels a grid unit is exactly one pixel. The empty array for a block without a picture is
// what makes BuildDefaultIconsBlock draw from the caption instead.
QByteArray DefaultViewIconFile(int aBlock)
{
    const QImage image = DefaultViewPictogram(aBlock, 24);
    return image.isNull() ? QByteArray() : IconFileFromImages({image});
}

namespace {

// The auto-format icons' shapes, each filled with the colour it is given and drawn on the same
// 24 x 24 grid; the centre of each coloured shape is in its fill.

QPen Edge(const QColor &aFill)
{
    // The edge is derived from the fill, its brightness divided by 1.6, so it suits whatever
    // colour the caption selects.
    return Pen(aFill.darker(160), 1.2);
}

void FlagShape(QPainter &p, const QColor &c)
{
    p.setPen(Pen(KOutline, 2));
    p.drawLine(QPointF(4.5, 2.5), QPointF(4.5, 22.5));
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawPolygon(QPolygonF({{5.5, 4}, {21, 4}, {17, 10.5}, {21, 17}, {5.5, 17}}));
}

// DefaultCaptionPicture also draws this when no word of the caption names a shape.
void BulletShape(QPainter &p, const QColor &c)
{
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 12), 7, 7);
}

// Built like Star, with a slightly wider inner radius and the caller's colour.
void StarShape(QPainter &p, const QColor &c)
{
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 10.5 : 4.6;
        const double a = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(12 + r * std::cos(a), 13 + r * std::sin(a));
    }
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawPolygon(star);
}

// The ribbons stay blue and are painted first; the disc, whose top is at y 8, covers their ends at
// y 9. Only the disc takes the given colour.
void MedalShape(QPainter &p, const QColor &c)
{
    p.setPen(Pen(KBlue.darker(140), 1));
    p.setBrush(KBlue);
    p.drawPolygon(QPolygonF({{6, 1}, {10.5, 1}, {13, 9}, {8.5, 9}}));
    p.drawPolygon(QPolygonF({{13.5, 1}, {18, 1}, {15.5, 9}, {11, 9}}));
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 15), 7, 7);
}

void RosetteShape(QPainter &p, const QColor &c)
{
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawPolygon(QPolygonF({{8, 14}, {5, 23}, {8.5, 21}, {11, 23}, {12, 15}}));
    p.drawPolygon(QPolygonF({{16, 14}, {19, 23}, {15.5, 21}, {13, 23}, {12, 15}}));
    // Eight petals sit 45 degrees apart on a circle of radius 6. Each has its own edge, which also
    // runs through the middle of the flower.
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        p.drawEllipse(QPointF(12 + 6 * std::cos(a), 10 + 6 * std::sin(a)), 3, 3);
    }
    // A disc without an edge hides the inner parts of the petal outlines. Its radius is 6.5 and
    // the petals reach 9, so a scalloped rim remains.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(12, 10), 6.5, 6.5);
}

void TagShape(QPainter &p, const QColor &c)
{
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawPolygon(QPolygonF({{2.5, 12}, {9.5, 4}, {21.5, 4}, {21.5, 20}, {9.5, 20}}));
    // The hole is painted white, not cut out, so it does not show the background through.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(7.5, 12), 1.7, 1.7);
}

enum class TMouth { Smile, Grin, Tongue, Unhappy };

void FaceShape(QPainter &p, const QColor &c, TMouth aMouth)
{
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 12), 10.5, 10.5);
    p.setPen(Qt::NoPen);
    p.setBrush(KOutline);
    p.drawEllipse(QPointF(8.5, 9), 1.4, 1.6);
    p.drawEllipse(QPointF(15.5, 9), 1.4, 1.6);
    QPainterPath mouth;
    // With y growing downwards, a control point above the ends (13.5 against 18.5) bends the mouth
    // into a frown, and one below them (20 against 14) into a smile.
    if (aMouth == TMouth::Unhappy) {
        mouth.moveTo(7.5, 18.5);
        mouth.quadTo(12, 13.5, 16.5, 18.5);
    } else {
        mouth.moveTo(7, 14);
        mouth.quadTo(12, 20, 17, 14);
    }
    // A grin is the smile curve closed by a straight upper edge and filled white. It returns early
    // because the open line below is for the other mouths.
    if (aMouth == TMouth::Grin) {
        mouth.closeSubpath();
        p.setPen(Pen(KOutline, 1.2));
        p.setBrush(Qt::white);
        p.drawPath(mouth);
        return;
    }
    p.setPen(Pen(KOutline, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mouth);
    // Painted last, so that the tongue hangs over the mouth line, whose lowest point is at y 17.
    if (aMouth == TMouth::Tongue) {
        p.setPen(Qt::NoPen);
        p.setBrush(KRed);
        p.drawEllipse(QPointF(13.5, 18), 2, 2.3);
    }
}

void BanknoteShape(QPainter &p, const QColor &c)
{
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(1.5, 5.5, 21, 13), 1.5, 1.5);
    // Without a brush the ring leaves the note's own colour in its middle.
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(c.lighter(150), 1.4));
    p.drawEllipse(QPointF(12, 12), 4, 4);
}

// A coin with its currency's marks at the rim: the dollar's stroke above and below, the euro's
// two bars on the left.
void CoinShape(QPainter &p, const QColor &c, bool aEuro)
{
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 12), 10, 10);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 7, 7);
    p.setPen(Pen(c.darker(170), 1.8));
    if (aEuro) {
        p.drawLine(QPointF(4, 10), QPointF(7.5, 10));
        p.drawLine(QPointF(4, 14), QPointF(7.5, 14));
    } else {
        p.drawLine(QPointF(12, 2.5), QPointF(12, 5.5));
        p.drawLine(QPointF(12, 18.5), QPointF(12, 21.5));
    }
}

void PadlockShape(QPainter &p, const QColor &c, bool aOpen)
{
    p.setPen(Pen(QColor(130, 130, 130), 2.4));
    p.setBrush(Qt::NoBrush);
    // The left foot of the shackle; the right one is 10 further. Closed, the feet are at 7 and 17,
    // over the body that spans 4 to 20. Open, the whole shackle moves 5 to the right, and its left
    // foot ends at y 6, above the body's top at y 9.
    const double x = aOpen ? 12 : 7;
    QPainterPath shackle;
    shackle.moveTo(x, aOpen ? 6 : 9.5);
    shackle.lineTo(x, 6);
    // A half ellipse from the left side over the top to the right; the negative sweep means
    // clockwise.
    shackle.arcTo(QRectF(x, 1.5, 10, 9), 180, -180);
    shackle.lineTo(x + 10, 9.5);
    p.drawPath(shackle);
    // The body is painted after the shackle and hides the ends of the closed one, which reach y
    // 9.5.
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(4, 9, 16, 13), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(KOutline);
    p.drawEllipse(QPointF(12, 15.5), 1.6, 1.6);
    p.drawRect(QRectF(11.4, 15.5, 1.2, 3.5));
}

// The gray socket comes first, since the glass reaches down to y 17 and overlaps its top at y 16.
void BulbShape(QPainter &p, const QColor &c)
{
    p.setPen(Pen(KOutline, 1));
    p.setBrush(QColor(160, 160, 160));
    p.drawRoundedRect(QRectF(8.5, 16, 7, 6), 1, 1);
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 9.5), 7.5, 7.5);
}

// The candle and flame have fixed colours; only the cake itself takes the given one. The white
// line near its top is painted last, over the fill.
void CakeShape(QPainter &p, const QColor &c)
{
    p.setPen(Pen(KRed, 1.6));
    p.drawLine(QPointF(12, 4), QPointF(12, 8.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 170, 30));
    p.drawEllipse(QPointF(12, 2.5), 1.3, 1.8);
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(3, 9, 18, 12.5), 1.5, 1.5);
    p.setPen(Pen(Qt::white, 1.6));
    p.drawLine(QPointF(4, 10.2), QPointF(20, 10.2));
}

void TickShape(QPainter &p, const QColor &c)
{
    // A tick has no area to fill, so the colour goes into a wide pen.
    p.setPen(Pen(c, 4));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{3.5, 10.5}, {9, 16}, {20.5, 3.5}}));
}

void LightningShape(QPainter &p, const QColor &c)
{
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawPolygon(QPolygonF({{14, 1.5}, {5, 13.5}, {11, 13.5}, {9, 22.5}, {19.5, 9.5}, {13, 9.5}, {16, 1.5}}));
}

void KeyShape(QPainter &p, const QColor &c)
{
    p.setPen(Edge(c));
    p.setBrush(c);
    QPainterPath key;
    key.addEllipse(QPointF(6.5, 12), 5, 5);
    key.addRect(QRectF(10, 10, 12, 4));
    key.addRect(QRectF(17, 14, 2, 3.5));
    key.addRect(QRectF(20, 14, 2, 3.5));
    // The ring, shaft and two teeth overlap or touch; simplified() merges them into one path
    // without crossing edges before it is filled and outlined.
    p.drawPath(key.simplified());
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(5.5, 12), 1.8, 1.8);
}

void HouseShape(QPainter &p, const QColor &c)
{
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawRect(QRectF(5, 10.5, 14, 11));
    // The roof is a darker shade of the same colour and is painted over the top of the walls.
    p.setBrush(c.darker(130));
    p.drawPolygon(QPolygonF({{1.5, 11.5}, {12, 2.5}, {22.5, 11.5}}));
    p.setPen(Qt::NoPen);
    p.setBrush(KOutline);
    p.drawRect(QRectF(14, 15, 3, 6.5));
}

// Four curves, the right half mirroring the left about x 12. The last one ends at the starting
// point, so the path needs no explicit closing.
void HeartShape(QPainter &p, const QColor &c)
{
    QPainterPath heart;
    heart.moveTo(12, 21.5);
    heart.cubicTo(5, 16, 1.5, 12, 2, 7.5);
    heart.cubicTo(2.5, 3, 9.5, 1.5, 12, 7);
    heart.cubicTo(14.5, 1.5, 21.5, 3, 22, 7.5);
    heart.cubicTo(22.5, 12, 19, 16, 12, 21.5);
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawPath(heart);
}

// The head is painted over the body and has a fixed colour; the given colour is for the body only.
// The corner radius follows the body's width, so small and large figures keep the same
// proportions.
void Person(QPainter &p, const QColor &c, const QPointF &aHead, double aHeadRadius, const QRectF &aBody)
{
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawRoundedRect(aBody, aBody.width() / 3, aBody.width() / 3);
    p.setBrush(QColor(245, 205, 165));
    p.drawEllipse(aHead, aHeadRadius, aHeadRadius);
}

void UserShape(QPainter &p, const QColor &c)
{
    Person(p, c, QPointF(12, 6), 4.2, QRectF(4, 11, 16, 12));
}

// The two lighter figures at the sides are painted first, so that the middle one stands in front
// of them.
void GroupShape(QPainter &p, const QColor &c)
{
    Person(p, c.lighter(125), QPointF(6, 6.5), 3, QRectF(1, 10, 10, 10));
    Person(p, c.lighter(125), QPointF(18, 6.5), 3, QRectF(13, 10, 10, 10));
    Person(p, c, QPointF(12, 7), 3.6, QRectF(5, 11, 14, 12));
}

void ErrorShape(QPainter &p, const QColor &c)
{
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 12), 10.5, 10.5);
    p.setPen(Pen(Qt::white, 3));
    p.drawLine(QPointF(8, 8), QPointF(16, 16));
    p.drawLine(QPointF(16, 8), QPointF(8, 16));
}

void EnvelopeShape(QPainter &p, const QColor &c)
{
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawRect(QRectF(2, 5, 20, 14));
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(c.darker(180), 1.2));
    p.drawPolyline(QPolygonF({{2.5, 5.5}, {12, 11}, {21.5, 5.5}}));
}

// The stem starts at y 14, inside the glass that ends at y 15, and is painted first so the glass
// covers its end.
void DrinkShape(QPainter &p, const QColor &c)
{
    p.setPen(Pen(KOutline, 1.6));
    p.drawLine(QPointF(12, 14), QPointF(12, 21));
    p.drawLine(QPointF(7.5, 21.5), QPointF(16.5, 21.5));
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawPolygon(QPolygonF({{2.5, 3}, {21.5, 3}, {12, 15}}));
}

void CommentShape(QPainter &p, const QColor &c)
{
    p.setPen(Edge(c));
    p.setBrush(c);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2, 3, 20, 14), 3, 3);
    bubble.addPolygon(QPolygonF({{6, 16}, {5, 22}, {12, 16}}));
    // Merges the bubble with its tail, which begins at y 16 inside the bubble's lower edge at y
    // 17, so both are drawn as one path.
    p.drawPath(bubble.simplified());
    p.setPen(Pen(c.darker(170), 1.4));
    p.drawLine(QPointF(6, 7.5), QPointF(18, 7.5));
}

void NoteShape(QPainter &p, const QColor &c)
{
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawPolygon(QPolygonF({{3, 3}, {21, 3}, {21, 16}, {16, 21}, {3, 21}}));
    // The sheet's lower right corner is cut off from (21, 16) to (16, 21); this darker triangle
    // against the cut makes the folded corner.
    p.setBrush(c.darker(120));
    p.drawPolygon(QPolygonF({{21, 16}, {16, 16}, {16, 21}}));
    p.setPen(Pen(c.darker(200), 1.2));
    p.drawLine(QPointF(6, 7), QPointF(18, 7));
    p.drawLine(QPointF(6, 17), QPointF(13, 17));
}

void FolderShape(QPainter &p, const QColor &c)
{
    p.setPen(Edge(c));
    // The darker back with its tab is painted first; the front starts at y 8.5 and leaves only the
    // upper strip of it in view.
    p.setBrush(c.darker(115));
    p.drawPolygon(QPolygonF({{2, 5}, {9, 5}, {11, 7.5}, {22, 7.5}, {22, 10}, {2, 10}}));
    p.setBrush(c);
    p.drawRect(QRectF(2, 8.5, 20, 12.5));
}

void GoalShape(QPainter &p, const QColor &c)
{
    p.setPen(Edge(c));
    for (const auto &[r, fill] : {std::pair{10.5, c}, {7.0, QColor(Qt::white)}, {3.8, c}}) {
        p.setBrush(fill);
        p.drawEllipse(QPointF(12, 12), r, r);
    }
}

// Two tasks, the second following the first.
void DependencyShape(QPainter &p, const QColor &c)
{
    // The line runs under both shapes: the square covers its start, and the arrowhead, pointing to
    // the lower right, covers its end at (16, 16).
    p.setPen(Pen(c, 3.5));
    p.drawLine(QPointF(6, 6), QPointF(16, 16));
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawRect(QRectF(1.5, 1.5, 8, 8));
    p.drawPolygon(QPolygonF({{19.5, 11}, {20.5, 20.5}, {11, 19.5}}));
}

void NewShape(QPainter &p, const QColor &c)
{
    QPolygonF burst;
    // Twelve spikes: 24 corners, 15 degrees apart, alternate between radius 11 and 7.5.
    for (int i = 0; i < 24; ++i) {
        const double r = i % 2 == 0 ? 11 : 7.5;
        const double a = i * M_PI / 12;
        burst << QPointF(12 + r * std::cos(a), 12 + r * std::sin(a));
    }
    p.setPen(Edge(c));
    p.setBrush(c);
    p.drawPolygon(burst);
}

void BellShape(QPainter &p, const QColor &c)
{
    BellOf(p, c, Edge(c));
}

using TShape = void (*)(QPainter &, const QColor &);

// Links a caption word to a shape. Word must be lower case, because captions are lowered before
// the comparison, and Colour applies only when the caption has no colour word.
struct TKind
{
    const char *Word;
    TShape Shape;
    QColor Colour;
};

// Objects in one source file are initialised from top to bottom, so these and the colours above
// must stay ahead of the tables that copy them.
const QColor KOrange(245, 130, 20);
const QColor KGray(150, 150, 150);
const QColor KPink(240, 110, 170);
const QColor KGold(235, 180, 35);

// Words are compared whole, so "lock" does not match "lightbulb" and "goal!" needs its exclamation
// mark. The entry for "exclamation" ignores the colour it is given and stays red.
const TKind KKinds[] = {
    {"flag", FlagShape, KRed},
    {"bullet", BulletShape, KBlue},
    {"star", StarShape, KYellow},
    {"medal", MedalShape, KGold},
    {"rosette", RosetteShape, KRed},
    {"tag", TagShape, KBlue},
    {"smile", [](QPainter &p, const QColor &c) { FaceShape(p, c, TMouth::Smile); }, KYellow},
    {"grin", [](QPainter &p, const QColor &c) { FaceShape(p, c, TMouth::Grin); }, KYellow},
    {"tongue", [](QPainter &p, const QColor &c) { FaceShape(p, c, TMouth::Tongue); }, KYellow},
    {"unhappy", [](QPainter &p, const QColor &c) { FaceShape(p, c, TMouth::Unhappy); }, KYellow},
    {"money", BanknoteShape, KGreen},
    {"dollar", [](QPainter &p, const QColor &c) { CoinShape(p, c, false); }, KGold},
    {"euro", [](QPainter &p, const QColor &c) { CoinShape(p, c, true); }, KGold},
    {"lock", [](QPainter &p, const QColor &c) { PadlockShape(p, c, false); }, KGold},
    {"open", [](QPainter &p, const QColor &c) { PadlockShape(p, c, true); }, KGold},
    {"lightbulb", BulbShape, KYellow},
    {"cake", CakeShape, KPink},
    {"tick", TickShape, KGreen},
    {"lightning", LightningShape, KYellow},
    {"key", KeyShape, KGold},
    {"house", HouseShape, QColor(230, 215, 185)},
    {"heart", HeartShape, KRed},
    {"user", UserShape, KBlue},
    {"female", UserShape, KPink},
    {"group", GroupShape, KBlue},
    {"exclamation", [](QPainter &p, const QColor &) { Exclamation(p); }, KRed},
    {"error", ErrorShape, KRed},
    {"email", EnvelopeShape, QColor(245, 240, 220)},
    {"drink", DrinkShape, QColor(90, 180, 230)},
    {"comment", CommentShape, QColor(225, 235, 250)},
    {"note", NoteShape, KYellow},
    {"folder", FolderShape, QColor(240, 190, 80)},
    {"goal!", GoalShape, KRed},
    {"dependency", DependencyShape, KBlue},
    {"new", NewShape, KOrange},
    {"reminder", BellShape, KOrange},
};

// States count as colours here: "completed" gives green and "off" gives gray, so one shape serves
// several captions. A word may stand in both tables' captions, but only an entry here changes the
// fill.
const struct
{
    const char *Word;
    QColor Colour;
} KColourWords[] = {
    {"red", KRed},           {"green", KGreen},         {"blue", KBlue},
    {"yellow", KYellow},     {"orange", KOrange},       {"pink", KPink},
    {"purple", QColor(135, 70, 180)}, {"silver", QColor(192, 192, 200)},
    {"silve", QColor(192, 192, 200)}, // "medal_silve"
    {"gold", KGold},         {"bronze", QColor(185, 110, 55)},
    {"gray", KGray},         {"off", KGray}, // "lightbulb_off"
    {"completed", KGreen},   {"completed2", KGreen}, {"complete", KGreen},
    {"incomplete", KOrange},
};

} // namespace

// Takes the shape and the colour from the caption's words, each searched for separately.
// "award_star_gold" gives a gold star, "note_gray" a gray note; an empty or unknown caption gives
// a blue bullet. aSize has to be positive.
QImage DefaultCaptionPicture(const QString &aCaption, int aSize)
{
    const QStringList words =
        aCaption.toLower().split(QRegularExpression(QStringLiteral("[-_ ]")), Qt::SkipEmptyParts);
    const TKind *kind = nullptr;
    std::optional<QColor> colour;
    // The loops do not stop at a match, so the last fitting word wins. "lock_open" ends with the
    // open padlock, and "dependency_complete_gray" goes from green to gray.
    for (const QString &word : words) {
        for (const TKind &k : KKinds)
            if (word == QLatin1String(k.Word))
                kind = &k;
        for (const auto &c : KColourWords)
            if (word == QLatin1String(c.Word))
                colour = c.Colour;
    }
    const TShape shape = kind ? kind->Shape : BulletShape;
    // The colour word comes first, then the shape's own colour, then blue: "reminder-yellow" is a
    // yellow bell, plain "reminder" an orange one.
    const QColor fill = colour.value_or(kind ? kind->Colour : KBlue);

    QImage image(aSize, aSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(aSize / 24.0, aSize / 24.0);
    shape(p, fill);
    p.end();
    return image;
}
