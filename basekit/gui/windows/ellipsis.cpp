// Shortening a caption with "..." by bisection over the part that may be
// cut.
#include "basekit/gui/windows/ellipsis.h"

#include <algorithm>

#include "basekit/fontsystem/font.h"

namespace {

// Fits a text to a width by measuring whole candidates with the font. A text that already fits
// stays as it is, and one is emptied when not even the dots fit; otherwise the text before and
// after the cuttable part is kept.
constexpr int kDot = '.';

// Taken by value, because the terminator the font needs must not end up in the caller's text.
long WidthOf(CFont& font, std::vector<int> text) {
    text.push_back(0);
    return font.GetTextWidth(text.data(), -1, -1, 0);
}

} // namespace

void ShortenWithEllipsis(CFont& font, std::vector<int>& text, long maxWidth, int start, int length) {
    if (WidthOf(font, text) <= maxWidth) return;
    const std::vector<int> dots = {kDot, kDot, kDot};
    if (WidthOf(font, dots) > maxWidth) {
        text.clear();
        return;
    }
    const long n = static_cast<long>(text.size());
    const long p = std::clamp<long>(start, 0, n);
    long m = n - p;
    if (length >= 0 && m >= length) m = length;  // any negative length reaches the end
    const auto prefixEnd = text.begin() + p;
    const auto suffixBegin = prefixEnd + m;

    auto build = [&](long keep) {
        std::vector<int> out(text.begin(), prefixEnd + keep);
        out.insert(out.end(), dots.begin(), dots.end());
        out.insert(out.end(), suffixBegin, text.end());
        return out;
    };
    long lo = 0;
    long hi = m;
    // Bisects for the largest keep that fits, raising lo on a fit and lowering hi otherwise. The
    // starting value lo = 0 is never measured. With m = 5 and every candidate fitting, mid runs 2,
    // 3, 4 and the loop ends with 4 kept.
    for (;;) {
        const long mid = (lo + hi) / 2;
        if (mid == lo) break;
        if (WidthOf(font, build(mid)) <= maxWidth) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    // build reads text through iterators, so it must return a complete new vector before text is
    // replaced; the iterators are not usable afterwards.
    text = build(lo);
}
