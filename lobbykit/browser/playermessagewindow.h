#pragma once
// The player-message window: an HTML page or text in a borderless window
// of its own that lies over a rectangle of the main window and follows it
// when the main window moves or changes size. The page is drawn by the
// maker's browser library "notepane.dll" (libnotepane.so), loaded by name
// and driven through four functions; no such library ships for Linux, so
// `Init` fails there and the window never exists.
#include <string>

#include "basekit/foundation/messaging/winmsg.h"
#include "platform/wintypes.h"
#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API Browser : public CWinMsg {
public:
    // The library's functions (the window holding the browser object).
    using EmbedFunction = long (*)(HWND window);
    using DisplayFunction = long (*)(HWND window, const char* text);

    Browser() = default;
    // Copies would share the library and the window, and free the library
    // twice: there are none.
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    ~Browser() override;

    // Loads the library and finds its four functions.
    bool Init();
    // Makes the window (a hidden "STATIC" popup owned by parent) at x, y of
    // the parent's rectangle and embeds the browser object when loaded.
    void CreateBrowserWindow(HWND parent, int x, int y, int width, int height);
    void DisplayPage(std::string url);
    void DisplayString(const char* html);
    void ShowWindow(bool show);
    void DeleteBrowserWindow();
    void Destroy();

    // The main window's WM_MOVE and WM_SIZE.
    long WinMsgHandler(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) override;

    HWND GetBrowserWindow() const { return m_browserWindow; }
    bool IsLoaded() const { return m_loaded; }
    bool IsCreated() const { return m_created; }

private:
    void UpdatePosition();

    EmbedFunction m_embedBrowserObject = nullptr;
    EmbedFunction m_unEmbedBrowserObject = nullptr;
    DisplayFunction m_displayHTMLPage = nullptr;
    DisplayFunction m_displayHTMLStr = nullptr;
    void* m_library = nullptr;
    HWND m_browserWindow = nullptr;
    HWND m_parentWindow = nullptr;
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    bool m_created = false;
    bool m_loaded = false;
};

} // namespace common
