#pragma once
// Inside of the window layer: windows of other processes of the user, over
// one Unix-domain socket per window opened to them (window.h).
#include <cstdint>

#include "platform/wintypes.h"
#include "platform/export.h"

namespace platform {
namespace detail {

// Whether the handle is a window number of the kind other processes give
// (bit 31 set; the layer's own handles never have it).
PLATFORM_API bool IsWindowNumber(HWND window);
// Whether some process has the numbered window open to others.
PLATFORM_API bool IsOtherProcessWindow(HWND window);
PLATFORM_API bool PostToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Serves what other processes posted or sent to the windows of the calling
// thread (cheap when it has none open to them).
PLATFORM_API void ServeOtherProcesses(uint32_t thread);
// The socket of a destroyed window goes with it.
PLATFORM_API void CloseWindowToOtherProcesses(HWND window);

} // namespace detail
} // namespace platform
