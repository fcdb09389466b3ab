/*
 * Runs one web page for a browser control on top of a view of the web backend. Window messages go
 * in and become key, mouse and focus input for the view; the view calls back with pictures,
 * cursors, navigations and errors, which end up in the bitmap or as events. The flag running_
 * gates both directions: the view's creation report sets it, not CreateBrowser, and Close clears
 * it for good. Callbacks that raise events hold a reference to the handler, because a listener may
 * close it before the callback is done.
 */
#include "lobbykit/browser/browserhandler.h"

#include <cmath>

#include "basekit/device/mouse.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "lobbykit/browser/errorpages.h"
#include "lobbykit/browser/inputflags.h"
#include "lobbykit/browser/paintcopy.h"
#include "lobbykit/browser/urltomessageconverter.h"
#include "platform/window.h"

namespace browser {
namespace {

ZR_MODULE_LOG(Logger, "gui.control.browserhandler")

using namespace platform;
using namespace platform::web;

// The cast to int16_t keeps the sign, so 0xFFFB reads as -5. Such values occur while the mouse is
// captured and the pointer is left of or above the window.
int16_t Low(uintptr_t word) { return static_cast<int16_t>(word & 0xFFFF); }
int16_t High(uintptr_t word) { return static_cast<int16_t>((word >> 16) & 0xFFFF); }

// Keeps the handler alive while it calls out: a listener may close and
// release the control's browser from inside an event. A handler nobody
// holds yet is left alone.
class Hold {
public:
    // The choice is made once, on entry: for a count of 0 object_ stays null, so the destructor
    // releases only a reference that was added here.
    explicit Hold(RefCounted* object) : object_(object->RefCount() > 0 ? object : nullptr) {
        if (object_) object_->AddRef();
    }
    ~Hold() {
        if (object_) object_->Release();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    RefCounted* object_;
};

constexpr char kMessageScheme[] = "message://";

} // namespace

BrowserHandler::BrowserHandler(Backend& backend, EventManager* events, int width, int height, bool transparent)
    : backend_(backend),
      events_(events),
      bitmap_(BitmapManager::Instance().Create(width, height)),
      width_(width),
      height_(height),
      transparent_(transparent) {}

BrowserHandler::~BrowserHandler() {
    // The view has to go first: OnPaint writes into bitmap_, so no view may be left to call it
    // once the bitmap is destroyed.
    view_.reset();
    BitmapManager::Instance().Destroy(bitmap_);
}

bool BrowserHandler::CreateBrowser(const std::string& url) {
    if (view_) return false;
    ViewOptions options;
    // View pixels are bitmap pixels divided by scale_, rounded down: at a scale of 2 a width of
    // 801 would give 400.
    options.width = static_cast<int>(std::floor(width_ / scale_));
    options.height = static_cast<int>(std::floor(height_ / scale_));
    options.transparent = transparent_;
    options.frameRate = 30;
    view_ = backend_.CreateView(*this, options, url);
    return view_ != nullptr;
}

// Dropping events_ as well as running_ makes CanRaise false, so a callback during which a listener
// closes the handler raises nothing more. The bitmap stays until the destructor, so GetBitmap
// still answers after this.
void BrowserHandler::Close() {
    view_.reset();
    running_ = false;
    events_ = nullptr;
}

bool BrowserHandler::NavigateTo(const std::string& url) {
    if (!running_) {
        Logger().Warning("BrowserHandler::NavigateTo url '%s' fail. Browser is not created.", LoggableUrl(url).c_str());
        return false;
    }
    // The log gets the address without its query or fragment, the view the full one.
    Logger().Debug("BrowserHandler::NavigateTo url '%s'", LoggableUrl(url).c_str());
    view_->LoadUrl(kMainFrame, url);
    return true;
}

void BrowserHandler::SetEventManager(EventManager* events) { events_ = events; }

Bitmap* BrowserHandler::GetBitmap() { return bitmap_; }

MouseInput BrowserHandler::MouseAt(LPARAM position, WPARAM keyState) const {
    MouseInput mouse;
    int64_t x = Low(static_cast<uintptr_t>(position)), y = High(static_cast<uintptr_t>(position));
    mouse.modifiers = MouseEventFlags(keyState);
    // The right and bottom edges are exclusive, so a popup_ of zero size matches no point. The
    // sums are taken in 64 bits and cannot overflow.
    if (x >= popup_.x && x < int64_t(popup_.x) + popup_.width && y >= popup_.y &&
        y < int64_t(popup_.y) + popup_.height) {
        x += popup_.x;
        y += popup_.y;
    }
    // Rounding is down, not towards zero: at a scale of 2 a position of -1 gives -1, still outside
    // the view, where truncation would give 0.
    mouse.x = static_cast<int32_t>(std::floor(x / scale_));
    mouse.y = static_cast<int32_t>(std::floor(y / scale_));
    return mouse;
}

// For the Char type wParam is the character, not a virtual key, so windowsKeyCode then holds a
// character code.
void BrowserHandler::SendKey(KeyEventType type, bool system, WPARAM wParam, LPARAM lParam) {
    KeyInput key;
    key.type = type;
    key.windowsKeyCode = static_cast<int32_t>(wParam);
    key.nativeKeyCode = static_cast<int32_t>(lParam);
    key.systemKey = system;
    key.modifiers = KeyEventFlags(wParam, lParam);
    view_->SendKey(key);
}

void BrowserHandler::SendWheel(HWND window, WPARAM wParam, LPARAM lParam) {
    POINT point;
    point.x = Low(static_cast<uintptr_t>(lParam));
    point.y = High(static_cast<uintptr_t>(lParam));
    // A wheel message goes to the window with the focus and carries screen coordinates. It is
    // ignored unless the pointer is over this very window, and the point is converted before
    // MouseAt reads it as a client position.
    if (WindowFromPoint(point) != window || !ScreenToClient(window, &point)) return;
    const int delta = High(wParam);
    const MouseInput mouse = MouseAt(MakeLParam(point.x, point.y), wParam);
    // A negative key state means the key is down: with Shift held the wheel scrolls sideways.
    if (GetKeyState(VK_SHIFT) < 0)
        view_->SendMouseWheel(mouse, delta, 0);
    else
        view_->SendMouseWheel(mouse, 0, delta);
}

long BrowserHandler::HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!running_ || !view_) return 0;
    switch (message) {
    case WM_KEYDOWN: SendKey(KeyEventType::RawKeyDown, false, wParam, lParam); break;
    case WM_KEYUP: SendKey(KeyEventType::KeyUp, false, wParam, lParam); break;
    case WM_CHAR: SendKey(KeyEventType::Char, false, wParam, lParam); break;
    case WM_SYSKEYDOWN: SendKey(KeyEventType::RawKeyDown, true, wParam, lParam); break;
    case WM_SYSKEYUP: SendKey(KeyEventType::KeyUp, true, wParam, lParam); break;
    case WM_SYSCHAR: SendKey(KeyEventType::Char, true, wParam, lParam); break;
    case WM_IME_CHAR: SendKey(KeyEventType::Char, false, wParam, lParam); break;
    case WM_SETFOCUS: view_->SendFocus(true); break;
    case WM_KILLFOCUS: view_->SendFocus(false); break;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED: view_->SendCaptureLost(); break;
    case WM_MOUSEMOVE: view_->SendMouseMove(MouseAt(lParam, wParam), false); break;
    // The message has no position, so 0 is passed and the flag tells the view that the pointer
    // left.
    case WM_MOUSELEAVE: view_->SendMouseMove(MouseAt(0, wParam), true); break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // The capture brings the button's release here even when the pointer has left the window
        // by then; the focus brings the keys that follow.
        SetCapture(window);
        SetFocus(window);
        view_->SendMouseClick(MouseAt(lParam, wParam),
                              message == WM_LBUTTONDOWN ? MouseButton::Left : MouseButton::Right, false, 1);
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        // The capture is given up only if this window still has it, so another window's capture is
        // left alone.
        if (GetCapture() == window) ReleaseCapture();
        view_->SendMouseClick(MouseAt(lParam, wParam), message == WM_LBUTTONUP ? MouseButton::Left : MouseButton::Right,
                              true, 1);
        break;
    case WM_MOUSEWHEEL: SendWheel(window, wParam, lParam); break;
    default: break;
    }
    return 0;
}

