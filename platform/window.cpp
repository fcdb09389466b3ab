/*
 * Keeps the window state of the process in one Layer behind one mutex and imitates the Win32 calls
 * for classes, windows, message queues, input and focus on top of it. A backend is chosen when the
 * first window is made, or earlier by a question about the work area: either native windows that
 * the screen shows, or records in memory alone. Input and posted messages land in the queue of the
 * thread that owns the window, PeekMessage takes them out there, and DispatchMessage hands them to
 * the window procedure through SendMessage. Window procedures run with the lock free, because
 * nearly everything they call takes it again. Child windows exist only as records and are found by
 * walking parent links and the z-order.
 */
#include "platform/window.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/gdi.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/threadchecker.h"
#include "platform/windowbackend.h"
#include "platform/windowpeers.h"

namespace platform {
namespace {

// What is known of one window, whether or not the backend shows it. The procedure and background
// are copied from the class at creation, so the record does not depend on the class staying
// registered.
struct WindowRecord {
    WNDPROC proc = nullptr;
    ClassBackground background = ClassBackground::None;
    // The creating thread. It picks the queue that posted messages go to, and debug builds check
    // it on destroy, show and update.
    uint32_t thread = 0;
    bool visible = false;
    // Kept apart from visible: a minimised window still counts as visible, and GetWindowPlacement
    // looks at this flag first.
    bool minimized = false;
    // Held signed because SetWindowLong trades in int32_t. The WS_MAXIMIZE bit in here is what
    // decides between SIZE_MAXIMIZED and SIZE_RESTORED in SetWindowPos.
    int32_t style = 0;
    int x = 0;  // child windows: in the parent's client area
    int y = 0;
    // One size serves as both window and client size, since no frame is counted: GetWindowRect and
    // GetClientSize report the same extent.
    int width = 0;
    int height = 0;
    HWND parent = nullptr;  // set for child windows only
    uintptr_t id = 0;
    intptr_t userData = 0;
    std::string title;
};

struct Layer {
    // Guards the fields below. It is not recursive, so a function that holds it must not call
    // another one here that locks; that is why many functions close an inner scope before they
    // send or post.
    std::mutex lock;
    std::map<ATOM, WindowClass> classes;
    ATOM nextAtom = 0xC000;
    // Holds the same handles as zOrder. Creation and destruction change both under one lock, and
    // code that walks zOrder looks records up with operator[] and relies on this, or it would add
    // empty ones.
    std::map<HWND, WindowRecord> windows;
    std::vector<HWND> zOrder;  // every window, topmost first
    // Handles are plain numbers handed out in steps of 0x10 and not pointers to anything. Starting
    // above zero keeps nullptr free to mean no window.
    uintptr_t nextHandle = 0x10000;
    std::map<uint32_t, std::deque<MSG>> queues;
    // These four are cleared by DestroyWindow when they name the window that goes away, so no
    // stale handle stays behind.
    HWND foreground = nullptr;
    HWND active = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;
    // The one window waiting for a mouse leave notice; a new request replaces the old one and
    // TakeMouseLeave uses it up.
    HWND leaveTracked = nullptr;
    int cursorCount = 0;
    WindowBackend wanted = WindowBackend::Automatic;
    // Automatic here means not decided yet, unlike in wanted, where it means that the environment
    // decides.
    WindowBackend inUse = WindowBackend::Automatic;
    std::unique_ptr<detail::NativeWindows> native;
    // The thread that created the native backend, and the only one for which PeekMessage pumps it.
    uint32_t nativeThread = 0;
    // Why the windows are drawn in memory though a display was set.
    std::string sdlProblem;
};

// A window is destroyed, shown and painted by the thread that created it
// (debug builds check it).
void CheckWindowThread(const WindowRecord& w, const char* function) {
#ifndef NDEBUG
    if (w.thread != CurrentThreadId()) OwnerThreadCheckFailed(__FILE__, __LINE__, function);
#else
    static_cast<void>(w);
    static_cast<void>(function);
#endif
}

// Lives until the process ends: windows may still be torn down from the
// destructors of other statics.
Layer& TheLayer() {
    static Layer* layer = new Layer;
    return *layer;
}

// Drops the thread's queue when the thread ends.
struct QueueOwner {
    ~QueueOwner() {
        Layer& l = TheLayer();
        std::lock_guard<std::mutex> guard(l.lock);
        l.queues.erase(CurrentThreadId());
    }
};

std::deque<MSG>& QueueOf(Layer& l, uint32_t thread) {
    if (thread == CurrentThreadId()) {
        // Built the first time a thread reaches for its own queue, so that its destructor runs
        // when this very thread ends. Building it while posting to another thread would tie the
        // clean-up to the wrong thread, hence the check above.
        static thread_local QueueOwner owner;
        (void)owner;
    }
    // Creates the queue when there is none, so a message can be posted to a thread that has not
    // looked for messages yet.
    return l.queues[thread];
}

bool EnvSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    return value && *value;
}

// Whether the first window would try SDL; called with the lock held.
bool WantsSdl(const Layer& l) {
    return l.wanted == WindowBackend::Sdl ||
           (l.wanted == WindowBackend::Automatic &&
            (EnvSet("SDL_VIDEODRIVER") || EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY")));
}

// Decides the backend for the first window; called with the lock held.
bool ChooseBackend(Layer& l) {
    // The choice stands until SetWindowBackend resets it, so later windows join the backend of the
    // first.
    if (l.inUse != WindowBackend::Automatic) return true;
    if (WantsSdl(l)) {
        l.sdlProblem.clear();
        l.native.reset(detail::CreateSdlWindows(l.sdlProblem));
        if (l.native) {
            l.inUse = WindowBackend::Sdl;
            // Whoever triggers the choice becomes the pumping thread, so native windows should be
            // made and pumped on that thread.
            l.nativeThread = CurrentThreadId();
            return true;
        }
        // SDL was asked for by name, so there is no quiet fall back to memory. inUse stays
        // Automatic and the next window tries again, while the reason stays in sdlProblem.
        if (l.wanted == WindowBackend::Sdl) return false;
    }
    l.inUse = WindowBackend::Memory;
    return true;
}

bool Enqueue(uint32_t thread, const MSG& message) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    QueueOf(l, thread).push_back(message);
    return true;
}

// Runs f on the window's record under the lock; fallback when there is no
// such window.
template <class R, class F>
R WithWindow(HWND window, R fallback, F f) {
    // f runs with the lock held and must not call functions here that lock. The fallback also
    // fixes the result type, which is why callers spell out types such as int32_t(0).
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.windows.find(window);
    return it == l.windows.end() ? fallback : f(it->second);
}

// Child windows have no native window: the screen shows top-level ones.
bool IsNative(const Layer& l, const WindowRecord& w) { return l.native && !w.parent; }

void Unlink(std::vector<HWND>& order, HWND window) {
    // Order is kept for the windows that remain, and a handle that is not in the list changes
    // nothing.
    order.erase(std::remove(order.begin(), order.end(), window), order.end());
}

// The offset of a window's client area from its top-level window's; the
// lock is held.
void ClientOrigin(Layer& l, HWND window, int& x, int& y) {
    x = y = 0;
    // Climbs from the window to its top-level one and adds each child's position on the way. A
    // top-level window gives (0, 0), because its own place on the screen is not counted.
    for (auto it = l.windows.find(window); it != l.windows.end() && it->second.parent;
         it = l.windows.find(it->second.parent)) {
        x += it->second.x;
        y += it->second.y;
    }
}

// The topmost visible child window under (x, y) of a top-level window's
// client area, level by level down the tree; the window itself when none
// is there. The lock is held.
HWND ChildUnder(Layer& l, HWND top, int x, int y) {
    HWND target = top;
    for (bool deeper = true; deeper;) {
        deeper = false;
        int ox = 0, oy = 0;
        ClientOrigin(l, target, ox, oy);
        // Topmost first, so the first hit among siblings wins. Example: for point (50, 40), child
        // A at (10, 10) sized 100 by 100 gives (40, 30), a hit. The next round starts from A's
        // origin, and a grandchild at (30, 20) sized 20 by 20 gives (10, 10), again a hit. Another
        // round finds no child and the grandchild is returned.
        for (HWND candidate : l.zOrder) {
            const WindowRecord& c = l.windows[candidate];
            if (c.parent != target || !c.visible) continue;
            const int cx = x - ox - c.x, cy = y - oy - c.y;
            if (cx >= 0 && cy >= 0 && cx < c.width && cy < c.height) {
                target = candidate;
                deeper = true;
                break;
            }
        }
    }
    return target;
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m;
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = TickCount();
    return m;
}

} // namespace

void SetWindowBackend(WindowBackend backend) {
    Layer& l = TheLayer();
    // Declared outside the locked scope so that the old backend is torn down after the lock is
    // released.
    std::unique_ptr<detail::NativeWindows> old;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        l.wanted = backend;
        if (!l.windows.empty()) return;  // takes effect once every window is gone
        old = std::move(l.native);
        l.inUse = WindowBackend::Automatic;
        l.nativeThread = 0;
    }
}

