#pragma once
// Shortening a caption that is too wide for its box: the part of the text
// that may be cut (start, length; a negative length reaches the end) keeps its
// longest fitting beginning and is followed by "...".
#include <vector>

#include "basekit/export.h"

class CFont;

// text holds code points without a terminator. Widths are the font's,
// taken as 16-bit values with their sign.
BASEKIT_API void ShortenWithEllipsis(CFont& font, std::vector<int>& text, long maxWidth, int start, int length);