void BrowserHandler::OnCreated() {
    // created_ outlives Close, so a creation report that comes after an earlier run was closed
    // does not start the handler again.
    if (running_ || created_) return;
    Hold hold(this);
    // Set before the event, so that a listener can already navigate from inside it.
    running_ = true;
    if (events_) events_->browserCreated.Fire(Nothing{});
    created_ = true;
}

void BrowserHandler::OnPaint(PaintKind kind, const uint8_t* pixels, int width, int height) {
    if (!bitmap_) return;
    uint8_t* target = reinterpret_cast<uint8_t*>(bitmap_->GetImage());
    if (kind == PaintKind::View) {
        // The view's picture goes to the bitmap's origin, a popup's is drawn over it at popup_.
        // Both raise the same event with the whole bitmap, while a popup picture without a known
        // rectangle is dropped.
        CopyPicture(pixels, width, height, 0, 0, width, height, target, bitmap_->GetWidth(), bitmap_->GetHeight());
    } else if (popup_.width > 0 && popup_.height > 0) {
        CopyPicture(pixels, width, height, popup_.x, popup_.y, popup_.width, popup_.height, target,
                    bitmap_->GetWidth(), bitmap_->GetHeight());
    } else {
        return;
    }
    Hold hold(this);
    if (CanRaise()) events_->painted.Fire(bitmap_);
}

