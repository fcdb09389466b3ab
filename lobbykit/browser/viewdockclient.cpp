/*
 * Talks to a separate host process by window messages in both directions: commands go out as
 * WM_COPYDATA, and window handles come back in two messages that WinMsgHandler stores. The public
 * commands first pass through Connected, which starts the host when no live command window is
 * known. Waiting means running the frame until the handler has filled the awaited member or the
 * time is up. Create supplies the browser window that the other commands name.
 */
#include "lobbykit/browser/viewdockclient.h"

#include <cstdio>
#include <cstring>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/sysservices.h"
#include "platform/dynlib.h"
#include "platform/window.h"

namespace common {
namespace {

constexpr const char* kHostProgram = "viewdock.exe";

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Number(HWND window) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)); }

HWND MainWindow() { return sglb ? sglb->mainWindow : nullptr; }

} // namespace

ViewdockClient& ViewdockClient::Instance() {
    static ViewdockClient instance;
    return instance;
}

ViewdockClient::~ViewdockClient() { UnRegisterWinMsgAll(this); }

// Six numbers of 4 bytes make the 24 of kCreateSize; a negative one travels as two's complement,
// -1 as four FF bytes.
std::vector<uint8_t> ViewdockClient::CreateData(uint32_t mainWindow, unsigned long value, int a, int b, int c,
                                                int d) {
    std::vector<uint8_t> data;
    Put32(data, mainWindow);
    Put32(data, static_cast<uint32_t>(value));
    for (int v : {a, b, c, d}) Put32(data, static_cast<uint32_t>(v));
    return data;
}

std::vector<uint8_t> ViewdockClient::HandleData(uint32_t window) {
    std::vector<uint8_t> data;
    Put32(data, window);
    return data;
}

std::vector<uint8_t> ViewdockClient::ShowURLData(uint32_t window, const std::string& url) {
    std::vector<uint8_t> data = HandleData(window);
    // The zero fill comes before the copy, and at most 1023 of the field's 1024 bytes are copied,
    // so the URL always ends in a zero byte.
    data.resize(kShowURLSize, 0);
    std::memcpy(data.data() + kHandleSize, url.data(), std::min(url.size(), kURLField - 1));
    return data;
}

// The slot is a reference because WinMsgHandler writes the member while xHandler runs; a copy
// would never change. Callers set it to null first, or the wait would end at once.
void ViewdockClient::WaitFor(const HWND& slot) {
    m_waitStamp = Tick(true);
    while (!slot) {
        if (Tick(true) - m_waitStamp >= kTimeoutMs) return;
        xHandler();
    }
}

bool ViewdockClient::Connected() {
    // The host may have ended since the last call, so a stored handle counts only while its window
    // exists.
    if (m_hostWindow && platform::IsWindow(m_hostWindow)) return true;
    HWND main = MainWindow();
    if (!main) return false;
    // Registered before the host starts, so that its first report finds a handler.
    RegisterWinMsg(this, kHostWindowMessage);
    RegisterWinMsg(this, kBrowserWindowMessage);
    const uint32_t number = platform::OpenWindowToOtherProcesses(main);
    if (!number) return false;

    const std::string program = platform::ProgramFolder() + "/" + kHostProgram;
    // Room for the ten digits of the largest 32-bit number and the closing zero.
    char commandLine[16];
    std::snprintf(commandLine, sizeof commandLine, "%u", number);
    m_hostWindow = nullptr;
    unsigned long process = 0;
    if (xExecuteFile(program.c_str(), commandLine, process) != 0) return false;
    WaitFor(m_hostWindow);
    return m_hostWindow && platform::IsWindow(m_hostWindow);
}

// The send is synchronous, so the data only has to outlive this call. True needs both delivery
// within kTimeoutMs and a nonzero answer from the host.
bool ViewdockClient::Send(uint32_t command, const std::vector<uint8_t>& data) {
    platform::COPYDATASTRUCT copy;
    copy.dwData = command;
    copy.cbData = static_cast<DWORD>(data.size());
    copy.lpData = data.data();
    uintptr_t result = 0;
    return platform::SendMessageTimeout(m_hostWindow, platform::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                        platform::SMTO_ABORTIFHUNG, kTimeoutMs, &result) &&
           result != 0;
}

HWND ViewdockClient::Create(unsigned long value, int a, int b, int c, int d) {
    if (!Connected()) return nullptr;
    HWND main = MainWindow();
    if (!main) return nullptr;
    // Cleared before the command goes out, since the host's report may arrive during the send and
    // a later reset would wipe it.
    m_browserWindow = nullptr;
    if (!Send(kCreate, CreateData(platform::OpenWindowToOtherProcesses(main), value, a, b, c, d))) return nullptr;
    WaitFor(m_browserWindow);
    return m_browserWindow;
}

// The window number is read only after Connected, which may have run the frame and let new reports
// in.
bool ViewdockClient::ShowURL(const std::string& url) {
    return Connected() && Send(kShowURL, ShowURLData(Number(m_browserWindow), url));
}

bool ViewdockClient::StopAndHide() { return Connected() && Send(kStopAndHide, HandleData(Number(m_browserWindow))); }

bool ViewdockClient::Destroy() { return Connected() && Send(kDestroy, HandleData(Number(m_browserWindow))); }

long ViewdockClient::WinMsgHandler(HWND, unsigned message, WPARAM, LPARAM lParam) {
    // Handles travel as 32 bits.
    const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(lParam)));
    if (message == kHostWindowMessage) {
        m_hostWindow = window;
        return 1;
    }
    if (message == kBrowserWindowMessage) {
        m_browserWindow = window;
        return 1;
    }
    return 0;
}

} // namespace common
