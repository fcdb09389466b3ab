/*
 * Formats log lines and appends them to dated files, one set per queue. logMessageF fills the
 * shared buffer and passes it to LogMessage, which loads the configuration if needed, finds the
 * queue's record and has WriteLine write and flush. WriteLine gets its file from GetLogFile, which
 * keeps the open handle, path and renewal time in the record and swaps the file when the day ends.
 */
#include "common/logqueue/logmessage.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <string>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/files/xdirs.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "wirekit/comm/logqueue.h"

namespace {

ZR_MODULE_LOG(Logger, "log")

constexpr int64_t kSecondsPerDay = 86400;
constexpr uint32_t kFolderMode = 0700;
constexpr uint32_t kFileMode = 0600;

char g_messageBuffer[65536];

// Null until a configuration hangs on glb, which is how LogMessage knows that it must call
// ReadConfig.
LogQueueConfig* Config() { return glb ? static_cast<LogQueueConfig*>(glb->logQueueConfig) : nullptr; }

// strftime of a UTC time.
std::string FormatUtc(int64_t seconds, const char* format) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm utc {};
    gmtime_r(&t, &utc);
    char text[32];
    const size_t length = std::strftime(text, sizeof text, format, &utc);
    return std::string(text, length);
}

int64_t SecondsSinceMidnight(int64_t seconds) {
    const int64_t r = seconds % kSecondsPerDay;
    // The remainder of a negative time is negative in C++: -1 gives -1, which becomes 86399, the
    // last second of the day before.
    return r < 0 ? r + kSecondsPerDay : r;
}

LogQueue* FindQueue(LogQueueConfig& config, long queue) {
    // Checked before the cast, since a wider long could wrap onto an existing queue: 4294967297
    // would become 1.
    if (queue < INT32_MIN || queue > INT32_MAX) return nullptr;
    auto it = config.queues.find(static_cast<int32_t>(queue));
    return it == config.queues.end() ? nullptr : it->second.get();
}

// Writes and flushes the line; false after logging why not.
bool WriteLine(long queue, LogQueue& record, const char* stamp, const char* module, const char* message) {
    FILE* file = GetLogFile(record);
    if (!file) return Logger().Error("LogMessage: queue %ld: log file not open", queue);
    if (std::fprintf(file, "%s %s: %s\n", stamp, module, message) < 0) {
        // The error text is taken before the logger runs, because its own output could change
        // errno.
        const std::string error = platform::ErrorText(errno);
        return Logger().Error("LogMessage: queue %ld: could not write to file %s: %s", queue,
                              record.currentPath.c_str(), error.c_str());
    }
    // Buffered output may fail only when it is flushed, so a line counts as written after this
    // step, and a failure here still leads to the error log.
    if (std::fflush(file) != 0) {
        const std::string error = platform::ErrorText(errno);
        return Logger().Error("LogMessage: queue %ld: could not flush file %s: %s", queue,
                              record.currentPath.c_str(), error.c_str());
    }
    return true;
}

} // namespace

void logMessageF(long queue, const char* module, const char* format, ...) {
    int length = 0;
    // With a null format the buffer stays empty and LogMessage writes its "Empty Message" text.
    g_messageBuffer[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        length = xVsnprintf(g_messageBuffer, sizeof g_messageBuffer, format, args);
        va_end(args);
    }
    if (length < 0) Logger().Error("logMessageF: queue %ld: log message truncated", queue);
    LogMessage(module, queue, g_messageBuffer);
}

void LogMessage(const char* module, long queue, const char* message) {
    if (!Config() && !ReadConfig()) {
        Logger().Error("LogMessage: Unable to read configuration, aborting");
        std::exit(1);
    }
    LogQueueConfig& config = *Config();
    LogQueue* record = FindQueue(config, queue);
    if (!record) {
        Logger().Error("LogMessage: queue %ld: unknown queue, using error log instead", queue);
        record = &config.errorQueue;
    }
    if (!module || !*module) module = "Unknown Module";
    if (!message || !*message) message = "Empty Message";
    // Taken once, so a line handed on to the error log keeps its time.
    const std::string stamp = FormatUtc(platform::UnixTime(), "%Y%m%d %H%M%S");

    // At most two attempts: the queue's own file, then the error log. A line that starts on the
    // error log gets one.
    while (!WriteLine(queue, *record, stamp.c_str(), module, message)) {
        if (record == &config.errorQueue) {
            Logger().Error("LogMessage: queue %ld: failed logging even in error log, aborting", queue);
            std::exit(1);
        }
        Logger().Error("LogMessage: queue %ld: using error log instead", queue);
        record = &config.errorQueue;
    }
}

FILE* GetLogFile(LogQueue& queue) {
    const int64_t now = platform::UnixTime();
    // A renewal time of 0 means that no file has been opened yet for this record.
    if (queue.renewTime != 0 && now < queue.renewTime) {
        if (!queue.file) Logger().Error("GetLogFile: file '%s' isn't open, this shouldn't happen", queue.currentPath.c_str());
        return queue.file;
    }
    if (queue.file) {
        std::fclose(queue.file);
        queue.file = nullptr;
    }
    const LogQueueConfig* config = Config();
    const bool absolute = !queue.fileName.empty() && queue.fileName[0] == '/';
    // The directory and the file name are joined without a separator, so logDir has to end in one.
    std::string path = absolute || !config ? queue.fileName : config->logDir + queue.fileName;
    path += FormatUtc(now, "%Y%m%d");

    // The result is not looked at; if a folder is missing, opening the file fails and reports it.
    xCreateDirsForFile(path, kFolderMode);
    FILE* file = platform::OpenFileForAppend(path, kFileMode);
    if (!file) {
        const std::string error = platform::ErrorText(platform::GetLastError());
        Logger().Error("GetLogFile: could not open file %s: %s", path.c_str(), error.c_str());
        return nullptr;
    }
    queue.file = file;
    queue.currentPath = path;
    // Set only after a successful open, so a failure leaves the next call to try again. The same
    // now names the file, which keeps both on one day. For 100000 it gives 100000 + 86400 - 13600
    // = 172800, the next midnight.
    queue.renewTime = now + kSecondsPerDay - SecondsSinceMidnight(now);
    return file;
}