WindowBackend GetWindowBackend() {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.inUse;
}

std::string WindowBackendProblem() {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    // The reason is told only when memory really is in use; before a choice, or with SDL running,
    // the text is empty.
    return l.inUse == WindowBackend::Memory ? l.sdlProblem : std::string();
}

void ShowMessageBox(const std::string& title, const std::string& text, MessageBoxIcon icon) {
    bool screen = false;
    {
        Layer& l = TheLayer();
        std::lock_guard<std::mutex> guard(l.lock);
        // With no backend chosen yet this asks only what the first window would try. It does not
        // choose, so a message box before any window leaves the decision open.
        screen = l.inUse == WindowBackend::Sdl || (l.inUse == WindowBackend::Automatic && WantsSdl(l));
    }
    // The lock is free by now, so other threads can go on using windows while the box is up. If
    // the box cannot be shown, the text goes to stderr and is not lost.
    if (screen && detail::ShowSdlMessageBox(title, text, static_cast<int>(icon))) return;
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
}

ATOM RegisterWindowClass(const WindowClass& windowClass) {
    if (windowClass.name.empty() || !windowClass.proc) {
        SetLastError(EINVAL);
        return 0;
    }
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    for (const auto& kv : l.classes) {
        // A name may be used again under another instance; only the pair has to be unique.
        if (kv.second.name == windowClass.name && kv.second.instance == windowClass.instance) {
            SetLastError(EEXIST);
            return 0;
        }
    }
    // Atoms run from 0xC000 to 0xFFFE, which makes 16383 registrations in the life of the process.
    // Unregistering does not give an atom back, so an old one cannot come to mean a new class.
    if (l.nextAtom == 0xFFFF) {
        SetLastError(ENOSPC);
        return 0;
    }
    ATOM atom = l.nextAtom++;
    l.classes.emplace(atom, windowClass);
    return atom;
}

