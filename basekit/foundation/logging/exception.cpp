/*
 * Builds exceptions from method, message, file and line, and offers functions that throw in one
 * call. Null texts are replaced before they reach a std::string, which must not be built from a
 * null pointer. The constructors copy the texts, so callers may pass temporary buffers.
 */
#include "basekit/foundation/logging/exception.h"

#include <cstdarg>
#include <cstdio>

#include "basekit/foundation/formats/xstring.h"
#include "platform/debugout.h"

namespace {

const char kUnknown[] = "Unknown";
const char kNoMessage[] = "N/A";

const char* Or(const char* text, const char* fallback) { return text ? text : fallback; }

} // namespace

CException::CException() : file_(kUnknown), message_(kNoMessage), method_(kUnknown) {}

CException::CException(const char* message)
    : file_(kUnknown), message_(Or(message, kNoMessage)), method_(kUnknown) {}

CException::CException(const char* method, const char* message, const char* file, unsigned long line)
    : file_(Or(file, kUnknown)),
      message_(Or(message, kNoMessage)),
      method_(Or(method, kUnknown)),
      line_(static_cast<uint32_t>(line)) {}

// An empty message is kept, as only null turns into "N/A", so CException("").GetMsg() gives
// "File=Unknown Line=0".
std::string CException::GetMsg() const {
    if (!message_.empty()) return message_;
    return "File=" + file_ + " Line=" + std::to_string(line_);
}

void CException::Dump() const {
    static const std::string dashes = std::string(79, '-') + "\n";
    // Longer reports are cut to 1,023 characters; the exception itself keeps its full texts.
    char text[1024];
    std::snprintf(text, sizeof text, "Exception in method: %s, message: '%s', source: %s, line: %lu\n",
                  method_.c_str(), message_.c_str(), file_.c_str(), static_cast<unsigned long>(line_));
    platform::OutputDebugString(dashes.c_str());
    platform::OutputDebugString(text);
    platform::OutputDebugString(dashes.c_str());
}

// The joined string is a temporary that lives until the base constructor has returned, and that
// has copied it by then.
CCommException::CCommException(const char* method, const char* message, const char* file, unsigned long line)
    : CException(method, ("Communication error: '" + std::string(Or(message, kNoMessage)) + "'").c_str(), file,
                 line) {}

void throw_String(const char* text) { throw text; }

void throw_pCException(const char* message) { throw new CException(message); }

void throw_pCExceptionf(const char* format, ...) {
    // Stays an empty string when format is null.
    char text[5000] = "";
    if (format) {
        va_list args;
        va_start(args, format);
        xVsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    throw new CException(text);
}
