/*
 * Gives a native browser window a place within the drawn interface. A hidden-by-default native
 * button, the catcher, lies over the browser and takes the mouse: its moves are forwarded to the
 * main window, and its clicks come back through WinMsgHandler as a release notice to the parent.
 * The control also draws an image of its own, which DoCopyImage refills from a capture of the
 * browser. Create makes the image and the catcher and has to come before SetBrowser, which stacks
 * the browser beneath the catcher. MoveWindows keeps both windows in place when the main window
 * changes size.
 */
#include "basekit/gui/controls/transparent.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/windows/controllook.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "platform/clock.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.control.transparent")

HWND MainWindow() { return sglb ? sglb->mainWindow : nullptr; }

// The colour of an image with nothing copied into it yet.
const Rgba kEmptyImage(100, 100, 100, 100);

// The procedure the catchers had before the control took them over; the
// same for every button.
platform::WNDPROC s_buttonProc = nullptr;

} // namespace

CTransparent::CTransparent() = default;

CTransparent::~CTransparent() {
    // The catcher holds a pointer to this control in its user data, so it must not outlive it.
    if (m_catcher) platform::DestroyWindow(m_catcher);
    FreeImage();
    // CWinMsg's destructor ends the registrations.
}

// The state slots that point to the clip are cleared before the clip is destroyed, or Draw could
// use a dead one. Slots holding some other bitmap are kept. The clip goes before the bitmap it was
// made from.
void CTransparent::FreeImage() {
    for (const BitmapClip*& state : m_stateBitmap) {
        if (state == m_imageClip) state = nullptr;
    }
    BitmapManager::Instance().DestroyClip(m_imageClip);
    BitmapManager::Instance().Destroy(m_image);
    m_imageClip = nullptr;
    m_image = nullptr;
}

// With copyOf the image is a copy of that bitmap; without it, a plain one of the control's current
// size. On failure the clip is null, all four state bitmaps are set to null and the result is
// false.
bool CTransparent::MakeImage(const Bitmap* copyOf) {
    FreeImage();
    const int width = static_cast<int>(m_width), height = static_cast<int>(m_height);
    m_image = copyOf ? BitmapManager::Instance().Create(copyOf) : BitmapManager::Instance().Create(width, height);
    if (m_image && !copyOf) m_image->FillRect(render::Rectangle<int>(0, 0, width, height), kEmptyImage);
    if (m_image) m_imageClip = BitmapManager::Instance().CreateClip(m_image);
    SetBitmap(m_imageClip, m_imageClip, m_imageClip, m_imageClip);
    return m_imageClip != nullptr;
}

void CTransparent::WindowOrigin(const CWindowBase* window, long& x, long& y) const {
    x = window ? window->GetX() : 0;
    y = window ? window->GetY() : 0;
}

