#pragma once
// The updater's sign: a small window over the middle of the window it
// follows (the installer's, the lobby host's), else of the screen, with one
// line of text ("Updating the casino...", "Starting the casino..."), so that
// a person sees that something happens while the updater works between the
// installer's end (or the client's, for an update) and the client's own
// window. It is no box: nothing waits for the person, and it goes by itself.
// Shown only where windows go to a screen.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace patchrun {

constexpr char kUpdatingText[] = "Updating the casino...";
constexpr char kStartingText[] = "Starting the casino...";

class Sign {
public:
    Sign() = default;
    ~Sign() { Hide(); }
    Sign(const Sign&) = delete;
    Sign& operator=(const Sign&) = delete;

    // Shows the text: in a window made for it on the first call, and again
    // once hidden; without a screen, nothing.
    void Show(const std::string& text);
    // The window goes.
    void Hide();
    bool Shown() const { return window_ != nullptr; }
    // Sleeps ms in all, handing the screen's events to the window in between
    // (a window that was covered is drawn again).
    void Sleep(uint32_t ms);

    // The picture of the sign with the text: 32-bit pixels (blue, green,
    // red, alpha), top-down, width x height, at least as large as width x
    // height were: a panel framed in gold, the text light in its middle,
    // in the font file; in the built-in font where there is none or it
    // cannot draw. Characters without a glyph of the built-in font take the
    // room of one and draw nothing.
    static std::vector<uint8_t> Draw(const std::string& text, const std::string& fontFile, int& width, int& height);

private:
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void Pump();

    HWND window_ = nullptr;
    bool noScreen_ = false;
    bool fontLooked_ = false;
    std::string font_;  // the kit's font file, empty when it is missing
    std::string text_;
    std::vector<uint8_t> picture_;
    int width_ = 0;
    int height_ = 0;
    // The top-left corner, chosen when the window is made.
    int left_ = 0;
    int top_ = 0;
};

}  // namespace patchrun
