/*
 * Looks up the system's text for an error number and wraps it through one shared helper. When
 * wrapping fails, the pointer version answers an empty string, while the std::string versions fall
 * back to the bare system text.
 */
#include "basekit/foundation/logging/errortext.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "basekit/foundation/threads/threadlocal.h"
#include "platform/error.h"

namespace {
char g_empty[1] = {'\0'};

// Formats "OSError:<text>:<number>" into the thread's buffer; false when
// there is no buffer or the text does not fit.
bool FormatInto(SThreadGlobals* tg, const std::string& text, int error) {
    if (!tg || text.size() + 8 >= sizeof tg->errorText) return false;
    int n = std::snprintf(tg->errorText, sizeof tg->errorText, "OSError:%s:%d", text.c_str(), error);
    return n >= 0 && static_cast<size_t>(n) < sizeof tg->errorText;
}
} // namespace

char* Windows_GetLastErrorString() {
    // Read first, before the calls below can change the thread's last error. The returned pointer
    // aims at a buffer that the next text formatted on this thread overwrites.
    int error = platform::GetLastError();
    SThreadGlobals* tg = xThreadLocalData_Get();
    if (!tg) return g_empty;
    std::string text = platform::ErrorText(error);
    if (text.empty()) text = "Unknown error";
    if (!FormatInto(tg, text, error)) {
        tg->errorText[0] = '\0';
    }
    return tg->errorText;
}

std::string GetOSErrnoString(int error) {
    std::string text = platform::ErrorText(error);
    SThreadGlobals* tg = xThreadLocalData_Get();
    if (tg && !text.empty() && FormatInto(tg, text, error)) return tg->errorText;
    return text;
}

std::string GetOSErrnoString() { return GetOSErrnoString(errno); }
