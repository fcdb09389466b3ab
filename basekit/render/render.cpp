/*
 * Draws into a back buffer of four-byte pixels and brings it to the window through a bitmap of the
 * screen's own depth. Init gets the device context and screen state, and CreateBuffers makes both
 * buffers. Flip then sends the draw message, converts the dirty rectangles into the front bitmap
 * and has the window paint, which ends in the WM_PAINT case copying that bitmap. Drawing a bitmap
 * to the screen touches only the dirty rectangles, and their region is locked while handlers draw.
 * Blits and copies meet in Draw, which expects a source that has already been checked.
 */
#include "basekit/render/render.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/blendrow.h"
#include "platform/error.h"

namespace {

ZR_MODULE_LOG(Logger, "render.render")

const unsigned kMessages[] = {platform::WM_PAINT,           platform::WM_DISPLAYCHANGE, platform::WM_ACTIVATEAPP,
                              platform::WM_QUERYNEWPALETTE, platform::WM_PALETTECHANGED, platform::WM_SIZE,
                              platform::WM_SYSCOMMAND};

// The part of [a, a + al) inside [b, b + bl), as start and length (64 bits:
// no argument wraps).
void Cut(int64_t& a, int64_t& al, int64_t b, int64_t bl) {
    // The end is taken before a moves. From −5 with length 20, cut to 0 .. 10, this gives start 0
    // and length 10. Ranges that do not meet give a length of 0 or less, and further cuts keep it
    // there, so callers can cut several times and test once.
    int64_t end = std::min(a + al, b + bl);
    a = std::max(a, b);
    al = end - a;
}

} // namespace

Render& Render::Instance() {
    static Render render;
    return render;
}

Render::~Render() {
    ReleaseFrontBuffer();
    delete[] m_back;
}

void Render::RegisterMessages(bool on) {
    // One table serves both directions, so Exit takes back the same messages that Init registered.
    for (unsigned message : kMessages) {
        if (on) RegisterWinMsg(this, message);
        else UnRegisterWinMsg(this, message);
    }
}

bool Render::Init(HWND window, int width, int height) {
    RegisterMessages(true);
    // Init may run again. The old context goes back with the window it came from, so this has to
    // happen before m_window is replaced.
    if (m_windowDC) platform::ReleaseDC(m_window, m_windowDC);
    m_windowDC = nullptr;
    m_window = window;
    if (!window) return Logger().Error("Window handle is NULL.");
    m_windowDC = platform::GetDC(window);
    if (!m_windowDC) return Logger().Error("Device context is NULL.");
    m_width = m_activeWidth = width;
    m_height = m_activeHeight = height;
    // The requested size is tried first, then 800 × 664, then 800 × 600. The stored sizes follow
    // the one accepted, because CreateBuffers reads them.
    if (!m_screenState.Init(static_cast<unsigned long>(width), static_cast<unsigned long>(height))) {
        if (m_screenState.Init(800, 664)) {
            m_width = m_activeWidth = 800;
            m_height = m_activeHeight = 664;
        } else if (m_screenState.Init(800, 600)) {
            m_width = m_activeWidth = 800;
            m_height = m_activeHeight = 600;
        } else {
            Logger().Error("Screen resolution is too low.");
            return Logger().Error("Failed to init screen state.");
        }
    }
    CreateBuffers();
    return true;
}

void Render::CreateBuffers() {
    if (!m_memoryDC) m_memoryDC = platform::CreateCompatibleDC(m_windowDC);
    // The regions get their new bounds before ClearScreen below invalidates the screen.
    m_dirty.Create(m_width, m_height);
    m_exclude.Create(m_width, m_height);
    if (m_back) {
        // Only the base layer draws into the back buffer; pushed layers
        // belong to their callers and stay.
        for (auto it = m_layers.begin(); it != m_layers.end(); ++it) {
            if (it->pixels == m_back) {
                m_layers.erase(it);
                break;
            }
        }
        delete[] m_back;
        m_back = nullptr;
    }
    // Negative sizes count as 0, and at least one pixel is allocated, so a null m_back means that
    // the allocation failed.
    const size_t pixels = static_cast<size_t>(m_width > 0 ? m_width : 0) * static_cast<size_t>(m_height > 0 ? m_height : 0);
    m_back = new (std::nothrow) Rgba[pixels ? pixels : 1];
    if (!m_back) {
        Logger().Error("Render: back buffer of %d x %d not allocated", m_width, m_height);
        return;
    }
    Rgb black(0, 0, 0);
    // ClearScreen sets m_pictureDrawn, so the flag can be reset only after this call.
    ClearScreen(black);
    // Made black, the buffer holds no picture of the program yet.
    m_pictureDrawn = false;
    // The back buffer goes to the front of the list and drawing uses the last entry, so a layer
    // pushed earlier stays the target when the buffers are rebuilt.
    m_layers.push_front(RenderingLayer{m_back, 0, 0, m_width, m_height});
    CreateFrontBuffer();
    if (!m_front) return;
    platform::ShowWindow(m_window, platform::SW_SHOWDEFAULT);
    platform::UpdateWindow(m_window);
}

