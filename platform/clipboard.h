#pragma once
// The clipboard's text as UTF-8: the screen's clipboard (SDL's) while the
// SDL window backend runs, else a clipboard of the process's own, in memory,
// which headless runs and tests fill.
#include <cstddef>
#include <string>

#include "platform/export.h"

namespace platform {

// Longer clipboard texts count as no text.
constexpr size_t kMaxClipboardText = 1024 * 1024;

// The clipboard's text. False with text empty and the last error set when
// there is none: ENOENT when the clipboard holds no text, E2BIG when its
// text is longer than kMaxClipboardText.
PLATFORM_API bool GetClipboardText(std::string& text);
// Puts text on the clipboard; false with the last error set when the
// screen's clipboard refused it.
PLATFORM_API bool SetClipboardText(const std::string& text);
// Leaves the in-memory clipboard without text.
PLATFORM_API void ClearClipboard();

}  // namespace platform
