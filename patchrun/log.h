#pragma once
// The updater's log: one line per event on standard error, in the client's
// log-line form "<UTC time>: <log name> - <level> <text>". The updater links
// none of the client's libraries, so it keeps this small log of its own.
#include <string>

namespace patchrun {

// The text of the platform's last error, for log lines.
std::string LastErrorText();

class Log {
public:
    explicit Log(const char* name) : name_(name) {}

    void Info(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void Warning(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // Returns false, so that callers can return its result.
    bool Error(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    const char* name_;
};

} // namespace patchrun
