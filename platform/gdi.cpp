/*
 * Keeps a 32-bit picture and an update region per window, and copies DIB pixels into those
 * pictures or into other DIBs. InvalidateRect gathers areas in the region, BeginPaint hands them
 * to a new context as its clip list and empties the region, and BitBlt then draws inside that
 * clip, records the painted rectangles and presents the result. One mutex guards the window
 * records and the memory screen; a second guards the table that tells bitmaps from palettes.
 * Contexts only point at the objects selected into them, so an object must outlive its use there.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/region.h"
#include "platform/window.h"
#include "platform/windowbackend.h"

struct HDC__ {
    HWND window = nullptr;  // a window's context; null for a memory context
    // Not owned: deleting the context leaves the selected object alive.
    HGDIOBJ selected = nullptr;
    HPALETTE palette = nullptr;
    // A paint context draws only into the update region it was begun with.
    bool clipped = false;
    // Read only while clipped is set; an empty list then means that nothing is drawn.
    std::vector<RECT> clip;
};

struct HBITMAP__ {
    BITMAPINFOHEADER header{};
    // Used for 8-bit pixels only, which are indexes into it.
    RGBQUAD colours[256]{};
    int width = 0;
    int height = 0;
    bool topDown = true;
    // Bytes from one row to the next, including the padding to a multiple of four.
    size_t stride = 0;
    // Must never be resized after creation, since CreateDIBSection gives its data pointer to the
    // caller.
    std::vector<uint8_t> bits;
};

struct HPALETTE__ {
    std::vector<PALETTEENTRY> entries;
};

namespace platform {
namespace {

// The picture stays empty until the first BitBlt to the window, and width and height describe the
// picture, so they can lag behind the client area. The record owns the region handle, which
// ForgetWindowPaint has to delete.
struct WindowPaint {
    HRGN update = nullptr;
    std::vector<uint8_t> picture;  // client area, 32 bits, top-down
    int width = 0;
    int height = 0;
    std::vector<RECT> painted;
};

struct Gdi {
    std::mutex lock;
    MemoryScreen screen;
    std::map<HWND, WindowPaint> windows;
};

// The object is never destroyed, so calls made during static destruction still find it.
Gdi& TheGdi() {
    static Gdi* gdi = new Gdi;
    return *gdi;
}

// Makes the record on first use, with an empty region. The caller must hold g.lock, also for as
// long as it uses the reference.
WindowPaint& PaintOf(Gdi& g, HWND window) {
    WindowPaint& p = g.windows[window];
    if (!p.update) p.update = CreateRectRgn(0, 0, 0, 0);
    return p;
}

RECT ClientRect(HWND window) {
    int w = 0, h = 0;
    GetClientSize(window, &w, &h);
    return RECT{0, 0, w, h};
}

// The pixel (x, y) of a DIB as blue, green, red, alpha.
void ReadDibPixel(const HBITMAP__& b, int x, int y, uint8_t out[4]) {
    // Rows of a bottom-up DIB are stored last first: with height 4, y = 0 reads stored row 3. The
    // caller keeps x and y inside the bitmap.
    const uint8_t* row = b.bits.data() + b.stride * static_cast<size_t>(b.topDown ? y : b.height - 1 - y);
    switch (b.header.biBitCount) {
    case 32: std::memcpy(out, row + x * 4, 4); return;
    case 24: out[0] = row[x * 3]; out[1] = row[x * 3 + 1]; out[2] = row[x * 3 + 2]; out[3] = 255; return;
    case 16: {
        unsigned v = row[x * 2] | (row[x * 2 + 1] << 8);
        // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 |
        // 7 = 255, and 16 becomes 128 | 4 = 132.
        auto widen = [](unsigned c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
        out[0] = widen(v & 31);
        out[1] = widen((v >> 5) & 31);
        out[2] = widen((v >> 10) & 31);
        out[3] = 255;
        return;
    }
    default: {
        const RGBQUAD& q = b.colours[row[x]];
        out[0] = q.rgbBlue;
        out[1] = q.rgbGreen;
        out[2] = q.rgbRed;
        out[3] = 255;
        return;
    }
    }
}

} // namespace

int GetDeviceCaps(HDC, int index) {
    MemoryScreen s;
    // With a native screen only the size is replaced; depth and palette keep the defaults of
    // MemoryScreen.
    if (!detail::NativeScreen(s.width, s.height)) {
        Gdi& g = TheGdi();
        std::lock_guard<std::mutex> guard(g.lock);
        s = g.screen;
    }
    switch (index) {
    case BITSPIXEL: return s.bits;
    case PLANES: return 1;
    case HORZRES: return s.width;
    case VERTRES: return s.height;
    case RASTERCAPS: return s.palette ? RC_PALETTE : 0;
    case SIZEPALETTE: return s.palette ? 256 : 0;
    case NUMRESERVED: return s.palette ? 20 : 0;
    default: return 0;
    }
}

void SetMemoryScreen(const MemoryScreen& screen) {
    Gdi& g = TheGdi();
    std::lock_guard<std::mutex> guard(g.lock);
    g.screen = screen;
}

HGDIOBJ GetStockObject(int index) {
    // Only its address matters, as a unique non-null handle. It is not in the object table, so
    // DeleteObject refuses it.
    static int hollowBrush;
    return index == NULL_BRUSH ? &hollowBrush : nullptr;
}

HDC GetDC(HWND window) {
    if (!IsWindow(window)) return nullptr;
    HDC dc = new (std::nothrow) HDC__;
    if (dc) dc->window = window;
    return dc;
}

int ReleaseDC(HWND, HDC dc) {
    delete dc;
    return dc ? 1 : 0;
}

HDC CreateCompatibleDC(HDC) { return new (std::nothrow) HDC__; }

bool DeleteDC(HDC dc) {
    delete dc;
    return dc != nullptr;
}

namespace {

// Bitmaps and palettes are told apart by the tables below.
std::mutex g_objectsLock;
// Holds the live bitmaps and palettes by address. HGDIOBJ is a plain void*, so this is how a
// handle's type is known before it is cast. Hold g_objectsLock while using it.
std::map<HGDIOBJ, int>& Objects() {
    static auto* objects = new std::map<HGDIOBJ, int>;
    return *objects;
}
constexpr int kBitmap = 1, kPalette = 2;

// The lock is released on return, so the caller must see to it that the bitmap is not deleted
// while it works on it.
bool IsBitmap(HGDIOBJ object) {
    std::lock_guard<std::mutex> guard(g_objectsLock);
    auto it = Objects().find(object);
    return it != Objects().end() && it->second == kBitmap;
}

template <class T>
T Track(T object, int kind) {
    if (object) {
        std::lock_guard<std::mutex> guard(g_objectsLock);
        Objects()[object] = kind;
    }
    return object;
}

} // namespace

// The new DIB starts with all bytes zero. The caller gets a pointer straight into its pixels,
// valid until DeleteObject. For 8 bits, info must be followed by a full table of 256 colours,
// because all of them are copied.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits) {
    if (bits) *bits = nullptr;
    if (!info) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int depth = h.biBitCount;
    if (h.biSize < 40 || h.biCompression != BI_RGB || h.biWidth < 1 || h.biHeight == 0 ||
        (depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
        return nullptr;
    }
    // Widened before negation, as the lowest 32-bit value has no positive counterpart.
    const int64_t width = h.biWidth, height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    // Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) >> 5 =
    // 4 words, so 16 bytes for 15 bytes of pixels.
    const int64_t stride = ((width * depth + 31) >> 5) * 4;
    if (width > 32768 || height > 32768 || stride * height > (int64_t(1) << 31)) return nullptr;
    auto dib = std::unique_ptr<HBITMAP__>(new (std::nothrow) HBITMAP__);
    if (!dib) return nullptr;
    dib->header = h;
    dib->width = static_cast<int>(width);
    dib->height = static_cast<int>(height);
    dib->topDown = h.biHeight < 0;
    dib->stride = static_cast<size_t>(stride);
    if (depth == 8) std::memcpy(dib->colours, info->bmiColors, sizeof(RGBQUAD) * 256);
    try {
        dib->bits.assign(static_cast<size_t>(stride * height), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (bits) *bits = dib->bits.data();
    return Track(dib.release(), kBitmap);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !object) return nullptr;
    HGDIOBJ previous = dc->selected;
    dc->selected = object;
    // A first selection returns a non-null placeholder, so null still means failure. Selecting the
    // placeholder back is accepted, and IsBitmap then rejects it, which leaves the context without
    // a usable bitmap.
    return previous ? previous : reinterpret_cast<HGDIOBJ>(1);  // "the stock bitmap"
}

bool DeleteObject(HGDIOBJ object) {
    int kind = 0;
    {
        std::lock_guard<std::mutex> guard(g_objectsLock);
        auto it = Objects().find(object);
        if (it == Objects().end()) return false;
        kind = it->second;
        // The entry is removed under the lock before the object is freed, so of two calls with the
        // same handle only one gets to delete it.
        Objects().erase(it);
    }
    // The cast picks the real type; deleting through void* would not run the destructor that frees
    // the vector inside.
    if (kind == kBitmap) delete static_cast<HBITMAP>(object);
    if (kind == kPalette) delete static_cast<HPALETTE>(object);
    return true;
}

UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours) {
    if (!dc || !colours || !IsBitmap(dc->selected)) return 0;
    auto* dib = static_cast<HBITMAP>(dc->selected);
    UINT n = 0;
    // Stops at the end of the table: start 250 with count 10 sets 6 entries and returns 6.
    for (; n < count && start + n < 256; ++n) dib->colours[start + n] = colours[n];
    return n;
}

HPALETTE CreatePalette(const PALETTEENTRY* entries, int count) {
    if (!entries || count < 1 || count > 256) return nullptr;
    auto* palette = new (std::nothrow) HPALETTE__;
    if (!palette) return nullptr;
    palette->entries.assign(entries, entries + count);
    return Track(palette, kPalette);
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool) {
    if (!dc) return nullptr;
    HPALETTE previous = dc->palette;
    dc->palette = palette;
    return previous;
}

UINT RealizePalette(HDC) { return 0; }

// Cuts the rectangle first to the source and then to the target, keeping both origins in step.
// There is no scaling. A copy that lies wholly outside still returns true, with nothing drawn.
bool BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
    if (!dst || !src || rop != SRCCOPY || width < 1 || height < 1 || !IsBitmap(src->selected)) return false;
    const HBITMAP__& from = *static_cast<HBITMAP>(src->selected);
    // Cut the source rectangle to the DIB, moving the destination along.
    int64_t x0 = x, y0 = y, sx0 = sx, sy0 = sy, w = width, h = height;
    // For example x = 10, sx = -3 and width = 8 become x0 = 13, sx0 = 0 and w = 5. The 64-bit
    // values keep these sums from overflowing.
    if (sx0 < 0) { x0 -= sx0; w += sx0; sx0 = 0; }
    if (sy0 < 0) { y0 -= sy0; h += sy0; sy0 = 0; }
    w = std::min<int64_t>(w, from.width - sx0);
    h = std::min<int64_t>(h, from.height - sy0);
    if (dst->window) {
        Gdi& g = TheGdi();
        std::vector<RECT> painted;
        std::vector<uint8_t> shown;
        int pw = 0, ph = 0;
        {
            // The window layer's lock is taken before the paint lock, never
            // inside it (DestroyWindow holds it while it forgets the paint).
            const RECT client = ClientRect(dst->window);
            std::lock_guard<std::mutex> guard(g.lock);
            WindowPaint& p = PaintOf(g, dst->window);
            // A changed client size drops the old picture and starts from zeroed pixels; nothing
            // is carried over.
            if (p.width != client.right || p.height != client.bottom) {
                p.width = client.right;
                p.height = client.bottom;
                p.picture.assign(static_cast<size_t>(p.width) * p.height * 4, 0);
            }
            std::vector<RECT> areas = dst->clipped ? dst->clip : std::vector<RECT>{RECT{0, 0, p.width, p.height}};
            for (const RECT& area : areas) {
                int64_t ax = x0, aw = w, ay = y0, ah = h;
                // Intersects the span (a, al) with (b, bl): 5 with length 10 against 8 with length
                // 4 ends at 12, giving 8 with length 4. Spans that do not meet give a length below
                // 1, which is skipped below.
                auto cut = [](int64_t& a, int64_t& al, int64_t b, int64_t bl) {
                    int64_t end = std::min(a + al, b + bl);
                    a = std::max(a, b);
                    al = end - a;
                };
                cut(ax, aw, area.left, int64_t(area.right) - area.left);
                cut(ay, ah, area.top, int64_t(area.bottom) - area.top);
                cut(ax, aw, 0, p.width);
                cut(ay, ah, 0, p.height);
                if (aw < 1 || ah < 1) continue;
                for (int64_t r = 0; r < ah; ++r) {
                    uint8_t* out = &p.picture[(static_cast<size_t>(ay + r) * p.width + ax) * 4];
                    for (int64_t c = 0; c < aw; ++c) {
                        // ax - x0 is how much the clip took off the left edge, so the source moves
                        // by the same amount; the same holds for the rows.
                        ReadDibPixel(from, static_cast<int>(sx0 + ax - x0 + c), static_cast<int>(sy0 + ay - y0 + r),
                                     out + c * 4);
                    }
                }
                RECT done{static_cast<int32_t>(ax), static_cast<int32_t>(ay), static_cast<int32_t>(ax + aw),
                          static_cast<int32_t>(ay + ah)};
                p.painted.push_back(done);
                painted.push_back(done);
            }
            // A copy, so that PresentWindow can run after the lock is released.
            if (!painted.empty()) shown = p.picture;
            pw = p.width;
            ph = p.height;
        }
        for (const RECT& r : painted) detail::PresentWindow(dst->window, shown.data(), pw, ph, r);
        return true;
    }
    if (!IsBitmap(dst->selected)) return false;
    HBITMAP__& to = *static_cast<HBITMAP>(dst->selected);
    if (to.header.biBitCount != 32) return false;
    // Here the target is cut, so the source origin moves along, the mirror of the cut above.
    if (x0 < 0) { sx0 -= x0; w += x0; x0 = 0; }
    if (y0 < 0) { sy0 -= y0; h += y0; y0 = 0; }
    w = std::min<int64_t>(w, to.width - x0);
    h = std::min<int64_t>(h, to.height - y0);
    for (int64_t r = 0; r < h; ++r) {
        int64_t row = to.topDown ? y0 + r : to.height - 1 - (y0 + r);
        uint8_t* out = to.bits.data() + to.stride * static_cast<size_t>(row) + x0 * 4;
        for (int64_t c = 0; c < w; ++c) ReadDibPixel(from, static_cast<int>(sx0 + c), static_cast<int>(sy0 + r), out + c * 4);
    }
    return true;
}

bool InvalidateRect(HWND window, const RECT* rect, bool) {
    if (!IsWindow(window)) return false;
    // ClientRect is called before g.lock is taken, in the lock order that BitBlt explains.
    RECT r = rect ? *rect : ClientRect(window);
    Gdi& g = TheGdi();
    std::lock_guard<std::mutex> guard(g.lock);
    WindowPaint& p = PaintOf(g, window);
    HRGN add = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    // A union, so an area invalidated twice is still held once.
    CombineRgn(p.update, p.update, add, RGN_OR);
    DeleteRgn(add);
    return true;
}

bool ValidateRect(HWND window, const RECT* rect) {
    if (!IsWindow(window)) return false;
    Gdi& g = TheGdi();
    std::lock_guard<std::mutex> guard(g.lock);
    WindowPaint& p = PaintOf(g, window);
    // Without a rectangle the whole region is emptied, not just the client area.
    if (!rect) return SetRectRgn(p.update, 0, 0, 0, 0);
    HRGN cut = CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
    CombineRgn(p.update, p.update, cut, RGN_DIFF);
    DeleteRgn(cut);
    return true;
}

bool GetUpdateRect(HWND window, RECT* rect, bool) {
    Gdi& g = TheGdi();
    std::lock_guard<std::mutex> guard(g.lock);
    // Looks up without PaintOf, so asking about an unknown window makes no record and reports an
    // empty box.
    auto it = g.windows.find(window);
    RECT box{0, 0, 0, 0};
    int kind = it == g.windows.end() ? NULLREGION : GetRgnBox(it->second.update, &box);
    if (rect) *rect = box;
    return kind != NULLREGION && kind != RGN_ERROR;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (!paint || !IsWindow(window)) return nullptr;
    paint->hdc = GetDC(window);
    if (!paint->hdc) return nullptr;
    paint->fErase = false;
    {
        Gdi& g = TheGdi();
        std::lock_guard<std::mutex> guard(g.lock);
        WindowPaint& p = PaintOf(g, window);
        GetRgnBox(p.update, &paint->rcPaint);
        // The first call only returns the size needed; the second fills the buffer with a header
        // followed by nCount rectangles.
        std::vector<uint8_t> data(GetRegionData(p.update, 0, nullptr));
        auto* head = reinterpret_cast<RGNDATAHEADER*>(data.data());
        if (data.size() >= sizeof(RGNDATAHEADER) && GetRegionData(p.update, static_cast<DWORD>(data.size()), head)) {
            const RECT* rects = reinterpret_cast<const RECT*>(data.data() + sizeof(RGNDATAHEADER));
            paint->hdc->clip.assign(rects, rects + head->nCount);
        }
        // Set even when no rectangles were found, so that painting without an update region draws
        // nothing instead of everything.
        paint->hdc->clipped = true;
        // Emptied here and not in EndPaint, so areas invalidated during painting wait for the next
        // paint.
        SetRectRgn(p.update, 0, 0, 0, 0);
    }
    return paint->hdc;
}

// Frees the context made by BeginPaint, so paint->hdc must not be used afterwards.
bool EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint && paint->hdc) ReleaseDC(window, paint->hdc);
    return true;
}

bool GetShownPicture(HWND window, std::vector<uint8_t>& pixels, int& width, int& height) {
    Gdi& g = TheGdi();
    std::lock_guard<std::mutex> guard(g.lock);
    auto it = g.windows.find(window);
    // A window that was invalidated but never drawn to has a record, so it succeeds with an empty
    // picture and size 0 × 0.
    if (it == g.windows.end()) return false;
    pixels = it->second.picture;
    width = it->second.width;
    height = it->second.height;
    return true;
}

std::vector<RECT> TakePaintedRects(HWND window) {
    Gdi& g = TheGdi();
    std::lock_guard<std::mutex> guard(g.lock);
    auto it = g.windows.find(window);
    if (it == g.windows.end()) return {};
    std::vector<RECT> out;
    // The swap leaves the stored list empty, so each rectangle is handed out once.
    out.swap(it->second.painted);
    return out;
}

bool CaptureWindow(HWND window, std::vector<uint8_t>& bits, int& width, int& height) {
    if (!IsWindow(window)) return false;
    Gdi& g = TheGdi();
    std::lock_guard<std::mutex> guard(g.lock);
    auto it = g.windows.find(window);
    if (it == g.windows.end() || it->second.picture.empty()) return false;
    const WindowPaint& p = it->second;
    const size_t row = static_cast<size_t>(p.width) * 4;
    bits.resize(p.picture.size());
    for (int y = 0; y < p.height; ++y) {
        // Turns the rows over: with height 3, row 0 of the picture lands in row 2 of bits.
        std::memcpy(&bits[row * (p.height - 1 - y)], &p.picture[row * y], row);
    }
    width = p.width;
    height = p.height;
    return true;
}

namespace detail {

bool HasUpdateRegion(HWND window) { return GetUpdateRect(window, nullptr, false); }

void ForgetWindowPaint(HWND window) {
    Gdi& g = TheGdi();
    std::lock_guard<std::mutex> guard(g.lock);
    auto it = g.windows.find(window);
    if (it == g.windows.end()) return;
    // The map holds a bare handle, so erasing the record alone would leak the region.
    DeleteRgn(it->second.update);
    g.windows.erase(it);
}

} // namespace detail
} // namespace platform
