/*
 * Shows HTML in a popup window through functions found in a library at run time. Init has to
 * succeed before CreateBrowserWindow can embed anything, and the display, show and delete calls do
 * nothing until that has happened. From then on the main window's move and size messages re-place
 * the popup from the rectangle stored at creation. Destroy goes in reverse: first the browser
 * object, then the library whose code releases it.
 */
#include "lobbykit/browser/playermessagewindow.h"

#include <cstdlib>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/render/render.h"
#include "platform/dynlib.h"
#include "platform/window.h"

namespace common {
namespace {

ZR_MODULE_LOG(Logger, "common.browser")

constexpr const char* kLibrary = "notepane.dll";

// The cast is unchecked, so F must match the exported function's real signature. A null address
// stays null, which Init tests for.
template <typename F>
F Find(void* library, const char* name) {
    return reinterpret_cast<F>(platform::GetProcAddress(library, name));
}

} // namespace

Browser::~Browser() { Destroy(); }

bool Browser::Init() {
    m_library = platform::LoadLibrary(kLibrary);
    if (!m_library) return Logger().Error("Init: Could not load browser.dll");
    m_embedBrowserObject = Find<EmbedFunction>(m_library, "EmbedBrowserObject");
    m_unEmbedBrowserObject = Find<EmbedFunction>(m_library, "UnEmbedBrowserObject");
    m_displayHTMLPage = Find<DisplayFunction>(m_library, "DisplayHTMLPage");
    m_displayHTMLStr = Find<DisplayFunction>(m_library, "DisplayHTMLStr");
    // One missing function fails the whole Init, so the calls through these pointers need no null
    // tests of their own.
    if (!m_embedBrowserObject || !m_unEmbedBrowserObject || !m_displayHTMLPage || !m_displayHTMLStr) {
        return Logger().Error("Init: Could not locate functions in browser.dll");
    }
    m_loaded = true;
    return true;
}

void Browser::CreateBrowserWindow(HWND parent, int x, int y, int width, int height) {
    HWND window = platform::CreateWindowEx(0, "STATIC", "", platform::WS_POPUP, x, y, width, height, parent,
                                           ThisInstance);
    if (!window || !m_loaded) return;
    m_browserWindow = window;
    m_parentWindow = parent;
    m_embedBrowserObject(window);
    m_created = true;
    RegisterWinMsg(this, platform::WM_SIZE);
    RegisterWinMsg(this, platform::WM_MOVE);
    m_left = x;
    m_top = y;
    // The rectangle is kept as edges relative to the parent; UpdatePosition turns them back into a
    // size.
    m_right = x + width;
    m_bottom = y + height;
    UpdatePosition();
}

// With the parent's left edge at 100, a screen offset of 8 and m_left 20, the popup lands at
// screen x 128. SWP_NOZORDER keeps its stacking place and makes the null window argument ignored.
void Browser::UpdatePosition() {
    RECT parent{0, 0, 0, 0};
    platform::GetWindowRect(m_parentWindow, &parent);
    const platform::POINT offset = Render::Instance().GetScreenOffset();
    platform::SetWindowPos(m_browserWindow, nullptr, parent.left + offset.x + m_left, parent.top + offset.y + m_top,
                           m_right - m_left, std::abs(m_bottom - m_top), platform::SWP_NOZORDER);
}

long Browser::WinMsgHandler(HWND, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (message == platform::WM_MOVE) {
        UpdatePosition();
    } else if (message == platform::WM_SIZE) {
        if (wParam == platform::SIZE_MINIMIZED) {
            ShowWindow(false);
        } else {
            ShowWindow(true);
            UpdatePosition();
            platform::UpdateWindow(m_parentWindow);
        }
    }
    return static_cast<long>(platform::DefWindowProc(m_browserWindow, message, wParam, lParam));
}

void Browser::ShowWindow(bool show) {
    if (m_created) platform::ShowWindow(m_browserWindow, show ? platform::SW_SHOW : platform::SW_HIDE);
}

void Browser::DisplayPage(std::string url) {
    if (m_created) m_displayHTMLPage(m_browserWindow, url.c_str());
}

void Browser::DisplayString(const char* html) {
    if (m_created && html) m_displayHTMLStr(m_browserWindow, html);
}

void Browser::DeleteBrowserWindow() {
    if (!m_created) return;
    // Needs the library still loaded. Clearing m_created afterwards makes a second call harmless
    // and stops further display calls.
    m_unEmbedBrowserObject(m_browserWindow);
    m_created = false;
}

void Browser::Destroy() {
    DeleteBrowserWindow();
    // Both members are reset, so the destructor may run after an explicit Destroy without freeing
    // the library twice.
    if (m_library && m_loaded) {
        platform::FreeLibrary(m_library);
        m_library = nullptr;
        m_loaded = false;
    }
}

} // namespace common