// The window is passed in because the catcher needs its origin now. A failure to make the image or
// the catcher is only logged, and Create still returns 1; later code therefore checks m_image and
// m_catcher where it depends on them.
long CTransparent::Create(long x, long y, long width, long height, unsigned long flags, CWindowBase* window) {
    const long created = CControlBase::Create(kControlId, x, y, width, height, static_cast<long>(flags | CNTRL_HASBITMAP));
    if (!created) return created;
    SetBitmapCoords(0, 0);
    m_font = glb && glb->winCtrl ? glb->winCtrl->GetDefaultFont() : nullptr;
    if (!MakeImage()) Logger().Error("CTransparent::Create: Unable to make the image (%ldx%ld).", width, height);
    SetMouseAreaXYWH(x, y, width, height);
    m_pressState = 0;

    long wx = 0, wy = 0;
    WindowOrigin(window, wx, wy);
    // Made without WS_VISIBLE, so the catcher stays hidden until SetBrowser, SetState or
    // EnableMouseClickButton shows it. As a child of the main window it sends its WM_COMMAND
    // there.
    m_catcher = platform::CreateWindowEx(platform::WS_EX_TRANSPARENT, "BUTTON", "",
                                         platform::WS_CHILD | platform::BS_NOTIFY | platform::BS_OWNERDRAW,
                                         static_cast<int>(wx + x), static_cast<int>(wy + y), static_cast<int>(width),
                                         static_cast<int>(height), MainWindow(), kCatcherId, nullptr);
    if (!m_catcher) Logger().Error("CTransparent::Create: Unable to create the click catcher.");
    // These are the messages WinMsgHandler has cases for.
    for (unsigned message : {platform::WM_COMMAND, platform::WM_SIZE, platform::WM_CTLCOLORBTN}) {
        RegisterWinMsg(this, message);
    }
    if (m_catcher) {
        // SetWindowLongPtr returns the procedure it replaces, which MouseCallBack needs to pass
        // messages on. The control's pointer is stored just after, so the callback has to cope
        // with finding none.
        s_buttonProc = reinterpret_cast<platform::WNDPROC>(platform::SetWindowLongPtr(
            m_catcher, platform::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&CTransparent::MouseCallBack)));
        platform::SetWindowLongPtr(m_catcher, platform::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
    }
    // Fixed here: later moves of the control or its window keep it.
    m_catcherX = static_cast<int16_t>(wx + x);
    m_catcherY = static_cast<int16_t>(wy + y);
    return 1;
}

CControlBase* CTransparent::Clone() {
    auto* clone = new (std::nothrow) CTransparent;
    if (!clone) return nullptr;
    clone->Copy(*this);
    // The clone draws an image of its own: this one's goes with this control.
    clone->MakeImage(m_image);
    return clone;
}

// With place false only the handle is stored and the visibility set; position, size and stacking
// stay as they are.
void CTransparent::SetBrowser(HWND browser, bool show, bool place) {
    m_browser = browser;
    if (place) {
        long wx = 0, wy = 0;
        WindowOrigin(m_parentWindow, wx, wy);
        platform::SetWindowPos(browser, nullptr, static_cast<int>(wx + m_x), static_cast<int>(wy + m_y),
                               static_cast<int>(m_width), static_cast<int>(m_height), platform::SWP_NOZORDER);
        // Inserting the browser after the catcher puts it directly beneath, so the catcher gets
        // the mouse first.
        platform::SetWindowPos(browser, m_catcher, 0, 0, 0, 0, platform::SWP_NOMOVE | platform::SWP_NOSIZE);
        // Places both windows again, this time with the offset for a client area larger than the
        // picture, which the call above leaves out.
        MoveWindows();
    }
    const int command = show ? platform::SW_SHOW : platform::SW_HIDE;
    platform::ShowWindow(browser, command);
    platform::ShowWindow(m_catcher, command);
}

// Enabling hides the catcher, so the mouse reaches the window beneath it; disabling puts the
// catcher back in the way.
void CTransparent::EnableMouseClickButton(bool enable) {
    platform::ShowWindow(m_catcher, enable ? platform::SW_HIDE : platform::SW_SHOW);
}

void CTransparent::MoveWindows() {
    HWND main = MainWindow();
    if (!main) {
        Logger().Error("CTransparent::MoveWindows: Screen not ready.");
        return;
    }
    RECT client{0, 0, 0, 0};
    if (!platform::GetClientRect(main, &client)) {
        Logger().Error("CTransparent::MoveWindows: Failed to get client rect.");
        return;
    }
    // Centred in a larger client area (desktop full screen).
    const int clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
    const int activeWidth = Render::Instance().GetActiveWidth(), activeHeight = Render::Instance().GetActiveHeight();
    // With a client width of 1920 and an active width of 1280, dx is 320; a control at 100 in a
    // window at 50 then lands at 470. A client area that is not larger gives 0.
    const int dx = clientWidth > activeWidth ? (clientWidth - activeWidth) / 2 : 0;
    const int dy = clientHeight > activeHeight ? (clientHeight - activeHeight) / 2 : 0;
    long wx = 0, wy = 0;
    WindowOrigin(m_parentWindow, wx, wy);
    const int x = static_cast<int>(m_x + wx + dx), y = static_cast<int>(m_y + wy + dy);
    // Only the position changes: size and stacking stay, and the move doesn't take the activation
    // from the current window.
    const UINT flags = platform::SWP_NOSIZE | platform::SWP_NOZORDER | platform::SWP_NOACTIVATE;
    platform::SetWindowPos(m_browser, nullptr, x, y, 0, 0, flags);
    platform::SetWindowPos(m_catcher, nullptr, x, y, 0, 0, flags);
}

