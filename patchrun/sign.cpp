#include "patchrun/sign.h"

#include <algorithm>

#include "patchrun/log.h"
#include "platform/clock.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace patchrun {
namespace {

const Log& Logger() {
    static const Log log("patchrun.sign");
    return log;
}

constexpr char kClassName[] = "PatchrunSign";
// The font: cells of 5 x 9 dots (two rows below the line), each dot a
// square of kScale pixels, one column of room after each.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 9;
constexpr int kScale = 2;
constexpr int kAdvance = (kGlyphWidth + 1) * kScale;
constexpr int kMarginX = 24;
constexpr int kMarginY = 20;
constexpr uint32_t kPaper = 0xF2F2F2;
constexpr uint32_t kInk = 0x202020;
constexpr uint32_t kFrame = 0x505050;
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

const Glyph* GlyphOf(char c) {
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.c == c) return &glyph;
    }
    return nullptr;
}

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

// The top-left corner of a picture of that size in the middle of the work
// area.
platform::POINT PlaceOf(int width, int height) {
    RECT area{0, 0, 0, 0};
    platform::GetWorkArea(&area);
    return platform::POINT{area.left + std::max(0, (area.right - area.left - width) / 2),
                           area.top + std::max(0, (area.bottom - area.top - height) / 2)};
}

}  // namespace

std::vector<uint8_t> Sign::Draw(const std::string& text, int& width, int& height) {
    width = 2 * kMarginX + static_cast<int>(text.size()) * kAdvance - kScale;
    height = 2 * kMarginY + kGlyphHeight * kScale;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    Fill(pixels, width, 0, 0, width, height, kFrame);
    Fill(pixels, width, 1, 1, width - 2, height - 2, kPaper);
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = GlyphOf(text[i]);
        if (!glyph) continue;
        const int left = kMarginX + static_cast<int>(i) * kAdvance;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                if (glyph->rows[row][column] != '#') continue;
                Fill(pixels, width, left + column * kScale, kMarginY + row * kScale, kScale, kScale, kInk);
            }
        }
    }
    return pixels;
}

void Sign::Show(const std::string& text) {
    if (noScreen_ || (window_ && text == text_)) return;
    text_ = text;
    picture_ = Draw(text, width_, height_);
    if (!window_) {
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
        window_ = platform::CreateWindowEx(0, kClassName, text, platform::WS_POPUP, place.x, place.y, width_, height_,
                                           nullptr, nullptr);
        if (!window_) return;
        if (platform::GetWindowBackend() != platform::WindowBackend::Sdl) {
            // No screen: no one to see it.
            platform::DestroyWindow(window_);
            window_ = nullptr;
            noScreen_ = true;
            return;
        }
        platform::SetWindowLongPtr(window_, platform::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
        Logger().Info("The sign shows: %s", text.c_str());
    } else {
        platform::SetWindowText(window_, text);
        Logger().Info("The sign says: %s", text.c_str());
    }
    const platform::POINT place = PlaceOf(width_, height_);
    platform::SetWindowPos(window_, platform::HWND_TOP, place.x, place.y, width_, height_, 0);
    platform::ShowWindow(window_, platform::SW_SHOW);
    Paint();
    Pump();
}

void Sign::Hide() {
    if (!window_) return;
    platform::DestroyWindow(window_);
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
        std::copy(picture_.begin(), picture_.end(), static_cast<uint8_t*>(bits));
        HGDIOBJ before = platform::SelectObject(memory, bitmap);
        platform::BitBlt(screen, 0, 0, width_, height_, memory, 0, 0, platform::SRCCOPY);
        platform::SelectObject(memory, before);
        platform::DeleteObject(bitmap);
    }
    platform::DeleteDC(memory);
    platform::ReleaseDC(window_, screen);
}

LRESULT Sign::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != platform::WM_PAINT) return platform::DefWindowProc(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    platform::BeginPaint(window, &paint);
    platform::EndPaint(window, &paint);
    if (auto* sign = reinterpret_cast<Sign*>(platform::GetWindowLongPtr(window, platform::GWLP_USERDATA))) {
        sign->Paint();
    }
    return 0;
}

}  // namespace patchrun