bool UnregisterWindowClass(ATOM atom, HINSTANCE instance) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.classes.find(atom);
    // The instance must match too, so one module cannot remove the class of another by its atom.
    // Windows already made from the class keep working from their own copies.
    if (it == l.classes.end() || it->second.instance != instance) {
        SetLastError(ENOENT);
        return false;
    }
    l.classes.erase(it);
    return true;
}

HWND CreateWindowEx(DWORD exStyle, const std::string& className, const std::string& title, DWORD style,
                    int x, int y, int width, int height, HWND parent, HINSTANCE instance) {
    return CreateWindowEx(exStyle, className, title, style, x, y, width, height, parent, 0, instance);
}

HWND CreateWindowEx(DWORD /*exStyle*/, const std::string& className, const std::string& title, DWORD style,
                    int x, int y, int width, int height, HWND parent, uintptr_t childId, HINSTANCE instance) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    WindowClass builtIn;
    // Points into the class map or at builtIn. Both stay put until the return, since the lock is
    // held and builtIn lives as long as the function.
    const WindowClass* found = nullptr;
    for (const auto& kv : l.classes) {
        if (kv.second.name == className && kv.second.instance == instance) found = &kv.second;
    }
    // Built-in classes come second, so a program can register its own BUTTON or STATIC for its
    // instance and get that one.
    if (!found && className == "BUTTON") {
        builtIn.proc = &detail::ButtonProc;
        found = &builtIn;
    }
    if (!found && className == "STATIC") {
        builtIn.proc = &DefWindowProc;
        found = &builtIn;
    }
    const bool child = (style & WS_CHILD) != 0;
    // Checked before a backend is chosen, so a wrong class name or a missing parent does not fix
    // the choice. For a top-level window the parent argument is ignored.
    if (!found || (child && !l.windows.count(parent))) {
        SetLastError(ENOENT);
        return nullptr;
    }
    if (!ChooseBackend(l)) {
        SetLastError(ENODEV);
        return nullptr;
    }
    HWND handle = reinterpret_cast<HWND>(l.nextHandle);
    l.nextHandle += 0x10;
    // The native window comes first and the record only after it succeeds, so a failure leaves no
    // record behind. The handle number is used up either way.
    if (!child && l.native && !l.native->Create(handle, title, x, y, width, height)) {
        SetLastError(ENODEV);
        return nullptr;
    }
    WindowRecord record;
    record.title = title;
    record.proc = found->proc;
    record.background = found->background;
    record.thread = CurrentThreadId();
    record.x = x;
    record.y = y;
    record.width = width;
    record.height = height;
    record.style = static_cast<int32_t>(style);
    if (child) {
        record.parent = parent;
        record.id = childId;
        // Only children take their visibility from WS_VISIBLE. A top-level window starts hidden,
        // whatever its style says, until ShowWindow is called.
        record.visible = (style & WS_VISIBLE) != 0;
    }
    l.windows.emplace(handle, record);
    // A new window starts on top of all the others, siblings included. No message is sent to its
    // procedure during creation.
    l.zOrder.insert(l.zOrder.begin(), handle);
    return handle;
}

HWND GetParent(HWND window) {
    return WithWindow(window, HWND(nullptr), [](WindowRecord& w) { return w.parent; });
}

bool IsWindowVisible(HWND window) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    // Climbs the parents: one hidden ancestor hides the window, and a visible top-level window
    // ends the climb with true. An unknown handle leaves the loop at once with false. Being
    // minimised is not considered.
    for (auto it = l.windows.find(window); it != l.windows.end(); it = l.windows.find(it->second.parent)) {
        if (!it->second.visible) return false;
        if (!it->second.parent) return true;
    }
    return false;
}

