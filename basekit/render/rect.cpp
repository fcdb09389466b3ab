/*
 * Does the arithmetic of edge rectangles and clips blits against a destination and a source. The
 * edges may be reversed until Normalize puts them in order, and Union does that to its arguments.
 * The blit clipper runs one helper twice, with the two sides exchanged, so that both corners stay
 * in step.
 */
#include "basekit/render/rect.h"

#include <algorithm>
#include <cstdlib>

void CRect::Set(long l, long t, long r, long b) {
    left = static_cast<int32_t>(l);
    top = static_cast<int32_t>(t);
    right = static_cast<int32_t>(r);
    bottom = static_cast<int32_t>(b);
}

// The absolute value lets reversed edges count too: left 10 and right 4 give 6.
long CRect::Width() const { return std::labs(static_cast<long>(right) - left); }

long CRect::Height() const { return std::labs(static_cast<long>(bottom) - top); }

long CRect::Copy(const CRect* other) {
    if (!other) return 0;
    Set(other->left, other->top, other->right, other->bottom);
    return 1;
}

long CRect::IsEqual(const CRect* other) const {
    return other && left == other->left && top == other->top && right == other->right && bottom == other->bottom
               ? 1
               : 0;
}

void CRect::Inflate(long dx, long dy) { Set(left - dx, top - dy, right + dx, bottom + dy); }

void CRect::Move(long dx, long dy) { Set(left + dx, top + dy, right + dx, bottom + dy); }

void CRect::Normalize() {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
}

long CRect::Intersect(const CRect* a, const CRect* b) {
    if (!a || !b) return 0;
    // When this test fails the rectangle keeps its former edges.
    if (a->right < b->left || a->bottom < b->top || a->left > b->right || a->top > b->bottom) return 0;
    left = std::max(a->left, b->left);
    top = std::max(a->top, b->top);
    right = std::min(a->right, b->right);
    bottom = std::min(a->bottom, b->bottom);
    // After the test above this can only be 0 when a or b has reversed edges.
    return left > right || top > bottom ? 0 : 1;
}

void CRect::Union(CRect* a, CRect* b) {
    if (!a || !b) return;
    a->Normalize();
    b->Normalize();
    // The edges are passed by value, so this rectangle may itself be a or b.
    Set(std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
        std::max(a->bottom, b->bottom));
}

namespace {

// Clips the w by h block at (x, y) against bounds; what is cut off at the
// left or top moves the other corner (otherX, otherY) along. False when
// nothing remains.
bool ClipAgainst(long& x, long& y, long& w, long& h, const CRect& bounds, long& otherX, long& otherY) {
    // Last pixel, inclusive. With x = −3, w = 10 and a left bound of 0, right is 6, otherX grows
    // by 3, x becomes 0 and w becomes 7.
    long right = x + w - 1;
    long bottom = y + h - 1;
    if (right < bounds.left || x > bounds.right) return false;
    if (x < bounds.left) {
        otherX += bounds.left - x;
        x = bounds.left;
    }
    if (bottom < bounds.top || y > bounds.bottom) return false;
    if (y < bounds.top) {
        otherY += bounds.top - y;
        y = bounds.top;
    }
    w = std::min<long>(right, bounds.right) - x + 1;
    h = std::min<long>(bottom, bounds.bottom) - y + 1;
    return true;
}

} // namespace

int xClipBlitArea(long& x, long& y, long& w, long& h, CRect* destination, long& sourceX, long& sourceY,
                  CRect* source) {
    if (!destination || !source) return 0;
    if (!ClipAgainst(x, y, w, h, *destination, sourceX, sourceY)) return 0;
    // Now the source is clipped and the destination corner moves along. This pass can only shrink
    // the block, so it stays inside the destination bounds of the first.
    if (!ClipAgainst(sourceX, sourceY, w, h, *source, x, y)) return 0;
    return 1;
}
