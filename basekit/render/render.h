#pragma once
// The process-wide renderer: the screen and back buffer of the main window.
// Until the drawing code lands it keeps only the window, the size and the
// dirty mark that Flip clears.
#include "platform/wintypes.h"

class Render {
public:
    static Render& Instance();
    Render(const Render&) = delete;
    Render& operator=(const Render&) = delete;

    // False without a window or with a size below 1 by 1.
    bool Init(HWND window, int width, int height);
    // Copies the dirty regions to the window (when the screen is ready) and
    // clears them.
    void Flip();
    void Exit();

    void InvalidateScreen() { m_invalidated = true; }
    bool IsInvalidated() const { return m_invalidated; }
    bool IsReady() const { return m_window != nullptr; }
    HWND GetWindow() const { return m_window; }
    unsigned long GetFlipCount() const { return m_flips; }

private:
    Render() = default;
    ~Render() = default;

    HWND m_window = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_invalidated = false;
    unsigned long m_flips = 0;
};