void Render::ReleaseFrontBuffer() {
    // A bitmap cannot be deleted while it is selected into a device context, so the former object
    // goes back first. Each field is cleared after its release, which lets this method run again
    // with nothing left to free.
    if (m_memoryDC && m_previousObject) platform::SelectObject(m_memoryDC, m_previousObject);
    m_previousObject = nullptr;
    if (m_front) platform::DeleteObject(m_front);
    m_front = nullptr;
    m_frontBits = nullptr;
    // The next frame shown must then cover the whole window, not just its dirty part.
    m_frontDrawn = false;
    std::free(m_frontInfo);
    m_frontInfo = nullptr;
}

void Render::CreateFrontBuffer() {
    ReleaseFrontBuffer();
    m_bitsPerPixel = platform::GetDeviceCaps(m_windowDC, platform::BITSPIXEL);
    m_paletteDevice = (platform::GetDeviceCaps(m_windowDC, platform::RASTERCAPS) & platform::RC_PALETTE) != 0;
    const int depth = m_bitsPerPixel;
    const size_t tableEntries = m_paletteDevice && depth > 0 && depth <= 8 ? (size_t(1) << depth) : 0;
    // Zeroed memory leaves the header fields that are not set below at 0.
    m_frontInfo = static_cast<BITMAPINFO*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * (tableEntries + 256)));
    if (!m_frontInfo) return;
    BITMAPINFOHEADER& h = m_frontInfo->bmiHeader;
    h.biSize = 40;
    h.biWidth = m_width;
    // A negative height makes the bitmap run from the top down, so row 0 is the top row as in
    // m_back.
    h.biHeight = -m_height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(depth);
    h.biCompression = platform::BI_RGB;
    // Rows are padded to four bytes: 10 pixels of 24 bits need 30 bytes and take 32.
    // ConvertToFront works out its stride with the same formula, and the two must agree.
    h.biSizeImage = static_cast<uint32_t>(static_cast<int64_t>(m_height) * (((int64_t(depth) * m_width + 31) >> 5) * 4));
    void* bits = nullptr;
    m_front = platform::CreateDIBSection(m_memoryDC, m_frontInfo, platform::DIB_RGB_COLORS, &bits);
    if (!m_front) {
        Logger().Error("Render::Init(): Couldn't create dib section! error(%d)", platform::GetLastError());
        return;
    }
    m_previousObject = platform::SelectObject(m_memoryDC, m_front);
    if (!m_previousObject) {
        Logger().Error("Render::Init(): Couldn't select bitmap into device context");
        platform::DeleteObject(m_front);
        m_front = nullptr;
        return;
    }
    // Stored only once the bitmap is selected. After either failure above it stays null, and Flip
    // takes that as having no front buffer.
    m_frontBits = static_cast<uint8_t*>(bits);
    if (m_paletteDevice) {
        RGBQUAD greys[256];
        // Entry i is the grey of brightness i, so the 8-bit conversion can write a brightness
        // directly as the index.
        for (int i = 0; i < 256; ++i) greys[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        platform::SetDIBColorTable(m_memoryDC, 0, 256, greys);
        // The palette outlives a rebuild of the front buffer; Exit deletes it.
        if (!m_greyPalette) {
            const int reserved = platform::GetDeviceCaps(m_windowDC, platform::NUMRESERVED);
            const int n = platform::GetDeviceCaps(m_windowDC, platform::SIZEPALETTE) - reserved;
            if (n >= 1) {
                std::vector<PALETTEENTRY> entries(static_cast<size_t>(n));
                const int64_t top = (int64_t(1) << std::min(depth, 30)) - 1;
                for (int i = 0; i < n; ++i) {
                    // Spreads the greys evenly from 0 to top. With depth 8 and n = 236, entry 0 is
                    // 0, entry 100 is 25500 / 235 = 108 and entry 235 is 255. The lower limit of 1
                    // avoids a division by zero when there is a single entry.
                    auto v = static_cast<uint8_t>((top * i) / std::max(n - 1, 1));
                    entries[static_cast<size_t>(i)] = PALETTEENTRY{v, v, v, 0};
                }
                m_greyPalette = platform::CreatePalette(entries.data(), n);
            }
        }
    }
    // The new bitmap holds nothing of the back buffer yet, so the whole screen has to be converted
    // again.
    InvalidateScreen();
}

