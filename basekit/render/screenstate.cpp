/*
 * Tracks the size of the picture, the window or full-screen mode and the offsets that centre the
 * picture in the client area. Init and SetActiveScreenSize store the size; FullScreen and
 * NormalScreen flip the mode flag and then call Update, which derives style, outer size and
 * position from the stored state and applies them to the main window. Update only zeroes the
 * offsets; CalculateOffsets measures the client area, sets them and tells the listener.
 */
#include "basekit/render/screenstate.h"

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "platform/window.h"

namespace {

ZR_MODULE_LOG(Logger, "render.screenstate")

HWND MainWindow() { return sglb ? sglb->mainWindow : nullptr; }

} // namespace

void (*CScreenState::m_offsetsListener)(long x, long y) = nullptr;

int CScreenState::Init(unsigned long width, unsigned long height) {
    // A size larger than the desktop is refused and the previous one kept; an accepted one does
    // not reach the window until Update.
    if (width > static_cast<unsigned long>(platform::GetSystemMetrics(platform::SM_CXSCREEN)) ||
        height > static_cast<unsigned long>(platform::GetSystemMetrics(platform::SM_CYSCREEN))) {
        return 0;
    }
    m_activeWidth = width;
    m_activeHeight = height;
    return 1;
}

void CScreenState::Update() {
    using namespace platform;
    m_offsetX = m_offsetY = 0;
    long outerWidth, outerHeight;
    uint32_t style;
    if (!m_fullScreen) {
        outerWidth = static_cast<long>(m_activeWidth);
        outerHeight = static_cast<long>(m_activeHeight);
        if (m_titleBar) {
            outerHeight += GetSystemMetrics(SM_CYCAPTION);
            style = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        } else {
            style = WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        }
        if (m_frame) style |= WS_BORDER;
        else style &= ~WS_MAXIMIZEBOX;
        // The frame is added on both sides so that the client area comes out at the active size:
        // with 3-pixel frames and a 23-pixel caption, 800 × 600 needs a window of 806 × 629.
        outerWidth += 2 * GetSystemMetrics(SM_CXFIXEDFRAME);
        outerHeight += 2 * GetSystemMetrics(SM_CYFIXEDFRAME);
    } else {
        style = WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        outerWidth = GetSystemMetrics(SM_CXSCREEN);
        outerHeight = GetSystemMetrics(SM_CYSCREEN);
    }
    HWND window = MainWindow();
    if (!window) return;
    if (!IsWindow(window)) {
        Logger().Error("CScreenState::Update: SetWindowLong failed.");
        return;
    }
    SetWindowLong(window, GWL_STYLE, static_cast<int32_t>(style));
    const int x = (GetSystemMetrics(SM_CXSCREEN) - static_cast<int>(outerWidth)) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - static_cast<int>(outerHeight)) / 2;
    if (!SetWindowPos(window, nullptr, x, y, static_cast<int>(outerWidth), static_cast<int>(outerHeight), 0)) {
        Logger().Error("CScreenState::Update: SetWindowPos failed.");
        return;
    }
    ShowWindow(window, SW_SHOWDEFAULT);
    if (m_maximize) SendMessage(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
}

void CScreenState::CalculateOffsets() {
    m_offsetX = m_offsetY = 0;
    HWND window = MainWindow();
    RECT client;
    if (!window) {
        Logger().Error("CScreenState::CalculateOffsets: Screen not ready.");
    } else if (!platform::GetClientRect(window, &client)) {
        Logger().Error("CScreenState::CalculateOffsets: Failed to get client rect.");
    } else {
        const long width = client.right - client.left, height = client.bottom - client.top;
        // Only spare room is shared out, so the offsets are never negative: a client width of 1920
        // and a picture width of 800 give 560.
        if (width > static_cast<long>(m_activeWidth)) m_offsetX = (width - static_cast<long>(m_activeWidth)) >> 1;
        if (height > static_cast<long>(m_activeHeight)) {
            m_offsetY = (height - static_cast<long>(m_activeHeight)) >> 1;
        }
    }
    // Runs after a failure too, handing the listener 0 and 0.
    if (m_offsetsListener) m_offsetsListener(m_offsetX, m_offsetY);
}

void CScreenState::SetActiveScreenSize(unsigned long width, unsigned long height) {
    m_activeWidth = width;
    m_activeHeight = height;
    CalculateOffsets();
}

int CScreenState::FullScreen(int on) {
    if (!on) {
        NormalScreen();
        return 1;
    }
    if (m_fullScreen) return 1;
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("ScreenState.FullScreen"));
    HWND window = MainWindow();
    // Read before Update replaces the window style, which would drop the maximized bit.
    m_maximize = window && (platform::GetWindowLong(window, platform::GWL_STYLE) & platform::WS_MAXIMIZE) ? 1 : 0;
    // The desktop becomes the screen: its mode never changes, so the
    // 800 × 600 picture fits whenever the desktop is at least that large.
    const unsigned long desktopWidth = static_cast<unsigned long>(platform::GetSystemMetrics(platform::SM_CXSCREEN));
    const unsigned long desktopHeight = static_cast<unsigned long>(platform::GetSystemMetrics(platform::SM_CYSCREEN));
    if (desktopWidth == 0 || desktopHeight == 0) {
        Logger().Error("CScreenState::FullScreen: Error enumerating displays.");
        return 0;
    }
    if (desktopWidth < 800 || desktopHeight < 600) {
        Logger().Error("CScreenState::FullScreen: Test failed for resolution %lu * %lu.", m_activeWidth, m_activeHeight);
        return 0;
    }
    // Without a main window this step is passed over and the mode still changes.
    if (window && !platform::SetWindowFullScreen(window, true)) {
        Logger().Error("CScreenState::FullScreen: Change failed for resolution %lu * %lu.", m_activeWidth,
                       m_activeHeight);
        return 0;
    }
    // The flag has to be set before Update, which picks the style and the outer size by it.
    m_fullScreen = 1;
    Update();
    if (window) platform::SetForegroundWindow(window);
    return 1;
}

void CScreenState::NormalScreen() {
    if (!m_fullScreen) return;
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("ScreenState.NormalScreen"));
    HWND window = MainWindow();
    if (window) platform::SetWindowFullScreen(window, false);
    // Cleared before Update so that it takes the windowed branch. m_maximize still holds the state
    // found on entering full screen, so a window that was maximized then is maximized again.
    m_fullScreen = 0;
    Update();
    if (window) platform::SetForegroundWindow(window);
}
