#include "basekit/app/appframe.h"

#include <new>
#include <string>
#include <vector>

#include "basekit/device/cursormanager.h"
#include "basekit/device/keyboard.h"
#include "basekit/device/miles.h"
#include "basekit/device/mouse.h"
#include "basekit/device/music.h"
#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/containers/objpool.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/winmsg.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/foundation/threads/timer.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"
#include "basekit/render/screenbase.h"
#include "basekit/resources/resdata.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/threadchecker.h"
#include "platform/window.h"

namespace {
ZR_MODULE_LOG(Logger, "application.normal")

constexpr int kMessagesPerFrame = 20;
constexpr uint32_t kShortWaitSleep = 20;
constexpr uint32_t kShortWaitFrames = 5;

// The GUI reads the mouse as one state a frame (where the pointer is, which
// buttons are held) and the keys after it. So that a person ahead of a slow
// frame loses nothing, a frame takes at most one button change, and only
// where the GUI has seen everything before it: a press after a move in the
// same frame would be read without the pointer ever having been over its
// control, and keys typed before a click would reach the control the click
// focuses. Moves after a button change wait too, as the change is read
// where it happened. The rest waits in the queue for the next frame.
class FrameInput {
public:
    // False when the message is to wait for the next frame.
    bool Takes(UINT message) {
        const bool button = IsButton(message);
        if (button && input_) return false;
        if (button_ && (button || IsPointer(message))) return false;
        button_ = button_ || button;
        input_ = input_ || button || IsPointer(message) || IsKey(message);
        return true;
    }

private:
    static bool IsButton(UINT message) {
        switch (message) {
        case platform::WM_LBUTTONDOWN:
        case platform::WM_LBUTTONUP:
        case platform::WM_RBUTTONDOWN:
        case platform::WM_RBUTTONUP:
        case platform::WM_MBUTTONDOWN:
        case platform::WM_MBUTTONUP: return true;
        default: return false;
        }
    }
    static bool IsPointer(UINT message) {
        return message == platform::WM_SETCURSOR || message == platform::WM_MOUSEMOVE ||
               message == platform::WM_MOUSEWHEEL;
    }
    static bool IsKey(UINT message) {
        return message >= platform::WM_KEYDOWN && message <= platform::WM_SYSCHAR;
    }

    bool button_ = false;  // a button change was taken
    bool input_ = false;   // a move, button change or key was taken
};

// The frame belongs to the thread that starts it, until xExit.
platform::ThreadChecker& FrameOwner() {
    static platform::ThreadChecker* owner = [] {
        auto* checker = new platform::ThreadChecker;
        checker->Detach();
        return checker;
    }();
    return *owner;
}

// Frame-sleep state, process-wide.
bool g_frameStartSet = false;
Tick g_frameStart(false);
uint32_t g_shortWaits = 0;

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    long result = 0;

    if (message == platform::WM_CLOSE) {
        // Closing asks the program to quit; the window stays.
        if (platform::IsIconic(window)) platform::ShowWindow(window, platform::SW_RESTORE);
        handled = true;
        xSetUserWantToQuit(1);
    }

    if (DispatchWinMsg(window, message, wParam, lParam, result)) handled = true;

    if (handled && message != platform::WM_ERASEBKGND) return result;
    return platform::DefWindowProc(window, message, wParam, lParam);
}

bool CreateDeviceObjects() {
    if (!glb) return false;
    delete glb->screen;
    delete glb->mouse;
    delete glb->keyboard;
    glb->screen = new (std::nothrow) CScreenBase;
    glb->mouse = new (std::nothrow) CMouse;
    glb->keyboard = new (std::nothrow) CKeyboard;
    if (!glb->screen || !glb->mouse || !glb->keyboard) return Logger().Error("Out of memory");
    glb->mouse->Init();
    return true;
}

bool RegisterMainClass(platform::ClassBackground background) {
    if (!sglb) return false;
    platform::WindowClass wc;
    wc.style = platform::CS_VREDRAW | platform::CS_HREDRAW | platform::CS_OWNDC;
    wc.proc = &MainWindowProc;
    wc.instance = ThisInstance;
    wc.background = background;
    wc.name = GetApplicationName();
    sglb->classAtom = platform::RegisterWindowClass(wc);
    if (sglb->classAtom == 0) {
        int error = platform::GetLastError();
        std::string reason = error ? platform::ErrorText(error) : "Unknown";
        return Logger().Error("RegisterClass failed. Reason: %s.", reason.c_str());
    }
    return true;
}

// The main window; a display that was set but cannot take it is an error
// in the log (the program goes on, drawn in memory only).
HWND CreateMainWindow(const char* title) {
    HWND window = platform::CreateWindowEx(0, GetApplicationName(), title, platform::WS_POPUP, 0, 0, 1, 1, nullptr,
                                           ThisInstance);
    const std::string problem = platform::WindowBackendProblem();
    if (window && !problem.empty()) {
        Logger().Error("CreateMainWindow: the window cannot show on the display (%s); it is drawn in memory only",
                       problem.c_str());
    }
    return window;
}

