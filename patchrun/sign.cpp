/*
 * Puts one line of text on the screen in a small window of its own and keeps it drawn while the
 * updater works. Show has Draw turn the text into a picture in memory, makes the window if there
 * is none and copies the picture into it through Paint; when the window asks to be drawn again,
 * Procedure calls Paint with the same picture. Such requests arrive only while messages are handed
 * over, so long waits must go through Sign::Sleep, which calls Pump between short slices. Once a
 * window turns out to have no screen, the object shows nothing more.
 */
#include "patchrun/sign.h"

#include <algorithm>
#include <string>

#include "patchrun/log.h"
#include "platform/clock.h"
#include "platform/fontfiles.h"
#include "platform/gdi.h"
#include "platform/process.h"
#include "platform/textline.h"
#include "platform/window.h"

namespace patchrun {
namespace {

const Log& Logger() {
    static const Log log("patchrun.sign");
    return log;
}

constexpr char kClassName[] = "PatchrunSign";
// The kit's look, that of the installer's boxes: a panel framed in gold,
// the text light in the kit's title font.
constexpr char kFontName[] = "DejaVuSans-Bold.ttf";
constexpr int kFontPixels = 16;
// Colours are 0xRRGGBB; Fill writes the lowest byte first, which gives the blue, green, red order
// of the picture.
constexpr uint32_t kPanel = 0x242C46;
constexpr uint32_t kGold = 0xD6B25A;
constexpr uint32_t kText = 0xEBEBEB;
constexpr int kFrameWidth = 2;
constexpr int kMarginX = 24;
constexpr int kMarginY = 18;
// The built-in font, where the kit's font is missing: cells of 5 x 9 dots
// (two rows below the line), each dot a square of kScale pixels, one
// column of room after each.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 9;
constexpr int kScale = 2;
constexpr int kAdvance = (kGlyphWidth + 1) * kScale;
// The screen's events are handed over at least this often while it waits.
constexpr uint32_t kPumpMs = 50;

struct Glyph {
    char c;
    const char* rows[kGlyphHeight];
};

// The characters of the sign's texts.
constexpr Glyph kGlyphs[] = {
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####.", ".....", "....."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", ".....", "....."}},
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####", ".....", "....."}},
    {'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###.", ".....", "....."}},
    {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####", ".....", "....."}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###.", ".....", "....."}},
    {'g', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
    {'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#", ".....", "....."}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###.", ".....", "....."}},
    {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#", ".....", "....."}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###.", ".....", "....."}},
    {'p', {".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", ".....", "....."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####.", ".....", "....."}},
    {'t', {".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##.", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##..", ".....", "....."}},
};

// Null for a character that has no glyph, the space among them; DrawBuiltIn then only moves on.
const Glyph* GlyphOf(char c) {
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.c == c) return &glyph;
    }
    return nullptr;
}

// The text's colour over the panel's, cover parts of 255.
uint32_t TextOverPanel(uint8_t cover) {
    uint32_t colour = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int panel = (kPanel >> shift) & 0xFF, text = (kText >> shift) & 0xFF;
        // Each channel moves from panel to text by cover / 255, and + 127 rounds to the nearest
        // step. For blue at cover 128: 70 + (165 * 128 + 127) / 255 = 70 + 83 = 153. Cover 0 gives
        // the panel and 255 the text exactly. The text is lighter than the panel in every channel,
        // so the sum is not negative.
        colour |= static_cast<uint32_t>(panel + ((text - panel) * cover + 127) / 255) << shift;
    }
    return colour;
}

// Does not clip: the rectangle must lie inside the picture. Draw keeps to this by sizing the
// picture around the text and its margins.
void Fill(std::vector<uint8_t>& pixels, int width, int x, int y, int w, int h, uint32_t colour) {
    for (int row = y; row < y + h; ++row) {
        for (int column = x; column < x + w; ++column) {
            uint8_t* p = &pixels[(static_cast<size_t>(row) * width + column) * 4];
            p[0] = colour & 0xFF;
            p[1] = (colour >> 8) & 0xFF;
            p[2] = (colour >> 16) & 0xFF;
            p[3] = 0xFF;
        }
    }
}

// The text in the built-in font, its top-left corner at (left, top).
void DrawBuiltIn(std::vector<uint8_t>& pixels, int width, const std::string& text, int left, int top) {
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = GlyphOf(text[i]);
        if (!glyph) continue;
        // The place follows from the index, so a skipped character keeps its room and the rest
        // stays aligned.
        const int x = left + static_cast<int>(i) * kAdvance;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                if (glyph->rows[row][column] != '#') continue;
                Fill(pixels, width, x + column * kScale, top + row * kScale, kScale, kScale, kText);
            }
        }
    }
}

// The top-left corner of a picture of that size in the middle of the
// window of the program that started the updater (the installer's, the
// lobby host's), which it follows; in the middle of the work area when that
// program passed none (a person's start).
platform::POINT PlaceOf(int width, int height) {
    RECT area{0, 0, 0, 0};
    if (platform::StarterWindow(&area)) {
        Logger().Info("The sign stands over the starter's window (%d,%d-%d,%d)", area.left, area.top, area.right,
                      area.bottom);
    } else {
        platform::GetWorkArea(&area);
    }
    // An area smaller than the sign gives a negative half, which max turns into 0: the sign then
    // starts at the area's top-left corner. An area from 100 to 500 and a width of 310 give 100 +
    // 45 = 145.
    return platform::POINT{area.left + std::max(0, (area.right - area.left - width) / 2),
                           area.top + std::max(0, (area.bottom - area.top - height) / 2)};
}

}  // namespace

std::vector<uint8_t> Sign::Draw(const std::string& text, const std::string& fontFile, int& width, int& height) {
    platform::TextLine line;
    const bool drawn = !fontFile.empty() && platform::DrawTextLine(fontFile, kFontPixels, text, line);
    // The last character needs no room after it, hence - kScale, and max keeps an empty text at 0.
    // The 22 characters of "Updating the casino..." take 22 * 12 - 2 = 262 pixels and, with both
    // margins, a width of 310.
    const int textWidth = drawn ? line.width : std::max(0, static_cast<int>(text.size()) * kAdvance - kScale);
    const int textHeight = drawn ? line.height : kGlyphHeight * kScale;
    width = std::max(width, 2 * kMarginX + textWidth);
    height = std::max(height, 2 * kMarginY + textHeight);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    Fill(pixels, width, 0, 0, width, height, kGold);
    Fill(pixels, width, kFrameWidth, kFrameWidth, width - 2 * kFrameWidth, height - 2 * kFrameWidth, kPanel);
    const int left = (width - textWidth) / 2, top = (height - textHeight) / 2;
    if (!drawn) {
        DrawBuiltIn(pixels, width, text, left, top);
        return pixels;
    }
    for (int y = 0; y < line.height; ++y) {
        for (int x = 0; x < line.width; ++x) {
            const uint8_t cover = line.coverage[static_cast<size_t>(y) * line.width + x];
            if (cover) Fill(pixels, width, left + x, top + y, 1, 1, TextOverPanel(cover));
        }
    }
    return pixels;
}

void Sign::Show(const std::string& text) {
    if (noScreen_ || (window_ && text == text_)) return;
    if (!fontLooked_) {
        // Set before the search, so a missing font is looked for and reported only once.
        fontLooked_ = true;
        font_ = platform::FindFontFile(kFontName);
        if (font_.empty()) Logger().Info("No font %s: the sign draws its own", kFontName);
    }
    text_ = text;
    if (!window_) {
        // One size for all its texts: the screen's window stays where it
        // is made.
        width_ = height_ = 0;
        // These pictures are thrown away; the calls are made only to let width_ and height_ grow
        // to the largest text.
        for (const std::string& each : {std::string(kUpdatingText), std::string(kStartingText), text}) {
            Draw(each, font_, width_, height_);
        }
    }
    picture_ = Draw(text, font_, width_, height_);
    bool made = false;
    if (!window_) {
        // The class is registered once for the whole process, and a failure is remembered too.
        static const bool registered = [] {
            platform::WindowClass windowClass;
            windowClass.proc = &Sign::Procedure;
            windowClass.name = kClassName;
            return platform::RegisterWindowClass(windowClass) != 0;
        }();
        if (!registered) return;
        // Made at its place: the screen's window stays where it is made
        // (SetWindowPos places the layer's record, not the screen's window).
        const platform::POINT place = PlaceOf(width_, height_);
        left_ = place.x;
        top_ = place.y;
        window_ = platform::CreateWindowEx(0, kClassName, text, platform::WS_POPUP, left_, top_, width_, height_,
                                           nullptr, nullptr);
        if (!window_) return;
        if (platform::GetWindowBackend() != platform::WindowBackend::Sdl) {
            // No screen: no one to see it.
            platform::DestroyWindow(window_);
            window_ = nullptr;
            noScreen_ = true;
            return;
        }
        // The window holds this object's address, so the object must not go before it; the
        // destructor calls Hide for that. Messages that come before this line find no address, and
        // Procedure skips the drawing.
        platform::SetWindowLongPtr(window_, platform::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
        made = true;
    } else {
        platform::SetWindowText(window_, text);
    }
    platform::SetWindowPos(window_, platform::HWND_TOP, left_, top_, width_, height_, 0);
    platform::ShowWindow(window_, platform::SW_SHOW);
    Paint();
    Pump();
    // Told once the screen has the words.
    Logger().Info(made ? "The sign shows: %s" : "The sign says: %s", text.c_str());
}

void Sign::Hide() {
    if (!window_) return;
    platform::DestroyWindow(window_);
    // Cleared before Pump, so that Paint does nothing if a late message still reaches it; the next
    // Show makes a new window.
    window_ = nullptr;
    Pump();
    Logger().Info("The sign goes");
}

void Sign::Sleep(uint32_t ms) {
    if (!window_) {
        platform::Sleep(ms);
        return;
    }
    while (ms > 0) {
        // 120 ms become slices of 50, 50 and 20; the time that Pump takes comes on top.
        const uint32_t slice = std::min(ms, kPumpMs);
        platform::Sleep(slice);
        ms -= slice;
        Pump();
    }
}

void Sign::Pump() {
    platform::MSG message;
    while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE)) platform::DispatchMessage(&message);
}

void Sign::Paint() {
    if (!window_) return;
    HDC screen = platform::GetDC(window_);
    HDC memory = platform::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = platform::BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = platform::CreateDIBSection(memory, &info, platform::DIB_RGB_COLORS, &bits);
    if (bitmap && bits) {
        // The bitmap has the size that Draw gave the picture, and rows of 32-bit pixels need no
        // padding, so the bytes match one to one.
        std::copy(picture_.begin(), picture_.end(), static_cast<uint8_t*>(bits));
        HGDIOBJ before = platform::SelectObject(memory, bitmap);
        platform::BitBlt(screen, 0, 0, width_, height_, memory, 0, 0, platform::SRCCOPY);
        // GDI does not delete a bitmap that is still selected, so the earlier one goes back first.
        platform::SelectObject(memory, before);
        platform::DeleteObject(bitmap);
    }
    platform::DeleteDC(memory);
    platform::ReleaseDC(window_, screen);
}

LRESULT Sign::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != platform::WM_PAINT) return platform::DefWindowProc(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    // BeginPaint and EndPaint mark the window as drawn; without them WM_PAINT would keep coming.
    // Paint draws afterwards through a context of its own, over the whole window.
    platform::BeginPaint(window, &paint);
    platform::EndPaint(window, &paint);
    if (auto* sign = reinterpret_cast<Sign*>(platform::GetWindowLongPtr(window, platform::GWLP_USERDATA))) {
        sign->Paint();
    }
    return 0;
}

}  // namespace patchrun
