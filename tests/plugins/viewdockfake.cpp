// A stand-in for the browser host program "viewdock": started with the
// client's main window number, it reports its command window (WM_USER),
// answers the four commands with 1, reports each browser window it makes
// (WM_USER + 1) and writes what it got to "viewdock.log" in its working
// folder. With VIEWDOCK_FAKE=silent it never reports its window. It ends
// when the client's window is gone (or after a minute).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/window.h"

namespace {

HWND g_client = nullptr;

void Log(const std::string& line) {
    if (FILE* f = std::fopen("viewdock.log", "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != platform::WM_COPYDATA) return platform::DefWindowProc(window, message, wParam, lParam);
    const auto* copy = reinterpret_cast<const platform::COPYDATASTRUCT*>(lParam);
    const auto* bytes = static_cast<const uint8_t*>(copy->lpData);
    std::string line = "command " + std::to_string(copy->dwData) + " size " + std::to_string(copy->cbData);
    if (copy->cbData >= 4) line += " window " + std::to_string(Get32(bytes));
    if (copy->dwData == 1 && copy->cbData == 24) {
        for (int i = 1; i < 6; ++i) line += " " + std::to_string(static_cast<int32_t>(Get32(bytes + 4 * i)));
        HWND browser = platform::CreateWindowEx(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr);
        const uint32_t number = platform::OpenWindowToOtherProcesses(browser);
        line += " made " + std::to_string(number);
        platform::PostMessage(g_client, platform::WM_USER + 1, 0, static_cast<LPARAM>(number));
    }
    if (copy->dwData == 3 && copy->cbData == 1028) {
        const char* url = reinterpret_cast<const char*>(bytes + 4);
        const size_t length = strnlen(url, 1024);
        bool restZero = true;
        for (size_t i = length; i < 1024; ++i) restZero = restZero && url[i] == 0;
        line += " url " + std::to_string(length) + (restZero ? " zero-filled" : " not zero-filled");
    }
    Log(line);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    platform::SetWindowBackend(platform::WindowBackend::Memory);
    g_client = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(argv[1], nullptr, 10)));
    platform::WindowClass windowClass;
    windowClass.name = "ViewdockFake";
    windowClass.proc = &Proc;
    platform::RegisterWindowClass(windowClass);
    HWND window = platform::CreateWindowEx(0, "ViewdockFake", "viewdock", 0, 0, 0, 10, 10, nullptr, nullptr);
    const uint32_t number = platform::OpenWindowToOtherProcesses(window);
    Log("started " + std::string(argv[1]));
    const char* mode = std::getenv("VIEWDOCK_FAKE");
    const bool silent = mode && std::strcmp(mode, "silent") == 0;
    if (!silent) platform::PostMessage(g_client, platform::WM_USER, 0, static_cast<LPARAM>(number));
    for (int i = 0; i < 60000; ++i) {
        platform::MSG msg;
        while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) platform::DispatchMessage(&msg);
        if (i % 50 == 0 && !platform::IsWindow(g_client)) break;
        usleep(1000);
    }
    return 0;
}