// Takes the window down together with its children, deepest first. Nothing is sent to the window
// procedure on the way.
bool DestroyWindow(HWND window) {
    Layer& l = TheLayer();
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        for (const auto& kv : l.windows) {
            if (kv.second.parent == window) children.push_back(kv.first);
        }
    }
    // The handles were copied first because each nested call takes the lock itself and erases from
    // the map that was being walked.
    for (HWND child : children) DestroyWindow(child);

    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.windows.find(window);
    if (it == l.windows.end()) {
        SetLastError(ENOENT);
        return false;
    }
    CheckWindowThread(it->second, __func__);
    // Read now, since the record is gone by the time the native window is destroyed.
    const bool native = IsNative(l, it->second);
    auto queue = l.queues.find(it->second.thread);
    if (queue != l.queues.end()) {
        auto& q = queue->second;
        // Messages still waiting for the window go with it, so its thread does not take out
        // messages for a handle that no longer exists.
        q.erase(std::remove_if(q.begin(), q.end(), [window](const MSG& m) { return m.hwnd == window; }), q.end());
    }
    l.windows.erase(it);
    Unlink(l.zOrder, window);
    if (l.foreground == window) l.foreground = nullptr;
    if (l.active == window) l.active = nullptr;
    if (l.focus == window) l.focus = nullptr;
    if (l.leaveTracked == window) l.leaveTracked = nullptr;
    if (l.capture == window) {
        l.capture = nullptr;
        if (l.native) l.native->CaptureMouse(false);
    }
    if (native) l.native->Destroy(window);
    // This and the next call still run under the lock, so neither may call back into functions
    // that take it.
    detail::ForgetWindowPaint(window);
    detail::CloseWindowToOtherProcesses(window);
    return true;
}

bool IsWindow(HWND window) {
    // A window number stands for a window of another process, which has no record here, so it must
    // be recognised before the map is searched.
    if (detail::IsWindowNumber(window)) return detail::IsOtherProcessWindow(window);
    return WithWindow(window, false, [](WindowRecord&) { return true; });
}

bool SetWindowText(HWND window, const std::string& text) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.windows.find(window);
    if (it == l.windows.end()) {
        SetLastError(ENOENT);
        return false;
    }
    it->second.title = text;
    if (l.native && !it->second.parent) l.native->SetTitle(window, text);
    return true;
}

std::string GetWindowText(HWND window) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.windows.find(window);
    return it == l.windows.end() ? std::string() : it->second.title;
}

bool ShowWindow(HWND window, int showCmd) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.windows.find(window);
    if (it == l.windows.end()) return false;
    WindowRecord& w = it->second;
    CheckWindowThread(w, __func__);
    // The result is whether the window was visible before the call, not whether the call worked;
    // an unknown window also gives false.
    bool wasVisible = w.visible;
    switch (showCmd) {
    case SW_HIDE:
        w.visible = false;
        break;
    case SW_MAXIMIZE:
        w.visible = true;
        w.minimized = false;
        w.style |= static_cast<int32_t>(WS_MAXIMIZE);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        w.visible = true;
        w.minimized = true;
        break;
    case SW_SHOW:
        w.visible = true;  // keeps its current state, minimised or not
        break;
    default:  // SW_RESTORE, SW_SHOWNORMAL, SW_SHOWDEFAULT
        w.visible = true;
        w.minimized = false;
        // SW_SHOWDEFAULT leaves the maximised bit as it is; restoring and showing normally clear
        // it.
        if (showCmd != SW_SHOWDEFAULT) w.style &= ~static_cast<int32_t>(WS_MAXIMIZE);
        break;
    }
    if (w.parent) return wasVisible;  // child windows are not activated
    if (w.visible && showCmd != SW_MINIMIZE && showCmd != SW_SHOWMINIMIZED) {
        l.active = l.focus = window;
        // Showing a window takes active and focus at once, but the foreground only when nobody has
        // it. SetForegroundWindow is the way to take it from another window.
        if (!l.foreground) l.foreground = window;
    }
    if (l.native) l.native->Show(window, showCmd);
    return wasVisible;
}

bool UpdateWindow(HWND window) {
    bool known = WithWindow(window, false, [](WindowRecord& w) {
        // The name is written out because __func__ inside a lambda would name the lambda's call
        // operator.
        CheckWindowThread(w, "UpdateWindow");
        return true;
    });
    if (!known) return false;
    // Sent directly and not queued, so painting is done when this returns. The lock is free here
    // because the paint code needs it.
    if (detail::HasUpdateRegion(window)) SendMessage(window, WM_PAINT, 0, 0);
    return true;
}

int32_t SetWindowLong(HWND window, int index, int32_t value) {
    if (index != GWL_STYLE) return 0;
    return WithWindow(window, int32_t(0), [value](WindowRecord& w) {
        int32_t previous = w.style;
        // Only the record changes: the backend is not told, and visible and minimized stay as they
        // were even if the matching style bits differ.
        w.style = value;
        return previous;
    });
}

int32_t GetWindowLong(HWND window, int index) {
    if (index != GWL_STYLE) return 0;
    return WithWindow(window, int32_t(0), [](WindowRecord& w) { return w.style; });
}

intptr_t SetWindowLongPtr(HWND window, int index, intptr_t value) {
    return WithWindow(window, intptr_t(0), [index, value](WindowRecord& w) -> intptr_t {
        intptr_t previous = 0;
        switch (index) {
        case GWLP_WNDPROC:
            if (!value) return 0;  // a window always has a procedure
            // The old procedure is returned so that the new one can pass messages on to it with
            // CallWindowProc. The swap counts from the next SendMessage, which reads the procedure
            // afresh.
            previous = reinterpret_cast<intptr_t>(w.proc);
            w.proc = reinterpret_cast<WNDPROC>(value);
            return previous;
        case GWLP_USERDATA:
            previous = w.userData;
            w.userData = value;
            return previous;
        case GWLP_ID:
            previous = static_cast<intptr_t>(w.id);
            w.id = static_cast<uintptr_t>(value);
            return previous;
        default: return 0;
        }
    });
}