// The pointer arrives relative to the catcher, so the catcher's origin is added: 20 within a
// catcher at 150 becomes 170. The main window can then treat the move as if no button lay in
// between.
LRESULT CTransparent::MouseCallBack(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == platform::WM_MOUSEMOVE) {
        auto* self = reinterpret_cast<CTransparent*>(platform::GetWindowLongPtr(window, platform::GWLP_USERDATA));
        if (self) {
            // The pointer in the main window's client area, in 16 bits.
            const int x = static_cast<int>((lParam & 0xFFFF) + self->m_catcherX);
            const int y = static_cast<int>(((lParam >> 16) & 0xFFFF) + self->m_catcherY);
            platform::SendMessage(MainWindow(), platform::WM_MOUSEMOVE, wParam, platform::MakeLParam(x, y));
        }
    }
    // Each message, forwarded moves included, still goes to the button's former procedure, which
    // gives the button its normal behaviour.
    return platform::CallWindowProc(s_buttonProc, window, message, wParam, lParam);
}

long CTransparent::WinMsgHandler(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (window != MainWindow()) return 0;
    switch (message) {
    case platform::WM_SIZE:
        // A minimised window has no useful client area to place anything in.
        if (wParam != platform::SIZE_MINIMIZED) MoveWindows();
        return 0;
    // The whole wParam is compared, not just its low word with the id. A click has notification
    // code 0 in the high word, so the other notices that BS_NOTIFY brings don't match.
    case platform::WM_COMMAND:
        // Every transparent control's catcher has the same id: only this
        // control's own catcher clicks it.
        if (wParam == static_cast<WPARAM>(kCatcherId) && lParam == reinterpret_cast<LPARAM>(m_catcher) && m_catcher &&
            glb && glb->winCtrl && !glb->winCtrl->GetTopmostModalWindow()) {
            // Reached only while no modal window is on top, so the catcher can't click through a
            // dialog.
            SendGUIMessage(XGUI_RELEASED, m_parentId, m_id, 0, nullptr);
        }
        return 0;
    case platform::WM_CTLCOLORBTN:
        // The null brush keeps the button's background from being painted, which leaves what lies
        // beneath visible.
        if (m_catcher && lParam == reinterpret_cast<LPARAM>(m_catcher))
            return reinterpret_cast<long>(platform::GetStockObject(platform::NULL_BRUSH));
        return static_cast<long>(platform::DefWindowProc(window, message, wParam, lParam));
    default:
        return 0;
    }
}

void CTransparent::DoCopyImage() {
    const int64_t now = platform::UnixTime();
    // Times are in whole seconds, so copies are at least 2 apart: after one at 100, a call at 101
    // returns and one at 102 copies. The time is stored before the capture, so a failed capture
    // waits as long as a successful one.
    if (now - m_lastCopy <= 1) return;
    m_lastCopy = now;
    std::vector<uint8_t> bits;
    int width = 0, height = 0;
    // A window with no picture leaves the image as it was.
    if (m_image && m_browser && platform::CaptureWindow(m_browser, bits, width, height))
        CopyBitmapBits(*m_image, bits.data(), width, height);
    Invalidate();
}

