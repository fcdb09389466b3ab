#pragma once
// Web pages off screen: the engine behind the browser host (a backend) and
// the views it runs, one per browser control. A view loads pages, paints
// them into pictures of its size, takes our own input records and asks
// its client before every navigation.
//
// Threads and time: everything runs on the thread that started the
// backend. Nothing blocks: the backend's work advances in Pump, called once
// per frame, and every callback of a ViewClient runs inside Pump, never
// inside a call of View or Backend. A client may call its view from a
// callback (load a page, close the view by destroying it); after the View
// object is gone its client hears nothing more.
//
// Pages stay out of the calling process: a backend runs the engine in
// processes of its own. No backend ever opens a window: a page's request
// for a new window (window.open, a link with a target) is asked as a
// navigation of the main frame and, when allowed, loads there.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/export.h"

namespace platform {
namespace web {

// The engine's network error codes (negative; 0 is no error) that callers
// act on; the others are passed on as the engine gives them.
constexpr int kErrorNone = 0;
constexpr int kErrorFailed = -2;
constexpr int kErrorAborted = -3;  // a load given up for another one
constexpr int kErrorNameNotResolved = -105;
constexpr int kErrorCertAuthorityInvalid = -202;

// Modifier flags of input records (the engine's own bit values).
enum : uint32_t {
    kCapsLockOn = 1u << 0,
    kShiftDown = 1u << 1,
    kControlDown = 1u << 2,
    kAltDown = 1u << 3,
    kLeftMouseButton = 1u << 4,
    kMiddleMouseButton = 1u << 5,
    kRightMouseButton = 1u << 6,
    kCommandDown = 1u << 7,
    kNumLockOn = 1u << 8,
    kIsKeyPad = 1u << 9,
    kIsLeft = 1u << 10,
    kIsRight = 1u << 11,
};

// A key: a key going down (before any character), going up, or a
// character typed.
enum class KeyEventType { RawKeyDown, KeyUp, Char };
struct PLATFORM_API KeyInput {
    KeyEventType type = KeyEventType::RawKeyDown;
    int32_t windowsKeyCode = 0;  // a Windows virtual-key code, or the character for Char
    int32_t nativeKeyCode = 0;   // the key message's lParam
    bool systemKey = false;      // with Alt (the system-key messages)
    uint32_t modifiers = 0;
};

// The pointer at (x, y) of the view, in view pixels.
struct PLATFORM_API MouseInput {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t modifiers = 0;
};
enum class MouseButton { Left, Middle, Right };

// The pictures a view paints: the page, and the open popup widget (the list
// of a drop-down) at the place OnPopupSize gave.
enum class PaintKind { View, Popup };
// The five pointer pictures a page may ask for.
enum class Cursor { Arrow, IBeam, Wait, SizeAll, Hand };

struct PLATFORM_API Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The main frame's id; other frames have ids the backend makes.
constexpr const char* kMainFrame = "";

// A frame about to navigate. The post data holds the body's elements as
// they are (bytes, NULs included, empty ones too).
struct PLATFORM_API NavigationRequest {
    std::string url;
    std::string frame;     // the frame that navigates
    std::string frameUrl;  // its address now
    std::vector<std::string> postData;
    bool newWindow = false;  // the page asked for a new window
};

// A time of a certificate in UTC as the engine takes it apart. All fields
// 0: none was given.
struct PLATFORM_API WebTime {
    int32_t year = 0;
    int32_t month = 0;  // 1 to 12
    int32_t day = 0;    // of the month
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

// The server certificate a request failed on. Names are the display names
// (the common name, else the organisation, else the unit; may be empty).
// The chains hold the certificate first, then its issuers, DER bytes and
// PEM texts position by position.
struct PLATFORM_API CertificateRecord {
    std::string subject;
    std::string issuer;
    std::optional<std::vector<uint8_t>> serial;
    uint32_t status = 0;  // the engine's certificate status bits
    WebTime validStart;
    WebTime validExpiry;
    std::vector<std::vector<uint8_t>> derChain;
    std::vector<std::vector<uint8_t>> pemChain;
};

// What a view reports; every call comes from inside Backend::Pump.
class PLATFORM_API ViewClient {
public:
    // The view runs: navigations, input and paints now work.
    virtual void OnCreated() = 0;
    // A picture: width × height pixels of 4 bytes (blue, green, red,
    // alpha), rows top-down and width × 4 bytes apart, valid during the call.
    virtual void OnPaint(PaintKind kind, const uint8_t* pixels, int width, int height) = 0;
    virtual void OnPopupShow(bool show) = 0;
    // Where the popup lies in the view.
    virtual void OnPopupSize(const Rect& rect) = 0;
    virtual void OnCursor(Cursor cursor) = 0;
    // Before a frame goes to a network address (the page's own links,
    // forms, scripts and new-window requests, and LoadUrl): true cancels
    // it, which reports a load error kErrorAborted. data: addresses and
    // loaded strings are not asked.
    virtual bool OnBeforeBrowse(const NavigationRequest& request) = 0;
    // A frame, main or sub-frame, finished loading (status: the response's).
    virtual void OnLoadEnd(const std::string& frame, const std::string& frameUrl, int httpStatus) = 0;
    // A frame's load failed: an engine error code and its text
    // ("net::ERR_NAME_NOT_RESOLVED").
    virtual void OnLoadError(const std::string& frame, int errorCode, const std::string& errorText,
                             const std::string& failedUrl) = 0;
    // The server's certificate was not accepted; the request never goes on
    // and no load error follows for it.
    virtual void OnCertificateError(int errorCode, const std::string& requestUrl,
                                    const CertificateRecord& certificate) = 0;
    // A page asks to store that many bytes; true grants.
    virtual bool OnQuotaRequest(const std::string& originUrl, int64_t newSize) = 0;

protected:
    ~ViewClient() = default;
};

// One page view. Destroying it closes it. Calls before OnCreated are kept
// for when it runs (input is dropped). A view may outlive its backend's
// Shutdown and the backend itself: its calls then do nothing.
class PLATFORM_API View {
public:
    virtual ~View() = default;
    // Loads an address into a frame (kMainFrame or an id the view gave).
    virtual void LoadUrl(const std::string& frame, const std::string& url) = 0;
    // Shows an HTML text (UTF-8) in a frame as the page of that address.
    virtual void LoadString(const std::string& frame, const std::string& html, const std::string& url) = 0;
    // Paints the whole view again (the popup gone).
    virtual void Repaint() = 0;
    virtual void SendKey(const KeyInput& key) = 0;
    // leave: the pointer left the view.
    virtual void SendMouseMove(const MouseInput& mouse, bool leave) = 0;
    virtual void SendMouseClick(const MouseInput& mouse, MouseButton button, bool up, int clickCount) = 0;
    virtual void SendMouseWheel(const MouseInput& mouse, int deltaX, int deltaY) = 0;
    virtual void SendFocus(bool focused) = 0;
    virtual void SendCaptureLost() = 0;
};

struct PLATFORM_API ViewOptions {
    int width = 0;  // view pixels
    int height = 0;
    bool transparent = false;  // else an opaque white background
    int frameRate = 30;        // pictures per second at most
};

class PLATFORM_API Backend {
public:
    virtual ~Backend() = default;
    // Starts the engine; false with a line saying why.
    virtual bool Start(std::string& error) = 0;
    // Ends the engine; views still held do nothing from then on.
    virtual void Shutdown() = 0;
    // Advances everything without blocking and makes the callbacks due.
    virtual void Pump() = 0;
    // A view of that size on the address; OnCreated follows in a later
    // pump. Null when none can be made (not started, a bad size).
    virtual std::unique_ptr<View> CreateView(ViewClient& client, const ViewOptions& options,
                                             const std::string& url) = 0;
};

// A kind of backend the program may run.
struct PLATFORM_API BackendKind {
    std::string name;
    // What this machine lacks to run it (a program's name); empty when it
    // can run here.
    std::function<std::string()> probe;
    std::function<std::unique_ptr<Backend>()> make;
};

// The environment variable that names the backend to run, or "standin".
constexpr const char* kBackendVariable = "CASINO_BROWSER_BACKEND";
// The name that asks for no backend: the white stand-in pages.
constexpr const char* kStandInName = "standin";

// Adds a kind after the built-in ones, replacing one of the same name.
PLATFORM_API void RegisterBackend(const BackendKind& kind);
PLATFORM_API void UnregisterBackend(const std::string& name);

// The backend to run: the kind CASINO_BROWSER_BACKEND names, else the first
// kind, in order, that can run here. False when there is none; missing then
// says what is missing (a program, or the unknown name asked for), and is
// empty when the stand-in was asked for.
PLATFORM_API bool ChooseBackend(BackendKind& chosen, std::string& missing);

} // namespace web
} // namespace platform
