#pragma once
// Pictures of a page copied into the bitmap of its view.
#include <cstdint>

#include "lobbykit/export.h"

namespace browser {

// Copies a picture (width × height pixels of 4 bytes, rows width × 4
// bytes apart) into a target of targetWidth × targetHeight pixels so that
// its top-left pixel lands at (x, y) of the target, at most clipWidth ×
// clipHeight of it: what lies outside the target, the picture or the clip
// on any side is left out. Sizes below 0 copy nothing.
LOBBYKIT_API void CopyPicture(const uint8_t* picture, int width, int height, int x, int y, int clipWidth,
                              int clipHeight, uint8_t* target, int targetWidth, int targetHeight);

} // namespace browser