// Sleeps the rest of the minimum frame time, or lets the wait callback wait
// for it; returns the milliseconds this took.
uint32_t xHandlerSleep() {
    if (!glb) return 0;
    Tick start(true);
    if (!g_frameStartSet) {
        g_frameStart = start;
        g_frameStartSet = true;
    }
    uint32_t minimum = static_cast<uint32_t>(glb->minFrameTime);
    uint32_t elapsed = start - g_frameStart;
    uint32_t remaining = elapsed < minimum ? minimum - elapsed : 0;

    if (glb->maxWaitPending && static_cast<uint32_t>(glb->maxWait) < remaining) {
        remaining = static_cast<uint32_t>(glb->maxWait);
        glb->maxWaitPending = 0;
        glb->maxWait = 0;
    }

    if (remaining != 0 && (!glb->waitCallback || glb->waitMode == 0)) {
        xSleep(remaining);
        remaining = 0;
    } else if (g_shortWaits > kShortWaitFrames) {
        xSleep(kShortWaitSleep);
        g_shortWaits = 0;
    }
    if (glb->waitCallback) glb->waitCallback(remaining);

    Tick end(true);
    uint32_t taken = end - start;
    uint32_t cap = minimum < kShortWaitSleep ? minimum : kShortWaitSleep;
    if (taken <= cap) ++g_shortWaits;
    else g_shortWaits = 0;
    g_frameStart = end;
    return taken;
}

// Installed when the library loads: a sound started with a wait keeps the
// frame running until it ends.
[[maybe_unused]] const bool kSoundWaitPassInstalled = (CMiles::SetWaitPass(&xHandler), true);
} // namespace

long xInit(int, char**, bool createWindow) {
    CASINO_CHECK_OWNER_THREAD(FrameOwner());
    if (!CreateDeviceObjects()) return 0;
    if (createWindow) {
        // Names are UTF-8 throughout, so the application name needs no
        // conversion for the class and the title.
        if (!RegisterMainClass(platform::ClassBackground::None)) return 0;
        sglb->mainWindow = CreateMainWindow(GetApplicationName());
        if (!sglb->mainWindow) return 0;
        platform::ShowWindow(sglb->mainWindow, platform::SW_SHOWDEFAULT);
        platform::UpdateWindow(sglb->mainWindow);
    }
    return glb && glb->screen ? 1 : 0;
}

bool InitClientGUI(int width, int height) {
    CASINO_CHECK_OWNER_THREAD(FrameOwner());
    if (!CreateDeviceObjects()) return false;
    if (!RegisterMainClass(platform::ClassBackground::Black)) return false;
    sglb->mainWindow = CreateMainWindow("");
    if (!sglb->mainWindow) return false;
    if (!Render::Instance().Init(sglb->mainWindow, width, height)) return false;
    platform::ShowWindow(sglb->mainWindow, platform::SW_SHOWDEFAULT);
    platform::UpdateWindow(sglb->mainWindow);
    return glb->screen != nullptr;
}

long xHandler() {
    CASINO_CHECK_OWNER_THREAD(FrameOwner());
    if (glb && glb->winCtrl) glb->winCtrl->GuiMsgHandler();
    if (glb && glb->mouse) glb->mouse->Invalidate();
    Render::Instance().Flip();
    xUpdateObjTimers();

    FrameInput input;
    for (int i = 0; i < kMessagesPerFrame; ++i) {
        platform::MSG msg;
        if (!platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_NOREMOVE)) break;
        if (!input.Takes(msg.message)) break;
        platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE);
        if (msg.message == platform::WM_QUIT) return static_cast<long>(msg.wParam);
        platform::TranslateMessage(&msg);
        platform::DispatchMessage(&msg);
    }

    if (glb && glb->keyboard) glb->keyboard->Tick();
    if (sglb && sglb->music) sglb->music->Ticker();

    if (SThreadGlobals* thread = xThreadLocalData_Get()) {
        if (!thread->objPools) thread->objPools = new (std::nothrow) CLList;
        if (CLList* pools = thread->objPools) {
            // A pool's service may unregister pools: collect them first.
            std::vector<CObjPool*> list;
            for (pools->First(); pools->Exists(); pools->Next()) list.push_back(static_cast<CObjPool*>(pools->Get()));
            for (CObjPool* pool : list) {
                if (pools->IsItemInList(pool)) pool->Handler();
            }
        }
    }

    xHandlerSleep();
    return 0;
}

void xExit() {
    CASINO_CHECK_OWNER_THREAD(FrameOwner());
    if (sglb && sglb->winsockStarted) sglb->winsockStarted = 0;  // sockets need no library clean-up here
    xFreeSharedFonts();
    FontManager::Instance().DetachAll();
    // The cursors give their clips back while the renderer is still there.
    if (glb && glb->mouse) glb->mouse->Exit();
    CursorManager::Instance().DestroyCursors();
    Render::Instance().Exit();
    if (sglb) {
        if (sglb->mainWindow) platform::DestroyWindow(sglb->mainWindow);
        sglb->mainWindow = nullptr;
        if (sglb->classAtom) platform::UnregisterWindowClass(sglb->classAtom, ThisInstance);
        sglb->classAtom = 0;
    }
    if (glb) {
        delete glb->screen;
        glb->screen = nullptr;
        delete glb->mouse;
        glb->mouse = nullptr;
        delete glb->keyboard;
        glb->keyboard = nullptr;
    }
    ClearWinMsgRegistrations();
    // A frame loop started again counts its short frames afresh.
    g_frameStartSet = false;
    g_shortWaits = 0;
    FrameOwner().Detach();  // another thread may start the frame again
}

