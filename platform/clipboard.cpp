// The clipboard: the screen's through the window backend, or the process's
// own in memory.
#include "platform/clipboard.h"

#include <cerrno>
#include <mutex>
#include <optional>

#include "platform/error.h"
#include "platform/windowbackend.h"

namespace platform {
namespace {

// The optional keeps "no text" apart from an empty text, which counts as text.
struct MemoryClipboard {
    std::mutex lock;
    std::optional<std::string> text;
};

MemoryClipboard& Memory() {
    static MemoryClipboard clipboard;
    return clipboard;
}

}  // namespace

bool GetClipboardText(std::string& text) {
    text.clear();
    bool found = false;
    // The return value tells whether the screen's clipboard answered at all; found tells whether
    // it held text. Only without an answer is the memory read.
    if (!detail::NativeClipboardText(text, found)) {
        MemoryClipboard& m = Memory();
        std::lock_guard<std::mutex> guard(m.lock);
        found = m.text.has_value();
        if (found) text = *m.text;
    }
    if (!found) {
        text.clear();
        SetLastError(ENOENT);
        return false;
    }
    // The limit holds for both sources; a text of exactly kMaxClipboardText bytes still passes.
    if (text.size() > kMaxClipboardText) {
        text.clear();
        SetLastError(E2BIG);
        return false;
    }
    return true;
}

bool SetClipboardText(const std::string& text) {
    bool set = false;
    // Once the screen's clipboard has handled the call, its refusal is final: the text is not put
    // into memory instead.
    if (detail::SetNativeClipboardText(text, set)) {
        if (!set) SetLastError(EIO);
        return set;
    }
    MemoryClipboard& m = Memory();
    std::lock_guard<std::mutex> guard(m.lock);
    m.text = text;
    return true;
}

// The screen's clipboard is not touched, even while it is the one in use.
void ClearClipboard() {
    MemoryClipboard& m = Memory();
    std::lock_guard<std::mutex> guard(m.lock);
    m.text.reset();
}

}  // namespace platform