intptr_t GetWindowLongPtr(HWND window, int index) {
    return WithWindow(window, intptr_t(0), [index](WindowRecord& w) -> intptr_t {
        switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<intptr_t>(w.proc);
        case GWLP_USERDATA: return w.userData;
        case GWLP_ID: return static_cast<intptr_t>(w.id);
        default: return 0;
        }
    });
}

LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(window, message, wParam, lParam) : 0;
}

bool SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags) {
    const bool size = !(flags & SWP_NOSIZE);
    if (size && (width < 0 || height < 0)) return false;
    Layer& l = TheLayer();
    bool maximized = false;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        auto it = l.windows.find(window);
        if (it == l.windows.end()) return false;
        WindowRecord& w = it->second;
        if (!(flags & SWP_NOZORDER) && after != window) {
            // Refused before anything is changed, so a wrong neighbour leaves position, size and
            // order alone.
            if (after != HWND_TOP && !l.windows.count(after)) return false;
            Unlink(l.zOrder, window);
            auto at = after == HWND_TOP ? l.zOrder.begin()
                                        : std::find(l.zOrder.begin(), l.zOrder.end(), after) + 1;
            l.zOrder.insert(at, window);
        }
        if (!(flags & SWP_NOMOVE)) {
            w.x = x;
            w.y = y;
        }
        // A pure move or reorder ends here, without WM_SIZE and without a call to the backend.
        if (!size) return true;
        w.width = width;
        w.height = height;
        maximized = (w.style & static_cast<int32_t>(WS_MAXIMIZE)) != 0;
        if (IsNative(l, w)) l.native->Resize(window, width, height);
    }
    // Sent after the lock is released, since the procedure will usually ask for sizes or move its
    // children. It is sent even when the size is the same as before.
    SendMessage(window, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MakeLParam(width, height));
    return true;
}

bool GetWindowRect(HWND window, RECT* rect) {
    if (!rect) return false;
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.windows.find(window);
    if (it == l.windows.end()) return false;
    int width = it->second.width, height = it->second.height, x = 0, y = 0;
    // Adds up positions to the top-level window, whose own place is on the screen. Example: a 50
    // by 30 child at (10, 20) in a window at (100, 200) gives left 110, top 220, right 160, bottom
    // 250.
    for (; it != l.windows.end(); it = l.windows.find(it->second.parent)) {
        x += it->second.x;
        y += it->second.y;
        if (!it->second.parent) break;
    }
    *rect = RECT{x, y, x + width, y + height};
    return true;
}

bool GetClientRect(HWND window, RECT* rect) {
    if (!rect) return false;
    int w = 0, h = 0;
    if (!GetClientSize(window, &w, &h)) return false;
    *rect = RECT{0, 0, w, h};
    return true;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: return GetDeviceCaps(nullptr, HORZRES);
    case SM_CYSCREEN: return GetDeviceCaps(nullptr, VERTRES);
    case SM_MOUSEPRESENT: return 1;
    default: return 0;
    }
}

bool ReadWindowFromScreen(HWND window, std::vector<uint8_t>& pixels, int& width, int& height) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.windows.find(window);
    // Fails for child windows and for windows drawn in memory, as neither has anything on the
    // screen to read.
    return it != l.windows.end() && IsNative(l, it->second) && l.native->ReadBack(window, pixels, width, height);
}

bool SetWindowFullScreen(HWND window, bool on) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.windows.find(window);
    if (it == l.windows.end()) return false;
    // Succeeds without effect when there is no native window, so callers need not know which
    // backend runs.
    if (IsNative(l, it->second)) l.native->SetFullScreen(window, on);
    return true;
}

bool GetWindowPlacement(HWND window, WindowPlacement* placement) {
    if (!placement) return false;
    return WithWindow(window, false, [placement](WindowRecord& w) {
        // Minimised is tested first because such a window is also marked visible. A maximised
        // window is reported as SW_SHOWNORMAL.
        placement->showCmd = w.minimized ? SW_SHOWMINIMIZED : w.visible ? SW_SHOWNORMAL : SW_HIDE;
        return true;
    });
}

bool IsIconic(HWND window) {
    WindowPlacement placement;
    return GetWindowPlacement(window, &placement) && placement.showCmd == SW_SHOWMINIMIZED;
}

bool GetClientSize(HWND window, int* width, int* height) {
    return WithWindow(window, false, [width, height](WindowRecord& w) {
        if (width) *width = w.width;
        if (height) *height = w.height;
        return true;
    });
}

HWND GetForegroundWindow() {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.foreground;
}

bool SetForegroundWindow(HWND window) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.windows.find(window);
    if (it == l.windows.end()) return false;
    l.foreground = l.active = l.focus = window;
    if (IsNative(l, it->second)) l.native->Raise(window);
    return true;
}