void Render::Exit() {
    // The handlers are removed first, so no message reaches this object through them while its
    // buffers go away.
    RegisterMessages(false);
    UnregisterAllMsgs();
    m_screenState.NormalScreen();
    BitmapManager::Instance().Exit();
    // The base layer points into m_back, so the layers are dropped before the buffer is deleted.
    m_layers.clear();
    delete[] m_back;
    m_back = nullptr;
    if (m_greyPalette) platform::DeleteObject(m_greyPalette);
    m_greyPalette = nullptr;
    // Needs the memory context to take the bitmap out of it, so it comes before DeleteDC.
    ReleaseFrontBuffer();
    if (m_memoryDC) platform::DeleteDC(m_memoryDC);
    m_memoryDC = nullptr;
    if (m_windowDC) platform::ReleaseDC(m_window, m_windowDC);
    m_windowDC = nullptr;
    m_window = nullptr;
    m_width = m_height = m_activeWidth = m_activeHeight = 0;
    m_flipEnabled = true;
    m_pictureDrawn = false;
    m_applicationActive = true;
    // A locked region ignores Clear, so the unlock has to come first.
    m_dirty.Unlock();
    m_dirty.Clear();
    m_exclude.Clear();
}

void Render::SetActiveScreenSize(int width, int height) {
    // The sizes are stored before CreateBuffers, which takes the regions, the back buffer and the
    // front bitmap from them.
    m_width = m_activeWidth = width;
    m_height = m_activeHeight = height;
    m_screenState.SetActiveScreenSize(static_cast<unsigned long>(width), static_cast<unsigned long>(height));
    m_screenState.Update();
    CreateBuffers();
}

bool Render::SetScreenWindowProperties(bool titleBar, bool frame, bool maximize) {
    m_screenState.TitleBar(titleBar);
    m_screenState.Frame(frame);
    m_screenState.Maximize(maximize);
    m_screenState.Update();
    platform::SetArrowCursor();
    return true;
}

bool Render::FullScreen(bool on) { return m_screenState.FullScreen(on) != 0; }

void Render::SetMaximized(bool on) { platform::ShowWindow(m_window, on ? platform::SW_MAXIMIZE : platform::SW_SHOWNORMAL); }

bool Render::IsMaximized() const {
    return (platform::GetWindowLong(m_window, platform::GWL_STYLE) & platform::WS_MAXIMIZE) != 0;
}

void Render::InvalidateWindow(bool) {
    RECT r{0, 0, m_activeWidth, m_activeHeight};
    // The last argument asks for no erasing of the background; the method's own parameter has no
    // effect.
    platform::InvalidateRect(m_window, &r, false);
}

bool Render::EnableFlipScreen(bool on) {
    if (on == m_flipEnabled) return true;
    m_flipEnabled = on;
    // While flipping is off WM_PAINT copies nothing, so the window needs a repaint when it is
    // turned on again.
    if (on) InvalidateWindow(false);
    return true;
}

void Render::Activate() {
    Logger().Info("Application activated");
    m_applicationActive = true;
    InvalidateWindow(false);
}

void Render::DeActivate() {
    Logger().Info("Application deactivated");
    m_applicationActive = false;
}

platform::POINT Render::GetScreenOffset() const {
    platform::POINT p;
    p.x = static_cast<int32_t>(m_screenState.GetOffsetX());
    p.y = static_cast<int32_t>(m_screenState.GetOffsetY());
    return p;
}

bool Render::PushRenderingLayer(const RenderingLayer& layer) {
    if (!layer.pixels || layer.width < 1 || layer.height < 1) return false;
    // The description is copied but the pixels are not: they stay the caller's and must live until
    // the layer is popped.
    m_layers.push_back(layer);
    return true;
}

bool Render::PopRenderingLayer() {
    // One layer always remains, which is the back buffer's when that could be allocated.
    if (m_layers.size() < 2) return false;
    m_layers.pop_back();
    return true;
}

void Render::ClearScreen(Rgb& colour) {
    if (!m_back) return;
    const Rgba opaque(colour.red, colour.green, colour.blue, 255);
    // Fills the whole buffer, whatever the dirty region or a pushed layer says.
    std::fill(m_back, m_back + static_cast<size_t>(m_width) * m_height, opaque);
    m_pictureDrawn = true;
    InvalidateScreen();
}

// ---- Frame ----

