#pragma once
// CScreenBase: draws one textured four-cornered polygon (a card turned in
// perspective) into a 32-bit pixel buffer in software. The polygon is scan
// converted into one span per scanline with interpolated texture
// coordinates; the spans take the nearest texel. The filtered mode draws at
// twice the resolution and averages each 2 × 2 block down, which smooths
// the edges.
//
// Corners are in half pixels: the direct mode halves them (in place, on
// every MakeDrawList), the filtered mode works at that doubled resolution.
// Texture coordinates are 16.16 fixed-point texel positions. Corner i goes
// with texture pair i; corners listed clockwise on screen make the left
// chain the polygon's left side.
//
// Rectangles handed out (drawn, extent, last drawn region) hold the first
// and the last pixel in each direction (all four bounds inclusive); a clip
// handed in reaches up to, not including, its right and bottom.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "basekit/render/color.h"
#include "basekit/render/rect.h"
#include "basekit/export.h"

class Bitmap;

class BASEKIT_API CScreenBase {
public:
    // The scanlines the tables hold: 0 .. kScanlines − 1.
    static constexpr long kScanlines = 2048;

    CScreenBase();
    CScreenBase(const CScreenBase&) = delete;
    CScreenBase& operator=(const CScreenBase&) = delete;

    // The texture is not owned; without one nothing is drawn.
    virtual void SetTexture(Bitmap* texture);
    // u and v of corner 0, then of corners 1, 2 and 3.
    virtual void SetTextureCoords(long u0, long v0, long u1, long v1, long u2, long v2, long u3, long v3);
    // z is stored and not used.
    virtual void SetPolygon(long x0, long y0, float z0, long x1, long y1, float z1, long x2, long y2, float z2, long x3,
                            long y3, float z3);
    // Halves the polygon (MakeDrawList); then 1 when (x, y) lies on the
    // span of scanline y and that span reaches into the active screen.
    virtual int IsPointInsidePolygon(long x, long y);
    // Mode 0 draws directly, any other value filtered.
    virtual void SetPolygonMode(long unused, long mode);
    // Draws into the whole target; the extent, when given, receives the
    // polygon's bounds normalized. 1 on success.
    virtual long DrawPolygonBitmap(Bitmap* target, CRect*& extent);
    // Halves the corners in place (arithmetic shift), then CalcDrawList.
    virtual long MakeDrawList(long& minX, long& minY, long& maxX, long& maxY);
    // Moves the polygon in place by its smallest corner x and y (the
    // offsets), then CalcDrawList.
    virtual long MakeFilterDrawList(long& offsetX, long& offsetY, long& minX, long& minY, long& maxX, long& maxY);
    // Scan conversion into the scanline tables; the corner bounds to the
    // outputs. 1 when some scanline of 0 .. 2047 is covered.
    virtual long CalcDrawList(long& minX, long& minY, long& maxX, long& maxY);
    // Averages each 2 × 2 block of the source (sourceRowBytes wide,
    // sourceRows high) and blends it into the destination pixel at
    // (x + column, y + row); pixels outside the destination are left out.
    virtual void CopyFiltered(int x, int y, unsigned char* destination, int destinationPitch, int destinationHeight,
                              unsigned char* source, int sourceRowBytes, int sourceRows);
    // Draws into a buffer of height rows of pitch bytes, 4 bytes a pixel,
    // inside the clip. 0 when no scanline is covered or the arguments are
    // unusable; 1 otherwise (drawn is all 0 when nothing was inside).
    virtual long DrawPolygonSoftware(unsigned char* destination, CRect* clip, long pitch, long height, long pixelSize,
                                     CRect* drawn, CRect*& extent);
    // The span bounds over the covered scanlines; without any, left is
    // 999999999 and right 0.
    virtual std::unique_ptr<CRect> GetPolygonBoundingBox();
    // From corners 0 and 1 and the scanlines, 0 read as 50 (a first
    // scanline of 0 is set to 50).
    virtual std::unique_ptr<CRect> GetCardPolygonBox();
    virtual ~CScreenBase() = default;
    virtual CRect* GetLastDrawnRegion() { return &lastDrawn_; }

    long GetFirstScanline() const { return firstScanline_; }
    long GetLastScanline() const { return lastScanline_; }
    // One scanline's span: x, u and v at its left and right end.
    struct Span {
        long leftX, rightX, leftU, rightU, leftV, rightV;
    };
    // y must lie in 0 .. 2047.
    Span GetSpan(long y) const;

private:
    // Stored as 32-bit values; long leaves room to move them.
    struct Corner {
        long x = 0;
        long y = 0;
        float z = 0;
    };
    using Table = std::array<int32_t, kScanlines>;
    struct Chain {
        Table x{}, u{}, v{};
    };
    // The rectangle of destination pixels written (all bounds inclusive).
    struct Area {
        long left, top, right, bottom;
        bool Empty() const { return left > right || top > bottom; }
    };

    void WalkChain(int top, int bottom, int direction, Chain& chain);
    void WalkEdge(int from, int to, Chain& chain);
    // Scanline y's span moved right by shift, cut to first .. last
    // (inclusive; a skipped left part steps its texels on), into row.
    void FillSpan(long y, long shift, long first, long last, Rgba* row) const;
    long DrawDirect(unsigned char* destination, const Area& clip, long pitch, CRect* drawn, CRect* extent);
    long DrawFiltered(unsigned char* destination, const Area& clip, long pitch, long height, CRect* drawn,
                      CRect* extent);
    void SetDrawn(const Area& area, CRect* drawn);

    long mode_ = 0;
    Bitmap* texture_ = nullptr;
    std::array<long, 8> texCoords_{};
    std::array<Corner, 4> corners_{};
    long firstScanline_ = 0;
    long lastScanline_ = 0;
    Chain left_;
    Chain right_;
    CRect lastDrawn_;
    // The filtered mode's doubled picture, kept for the next draw.
    std::vector<Rgba> scratch_;
};