HWND SetActiveWindow(HWND window) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    HWND previous = l.active;
    // nullptr is accepted and leaves no window active. A nullptr result means either that nothing
    // was active or that the handle is unknown.
    if (window && !l.windows.count(window)) return nullptr;
    l.active = window;
    return previous;
}

HWND GetFocus() {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.focus;
}

HWND SetFocus(HWND window) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    if (!l.windows.count(window)) return nullptr;
    HWND previous = l.focus;
    l.focus = window;
    return previous;
}

uint32_t GetWindowThreadId(HWND window) {
    return WithWindow(window, 0u, [](WindowRecord& w) { return w.thread; });
}

bool AttachThreadInput(uint32_t fromThread, uint32_t toThread, bool /*attach*/) {
    // Active window, focus and capture are kept once for the whole process, so there is no state
    // per thread to join; only the two ids are checked.
    return fromThread != 0 && toThread != 0 && fromThread != toThread;
}

void SetArrowCursor() {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    if (l.native) l.native->SetArrowCursor();
}

namespace detail {
void ShowSystemCursor(uint16_t id) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    if (l.native) l.native->SetSystemCursor(id);
}
} // namespace detail

namespace {
// Called with the lock held.
void ApplyPointerVisibility(Layer& l) {
    // The pointer shows while the count is zero or more. Two ShowCursor(false) calls bring it to
    // -2, and two ShowCursor(true) calls are needed before it is seen again.
    if (l.native) l.native->ShowPointer(l.cursorCount >= 0);
}
} // namespace

HWND SetCapture(HWND window) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    HWND previous = l.capture;
    if (!l.windows.count(window)) return previous;
    l.capture = window;
    if (l.native) l.native->CaptureMouse(true);
    return previous;
}

bool ReleaseCapture() {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    l.capture = nullptr;
    if (l.native) l.native->CaptureMouse(false);
    return true;
}

HWND GetCapture() {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.capture;
}

bool TrackMouseEvent(const TRACKMOUSEEVENT& request) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    if (!(request.flags & TME_LEAVE) || !l.windows.count(request.window)) {
        SetLastError(EINVAL);
        return false;
    }
    l.leaveTracked = request.window;
    return true;
}

int ShowCursor(bool show) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    l.cursorCount += show ? 1 : -1;
    ApplyPointerVisibility(l);
    return l.cursorCount;
}

namespace {
// Indexed by virtual key code. The entries are atomic because GetKeyState reads them from
// whichever thread asks, without the layer's lock.
std::atomic<bool> g_keyDown[256];
std::atomic<bool> g_toggled[256];

// Keeps the key states of a key message: the side of Shift, Control and
// Alt from lParam, the toggles of the lock keys on presses that are no
// repeats.
void NoteKey(UINT message, WPARAM key, LPARAM lParam) {
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if ((!down && message != WM_KEYUP && message != WM_SYSKEYUP) || key >= 256) return;
    WPARAM left = 0, right = 0;
    switch (key) {
    case VK_SHIFT: left = VK_LSHIFT, right = VK_RSHIFT; break;
    case VK_CONTROL: left = VK_LCONTROL, right = VK_RCONTROL; break;
    case VK_MENU: left = VK_LMENU, right = VK_RMENU; break;
    default: break;
    }
    if (left) {
        // Shift tells its sides apart by the scan code in bits 16 to 23 of lParam, Control and Alt
        // by the extended key flag.
        const bool isRight = key == VK_SHIFT ? ((lParam >> 16) & 0xFF) == kRightShiftScanCode
                                             : (lParam & kKeyExtended) != 0;
        g_keyDown[isRight ? right : left] = down;
        // The key without a side stays down as long as either side is held: with both Shifts
        // pressed, letting go of the left one leaves VK_SHIFT down.
        g_keyDown[key] = g_keyDown[left] || g_keyDown[right];
    } else {
        g_keyDown[key] = down;
    }
    // Bit 30 of lParam says that the key was already down, which marks an automatic repeat.
    // Without this test, holding Caps Lock would flip it over and over.
    const bool repeat = (lParam & (LPARAM(1) << 30)) != 0;
    if (down && !repeat && (key == VK_CAPITAL || key == VK_NUMLOCK)) g_toggled[key] = !g_toggled[key];
}
} // namespace

namespace detail {
void NoteLockKeys(bool numLock, bool capsLock) {
    g_toggled[VK_NUMLOCK] = numLock;
    g_toggled[VK_CAPITAL] = capsLock;
}
} // namespace detail

short GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    // The high bit means down, which makes the short negative, and the low bit means toggled on.
    return static_cast<short>((g_keyDown[virtualKey] ? 0x8000 : 0) | (g_toggled[virtualKey] ? 1 : 0));
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Key states change when the message is posted, not when it is taken out, so GetKeyState may
    // be ahead of the messages a thread has handled.
    NoteKey(message, wParam, lParam);
    uint32_t thread = CurrentThreadId();
    if (detail::IsWindowNumber(window)) return detail::PostToOtherProcess(window, message, wParam, lParam);
    if (window) {
        thread = GetWindowThreadId(window);
        // Thread 0 is the answer for an unknown window. With a nullptr window the message goes to
        // the calling thread's own queue.
        if (!thread) {
            SetLastError(ENOENT);
            return false;
        }
    }
    return Enqueue(thread, MakeMessage(window, message, wParam, lParam));
}

