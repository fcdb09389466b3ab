// Scan conversion and span filling of the software polygon.
#include "basekit/render/screenbase.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "basekit/foundation/logging/log.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/render.h"

namespace {

ZR_MODULE_LOG(Logger, "render.screenbase")

// The filtered mode's doubled picture may not grow beyond this many pixels.
constexpr size_t kMaxScratchPixels = size_t(1) << 26;

// Values of the system are 32-bit: they wrap as a 32-bit build would.
inline long Narrow(long value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// Division rounding toward minus infinity.
inline long FloorHalf(long value) { return value >= 0 ? value / 2 : -((1 - value) / 2); }

}  // namespace

CScreenBase::CScreenBase() = default;

void CScreenBase::SetTexture(Bitmap* texture) { texture_ = texture; }

void CScreenBase::SetTextureCoords(long u0, long v0, long u1, long v1, long u2, long v2, long u3, long v3) {
    texCoords_ = {Narrow(u0), Narrow(v0), Narrow(u1), Narrow(v1), Narrow(u2), Narrow(v2), Narrow(u3), Narrow(v3)};
}

// Storing corners converts nothing: the scanline tables and their bounds go on describing the
// previous polygon until the next CalcDrawList.
void CScreenBase::SetPolygon(long x0, long y0, float z0, long x1, long y1, float z1, long x2, long y2, float z2,
                             long x3, long y3, float z3) {
    corners_ = {Corner{Narrow(x0), Narrow(y0), z0}, Corner{Narrow(x1), Narrow(y1), z1},
                Corner{Narrow(x2), Narrow(y2), z2}, Corner{Narrow(x3), Narrow(y3), z3}};
}

void CScreenBase::SetPolygonMode(long, long mode) { mode_ = mode; }

CScreenBase::Span CScreenBase::GetSpan(long y) const {
    // The tables are not cleared between polygons, so a row outside the covered scanlines holds
    // zeros or values left from an earlier one.
    const size_t i = static_cast<size_t>(std::clamp(y, 0L, kScanlines - 1));
    return Span{left_.x[i], right_.x[i], left_.u[i], right_.u[i], left_.v[i], right_.v[i]};
}

// ---- Scan conversion ----

long CScreenBase::MakeDrawList(long& minX, long& minY, long& maxX, long& maxY) {
    // Halved corners replace the originals, so a second call without a fresh SetPolygon shrinks
    // the polygon again: an x of 201 becomes 100, then 50. The shift rounds down for negative
    // values too, -3 giving -2.
    for (Corner& c : corners_) {
        c.x >>= 1;
        c.y >>= 1;
    }
    return CalcDrawList(minX, minY, maxX, maxY);
}

long CScreenBase::MakeFilterDrawList(long& offsetX, long& offsetY, long& minX, long& minY, long& maxX, long& maxY) {
    offsetX = corners_[0].x;
    offsetY = corners_[0].y;
    for (const Corner& c : corners_) {
        offsetX = std::min(offsetX, c.x);
        offsetY = std::min(offsetY, c.y);
    }
    // Moving the smallest corner to 0 lets the tables serve a polygon that starts above or left of
    // the destination: y from -100 to 300 becomes 0 to 400 with an offsetY of -100. DrawFiltered
    // adds the offsets back when it places the result.
    for (Corner& c : corners_) {
        c.x -= offsetX;
        c.y -= offsetY;
    }
    return CalcDrawList(minX, minY, maxX, maxY);
}

long CScreenBase::CalcDrawList(long& minX, long& minY, long& maxX, long& maxY) {
    int top = 0, bottom = 0, leftmost = 0, rightmost = 0;
    // Strict comparisons keep the lowest index on a tie. For the corners (0,0), (10,0), (10,10),
    // (0,10) this gives top 0 and bottom 2, so the left chain runs 0, 3, 2 and the right chain 0,
    // 1, 2.
    for (int i = 1; i < 4; ++i) {
        if (corners_[i].y < corners_[top].y) top = i;
        if (corners_[i].y > corners_[bottom].y) bottom = i;
        if (corners_[i].x < corners_[leftmost].x) leftmost = i;
        if (corners_[i].x > corners_[rightmost].x) rightmost = i;
    }
    minX = corners_[leftmost].x;
    maxX = corners_[rightmost].x;
    minY = corners_[top].y;
    maxY = corners_[bottom].y;
    firstScanline_ = minY;
    lastScanline_ = maxY;

    // Both indices are equal only if all four corners share one y. An edge from a corner to itself
    // has no height, so WalkEdge writes that single scanline from the corner's own values.
    if (top == bottom) {
        // A flat polygon: its one scanline runs from the leftmost to the
        // rightmost corner.
        WalkEdge(leftmost, leftmost, left_);
        WalkEdge(rightmost, rightmost, right_);
    } else {
        WalkChain(top, bottom, 3, left_);
        WalkChain(top, bottom, 1, right_);
    }

    // The bounds are cut to the tables after walking, while minY and maxY keep the uncut corners.
    // A polygon from -20 to -5 ends with first 0 and last -5, an empty range that yields 0.
    firstScanline_ = std::max(firstScanline_, 0L);
    lastScanline_ = std::min(lastScanline_, kScanlines - 1);
    return firstScanline_ <= lastScanline_ ? 1 : 0;
}

void CScreenBase::WalkChain(int top, int bottom, int direction, Chain& chain) {
    // Neighbouring edges share the scanline of their common corner, and the later edge wins there.
    // With a flat top from (0,0) to (10,0), the first edge writes x 0 on scanline 0 and the next
    // one replaces it with 10, the right end.
    for (int i = top; i != bottom;) {
        const int next = (i + direction) % 4;
        WalkEdge(i, next, chain);
        i = next;
    }
}

// x runs in 16.16 from A.x by ((B.x − A.x) × 65536) / (B.y − A.y) a
// scanline, u and v by their difference over the scanlines; the value at
// scanline A.y + k is the start plus k steps, modulo 2^32 as the running sum
// of a 32-bit build.
void CScreenBase::WalkEdge(int from, int to, Chain& chain) {
    const Corner& a = corners_[from];
    const Corner& b = corners_[to];
    // An edge that climbs back up is left out, and its scanlines keep what the table already
    // holds.
    if (b.y < a.y) return;
    const long dy = b.y - a.y;
    const long ua = texCoords_[2 * from], va = texCoords_[2 * from + 1];
    const long ub = texCoords_[2 * to], vb = texCoords_[2 * to + 1];
    const uint32_t x0 = static_cast<uint32_t>(a.x * 65536);
    // From (10,0) to (20,4) the step is 10 × 65536 / 4 = 163840, or 2.5 pixels; scanline 3 then
    // has 655360 + 491520 = 1146880, which shifts down to x 17. A flat edge gets steps of 0 in
    // place of a division by zero.
    const uint32_t stepX = dy ? static_cast<uint32_t>((b.x - a.x) * 65536 / dy) : 0;
    const uint32_t stepU = dy ? static_cast<uint32_t>((ub - ua) / dy) : 0;
    const uint32_t stepV = dy ? static_cast<uint32_t>((vb - va) / dy) : 0;
    const long first = std::max(a.y, 0L), last = std::min(b.y, kScanlines - 1);
    for (long y = first; y <= last; ++y) {
        const auto k = static_cast<uint32_t>(y - a.y);
        const size_t i = static_cast<size_t>(y);
        chain.x[i] = static_cast<int32_t>(x0 + stepX * k) >> 16;
        chain.u[i] = static_cast<int32_t>(static_cast<uint32_t>(ua) + stepU * k);
        chain.v[i] = static_cast<int32_t>(static_cast<uint32_t>(va) + stepV * k);
    }
}

// ---- Queries ----

int CScreenBase::IsPointInsidePolygon(long x, long y) {
    long minX, minY, maxX, maxY;
    // The result can be ignored: with nothing covered, the first scanline lies past the last and
    // the test below turns every y away.
    MakeDrawList(minX, minY, maxX, maxY);
    if (y < firstScanline_ || y > lastScanline_ || y < 0 || y >= kScanlines) return 0;
    const size_t i = static_cast<size_t>(y);
    return right_.x[i] >= 0 && left_.x[i] < Render::Instance().GetActiveWidth() && left_.x[i] <= x && x <= right_.x[i]
               ? 1
               : 0;
}

std::unique_ptr<CRect> CScreenBase::GetPolygonBoundingBox() {
    // Works on the tables of the latest conversion, so after a filtered draw the box is in doubled
    // coordinates relative to the moved polygon.
    long left = 999999999, right = 0;
    for (long y = std::max(firstScanline_, 0L); y <= std::min(lastScanline_, kScanlines - 1); ++y) {
        const size_t i = static_cast<size_t>(y);
        left = std::min({left, long(left_.x[i]), long(right_.x[i])});
        right = std::max({right, long(left_.x[i]), long(right_.x[i])});
    }
    return std::make_unique<CRect>(left, firstScanline_, right, lastScanline_);
}

std::unique_ptr<CRect> CScreenBase::GetCardPolygonBox() {
    if (firstScanline_ == 0) firstScanline_ = 50;
    return std::make_unique<CRect>(corners_[0].x ? corners_[0].x : 50, firstScanline_,
                                   corners_[1].x ? corners_[1].x : 50, lastScanline_);
}

// ---- Drawing ----

long CScreenBase::DrawPolygonBitmap(Bitmap* target, CRect*& extent) {
    if (!target || !target->GetImage()) return Logger().Error("CScreenBase::DrawPolygonBitmap: No target bitmap.");
    CRect clip(0, 0, target->GetWidth(), target->GetHeight());
    CRect drawn;
    if (!DrawPolygonSoftware(reinterpret_cast<unsigned char*>(target->GetImage()), &clip, target->GetPitch(),
                             target->GetHeight(), target->GetPixelSize(), &drawn, extent)) {
        return 0;
    }
    if (extent) extent->Normalize();
    return 1;
}

long CScreenBase::DrawPolygonSoftware(unsigned char* destination, CRect* clip, long pitch, long height, long pixelSize,
                                      CRect* drawn, CRect*& extent) {
    // Pitch and height are capped so that they survive the casts to int for CopyFiltered, and a
    // pitch of at least 4 means one pixel per row.
    if (!destination || !clip || pixelSize != 4 || pitch < 4 || pitch > INT_MAX / 2 || height < 0 ||
        height > INT_MAX / 2) {
        return Logger().Error(
            "CScreenBase::DrawPolygonSoftware: Unusable destination (pitch %ld, height %ld, "
            "pixel size %ld).",
            pitch, height, pixelSize);
    }
    if (!texture_ || !texture_->GetImage() || texture_->GetWidth() < 1 || texture_->GetHeight() < 1) {
        return Logger().Error("CScreenBase::DrawPolygonSoftware: No texture.");
    }
    // The clip's right and bottom are exclusive, and nothing is written
    // outside the destination.
    const Area limit{std::max(long(clip->left), 0L), std::max(long(clip->top), 0L),
                     std::min(long(clip->right), pitch / 4) - 1, std::min(long(clip->bottom), height) - 1};
    if (mode_ == 0) return DrawDirect(destination, limit, pitch, drawn, extent);
    return DrawFiltered(destination, limit, pitch, height, drawn, extent);
}

void CScreenBase::SetDrawn(const Area& area, CRect* drawn) {
    if (area.Empty()) {
        lastDrawn_.SetEmpty();
    } else {
        lastDrawn_.Set(area.left, area.top, area.right, area.bottom);
    }
    if (drawn) drawn->Copy(&lastDrawn_);
}

long CScreenBase::DrawDirect(unsigned char* destination, const Area& clip, long pitch, CRect* drawn, CRect* extent) {
    long minX, minY, maxX, maxY;
    if (!MakeDrawList(minX, minY, maxX, maxY)) return 0;
    if (extent) extent->Set(minX, minY, maxX, maxY);
    // Rows come from the scanlines cut by CalcDrawList, not from minY and maxY, because each y
    // below indexes the tables.
    const Area area{std::max(minX, clip.left), std::max(firstScanline_, clip.top), std::min(maxX, clip.right),
                    std::min(lastScanline_, clip.bottom)};
    SetDrawn(area, drawn);
    if (area.Empty()) return 1;
    for (long y = area.top; y <= area.bottom; ++y) {
        FillSpan(y, 0, clip.left, clip.right, reinterpret_cast<Rgba*>(destination + y * pitch));
    }
    return 1;
}

// Draws at twice the resolution into a scratch copy of the destination
// pixels underneath (each repeated 2 × 2, alpha 0), whose 2 × 2 blocks lie
// on destination pixels, then averages it back.
long CScreenBase::DrawFiltered(unsigned char* destination, const Area& clip, long pitch, long height, CRect* drawn,
                               CRect* extent) {
    long offsetX, offsetY, minX, minY, maxX, maxY;
    if (!MakeFilterDrawList(offsetX, offsetY, minX, minY, maxX, maxY)) return 0;
    if (extent) extent->Set((offsetX + minX) / 2, (offsetY + minY) / 2, (offsetX + maxX) / 2, (offsetY + maxY) / 2);

    // The destination pixels under the covered scanlines, cut to the clip.
    const Area area{
        std::max(FloorHalf(offsetX + minX), clip.left), std::max(FloorHalf(offsetY + firstScanline_), clip.top),
        std::min(FloorHalf(offsetX + maxX), clip.right), std::min(FloorHalf(offsetY + lastScanline_), clip.bottom)};
    // Flooring keeps the pairing of doubled columns with pixels across zero: columns -4 and -3
    // both belong to pixel -2, whereas plain division would put -3 into pixel -1.
    SetDrawn(area, drawn);
    if (area.Empty()) return 1;

    const long columns = 2 * (area.right - area.left + 1), rows = 2 * (area.bottom - area.top + 1);
    if (size_t(columns) * size_t(rows) > kMaxScratchPixels) {
        SetDrawn(Area{0, 0, -1, -1}, drawn);
        return Logger().Error("CScreenBase::DrawPolygonSoftware: Polygon of %ld x %ld pixels too large to filter.",
                              columns / 2, rows / 2);
    }
    scratch_.assign(size_t(columns) * size_t(rows), Rgba());
    for (long y = area.top; y <= area.bottom; ++y) {
        const auto* in = reinterpret_cast<const Rgba*>(destination + y * pitch);
        Rgba* out = scratch_.data() + 2 * (y - area.top) * columns;
        for (long x = area.left; x <= area.right; ++x) {
            // Alpha 0 marks a subpixel the polygon has not touched, and FillSpan sets 255. The
            // average therefore carries the coverage: two of four subpixels give 510 >> 2 = 127.
            const Rgba c(in[x].red, in[x].green, in[x].blue, 0);
            const long column = 2 * (x - area.left);
            out[column] = out[column + 1] = out[columns + column] = out[columns + column + 1] = c;
        }
    }

    // Scanline s of the tables lies on scratch row offsetY + s − 2 × top.
    const long rowShift = offsetY - 2 * area.top;
    // With offsetY 7 and no clipping the area starts at pixel 3, so rowShift is 1 and scanline 0
    // falls on scratch row 1, the lower half of that pixel. With offsetY -5 and top 0 it is -5,
    // and scanlines before 5 are skipped.
    const long first = std::max(firstScanline_, -rowShift), last = std::min(lastScanline_, rows - 1 - rowShift);
    for (long s = first; s <= last; ++s) {
        FillSpan(s, offsetX - 2 * area.left, 0, columns - 1, scratch_.data() + (s + rowShift) * columns);
    }
    CopyFiltered(static_cast<int>(area.left), static_cast<int>(area.top), destination, static_cast<int>(pitch),
                 static_cast<int>(height), reinterpret_cast<unsigned char*>(scratch_.data()),
                 static_cast<int>(columns * 4), static_cast<int>(rows));
    return 1;
}

// The span covers at least 2 pixels beyond its left end. Each pixel takes
// the texel at (u >> 16, v >> 16), held inside the texture, opaque.
void CScreenBase::FillSpan(long y, long shift, long first, long last, Rgba* row) const {
    // y is not checked here; both drawing paths pass scanlines already cut to the covered range,
    // which lies inside the tables.
    const size_t i = static_cast<size_t>(y);
    const long left = left_.x[i] + shift;
    // The minimum also keeps the divisions below from meeting 0. A span with left and right both
    // 10 gets width 2 and fills 10, 11 and 12, since end is inclusive.
    const long width = std::max(long(right_.x[i]) - left_.x[i], 2L);
    const long end = std::min(left + width, last);
    if (left + width < first || left > last) return;
    const auto stepU = static_cast<uint32_t>((long(right_.u[i]) - left_.u[i]) / width);
    const auto stepV = static_cast<uint32_t>((long(right_.v[i]) - left_.v[i]) / width);
    auto u = static_cast<uint32_t>(left_.u[i]);
    auto v = static_cast<uint32_t>(left_.v[i]);
    long start = left;
    if (start < first) {
        // Without stepping the coordinates on, a span cut at the left would slide its texture: a
        // left of -3 with first 0 has to begin three texel steps in.
        const auto skipped = static_cast<uint32_t>(first - start);
        u += stepU * skipped;
        v += stepV * skipped;
        start = first;
    }
    const int textureWidth = texture_->GetWidth(), textureHeight = texture_->GetHeight();
    const Rgba* texels = texture_->GetImage();
    for (long x = start; x <= end; ++x) {
        // The signed cast comes before the shift so that a coordinate slightly below 0 becomes -1
        // and is held at texel 0; as an unsigned value it would land on the far edge.
        const int tx = std::clamp(static_cast<int32_t>(u) >> 16, 0, textureWidth - 1);
        const int ty = std::clamp(static_cast<int32_t>(v) >> 16, 0, textureHeight - 1);
        const Rgba& t = texels[size_t(ty) * size_t(textureWidth) + size_t(tx)];
        row[x] = Rgba(t.red, t.green, t.blue, 255);
        u += stepU;
        v += stepV;
    }
}

void CScreenBase::CopyFiltered(int x, int y, unsigned char* destination, int destinationPitch, int destinationHeight,
                               unsigned char* source, int sourceRowBytes, int sourceRows) {
    // The source must hold at least one whole 2 × 2 block; an odd last row or column is dropped by
    // the halving.
    if (!destination || !source || sourceRows / 2 < 1 || sourceRowBytes < 8) return;
    const long rows = sourceRows / 2, columns = (sourceRowBytes / 4) / 2, destinationWidth = destinationPitch / 4;
    for (long row = 0; row < rows; ++row) {
        const long dy = long(y) + row;
        if (dy < 0 || dy >= destinationHeight) continue;
        const auto* top = reinterpret_cast<const Rgba*>(source + 2 * row * sourceRowBytes);
        const auto* bottom = reinterpret_cast<const Rgba*>(source + (2 * row + 1) * sourceRowBytes);
        auto* out = reinterpret_cast<Rgba*>(destination + dy * destinationPitch);
        // Starting at -x skips the blocks left of the destination: with x -2 the first block used
        // is 2 and goes to pixel 0.
        for (long column = std::max(0L, -long(x)); column < columns && long(x) + column < destinationWidth; ++column) {
            const Rgba& a = top[2 * column];
            const Rgba& b = top[2 * column + 1];
            const Rgba& c = bottom[2 * column];
            const Rgba& d = bottom[2 * column + 1];
            out[long(x) + column].Blend(
                (a.red + b.red + c.red + d.red) >> 2, (a.green + b.green + c.green + d.green) >> 2,
                (a.blue + b.blue + c.blue + d.blue) >> 2, (a.alpha + b.alpha + c.alpha + d.alpha) >> 2);
        }
    }
}
