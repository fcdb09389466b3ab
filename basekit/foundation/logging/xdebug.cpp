/*
 * Reads debug options from a text file into the process globals, and reports errors to the log and
 * to message subscribers. An option line is split at "=", trimmed at both ends and matched against
 * the known names, then offered to the translator tool, then to the caller's function. Error
 * reports send their text whether or not logging is on. The log broadcasts its own error lines
 * too, so with logging on subscribers can get both the whole line and the bare text.
 */
#include "basekit/foundation/logging/xdebug.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basekit/foundation/threads/critsec.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/languagetool.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/formats/xstring.h"
#include "platform/fs.h"

namespace {

ZR_MODULE_LOG(Logger, "OLD")

// Serialises error reports from all threads; created on first use and kept
// until the process ends, so reports from destructors still find it.
CCriticalSection& ErrorLock() {
    static CCriticalSection* section = new CCriticalSection("xErrorLock");
    return *section;
}

constexpr unsigned long kMaxReport = 5000;
// fgets reads at most one character less than its buffer holds.
constexpr int kLineBuffer = 99;

// The cast matters: isalnum is undefined for negative values other than EOF, and a signed char
// gives such values for bytes above 127.
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Removes every character that is not an ASCII letter or digit from both
// ends, in place.
char* TrimToAlnum(char* s) {
    while (*s && !IsAlnum(*s)) ++s;
    size_t n = std::strlen(s);
    while (n > 0 && !IsAlnum(s[n - 1])) s[--n] = '\0';
    return s;
}

// The translator tool takes the options it knows before the caller sees
// them.
bool TranslatorToolTakesOption(const char* name, const char* value) {
    return glb && glb->languageTool && glb->languageTool->ParseDebugOptions(name, value);
}

// atoi with the result kept in 32 bits.
int32_t ReadNumber(const char* value) {
    long n = std::strtol(value, nullptr, 10);
    // Clamps instead of wrapping where long has 64 bits: 3000000000 becomes 2147483647. Text that
    // does not start with a number gives 0.
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(n);
}

// Needs glb to be set; xGetDebugOptions checks that before the first line. name and value point
// into its line buffer, which the next line overwrites, so other must copy what it wants to keep.
void ApplyOption(char* name, char* value, void (*other)(char* name, char* value)) {
    if (xStricmp(name, "validate") == 0) {
        // As the options have always read: "on" turns validation off.
        glb->validate = xStricmp(value, "on") == 0 ? 0 : 1;
    } else if (xStricmp(name, "debugscreen") == 0) {
        glb->debugScreen = xStricmp(value, "on") == 0 ? 1 : 0;
    } else if (xStricmp(name, "debugflag") == 0) {
        glb->debugFlag = xStricmp(value, "on") == 0 ? 1 : 0;
    } else if (xStricmp(name, "activeserver") == 0) {
        // Only "false" has an effect; any other value leaves the field as it was.
        if (xStricmp(value, "false") == 0) glb->activeServer = 0;
    } else if (xStricmp(name, "loglaggtime") == 0) {
        glb->logLagTime = ReadNumber(value);
    } else if (xStricmp(name, "logforcecrash") == 0) {
        glb->logForceCrash = xStricmp(value, "yes") == 0 ? 1 : 0;
    } else if (xStricmp(name, "logdebughere") == 0) {
        std::snprintf(glb->debugHere, sizeof glb->debugHere, "%s", value);
    } else if (!TranslatorToolTakesOption(name, value) && other) {
        other(name, value);
    }
}

void Report(const char* text) {
    msgcoord::Message message("ERROR");
    message.AddArgument(text);
    msgcoord::Coordinator::Instance().SendAsync(message);
}

} // namespace

void xGetDebugOptions(const char* path, void (*other)(char* name, char* value)) {
    if (!path) return;
    FILE* file = platform::OpenFile(path, "rb");
    if (!file) return;
    if (!glb) {
        Logger().Error("xGetDebugOptions: no process globals, %s not read", path);
        std::fclose(file);
        return;
    }
    char line[kLineBuffer];
    while (std::fgets(line, sizeof line, file)) {
        size_t length = std::strlen(line);
        // The last "=" splits the line: "a=b=c" gives the name "a=b" and the value "c".
        char* equals = std::strrchr(line, '=');
        if (length < 3 || !equals) continue;
        // At least two characters must stand before the "=", so "x=1" is skipped while "ab=1" goes
        // on.
        if (equals - line < 2 || std::strlen(equals + 1) < 1) continue;
        *equals = '\0';
        char* name = TrimToAlnum(line);
        char* value = TrimToAlnum(equals + 1);
        if (!*name || !*value) continue;
        ApplyOption(name, value, other);
    }
    std::fclose(file);
}

void dprintf2(const char* format, va_list args) {
    if (!format) return;
    char text[kMaxReport];
    xVsnprintf(text, sizeof text, format, args);
    // The finished text goes in as an argument, so percent signs in it are not read as format
    // codes again.
    Logger().Debug("%s", text);
}

int xErrorTxt2Debug(const char* text, const char* file, unsigned long line) {
    if (!text) text = "";
    if (!file) file = "";
    CSLock lock(ErrorLock());
    Logger().Error("%s (file: %s, line: %lu)", text, file, line);
    Report(text);
    return 0;
}

namespace {

__attribute__((format(printf, 1, 0))) void ReportFormatted(const char* format, va_list args) {
    // Formatted before the lock is taken, so reports from other threads wait only for the log line
    // and the message. A null format reports an empty text.
    char text[kMaxReport] = "";
    if (format) xVsnprintf(text, sizeof text, format, args);
    CSLock lock(ErrorLock());
    Logger().Error("%s", text);
    Report(text);
}

} // namespace

int xErrorfDebug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ReportFormatted(format, args);
    va_end(args);
    return 0;
}

bool ErrorfDebug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ReportFormatted(format, args);
    va_end(args);
    return false;
}
