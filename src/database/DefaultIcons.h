#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

// The built-in pictures of the database: drawn in code, stored as icon files (the form the
// image library holds). Drawing needs Qt GUI's raster painter only, no display.

// An icon file (ICO) holding each image as a 32-bit bitmap with alpha; images are square and
// at most 256 pixels.
QByteArray IconFileFromImages(const QList<QImage> &aImages);

// The pictogram of a default view's icon block (0 to 27) at aSize pixels square; a null image
// for the blocks no view uses.
QImage DefaultViewPictogram(int aBlock, int aSize);
// The icon file of a default view's block: one 24-pixel image; empty for unused blocks.
QByteArray DefaultViewIconFile(int aBlock);
// The number of icon blocks the default views refer to.
constexpr int DefaultViewIconBlockCount = 28;

// A default auto-format icon's picture at aSize pixels square, after its caption: the kind word
// ("flag", "bullet", "star", "tag", "note"...) picks the shape, the last colour word ("red",
// "gold", "gray"...) its colour; without one the kind keeps its own colour. A caption of no known
// kind is a plain bullet.
QImage DefaultCaptionPicture(const QString &aCaption, int aSize);
