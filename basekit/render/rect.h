#pragma once
// CRect: a rectangle by its edges. Right and bottom are exclusive for point
// tests; the blit clipper below reads all four as inclusive.
#include <cstdint>

#include "basekit/export.h"

class BASEKIT_API CRect {
public:
    CRect() = default;
    CRect(long l, long t, long r, long b) { Set(l, t, r, b); }
    CRect(const CRect&) = default;
    CRect& operator=(const CRect&) = default;
    virtual ~CRect() = default;

    void Set(long l, long t, long r, long b);
    void SetXYWH(long x, long y, long w, long h) { Set(x, y, x + w, y + h); }
    long Width() const;
    long Height() const;
    void SetEmpty() { Set(0, 0, 0, 0); }
    // 1 only when left = right and top = bottom.
    long IsEmpty() const { return left == right && top == bottom ? 1 : 0; }
    long IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0 ? 1 : 0; }
    long IsPntInRect(long x, long y) const { return x >= left && x < right && y >= top && y < bottom ? 1 : 0; }
    long Copy(const CRect* other);
    long IsEqual(const CRect* other) const;
    void Inflate(long dx, long dy);
    void Move(long dx, long dy);
    void Normalize();
    // The common part of a and b; touching edges count as shared, so
    // neighbours give an intersection of width or height 0 and 1. 0 when
    // they are apart (this rectangle is then not meaningful).
    long Intersect(const CRect* a, const CRect* b);
    // Normalizes a and b in place; this becomes the smallest rectangle
    // holding both.
    void Union(CRect* a, CRect* b);

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A point of two longs.
struct BASEKIT_API TPoint {
    long x;
    long y;
};

// Clips a copy of a w by h block from (sourceX, sourceY) to (x, y) against
// the destination and source bounds; 0 when nothing remains.
BASEKIT_API int xClipBlitArea(long& x, long& y, long& w, long& h, CRect* destination, long& sourceX, long& sourceY,
                              CRect* source);