void Render::Flip() {
    // With nothing dirty no draw message is sent at all.
    if (m_dirty.IsEmpty() || !m_back || !m_frontBits) return;
    // Handlers cannot change the region from here on, so they all draw for the same area that is
    // converted below.
    m_dirty.Lock();
    SendMsg(MSG_DRAW, 0, 0);
    // Until the program has drawn something there is no picture to show:
    // the frame goes to the front buffer but not to the window, which stays
    // off the screen until its first picture.
    const bool shown = m_pictureDrawn;
    if (m_flipEnabled) {
        const platform::POINT offset = GetScreenOffset();
        int count = 0;
        // Copied: the list is shared with every other query of the region.
        std::vector<render::Rectangle<int>> rects = [&] {
            auto& list = m_dirty.GetRects(count);
            return std::vector<render::Rectangle<int>>(list.begin(), list.begin() + count);
        }();
        // The window's first picture goes to it whole.
        if (shown && !m_frontDrawn && !rects.empty()) rects.assign(1, render::Rectangle<int>(0, 0, m_width, m_height));
        for (const auto& r : rects) {
            // The window area reaches one pixel further right and down than the rectangle: x = 10
            // and width = 5 without an offset give a right edge of 16.
            RECT w{r.x + offset.x, r.y + offset.y, r.x + offset.x + r.width + 1, r.y + offset.y + r.height + 1};
            if (shown) platform::InvalidateRect(m_window, &w, false);
            // This runs even when the frame is not shown, so the front buffer keeps up with the
            // back buffer.
            ConvertToFront(r);
        }
        if (!rects.empty() && shown) {
            m_frontDrawn = true;
            // Must come before UpdateWindow, which has WM_PAINT handled at once for whatever is
            // still marked invalid.
            ValidateExcluded(offset);
            platform::UpdateWindow(m_window);
        }
    }
    m_dirty.Unlock();
    // With flipping off the region is kept, so its area is still dirty for the first Flip after
    // flipping is turned on.
    if (m_flipEnabled) m_dirty.Clear();
}

void Render::ConvertToFront(const render::Rectangle<int>& r) {
    const int depth = m_bitsPerPixel;
    const size_t stride = static_cast<size_t>(((int64_t(depth) * m_width + 31) >> 5) * 4);
    int64_t x = r.x, y = r.y, w = r.width, h = r.height;
    // The rectangle is cut to the buffer first, since the loops below write without further
    // checks.
    Cut(x, w, 0, m_width);
    Cut(y, h, 0, m_height);
    if (w < 1 || h < 1) return;
    for (int64_t row = y; row < y + h; ++row) {
        const Rgba* in = m_back + row * m_width + x;
        uint8_t* out = m_frontBits + stride * static_cast<size_t>(row);
        switch (depth) {
        case 32:
            if (w == m_width && stride == static_cast<size_t>(m_width) * 4) {
                std::memcpy(out, in, static_cast<size_t>(w * h) * 4);  // whole rows: one block
                return;
            }
            std::memcpy(out + x * 4, in, static_cast<size_t>(w) * 4);
            break;
        case 24:
            for (int64_t i = 0; i < w; ++i) {
                uint8_t* p = out + (x + i) * 3;
                p[0] = in[i].blue;
                p[1] = in[i].green;
                p[2] = in[i].red;
            }
            break;
        case 16:
            for (int64_t i = 0; i < w; ++i) {
                // Five bits per channel, with red highest. Red 255, green 128 and blue 8 give
                // 31744 + 512 + 1 = 0x7E01, stored low byte first as 01 7E.
                const unsigned v = ((in[i].red >> 3) << 10) | ((in[i].green >> 3) << 5) | (in[i].blue >> 3);
                out[(x + i) * 2] = static_cast<uint8_t>(v);
                out[(x + i) * 2 + 1] = static_cast<uint8_t>(v >> 8);
            }
            break;
        case 8:
            for (int64_t i = 0; i < w; ++i) {
                const Rgba& c = in[i];
                // A brightness built from shifts, with green weighing most and blue least. White
                // gives 31 + 1 + 15 + 63 + 3 + 15 + 127 = 255, so the sum never leaves a byte.
                out[x + i] = static_cast<uint8_t>((c.blue >> 3) + (c.red >> 7) + (c.red >> 4) + (c.red >> 2) +
                                                  (c.green >> 6) + (c.green >> 4) + (c.green >> 1));
            }
            break;
        // At other depths the front buffer is left as it is.
        default: return;
        }
    }
}

