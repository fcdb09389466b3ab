#include "basekit/foundation/logging/logfile.h"

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "basekit/foundation/files/xdirs.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace {
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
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
            extension_ = n.substr(dot);
        }
        if (createFolders_ && !GetFolder(n).empty()) {
            int fd = platform::OpenFd(n, O_RDONLY);
            if (fd >= 0) {
                ::close(fd);
            } else {
                xCreateDirsForFile(n, kFolderMode);
            }
        }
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
    nextChange_ = now - (local.tm_min * 60 + local.tm_sec) + 3600;
    return currentName_;
}

long LogFile::GetFileSize(const std::string& name) const {
    struct stat st;
    if (::stat(platform::ResolvePath(name).c_str(), &st) != 0) return 0;
    return static_cast<long>(st.st_size);
}

void LogFile::Write(const char* text, int length) {
    if (!text || length <= 0) return;
    std::string name = GetFileName();
    if (name.empty()) return;

    if (truncation_) {
        if (truncationSize_ >= 0 && length > truncationSize_) length = truncationSize_;
        if (GetFileSize(name) + length >= truncationSize_) {
            int fd = platform::OpenFd(name, O_WRONLY | O_TRUNC);
            if (fd >= 0) ::close(fd);
        }
        if (length <= 0) return;
    }
    Append(name, text, length, createFolders_);
}

void LogFile::Append(const std::string& name, const char* text, int length, bool createFolders) {
    if (!text || length <= 0) return;
    int fd = platform::OpenFd(name, O_WRONLY | O_APPEND | O_CREAT, kFileMode);
    if (fd < 0 && createFolders) {
        xCreateDirsForFile(name, kFolderMode);
        fd = platform::OpenFd(name, O_WRONLY | O_APPEND | O_CREAT, kFileMode);
    }
    if (fd < 0) return;  // the text is lost silently
    const char* p = text;
    size_t left = static_cast<size_t>(length);
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}