// Showing needs no work, as the rectangle comes through OnPopupSize. On hiding, the popup's pixels
// are still in the bitmap, so the view is asked to paint over them.
void BrowserHandler::OnPopupShow(bool show) {
    if (show) return;
    if (view_) view_->Repaint();
    popup_ = Rect();
}

void BrowserHandler::OnPopupSize(const Rect& rect) {
    // An empty rectangle is ignored and the last one stays until the popup hides.
    if (rect.width > 0 && rect.height > 0) popup_ = rect;
}

void BrowserHandler::OnCursor(platform::web::Cursor cursor) {
    Hold hold(this);
    if (!CanRaise()) return;
    // The arrow is also the answer for a cursor without a case below.
    const char* name = CMouse::CURSOR_ARROW;
    switch (cursor) {
    case platform::web::Cursor::IBeam: name = CMouse::CURSOR_IBEAM; break;
    case platform::web::Cursor::Wait: name = CMouse::CURSOR_WAIT; break;
    case platform::web::Cursor::SizeAll: name = CMouse::CURSOR_SIZEALL; break;
    case platform::web::Cursor::Hand: name = CMouse::CURSOR_HAND; break;
    case platform::web::Cursor::Arrow: break;
    }
    events_->cursorChanged.Fire(std::string(name));
}

bool BrowserHandler::OnBeforeBrowse(const NavigationRequest& request) {
    Hold hold(this);
    bool cancel = false;
    if (CanRaise()) {
        RequestEventParams params;
        params.url = request.url;
        params.frameUrl = request.frameUrl;
        for (const std::string& element : request.postData) {
            // Each element is cut at its first zero byte: "a=1", a zero and "b" give "a=1".
            // Without a zero, find returns npos and the whole element is kept.
            if (!element.empty()) params.postedData.push_back(element.substr(0, element.find('\0')));
        }
        cancel = events_->beforeBrowse.Fire(params);
    }
    // A page's message to the client: no page is loaded for it.
    if (request.url.compare(0, sizeof kMessageScheme - 1, kMessageScheme) == 0) {
        // Listeners have seen the request by now, but their answer does not count here: a message
        // address is always cancelled.
        common::URLToMessageConverter::ConvertAndDispatch(request.url);
        return true;
    }
    return cancel;
}

void BrowserHandler::OnLoadEnd(const std::string&, const std::string& frameUrl, int httpStatus) {
    Hold hold(this);
    if (!CanRaise()) return;
    LoadEventParams params;
    params.frameUrl = frameUrl;
    params.httpStatus = httpStatus;
    events_->loadEnd.Fire(params);
}

void BrowserHandler::OnLoadError(const std::string& frame, int errorCode, const std::string& errorText,
                                 const std::string& failedUrl) {
    Hold hold(this);
    if (CanRaise()) {
        LoadEventParams params;
        params.frameUrl = failedUrl;
        // The error text travels in the field named unused, and frameUrl holds the address that
        // failed.
        params.unused = errorText;
        events_->loadError.Fire(params);
    }
    // An aborted load leaves the current page in place. view_ is tested only after the event,
    // since a listener may have closed the handler in it.
    if (errorCode == kErrorAborted || !view_) return;
    view_->LoadString(frame, LoadErrorPage(failedUrl, errorText, errorCode), failedUrl);
}

void BrowserHandler::OnCertificateError(int errorCode, const std::string& requestUrl,
                                        const CertificateRecord& certificate) {
    // The error page replaces the main frame's content; no event is raised.
    if (view_) BuildCertificateTable(*view_, kMainFrame, errorCode, requestUrl, certificate);
}

// The limit itself is granted: 33554432 passes, 33554433 does not.
bool BrowserHandler::OnQuotaRequest(const std::string&, int64_t newSize) { return newSize <= kMaxQuota; }

IBrowserHandler* BrowserFactory::Create(EventManager* events, int width, int height, bool transparent) {
    // Tested before the constructor runs, because that already creates the bitmap. The new handler
    // has no view until CreateBrowser is called.
    if (width < 0 || height < 0) return nullptr;
    return new BrowserHandler(backend_, events, width, height, transparent);
}

} // namespace browser