bool Render::CaptureScreen(const std::string& fileName) {
    if (!m_back) return Logger().Error("CaptureScreen: not created");
    FILE* file = std::fopen(fileName.c_str(), "wb");
    if (!file) return Logger().Error("CaptureScreen: could not open file %s", fileName.c_str());
    // The 800 × 600 top-left part of a buffer that large, else the buffer.
    const bool full = m_width >= 800 && m_height >= 600;
    const int width = full ? 800 : m_width, height = full ? 600 : m_height;
    uint8_t head[54] = {'B', 'M'};
    // Writes the number byte by byte, lowest first, as the bitmap file format wants it on any
    // machine.
    auto put32 = [&head](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) head[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    // The negative height marks rows stored from the top down, so the back buffer can be written
    // in its own order.
    put32(22, static_cast<uint32_t>(-height));
    head[26] = 1;
    head[28] = 32;
    bool ok = std::fwrite(head, 1, sizeof head, file) == sizeof head;
    for (int row = 0; ok && row < height; ++row) {
        // Rows are m_width apart even when only 800 pixels of each are written; that is how the
        // picture is cropped.
        ok = std::fwrite(m_back + static_cast<size_t>(row) * m_width, 4, static_cast<size_t>(width), file) ==
             static_cast<size_t>(width);
    }
    // The flush and the close stand left of ok, so they run after a failed write too and the file
    // is closed in any case.
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

// ---- Drawing ----

bool Render::SourceInside(const Bitmap* src, int sx, int sy, int w, int h) {
    // The sums are made in 64 bits, so a large sx plus w cannot wrap and pass. A rectangle that
    // reaches outside the bitmap is refused, not cut.
    return src && w >= 1 && h >= 1 && sx >= 0 && sy >= 0 && int64_t(sx) + w <= src->GetWidth() &&
           int64_t(sy) + h <= src->GetHeight() && src->GetImage();
}

void Render::Draw(const Bitmap* src, const Target& t, int64_t x, int64_t y, int64_t sx, int64_t sy, int64_t w,
                  int64_t h, int64_t limitX, int64_t limitY, int64_t limitW, int64_t limitH, Op op, int opacity) {
    // Destination cut to the limit and to the target, the source moved along.
    int64_t dx = x, dw = w, dy = y, dh = h;
    Cut(dx, dw, limitX, limitW);
    Cut(dy, dh, limitY, limitH);
    Cut(dx, dw, t.x, t.width);
    Cut(dy, dh, t.y, t.height);
    if (dw < 1 || dh < 1) return;
    // With x = −10, w = 50 and a limit and target that start at 0, dx is 0, dw is 40 and the
    // source starts 10 pixels further right.
    sx += dx - x;
    sy += dy - y;
    const int64_t sw = src->GetWidth();
    for (int64_t r = 0; r < dh; ++r) {
        const Rgba* in = src->GetImage() + (sy + r) * sw + sx;
        // The target's own origin is taken off: for a layer at (100, 50) that is 200 wide, the
        // point (110, 52) is pixel 2 × 200 + 10 = 410.
        Rgba* out = t.pixels + (dy - t.y + r) * t.width + (dx - t.x);
        if (op == Op::Blend) {
            render::BlendRow(out, in, static_cast<size_t>(dw), opacity);
        } else if (op == Op::CopyRows && dw == t.width && dw == sw) {
            std::memcpy(static_cast<void*>(out), in, static_cast<size_t>(dw * dh) * 4);  // whole rows of both
            return;
        } else {
            // The rows of source and target must not overlap, since memcpy does not define the
            // result then.
            std::memcpy(static_cast<void*>(out), in, static_cast<size_t>(dw) * 4);
        }
    }
}

namespace {

// The clip's rectangle cut to the clip, moved into its bitmap.
bool FromClip(const BitmapClip* clip, int& sx, int& sy, int& w, int& h) {
    if (!clip || !clip->GetSource()) return false;
    int64_t x = sx, y = sy, cw = w, ch = h;
    // For a clip 32 wide at x = 100 in its bitmap, sx = 20 and w = 20 become sx = 120 and w = 12.
    // The work is done on copies, so the arguments are unchanged when the result is false.
    Cut(x, cw, 0, clip->GetWidth());
    Cut(y, ch, 0, clip->GetHeight());
    if (cw < 1 || ch < 1) return false;
    sx = static_cast<int>(x + clip->GetX());
    sy = static_cast<int>(y + clip->GetY());
    w = static_cast<int>(cw);
    h = static_cast<int>(ch);
    return true;
}

} // namespace

// Describes a whole bitmap as a target with its origin at (0, 0). The argument is evaluated
// several times, so it should have no side effects.
#define RENDER_BITMAP_TARGET(dst) Target{(dst)->GetImage(), 0, 0, (dst)->GetWidth(), (dst)->GetHeight()}

void Render::Copy(const Bitmap* src, Bitmap* dst, int x, int y, int sx, int sy, int w, int h) {
    if (!dst || !dst->GetImage() || !SourceInside(src, sx, sy, w, h)) return;
    // The limit is the destination rectangle itself, so only the edges of the bitmap cut anything.
    Draw(src, RENDER_BITMAP_TARGET(dst), x, y, sx, sy, w, h, x, y, w, h, Op::Copy, 255);
}

void Render::Copy(const Bitmap* src, Bitmap* dst, int x, int y) {
    if (src) Copy(src, dst, x, y, 0, 0, src->GetWidth(), src->GetHeight());
}

void Render::Copy(const BitmapClip* src, Bitmap* dst, int x, int y, int sx, int sy, int w, int h) {
    if (FromClip(src, sx, sy, w, h)) Copy(src->GetSource(), dst, x, y, sx, sy, w, h);
}

void Render::Copy(const BitmapClip* src, Bitmap* dst, int x, int y) {
    if (src) Copy(src, dst, x, y, 0, 0, src->GetWidth(), src->GetHeight());
}

void Render::CopyForced(const Bitmap* src, Bitmap* dst, int x, int y, int sx, int sy, int w, int h) {
    if (!dst || !dst->GetImage() || !SourceInside(src, sx, sy, w, h)) return;
    // Gives the same pixels as Copy, but CopyRows lets Draw move everything as one block when the
    // rows span both bitmaps.
    Draw(src, RENDER_BITMAP_TARGET(dst), x, y, sx, sy, w, h, x, y, w, h, Op::CopyRows, 255);
}

void Render::CopyForced(const BitmapClip* src, Bitmap* dst, int x, int y, int sx, int sy, int w, int h) {
    if (FromClip(src, sx, sy, w, h)) CopyForced(src->GetSource(), dst, x, y, sx, sy, w, h);
}

void Render::Blit(const Bitmap* src, Bitmap* dst, int x, int y, int sx, int sy, int w, int h, int opacity) {
    // An opacity below 1 draws nothing, and values above 255 count as 255.
    if (opacity < 1 || !dst || !dst->GetImage() || !SourceInside(src, sx, sy, w, h)) return;
    Draw(src, RENDER_BITMAP_TARGET(dst), x, y, sx, sy, w, h, x, y, w, h, Op::Blend, std::min(opacity, 255));
}

void Render::Blit(const Bitmap* src, Bitmap* dst, int x, int y, int opacity) {
    if (src) Blit(src, dst, x, y, 0, 0, src->GetWidth(), src->GetHeight(), opacity);
}

void Render::Blit(const BitmapClip* src, Bitmap* dst, int x, int y, int sx, int sy, int w, int h, int opacity) {
    if (FromClip(src, sx, sy, w, h)) Blit(src->GetSource(), dst, x, y, sx, sy, w, h, opacity);
}

void Render::Blit(const BitmapClip* src, Bitmap* dst, int x, int y, int opacity) {
    if (src) Blit(src, dst, x, y, 0, 0, src->GetWidth(), src->GetHeight(), opacity);
}

void Render::CopyTiled(const BitmapClip* clip, Bitmap* dst, int x, int y, int sx, int sy, int w, int h) {
    if (!clip || !dst || w < 1 || h < 1 || clip->GetWidth() < 1 || clip->GetHeight() < 1) return;
    // An area 100 wide with tiles of 32 takes (100 + 31) / 32 = 4 columns, and the last tile is
    // cut to 4 pixels.
    const int64_t cw = clip->GetWidth(), ch = clip->GetHeight();
    // Whole tiles, then one cut tile where the area ends inside one.
    const int64_t columns = (w + cw - 1) / cw, rows = (h + ch - 1) / ch;
    // Only the tiles that reach into the destination: the first whose end
    // passes 0, up to the last that starts before the bitmap's edge.
    auto reach = [](int64_t at, int64_t size, int64_t limit, int64_t count, int64_t& first, int64_t& end) {
        // With at = −70 and size 32, tiles 0 and 1 end at −38 and −6, so the first is 70 / 32 = 2.
        // For a limit of 50 the end is 151 / 32 = 4: tile 3 starts at 26, and tile 4 would start
        // at 58.
        first = at >= 0 ? 0 : -at / size;
        end = limit <= at ? 0 : std::min(count, (limit - at + size - 1) / size);
    };
    int64_t firstColumn, endColumn, firstRow, endRow;
    reach(x, cw, dst->GetWidth(), columns, firstColumn, endColumn);
    reach(y, ch, dst->GetHeight(), rows, firstRow, endRow);
    for (int64_t j = firstRow; j < endRow; ++j) {
        const int64_t ty = y + ch * j, th = std::min(ch, int64_t(h) - ch * j);
        for (int64_t i = firstColumn; i < endColumn; ++i) {
            const int64_t tx = x + cw * i, tw = std::min(cw, int64_t(w) - cw * i);
            Copy(clip, dst, static_cast<int>(tx), static_cast<int>(ty), sx, sy, static_cast<int>(tw),
                 static_cast<int>(th));
        }
    }
}

void Render::VerticalFlip(const BitmapClip* clip, Bitmap* dst) {
    if (!clip || !clip->GetSource() || !dst || !dst->GetImage() || clip->GetWidth() < 1 || clip->GetHeight() < 1 ||
        dst->GetWidth() != clip->GetWidth() || dst->GetHeight() != clip->GetHeight()) {
        return;
    }
    // The clip's rectangle may reach past its bitmap, and the loop below reads whole rows without
    // a check.
    if (!SourceInside(clip->GetSource(), clip->GetX(), clip->GetY(), clip->GetWidth(), clip->GetHeight())) return;
    const Bitmap* src = clip->GetSource();
    for (int r = 0; r < clip->GetHeight(); ++r) {
        const Rgba* in = src->GetImage() + static_cast<size_t>(clip->GetY() + r) * src->GetWidth() + clip->GetX();
        // Row r lands in row height − 1 − r, so with three rows the first and last change places.
        Rgba* out = dst->GetImage() + static_cast<size_t>(clip->GetHeight() - 1 - r) * dst->GetWidth();
        std::memcpy(static_cast<void*>(out), in, static_cast<size_t>(clip->GetWidth()) * 4);
    }
}

void Render::Copy(const Bitmap* src, int x, int y, int sx, int sy, int w, int h) {
    // Goes straight to the back buffer even when another layer is pushed, unlike Blit, which draws
    // to the top layer.
    if (!m_flipEnabled || !m_back || !SourceInside(src, sx, sy, w, h)) return;
    m_pictureDrawn = true;
    const Target back{m_back, 0, 0, m_width, m_height};
    int count = 0;
    // The list is shared with other queries of the region. It is used without a copy because Draw
    // makes no such query inside the loop.
    auto& rects = m_dirty.GetRects(count);
    for (int i = 0; i < count; ++i) {
        const auto& r = rects[static_cast<size_t>(i)];
        Draw(src, back, x, y, sx, sy, w, h, r.x, r.y, r.width, r.height, Op::Copy, 255);
    }
}

void Render::Copy(const Bitmap* src, int x, int y) {
    if (src) Copy(src, x, y, 0, 0, src->GetWidth(), src->GetHeight());
}

void Render::Copy(const BitmapClip* src, int x, int y, int sx, int sy, int w, int h) {
    if (FromClip(src, sx, sy, w, h)) Copy(src->GetSource(), x, y, sx, sy, w, h);
}

void Render::Copy(const BitmapClip* src, int x, int y) {
    if (src) Copy(src, x, y, 0, 0, src->GetWidth(), src->GetHeight());
}

void Render::DrawToLayer(const Bitmap* src, int x, int y, int sx, int sy, int w, int h, Op op, int opacity) {
    if (m_layers.empty() || !SourceInside(src, sx, sy, w, h)) return;
    const RenderingLayer& l = m_layers.back();
    // Only drawing into the back buffer counts as a picture for Flip; a caller's own layer does
    // not.
    if (l.pixels == m_back) m_pictureDrawn = true;
    const Target layer{l.pixels, l.x, l.y, l.width, l.height};
    int count = 0;
    auto& rects = m_dirty.GetRects(count);
    for (int i = 0; i < count; ++i) {
        // Each dirty rectangle cut to the layer; one outside is skipped.
        int64_t rx = rects[static_cast<size_t>(i)].x, rw = rects[static_cast<size_t>(i)].width;
        int64_t ry = rects[static_cast<size_t>(i)].y, rh = rects[static_cast<size_t>(i)].height;
        // Layers are placed in the same coordinates as the dirty rectangles, so the two can be cut
        // against each other directly.
        Cut(rx, rw, l.x, l.width);
        Cut(ry, rh, l.y, l.height);
        if (rw < 1 || rh < 1) continue;
        Draw(src, layer, x, y, sx, sy, w, h, rx, ry, rw, rh, op, opacity);
    }
}

void Render::Blit(const Bitmap* src, int x, int y, int sx, int sy, int w, int h, int opacity) {
    if (opacity >= 1) DrawToLayer(src, x, y, sx, sy, w, h, Op::Blend, std::min(opacity, 255));
}

void Render::Blit(const Bitmap* src, int x, int y, int opacity) {
    if (src) Blit(src, x, y, 0, 0, src->GetWidth(), src->GetHeight(), opacity);
}

void Render::Blit(const BitmapClip* src, int x, int y, int sx, int sy, int w, int h, int opacity) {
    if (FromClip(src, sx, sy, w, h)) Blit(src->GetSource(), x, y, sx, sy, w, h, opacity);
}

void Render::Blit(const BitmapClip* src, int x, int y, int opacity) {
    if (src) Blit(src, x, y, 0, 0, src->GetWidth(), src->GetHeight(), opacity);
}

void Render::BlitForced(const Bitmap* src, int x, int y, int sx, int sy, int w, int h) {
    // Replaces the pixels, alpha included, but still only within the dirty rectangles of the top
    // layer.
    DrawToLayer(src, x, y, sx, sy, w, h, Op::CopyRows, 255);
}

void Render::BlendRect(int64_t x, int64_t y, int64_t w, int64_t h, const Rgba& colour) {
    // Callers must make sure that there is a layer, since back() on an empty list is undefined;
    // FillRect and FrameRect test for it. The dirty region plays no part here.
    const RenderingLayer& l = m_layers.back();
    if (l.pixels == m_back) m_pictureDrawn = true;
    Cut(x, w, l.x, l.width);
    Cut(y, h, l.y, l.height);
    if (w < 1 || h < 1) return;
    for (int64_t r = y; r < y + h; ++r) {
        Rgba* out = l.pixels + (r - l.y) * l.width + (x - l.x);
        for (int64_t c = 0; c < w; ++c) render::BlendPixel(out[c], colour, 255);
    }
}

void Render::FillRect(int x, int y, int w, int h, const Rgba& colour) {
    if (m_layers.empty()) {
        Logger().Error("Render::FillRect: no rendering layer");
        return;
    }
    BlendRect(x, y, w, h, colour);
}

void Render::FrameRect(int x, int y, int w, int h, const Rgba& colour, int thickness) {
    if (m_layers.empty()) {
        Logger().Error("Render::FrameRect: no rendering layer");
        return;
    }
    if (thickness < 1 || colour.alpha == 0) return;
    // The strips would overlap, so the whole area is filled: a width of 5 with thickness 3 goes
    // this way, as 5 / 2 is 2.
    if (thickness > w / 2 || thickness > h / 2) {
        BlendRect(x, y, w, h, colour);
        return;
    }
    const RenderingLayer& l = m_layers.back();
    int64_t cx = x, cw = w, cy = y, ch = h;
    // The frame is drawn around the part inside the layer. With x = −10, w = 50 and a layer that
    // starts at 0, the left strip is at 0.
    Cut(cx, cw, l.x, l.width);
    Cut(cy, ch, l.y, l.height);
    if (cw < 1 || ch < 1) return;
    BlendRect(cx, cy, cw, thickness, colour);
    BlendRect(cx, cy + ch - thickness, cw, thickness, colour);
    // The side strips leave out the rows of the top and bottom strips, so a translucent corner is
    // not blended by a side strip as well. When no rows are left between them, BlendRect draws
    // nothing.
    BlendRect(cx, cy + thickness, thickness, ch - 2 * thickness, colour);
    BlendRect(cx + cw - thickness, cy + thickness, thickness, ch - 2 * thickness, colour);
}

void Render::ValidateExcluded(const platform::POINT& offset) {
    int excluded = 0;
    auto& list = m_exclude.GetRects(excluded);
    for (int i = 0; i < excluded; ++i) {
        const auto& e = list[static_cast<size_t>(i)];
        RECT w{e.x + offset.x, e.y + offset.y, e.x + offset.x + e.width, e.y + offset.y + e.height};
        // Takes the area out of what the window still has to repaint, so the next paint leaves
        // these pixels alone.
        platform::ValidateRect(m_window, &w);
    }
}

// ---- Window messages ----

long Render::WinMsgHandler(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    // After Exit m_window is null, and no message is handled then.
    if (window != m_window || !m_window) return 0;
    switch (message) {
    case platform::WM_PAINT: {
        const platform::POINT offset = GetScreenOffset();
        // Must come before BeginPaint, which fixes the area that painting may touch.
        ValidateExcluded(offset);
        PAINTSTRUCT paint;
        HDC dc = platform::BeginPaint(m_window, &paint);
        // Before the first frame the front buffer holds no picture: the
        // window shows none (it goes to the screen with the first frame)
        // rather than a black one.
        if (dc && m_flipEnabled && m_front && m_frontDrawn) {
            HPALETTE previous = m_greyPalette ? platform::SelectPalette(dc, m_greyPalette, false) : nullptr;
            platform::BitBlt(dc, offset.x, offset.y, m_activeWidth, m_activeHeight, m_memoryDC, 0, 0, platform::SRCCOPY);
            if (m_greyPalette) platform::SelectPalette(dc, previous, false);
        }
        // Begin and end run even when nothing is copied: they mark the window as painted, and
        // without them WM_PAINT would keep coming.
        platform::EndPaint(m_window, &paint);
        return 0;
    }
    case platform::WM_SIZE:
        if (wParam == platform::SIZE_RESTORED || wParam == platform::SIZE_MAXIMIZED) {
            Activate();
            m_screenState.CalculateOffsets();
        } else if (wParam == platform::SIZE_MINIMIZED) {
            DeActivate();
        } else {
            m_screenState.CalculateOffsets();
        }
        return 0;
    case platform::WM_ACTIVATEAPP:
        if (wParam == 1) Activate();
        else DeActivate();
        return 0;
    case platform::WM_DISPLAYCHANGE:
        m_screenState.Update();
        // The colour depth may have changed, which concerns only the front bitmap; the back buffer
        // has four bytes per pixel at any depth.
        CreateFrontBuffer();
        return 0;
    case platform::WM_SYSCOMMAND:
        // Registered messages skip the default procedure: pass on all but
        // the keyboard menu.
        if ((wParam & 0xFFF0) != platform::SC_KEYMENU) platform::DefWindowProc(window, message, wParam, lParam);
        return 0;
    case platform::WM_QUERYNEWPALETTE:
    case platform::WM_PALETTECHANGED: {
        // The window's own palette change is ignored, so that realizing the palette does not
        // answer itself.
        if (message == platform::WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) == m_window) return 0;
        if (!m_greyPalette) return 0;
        HPALETTE previous = platform::SelectPalette(m_windowDC, m_greyPalette, false);
        // A positive result means that palette entries were mapped anew, so the picture has to be
        // converted and shown again.
        if (platform::RealizePalette(m_windowDC) > 0) InvalidateScreen();
        platform::SelectPalette(m_windowDC, previous, false);
        return 1;
    }
    default: return 0;
    }
}