void CTransparent::CopyBitmapBits(Bitmap& image, const uint8_t* bits, int width, int height) {
    CopyBits(image, bits, width, height, Bitmap::GetColorDepth());
}

void CTransparent::CopyBits(Bitmap& image, const uint8_t* bits, int width, int height, int screenDepth) {
    Rgba* out = image.GetImage();
    if (!out) return;
    const int imageWidth = image.GetWidth(), imageHeight = image.GetHeight();
    // At this depth the picture is not read at all and the image becomes opaque black. The test
    // stands before the one for null bits, so it works without them.
    if (screenDepth == 16) {
        std::fill(out, out + static_cast<size_t>(imageWidth) * imageHeight, Rgba(0, 0, 0, 255));
        return;
    }
    if (!bits) return;
    // Only the area common to both is written; a larger image keeps its old pixels beyond it.
    const int rows = std::min(imageHeight, height), columns = std::min(imageWidth, width);
    const size_t sourceRow = static_cast<size_t>(width) * 4;
    for (int y = 0; y < rows; ++y) {
        // The source rows run from bottom to top: with a height of 10, image row 0 reads source
        // row 9. Counting from the source's full height keeps the top of the picture when the
        // image is lower.
        const uint8_t* from = bits + sourceRow * static_cast<size_t>(height - 1 - y);
        Rgba* to = out + static_cast<size_t>(y) * imageWidth;
        for (int x = 0; x < columns; ++x, from += 4) {
            to[x].blue = from[0];
            to[x].green = from[1];
            to[x].red = from[2];
            // The fourth source byte is ignored and the pixel made opaque.
            to[x].alpha = 255;
        }
    }
}

// Input doesn't come this way; clicks arrive through WinMsgHandler.
MSG_HANDLER_RESPONSE CTransparent::GuiMsgHandler(long, long, long, long, void*) { return MSG_NOT_HANDLED; }

// UpdateWindow makes the repaint happen at once instead of when the queue runs empty. Both callers
// check m_browser first, since Win32 takes a null handle in InvalidateRect to mean all windows.
void CTransparent::RepaintBrowser() {
    platform::InvalidateRect(m_browser, nullptr, true);
    platform::UpdateWindow(m_browser);
}

void CTransparent::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN) return;
    // A negative index means the state has no bitmap, so nothing is drawn for it.
    const int index = StateBitmapIndex(m_state);
    if ((m_flags & CNTRL_HASBITMAP) && index >= 0) DrawBitmap(m_stateBitmap[index], x, y);
    // Comes after the control's own bitmap, so that the browser's content ends up on top of it.
    if (m_browser) RepaintBrowser();
}

// Only the released and hidden states switch the catcher, and only once there is a browser. The
// browser window itself is neither shown nor hidden here.
long CTransparent::SetState(long state) {
    if (state == XGUI_RELEASED && m_browser) {
        platform::ShowWindow(m_catcher, platform::SW_SHOW);
        RepaintBrowser();
    } else if (state == XGUI_HIDDEN && m_browser) {
        platform::ShowWindow(m_catcher, platform::SW_HIDE);
    }
    return CControlBase::SetState(state);
}

long CTransparent::SetSize(long w, long h) {
    const long resized = CControlBase::SetSize(w, h);
    if (!resized) return resized;
    // The new image starts plain, so the captured picture is gone until the next DoCopyImage that
    // gets one.
    if (!MakeImage()) Logger().Error("CTransparent::SetSize: Unable to make the image (%ldx%ld).", w, h);
    SetMouseAreaXYWH(m_x, m_y, m_width, m_height);
    // The catcher has to cover the new area, or clicks in the added part would miss it. Its
    // position and stacking are kept.
    platform::SetWindowPos(m_catcher, nullptr, 0, 0, static_cast<int>(m_width), static_cast<int>(m_height),
                           platform::SWP_NOMOVE | platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
    return resized;
}