bool PostMouseInput(HWND window, UINT message, WPARAM wParam, int x, int y) {
    HWND target = window;
    {
        Layer& l = TheLayer();
        std::lock_guard<std::mutex> guard(l.lock);
        if (!l.windows.count(window)) {
            SetLastError(ENOENT);
            return false;
        }
        // A capturing window gets the input wherever the mouse is; otherwise it goes to the
        // deepest visible child under the point.
        target = l.capture && l.windows.count(l.capture) ? l.capture : ChildUnder(l, window, x, y);
        int ox = 0, oy = 0;
        ClientOrigin(l, target, ox, oy);
        // From the top-level client area to the target's own: (50, 40) over a child whose origin
        // is (10, 10) becomes (40, 30). Under capture the result can be negative or beyond the
        // window's size.
        x -= ox;
        y -= oy;
    }
    return PostMessage(target, message, wParam, MakeLParam(x, y));
}

HWND WindowFromPoint(POINT point) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    for (HWND candidate : l.zOrder) {
        const WindowRecord& w = l.windows[candidate];
        if (w.parent || !w.visible || w.minimized) continue;
        // Worked out in 64 bits, because the difference of two far apart 32-bit values could
        // overflow. Once the point is known to be inside the window it fits an int again.
        const int64_t x = int64_t(point.x) - w.x, y = int64_t(point.y) - w.y;
        if (x >= 0 && y >= 0 && x < w.width && y < w.height)
            return ChildUnder(l, candidate, static_cast<int>(x), static_cast<int>(y));
    }
    return nullptr;
}

bool ScreenToClient(HWND window, POINT* point) {
    RECT rect;
    if (!point || !GetWindowRect(window, &rect)) return false;
    // Subtracting the window's corner is enough, since the client area starts right there.
    point->x -= rect.left;
    point->y -= rect.top;
    return true;
}

bool GetWorkArea(RECT* area) {
    if (!area) return false;
    {
        // Asked before the first window, the answer is the screen that
        // window will go to.
        Layer& l = TheLayer();
        std::lock_guard<std::mutex> guard(l.lock);
        // This may choose the backend and create it, which also makes the calling thread the
        // pumping one. Empty or reversed bounds count as no answer.
        if (ChooseBackend(l) && l.native && l.native->UsableBounds(*area) && area->right > area->left &&
            area->bottom > area->top) {
            return true;
        }
    }
    // No usable bounds (an X server without a window manager may tell none):
    // the whole screen.
    *area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return true;
}

bool GetProcessWindowArea(unsigned long processId, RECT* area) {
    if (!area || processId == 0) return false;
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    return ChooseBackend(l) && l.native && l.native->ProcessWindowArea(processId, *area);
}

bool PassStarterWindow(const RECT& area) {
    // Written as left, top, right, bottom with commas, for example 10,20,810,620, which is the
    // form StarterWindow reads back.
    const std::string place = std::to_string(area.left) + "," + std::to_string(area.top) + "," +
                              std::to_string(area.right) + "," + std::to_string(area.bottom);
    return SetStartedProcessVariable(kStarterWindowVariable, place);
}

bool StarterWindow(RECT* area) {
    // Edges farther out than this are no screen's.
    constexpr long kFarthest = 1000000;
    std::string text;
    if (!area || !GetEnvironmentVariable(kStarterWindowVariable, text)) return false;
    long edges[4] = {};
    const char* p = text.c_str();
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old error would
        // otherwise be taken for a bad number.
        errno = 0;
        edges[i] = std::strtol(p, &end, 10);
        if (end == p || errno != 0 || edges[i] < -kFarthest || edges[i] > kFarthest) return false;
        // Exactly four numbers are accepted: a comma must follow the first three and the end of
        // the text the last. For 10,20,810,620 the edges are 10, 20, 810 and 620; a fifth number
        // or trailing text is refused.
        if (*end != (i < 3 ? ',' : '\0')) return false;
        // After the last edge this points past the terminator, but the loop ends before it is
        // read.
        p = end + 1;
    }
    // The area must have some width and height, so 10,20,5,620 is refused because its right edge
    // lies left of its left one.
    if (edges[2] <= edges[0] || edges[3] <= edges[1]) return false;
    *area = RECT{static_cast<int32_t>(edges[0]), static_cast<int32_t>(edges[1]), static_cast<int32_t>(edges[2]),
                 static_cast<int32_t>(edges[3])};
    return true;
}

bool PostThreadMessage(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!threadId) return false;
    return Enqueue(threadId, MakeMessage(nullptr, message, wParam, lParam));
}

void PostQuitMessage(int exitCode) {
    // Queued like any other message, so messages posted earlier are seen first. It carries no
    // window, so PeekMessage finds it only when not limited to one.
    Enqueue(CurrentThreadId(), MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0));
}

