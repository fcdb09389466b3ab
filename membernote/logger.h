#pragma once
// The messaging library's own log: time-stamped lines in a plain text file
// of its own, apart from the other libraries' logs. While no file is open
// every line is dropped.
#include <mutex>
#include <string>

#include "membernote/export.h"
#include "platform/file.h"

namespace membernote {

class MEMBERNOTE_API Logger {
public:
    // The longest line written, time stamp and newline included; a longer
    // line is cut there and so loses its newline.
    static constexpr size_t kMaxLine = 2047;

    // The one log of the library, made on first use; it closes its file at
    // process exit.
    static Logger& Instance();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // on: opens path for writing, emptying an existing file, unless a file
    // is open already (then the new path is ignored). off: closes the file.
    void SetLogging(bool on, const std::string& path);
    // Writes the line as it is with one write; 0 when it was written or no
    // file is open, negative when the write failed.
    int Write(const std::string& line);
    // Formats the text (of any length) and writes it as one line:
    // "<year>-<month>-<day> <hh>:<mm>:<ss>" in local time, a tab, the text
    // and a newline. Returns what Write returns.
    int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    Logger() = default;

    // Guards the file: lines come from the callers' threads and from the
    // TLS bridge's threads while another thread may switch the log off.
    std::mutex lock_;
    platform::File file_;
};

} // namespace membernote
