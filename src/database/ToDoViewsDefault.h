#pragma once

#include "foundation/ZipStreams.h"

// The built-in icons of the default views: after an 8-byte header, one block (Int32 length
// and the icon file's bytes) per icon. The host fills it from the application's resources;
// while it is empty the default views have no icons.
TZipBinaryContainer &DefaultViewIconsContainer();
