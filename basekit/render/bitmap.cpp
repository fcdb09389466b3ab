/*
 * Keeps a picture as one block of four-byte pixels, row after row, and lets clips read a rectangle
 * of it through a pointer to the bitmap. ReallocUncleared obtains the storage and sets the
 * pointer, width, height, byte size and whole-picture clip together, and the other methods rely on
 * these agreeing. The drawing methods then change the pixels in place.
 */
#include "basekit/render/bitmap.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/gdi.h"
#include "platform/hugepages.h"

void BitmapClip::Set(const Bitmap* source, const render::Rectangle<int>& r) {
    m_source = source;
    m_x = r.x;
    m_y = r.y;
    m_width = r.width;
    m_height = r.height;
}

// Counts from the clip's corner: (2, 3) in a clip placed at (10, 20) reads bitmap pixel (12, 23).
bool BitmapClip::GetPixel(int x, int y, Rgba& colour) const {
    if (!m_source) return false;
    m_source->GetPixel(static_cast<int>(static_cast<int64_t>(m_x) + x), static_cast<int>(static_cast<int64_t>(m_y) + y),
                       colour);
    return true;
}

namespace {

// 4194304 bytes, which a 1024 x 1024 bitmap just reaches.
constexpr int64_t kHugePixelBytes = int64_t{4} << 20;

} // namespace

Bitmap::Bitmap() { m_clip.Set(this, render::Rectangle<int>()); }

Bitmap::~Bitmap() { ::operator delete[](m_pixels); }

bool Bitmap::GetPixel(int x, int y, Rgba& colour) const {
    // Also turns away every position in a bitmap without area, whose pixel pointer is null; colour
    // is then left as it was.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return false;
    colour = m_pixels[static_cast<size_t>(y) * m_width + x];
    return true;
}

bool Bitmap::PutPixel(int x, int y, Rgba& colour) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return false;
    m_pixels[static_cast<size_t>(y) * m_width + x] = colour;
    return true;
}

void Bitmap::Clear() {
    if (m_pixels) std::memset(static_cast<void*>(m_pixels), 0, static_cast<size_t>(m_byteSize));
}

void Bitmap::Clear(Rgba&) { Clear(); }

void Bitmap::Clear(Rgb& colour) {
    const Rgba opaque(colour.red, colour.green, colour.blue, 255);
    // The pixel count fits an int because ReallocUncleared refuses more than INT32_MAX bytes.
    for (int i = 0, n = m_width * m_height; i < n; ++i) m_pixels[i] = opaque;
}

void Bitmap::FillRect(const render::Rectangle<int>& r, const Rgba& colour) {
    int64_t left = r.x < 0 ? 0 : r.x, top = r.y < 0 ? 0 : r.y;
    // The edges are summed in 64 bits so that a large x plus width cannot overflow. In a bitmap 10
    // wide, x -5 and width 20 give left 0 and right 15, cut to 10; a rectangle wholly outside
    // leaves the loops nothing to do.
    int64_t right = static_cast<int64_t>(r.x) + r.width, bottom = static_cast<int64_t>(r.y) + r.height;
    if (right > m_width) right = m_width;
    if (bottom > m_height) bottom = m_height;
    for (int64_t y = top; y < bottom; ++y) {
        Rgba* row = m_pixels + y * m_width;
        for (int64_t x = left; x < right; ++x) row[x] = colour;
    }
}

void Bitmap::ClearRect(render::Rectangle<int>& r) { FillRect(r, Rgba(0, 0, 0, 0)); }

void Bitmap::ApplyOpacity(unsigned char opacity) {
    for (int i = 0, n = m_width * m_height; i < n; ++i) {
        // Scales the alpha already there, rounding down, so repeated calls add up: alpha 200 at
        // opacity 128 becomes 100. Opacity 255 changes nothing.
        m_pixels[i].alpha = static_cast<uint8_t>(m_pixels[i].alpha * opacity / 255);
    }
}

namespace {

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

} // namespace

// The amounts are added to each channel and may be negative; 250 plus 20 stops at 255. Pixels with
// an alpha below minimumAlpha keep their colour, and alpha itself is not changed.
void Bitmap::Colorize(int red, int green, int blue, int minimumAlpha) {
    for (int i = 0, n = m_width * m_height; i < n; ++i) {
        Rgba& p = m_pixels[i];
        if (p.alpha < minimumAlpha) continue;
        p.red = Clamp(p.red + red);
        p.green = Clamp(p.green + green);
        p.blue = Clamp(p.blue + blue);
    }
}

bool Bitmap::Realloc(int width, int height) {
    if (!ReallocUncleared(width, height)) return false;
    if (m_pixels) std::memset(static_cast<void*>(m_pixels), 0, static_cast<size_t>(m_byteSize));
    return true;
}

// On failure the bitmap keeps its old pixels and size, since nothing is replaced until the new
// block is there. On success the old picture is gone and the new pixels are undefined until
// written.
bool Bitmap::ReallocUncleared(int width, int height) {
    if (width < 0 || height < 0) return false;
    const int64_t bytes = static_cast<int64_t>(width) * height * 4;
    // The byte size is kept in an int: 30000 x 30000 would need 3600000000 bytes and is refused.
    if (bytes > INT32_MAX) return false;
    Rgba* pixels = nullptr;
    if (bytes > 0) {
        // Raw storage: a pixel is four plain bytes, written before it is read.
        pixels = static_cast<Rgba*>(::operator new[](static_cast<size_t>(bytes), std::nothrow));
        if (!pixels) return false;
        // A picture of megabytes is written whole right away: backed by huge
        // pages it costs one page fault per 2 MiB instead of one per 4 KiB,
        // most of the time a large load or a fresh screen takes.
        if (bytes >= kHugePixelBytes) platform::PreferHugePages(pixels, static_cast<size_t>(bytes));
    }
    ::operator delete[](m_pixels);
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    m_byteSize = static_cast<int>(bytes);
    m_clip.Set(this, render::Rectangle<int>(0, 0, width, height));
    return true;
}

int Bitmap::GetColorDepth() {
    // Asked of the platform once, at the first call; later calls return the same value.
    static const int depth = [] {
        int bits = platform::GetDeviceCaps(nullptr, platform::BITSPIXEL);
        int planes = platform::GetDeviceCaps(nullptr, platform::PLANES);
        return planes < 2 ? bits : 1 << planes;
    }();
    return depth;
}