// Looks for the first matching message of the calling thread and returns at once when there is
// none; it does not wait.
bool PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
    Layer& l = TheLayer();
    uint32_t self = CurrentThreadId();
    detail::NativeWindows* native = nullptr;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        if (l.native && l.nativeThread == self) native = l.native.get();
    }
    // The backend is only replaced while no window exists, and windows are
    // made and pumped on this same thread.
    if (native) native->Pump();
    detail::ServeOtherProcesses(self);

    std::lock_guard<std::mutex> guard(l.lock);
    auto queue = l.queues.find(self);
    if (queue == l.queues.end()) return false;
    auto& q = queue->second;
    // A range of 0 to 0 means no filter; otherwise both ends are included.
    bool anyMessage = first == 0 && last == 0;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (window && it->hwnd != window) continue;
        if (!anyMessage && (it->message < first || it->message > last)) continue;
        if (message) *message = *it;
        // The erase invalidates the iterator, which does no harm because the function returns
        // straight away. Without PM_REMOVE the message stays and is found again by the next call.
        if (remove & PM_REMOVE) q.erase(it);
        return true;
    }
    return false;
}

// Only tells whether the message is a key press; no character message is made from it.
bool TranslateMessage(const MSG* message) { return message && message->message == WM_KEYDOWN; }

LRESULT DispatchMessage(const MSG* message) {
    // Messages to a thread have no window and so no procedure; the message loop has to deal with
    // them itself.
    if (!message || !message->hwnd) return 0;
    return SendMessage(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only the procedure's address is taken under the lock. The call then runs on the sender's
    // thread with the lock free, so the procedure may use every function here and even destroy its
    // own window. An unknown window gives 0.
    WNDPROC proc = WithWindow(window, WNDPROC(nullptr), [](WindowRecord& w) { return w.proc; });
    return proc ? proc(window, message, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command and are masked off, so 0xF032 is handled
        // as 0xF030.
        switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE: {
            // Must come before SetWindowPos: it sets WS_MAXIMIZE, and that bit makes the WM_SIZE
            // sent below say SIZE_MAXIMIZED.
            ShowWindow(window, SW_MAXIMIZE);
            int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
            Layer& l = TheLayer();
            {
                std::lock_guard<std::mutex> guard(l.lock);
                if (l.native) l.native->Maximize(window);
            }
            SetWindowPos(window, nullptr, 0, 0, width, height, 0);
            return 0;
        }
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); return 0;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); return 0;
        default: return 0;
        }
    case WM_ERASEBKGND:
        return WithWindow(window, LRESULT(0),
                          [](WindowRecord& w) { return LRESULT(w.background != ClassBackground::None ? 1 : 0); });
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    default:
        return 0;
    }
}

size_t PendingMessageCount() {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    auto queue = l.queues.find(CurrentThreadId());
    // Counts what is queued now, without pumping the backend first, so input the backend still
    // holds is not included.
    return queue == l.queues.end() ? 0 : queue->second.size();
}

namespace detail {

bool NativeScreen(int& width, int& height) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.native && l.native->DesktopSize(width, height);
}

bool NativeClipboardText(std::string& text, bool& found) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    if (!l.native) return false;
    // The two answers differ: the return value says whether a native clipboard exists at all, and
    // found whether the request to it worked. The caller can so tell when to use a clipboard of
    // its own.
    found = l.native->GetClipboardText(text);
    return true;
}

bool SetNativeClipboardText(const std::string& text, bool& found) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    if (!l.native) return false;
    found = l.native->SetClipboardText(text);
    return true;
}

void PresentWindow(HWND window, const uint8_t* pixels, int width, int height, const RECT& painted) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.windows.find(window);
    if (it != l.windows.end() && IsNative(l, it->second)) l.native->Present(window, pixels, width, height, painted);
}

void NoteShowState(HWND window, int showCmd) {
    WithWindow(window, false, [showCmd](WindowRecord& w) {
        // Updates the record only and does not call the backend, so a change that began on the
        // screen is not sent back to it. Hiding clears minimized but leaves visible as it was.
        w.minimized = showCmd == SW_SHOWMINIMIZED;
        if (showCmd != SW_HIDE) w.visible = true;
        return true;
    });
}

void NoteClientSize(HWND window, int width, int height) {
    WithWindow(window, false, [width, height](WindowRecord& w) {
        // Stores the size without resizing the native window or sending WM_SIZE, unlike
        // SetWindowPos.
        w.width = width;
        w.height = height;
        return true;
    });
}

void NoteExposed(HWND window) {
    // The whole window is marked for painting before WM_PAINT is queued. If it cannot be marked,
    // no message is posted.
    if (!InvalidateRect(window, nullptr, false)) return;
    PostMessage(window, WM_PAINT, 0, 0);
}

bool TakeMouseLeave(HWND window) {
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.lock);
    if (!window || l.leaveTracked != window) return false;
    // Each request is good for one notice; the window has to call TrackMouseEvent again for the
    // next. Test and reset share one lock, so two callers cannot both get it.
    l.leaveTracked = nullptr;
    return true;
}

} // namespace detail
} // namespace platform
