#pragma once
// The client of the out-of-process browser host "viewdock.exe" (the
// program "viewdock" of the program folder; the maker's, and not shipped,
// so on Linux every call answers false). The host is started with the main
// window's number as its command line, reports its command window (WM_USER)
// and each browser window it made (WM_USER + 1) to the main window, and
// takes four WM_COPYDATA commands. Every call waits at most 15 s for the
// host while it keeps the frame running (xHandler).
#include <cstdint>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/winmsg.h"
#include "basekit/foundation/threads/tick.h"
#include "platform/wintypes.h"
#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API ViewdockClient : public CWinMsg {
public:
    static constexpr uint32_t kTimeoutMs = 15000;
    static constexpr unsigned kHostWindowMessage = 0x0400;     // WM_USER
    static constexpr unsigned kBrowserWindowMessage = 0x0401;  // WM_USER + 1
    // The commands (dwData) and their sizes.
    enum Command : uint32_t { kCreate = 1, kDestroy = 2, kShowURL = 3, kStopAndHide = 4 };
    static constexpr size_t kCreateSize = 24, kHandleSize = 4, kShowURLSize = 1028, kURLField = 1024;

    static ViewdockClient& Instance();
    ~ViewdockClient() override;

    // A new browser window of the host, or null.
    HWND Create(unsigned long value, int a, int b, int c, int d);
    // The URL is cut to 1023 characters.
    bool ShowURL(const std::string& url);
    bool StopAndHide();
    bool Destroy();

    long WinMsgHandler(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) override;

    // The commands' data as sent.
    static std::vector<uint8_t> CreateData(uint32_t mainWindow, unsigned long value, int a, int b, int c, int d);
    static std::vector<uint8_t> HandleData(uint32_t window);
    static std::vector<uint8_t> ShowURLData(uint32_t window, const std::string& url);

private:
    ViewdockClient() = default;

    bool Connected();
    bool Send(uint32_t command, const std::vector<uint8_t>& data);
    // Runs the frame until the slot holds a window or the time is up.
    void WaitFor(const HWND& slot);

    HWND m_hostWindow = nullptr;
    HWND m_browserWindow = nullptr;
    Tick m_waitStamp;
};

} // namespace common
