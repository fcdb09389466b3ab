/*
 * Picks the file for each write, empties it or moves to a new one when due, and appends the text.
 * SetName splits the name so that the hour can be put between base and extension; GetFileName
 * caches the hourly name until the hour ends. The object has no lock of its own, so threads that
 * share one must serialise their calls.
 */
#include "basekit/foundation/logging/logfile.h"

#include <cstring>
#include <ctime>

#include "basekit/foundation/files/xdirs.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace {
constexpr uint32_t kFolderMode = 0700;
constexpr uint32_t kFileMode = 0600;
}

std::string LogFile::GetFolder(const std::string& name) {
    size_t pos = name.find_last_of("/\\");
    return pos == std::string::npos ? std::string() : name.substr(0, pos);
}

void LogFile::SetName(const char* name, bool createFolders) {
    createFolders_ = createFolders;
    std::string n = name ? name : "";
    if (n != fileName_) {
        fileName_ = n;
        size_t dot = n.rfind('.');
        if (dot == std::string::npos) {
            baseName_ = n;
            extension_.clear();
        } else {
            baseName_ = n.substr(0, dot);
            // The dot stays with the extension: "logs/log.txt" gives "logs/log" and ".txt".
            extension_ = n.substr(dot);
        }
        if (createFolders_ && !GetFolder(n).empty()) {
            if (!platform::File::Open(n, platform::File::kRead).IsOpen()) xCreateDirsForFile(n, kFolderMode);
        }
        // Forces GetFileName to build a new hourly name even though the cached hour is not over.
        currentName_.clear();
    }
}

std::string LogFile::GetFileName() {
    if (truncation_) return fileName_;
    int64_t now = platform::UnixTime();
    if (!currentName_.empty() && now < nextChange_) return currentName_;

    time_t t = static_cast<time_t>(now);
    struct tm local{};
    localtime_r(&t, &local);
    char hour[16];
    std::strftime(hour, sizeof hour, "%Y%m%d%H", &local);
    currentName_ = baseName_ + hour + extension_;
    // The start of the next local hour: at 14:25:30, 1,530 seconds are taken off and 3,600 added,
    // so the name holds for 2,070 more seconds.
    nextChange_ = now - (local.tm_min * 60 + local.tm_sec) + 3600;
    return currentName_;
}

long LogFile::GetFileSize(const std::string& name) const {
    platform::FileStatus st;
    if (!platform::StatPath(name, st)) return 0;
    return static_cast<long>(st.size);
}

void LogFile::Write(const char* text, int length) {
    if (!text || length <= 0) return;
    std::string name = GetFileName();
    if (name.empty()) return;

    if (truncation_) {
        if (truncationSize_ >= 0 && length > truncationSize_) length = truncationSize_;
        // The file is emptied before the write that would reach the limit: with a limit of 100, 90
        // bytes present and 10 to write, it ends up holding just the 10. A missing file counts as
        // 0 bytes.
        if (GetFileSize(name) + length >= truncationSize_) {
            platform::File::Open(name, platform::File::kWrite, platform::File::kTruncate);
        }
        if (length <= 0) return;
    }
    Append(name, text, length, createFolders_);
}

void LogFile::Append(const std::string& name, const char* text, int length, bool createFolders) {
    if (!text || length <= 0) return;
    constexpr unsigned kAppend = platform::File::kCreate | platform::File::kAppend;
    platform::File file = platform::File::Open(name, platform::File::kWrite, kAppend, kFileMode);
    if (!file.IsOpen() && createFolders) {
        xCreateDirsForFile(name, kFolderMode);
        file = platform::File::Open(name, platform::File::kWrite, kAppend, kFileMode);
    }
    if (!file.IsOpen()) return;  // the text is lost silently
    // Interrupted writes are retried; a write that fails loses the rest.
    file.WriteAll(text, static_cast<size_t>(length));
}