void SetMinimumFrameTime(long ms) {
    if (glb) glb->minFrameTime = static_cast<int32_t>(ms);
}

void SetWaitTimeOrSocketsCallback(void (*callback)(uint32_t ms)) {
    if (glb) glb->waitCallback = callback;
}

void xSetXHandlerWaitMode(long mode) {
    if (glb) glb->waitMode = static_cast<int32_t>(mode);
}

void xSetXHandlerMaxWaitTime(long ms) {
    if (!glb) return;
    int32_t wanted = ms < 0 ? 20 : static_cast<int32_t>(ms);
    if (!glb->maxWaitPending || wanted < glb->maxWait) glb->maxWait = wanted;
    glb->maxWaitPending = 1;
}

// The system's sleep is already as fine as a millisecond, so there is no
// timer period to raise around it.
void xSleep(unsigned long ms) { platform::Sleep(static_cast<uint32_t>(ms)); }

void xSetUserWantToQuit(unsigned char value) {
    if (!glb || !glb->quitRequestsEnabled) return;
    glb->quitRequest = value;
    if (value) msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("UserWantToQuit"));
}

long xDoUserWantToQuit() { return glb ? glb->quitRequest.load() : 0; }

void xEnableUserWantToQuit(unsigned char value) {
    if (glb) glb->quitRequestsEnabled = value ? 1 : 0;
}

unsigned char xIsEnableUserWantToQuit() { return glb ? glb->quitRequestsEnabled : 0; }

void xShowSystemWindow() {
    if (!sglb || !sglb->mainWindow) return;
    HWND foreground = platform::GetForegroundWindow();
    uint32_t foregroundThread = platform::GetWindowThreadId(foreground);
    uint32_t self = platform::CurrentThreadId();
    bool attached = foregroundThread && foregroundThread != self &&
                    platform::AttachThreadInput(foregroundThread, self, true);
    if (foreground) platform::SetActiveWindow(foreground);
    platform::SetForegroundWindow(sglb->mainWindow);
    if (attached) platform::AttachThreadInput(foregroundThread, self, false);
    platform::ShowWindow(sglb->mainWindow, platform::IsIconic(sglb->mainWindow) ? platform::SW_RESTORE : platform::SW_SHOW);
}

void ShowScreenWindow() {
    if (!sglb) return;
    if (sglb->mainWindow) platform::DestroyWindow(sglb->mainWindow);
    sglb->mainWindow = CreateMainWindow(GetApplicationName());
    if (!sglb->mainWindow) return;
    platform::ShowWindow(sglb->mainWindow, platform::SW_SHOWDEFAULT);
    platform::UpdateWindow(sglb->mainWindow);
    platform::SetArrowCursor();
    platform::UpdateWindow(sglb->mainWindow);
}

int xCreateGlobals() {
    if (glb) glb->winCtrl = new CWinCtrl;
    return 1;
}

void xFreeGlobals() {
    if (glb) {
        delete glb->winCtrl;
        glb->winCtrl = nullptr;
        if (CLList* list = glb->msgList) {
            for (short ok = list->First(); ok; ok = list->Next()) list->DeleteData();  // the registrations
            delete list;
            glb->msgList = nullptr;
        }
    }
    if (SThreadGlobals* thread = xThreadLocalData_Get()) {
        xThreadLocalData_FreeLists(thread);
        xThreadLocalData_FreeNodePools(thread);
    }
    if (glb) {
        delete[] glb->ownFileName;
        glb->ownFileName = nullptr;
    }
}

void SetScreenWindowPropertiesFrom(CResData& main, bool titleBar, bool frame, bool fullScreen) {
    if (main.EnterDataChunk()) {
        titleBar = main.FindItem("WINDOW_TITLEBAR") != 0;
        frame = main.FindItem("WINDOW_FRAME") != 0;
        fullScreen = main.FindItem("WINDOW_NO_FULLSCREEN") == 0;
        main.ExitDataChunk();
    }
    if (glb->debugScreen) fullScreen = false;
    Render::Instance().SetScreenWindowProperties(titleBar, frame, fullScreen);
}

void xPassWindowPlaceToStartedPrograms() {
    if (!sglb || !sglb->mainWindow) return;
    RECT area{0, 0, 0, 0};
    if (!platform::GetProcessWindowArea(platform::CurrentProcessId(), &area) &&
        !platform::GetWindowRect(sglb->mainWindow, &area)) {
        return;
    }
    platform::PassStarterWindow(area);
}
