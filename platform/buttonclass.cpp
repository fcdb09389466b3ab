// The built-in "BUTTON" window class: it draws nothing and reports a left
// click (pressed and released over the button) to its parent. While the
// button is held the button keeps the pointer (capture), so a release
// outside it ends the press without a click.
#include "platform/window.h"
#include "platform/windowbackend.h"

namespace platform {
namespace detail {

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
        SetCapture(window);
        return 0;
    case WM_LBUTTONUP: {
        if (GetCapture() != window) return 0;
        ReleaseCapture();
        const int x = static_cast<int16_t>(lParam & 0xFFFF), y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        RECT client{0, 0, 0, 0};
        if (!GetClientRect(window, &client) || x < 0 || y < 0 || x >= client.right || y >= client.bottom) return 0;
        const WPARAM id = static_cast<WPARAM>(GetWindowLongPtr(window, GWLP_ID)) & 0xFFFF;
        SendMessage(GetParent(window), WM_COMMAND, id | (BN_CLICKED << 16), reinterpret_cast<LPARAM>(window));
        return 0;
    }
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

} // namespace detail
} // namespace platform
