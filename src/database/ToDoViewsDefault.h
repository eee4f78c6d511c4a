#pragma once

#include "foundation/ZipStreams.h"

#include <QByteArray>
#include <QString>

// The built-in icons of the default views: after an 8-byte header, one block (Int32 length
// and the icon file's bytes) per icon. It starts with the pictograms drawn in code
// (DefaultViewIconsContent); a host may put other pictures in; while it is empty the default
// views have no icons.
TZipBinaryContainer &DefaultViewIconsContainer();
QByteArray DefaultViewIconsContent();

// The icon block of a default view's name (exact match), -1 for the views without icon.
int DefaultViewIconBlock(const QString &aViewName);
