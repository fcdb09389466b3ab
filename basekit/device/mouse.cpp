/*
 * Gathers pointer, button and wheel input into one state that a reader takes in rounds of IsDirty,
 * GetState and Clean. Window messages reach the handlers through WinMsgHandler; simulated actions
 * wait in a queue and reach the same handlers when GetState presents them. Presses and releases
 * keep extra flags so that a click shorter than a round is still seen. OnSetCursor and
 * OnMouseLeave track in m_inside whether the pointer is over the client area, and switch the
 * cursor on and off with it.
 */
#include "basekit/device/mouse.h"

#include <cstdint>

#include "basekit/device/cursormanager.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/render/screenstate.h"
#include "platform/cursor.h"
#include "platform/window.h"

const char* const CMouse::CURSOR_ARROW = "arrow";
const char* const CMouse::CURSOR_IBEAM = "ibeam";
const char* const CMouse::CURSOR_WAIT = "wait";
const char* const CMouse::CURSOR_SIZEALL = "sizeall";
const char* const CMouse::CURSOR_HAND = "hand";

namespace {

HWND MainWindow() { return sglb ? sglb->mainWindow : nullptr; }

// The cast to int16_t keeps the sign: 0xFFF6 is -10, a pointer left of the window while the mouse
// is captured.
int LowWord(uintptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int HighWord(uintptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

// The mouse of the process globals reports positions in the picture's
// coordinates, wherever the screen state centres the picture. Installed when
// the library loads.
void SetPictureOffsets(long x, long y) {
    if (glb && glb->mouse) glb->mouse->SetMouseAdd(x, y);
}
// The comma expression makes the initialiser register the listener; the bool exists for that
// alone.
[[maybe_unused]] const bool kPictureOffsetsInstalled = (CScreenState::SetOffsetsListener(&SetPictureOffsets), true);

} // namespace

CMouse::CMouse() {
    for (unsigned message : {platform::WM_LBUTTONUP, platform::WM_LBUTTONDOWN, platform::WM_RBUTTONUP,
                             platform::WM_RBUTTONDOWN, platform::WM_MOUSEMOVE, platform::WM_ACTIVATEAPP,
                             platform::WM_MOUSEWHEEL, platform::WM_SETCURSOR, platform::WM_MOUSELEAVE}) {
        RegisterWinMsg(this, message);
    }
    m_cursor = GetCursor(CURSOR_ARROW);
    m_hookup = std::make_unique<msgcoord::SubscriptionHookup<CMouse>>(this);
    m_hookup->Subscribe("Mouse.ActivateSimulationMode", &CMouse::OnActivateSimulation);
    m_hookup->Subscribe("Mouse.SetPos", &CMouse::OnSetPos);
    m_hookup->Subscribe("Mouse.LeftBtnDown", &CMouse::OnSimLeftDown);
    m_hookup->Subscribe("Mouse.LeftBtnUp", &CMouse::OnSimLeftUp);
    m_hookup->Subscribe("Mouse.RightBtnDown", &CMouse::OnSimRightDown);
    m_hookup->Subscribe("Mouse.RightBtnUp", &CMouse::OnSimRightUp);
    m_hookup->Subscribe("Mouse.EndSimulationMode", &CMouse::OnEndSimulation);
    m_hookup->Subscribe("Mouse.MakeDirty", &CMouse::OnMakeDirty);
}

CMouse::~CMouse() {
    // Members die in reverse order of declaration, which would destroy the queue before the hookup
    // whose handlers push into it; the reset turns that round.
    m_hookup.reset();
    m_actions.clear();
}

Cursor* CMouse::GetCursor(const std::string& name) { return CursorManager::Instance().GetCursor(name); }

bool CMouse::Init() {
    if (platform::GetSystemMetrics(platform::SM_MOUSEPRESENT) == 0) return false;
    platform::ShowCursor(true);
    return true;
}

void CMouse::Exit() {
    if (m_cursor) m_cursor->Deactivate();
    m_cursor = nullptr;
}

void CMouse::SetCursor(const std::string& name) {
    Cursor* cursor = GetCursor(name);
    if (!cursor || cursor == m_cursor) return;
    if (m_cursor) m_cursor->Deactivate();
    m_cursor = cursor;
    m_cursor->Activate();
    // Applies the new shape at once instead of waiting for the next WM_SETCURSOR; passing m_inside
    // leaves the tracking as it is.
    OnSetCursor(m_inside);
}

bool CMouse::IsArrow() { return m_cursor == GetCursor(CURSOR_ARROW); }

void CMouse::Show() {
    m_visible = true;
    OnSetCursor(m_inside);
}

void CMouse::Hide() {
    m_visible = false;
    OnSetCursor(m_inside);
}

void CMouse::Draw() {
    if (m_visible && m_inside && m_cursor) m_cursor->Draw(static_cast<int>(m_x), static_cast<int>(m_y));
}

void CMouse::Invalidate() {
    if (m_cursor) m_cursor->Invalidate(static_cast<int>(m_x), static_cast<int>(m_y));
}

bool CMouse::IsDirty() { return m_dirty || !m_actions.empty(); }

void CMouse::Clean() {
    // After a short click the reader has just been told the button is held, so the state stays
    // dirty for one more round, which reports the release.
    m_dirty = m_releaseAfterRead;
    m_releaseAfterRead = false;
    if (m_frontApplied) {
        if (!m_actions.empty()) m_actions.pop_front();
        m_frontApplied = false;
    }
}

void CMouse::GetState(long* x, long* y, signed char* buttons, long* wheel) {
    // A pending change is read before the next action is applied, so the action cannot overwrite
    // it.
    if (!m_dirty && !m_actions.empty()) {
        ApplyAction(m_actions.front());
        m_frontApplied = true;
        m_dirty = true;
    }
    if (x) *x = m_x;
    if (y) *y = m_y;
    if (buttons) {
        *buttons = m_buttons;
        m_unreadPress = 0;
        // The press has now been reported once. A left click made between two reads returned 1
        // here; the bit is cleared so that the next read returns 0.
        if (m_lateRelease) {
            m_buttons = static_cast<signed char>(m_buttons & ~m_lateRelease);
            m_lateRelease = 0;
            m_releaseAfterRead = true;
        }
    }
    if (wheel) {
        *wheel = m_wheel;
        m_wheel = 0;
    }
}

// Positions are in window coordinates, as OnMouseMove subtracts the picture offset: x 400 with
// offset 80 gives 320. The move comes first so that a button acts at its own place, and it is the
// whole of ACTION_MOVE.
void CMouse::ApplyAction(const Action& action) {
    OnMouseMove(static_cast<int>(action.x), static_cast<int>(action.y));
    switch (action.type) {
    case ACTION_LEFT_DOWN: OnLeftButtonDown(); break;
    case ACTION_LEFT_UP: OnLeftButtonUp(); break;
    case ACTION_RIGHT_DOWN: OnRightButtonDown(); break;
    case ACTION_RIGHT_UP: OnRightButtonUp(); break;
    default: break;
    }
}

void CMouse::PublishActivity() {
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Mouse.ActivityEvent"));
}

void CMouse::Press(signed char button) {
    m_buttons = static_cast<signed char>(m_buttons | button);
    m_unreadPress = static_cast<signed char>(m_unreadPress | button);
    // Pressed again before the read: one long press.
    m_lateRelease = static_cast<signed char>(m_lateRelease & ~button);
}

// An unread press defers the release to GetState; one already read lets the bit go at once.
void CMouse::Release(signed char button) {
    if (m_unreadPress & button) {
        m_lateRelease = static_cast<signed char>(m_lateRelease | button);
    } else {
        m_buttons = static_cast<signed char>(m_buttons & ~button);
    }
}

void CMouse::OnLeftButtonDown() {
    Press(BUTTON_LEFT);
    // Capture brings the release here even when the pointer has left the window by then.
    platform::SetCapture(MainWindow());
    m_dirty = true;
    PublishActivity();
}

void CMouse::OnLeftButtonUp() {
    Release(BUTTON_LEFT);
    HWND main = MainWindow();
    if (main && platform::GetCapture() == main) platform::ReleaseCapture();
    m_dirty = true;
    PublishActivity();
}

void CMouse::OnRightButtonDown() {
    Press(BUTTON_RIGHT);
    m_dirty = true;
    PublishActivity();
}

void CMouse::OnRightButtonUp() {
    Release(BUTTON_RIGHT);
    m_dirty = true;
    PublishActivity();
}

void CMouse::OnMouseWheel(int notches) {
    // Adds up until GetState takes the sum: two notches up and one down read as 1.
    m_wheel += notches;
    m_dirty = true;
    PublishActivity();
}

void CMouse::OnMouseMove(int x, int y) {
    m_x = x - m_addX;
    m_y = y - m_addY;
    m_dirty = true;
}

void CMouse::OnMouseLeave() {
    // The next OnSetCursor(true) then counts as an entry and requests tracking again.
    m_inside = false;
    if (m_cursor) m_cursor->Deactivate();
}

void CMouse::OnAppActivate(bool active) {
    HWND main = MainWindow();
    if (!active && main && platform::GetCapture() == main) platform::ReleaseCapture();
    if (active) m_dirty = true;
}

bool CMouse::OnSetCursor(bool inClient) {
    // A leave request is used up by the one WM_MOUSELEAVE it produces, so each entry makes a new
    // one.
    if (!m_inside && inClient) {
        platform::TRACKMOUSEEVENT request;
        request.flags = platform::TME_LEAVE;
        request.window = MainWindow();
        request.hoverTime = 0;
        platform::TrackMouseEvent(request);
        if (m_cursor) m_cursor->Activate();
    }
    m_inside = inClient;
    if (!inClient || !m_cursor) return false;
    // A hidden cursor still answers true; with false the default procedure would put a shape back.
    if (m_visible) m_cursor->OnSetCursor();
    else platform::SetCursor(nullptr);
    return true;
}

long CMouse::WinMsgHandler(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (m_simulation) return 0;
    switch (message) {
    case platform::WM_ACTIVATEAPP: OnAppActivate(wParam == 1); break;
    case platform::WM_SETCURSOR:
        if (OnSetCursor(LowWord(static_cast<uintptr_t>(lParam)) == platform::HTCLIENT)) return 1;
        return static_cast<long>(platform::DefWindowProc(window, message, wParam, lParam));
    case platform::WM_MOUSEMOVE:
        OnMouseMove(LowWord(static_cast<uintptr_t>(lParam)), HighWord(static_cast<uintptr_t>(lParam)));
        break;
    case platform::WM_LBUTTONDOWN:
    case platform::WM_LBUTTONUP:
    case platform::WM_RBUTTONDOWN:
    case platform::WM_RBUTTONUP:
        // A button's message carries the pointer's place: a press where the
        // pointer rested since before the window showed came with no move.
        OnMouseMove(LowWord(static_cast<uintptr_t>(lParam)), HighWord(static_cast<uintptr_t>(lParam)));
        if (message == platform::WM_LBUTTONDOWN) {
            OnLeftButtonDown();
        } else if (message == platform::WM_LBUTTONUP) {
            OnLeftButtonUp();
        } else if (message == platform::WM_RBUTTONDOWN) {
            OnRightButtonDown();
        } else {
            OnRightButtonUp();
        }
        break;
    // The high word counts 120 per notch: 240 gives 2, -120 gives -1, and 60 is cut to 0. The
    // wheel's lParam holds screen coordinates, so it is not passed to OnMouseMove.
    case platform::WM_MOUSEWHEEL: OnMouseWheel(HighWord(wParam) / 120); break;
    case platform::WM_MOUSELEAVE: OnMouseLeave(); break;
    default: break;
    }
    return 0;
}

void CMouse::QueueAction(long type, const msgcoord::Message& message) {
    int x = 0;
    int y = 0;
    // An action lacking either coordinate is dropped whole. A filled queue makes IsDirty true by
    // itself, so m_dirty is not touched.
    if (!message.GetArgument(x, 0) || !message.GetArgument(y, 1)) return;
    m_actions.push_back({type, x, y});
}

// The flag shuts out window messages; it does not gate the queue, so actions left when the
// simulation ends are still presented.
void CMouse::OnActivateSimulation(const msgcoord::Message&) { m_simulation = true; }
void CMouse::OnEndSimulation(const msgcoord::Message&) { m_simulation = false; }
void CMouse::OnSetPos(const msgcoord::Message& message) { QueueAction(ACTION_MOVE, message); }
void CMouse::OnSimLeftDown(const msgcoord::Message& message) { QueueAction(ACTION_LEFT_DOWN, message); }
void CMouse::OnSimLeftUp(const msgcoord::Message& message) { QueueAction(ACTION_LEFT_UP, message); }
void CMouse::OnSimRightDown(const msgcoord::Message& message) { QueueAction(ACTION_RIGHT_DOWN, message); }
void CMouse::OnSimRightUp(const msgcoord::Message& message) { QueueAction(ACTION_RIGHT_UP, message); }

void CMouse::OnMakeDirty(const msgcoord::Message&) {
    MakeDirty();
    if (m_cursor) {
        // Deactivate before Activate makes the current cursor go through its activation again.
        m_cursor->Deactivate();
        m_cursor->Activate();
    }
}
