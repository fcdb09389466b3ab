#include "basekit/foundation/files/fileutil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "basekit/foundation/logging/errortext.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/files/xdirs.h"
#include "platform/disk.h"
#include "platform/error.h"
#include "platform/fs.h"

namespace {

const zr::log::Log& Logger() {
    static const zr::log::Log log("system.file");
    return log;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char* NewString(const char* text, size_t n) {
    char* s = new char[n + 1];
    if (n) std::memcpy(s, text, n);
    s[n] = '\0';
    return s;
}

char* NewString(const std::string& text) { return NewString(text.data(), text.size()); }

// The last component of a path, up to its first blank (and its first '.'
// with stopAtDot); null when that is empty because the path ends in
// separators or blanks.
char* LastComponent(const char* path, bool stopAtDot) {
    if (!path) return nullptr;
    size_t len = std::strlen(path);
    size_t begin = len;
    while (begin > 0 && !IsSeparator(path[begin - 1])) --begin;
    size_t end = begin;
    while (end < len && !IsBlank(path[end])) ++end;
    if (end == begin) return nullptr;
    if (stopAtDot) {
        const void* dot = std::memchr(path + begin, '.', end - begin);
        if (dot) end = static_cast<size_t>(static_cast<const char*>(dot) - path);
    }
    return NewString(path + begin, end - begin);
}

// Closes a descriptor on every path.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool ReadAll(int fd, unsigned char* out, size_t n) {
    while (n > 0) {
        ssize_t got = ::read(fd, out, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            platform::SaveErrno();
            return false;
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* in, size_t n) {
    while (n > 0) {
        ssize_t put = ::write(fd, in, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            platform::SaveErrno();
            return false;
        }
        in += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// Opens a regular file for reading; folders do not count as files.
int OpenForReading(const char* path) {
    if (!path || !*path) return -1;
    int fd = platform::OpenFd(path, O_RDONLY);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        platform::SetLastError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenForWriting(const char* path, bool createDirs) {
    if (!path || !*path) return -1;
    if (createDirs && !xCreateDirsForFile(platform::NormalizePath(path))) return -1;
    return platform::OpenFd(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

} // namespace

char* String_Alloc(unsigned long n) { return new char[n]; }

void String_Free(char* s) { delete[] s; }

char* String_FileNamePath(const char* path) {
    if (!path) return nullptr;
    size_t len = std::strlen(path);
    size_t cut = 0;
    for (size_t i = len; i > 1; --i) {
        if (IsSeparator(path[i - 1])) {
            cut = i - 1;
            break;
        }
    }
    return NewString(path, cut);
}

char* String_FileName(const char* path) { return LastComponent(path, false); }

char* String_FileNameFirstName(const char* path) { return LastComponent(path, true); }

char* String_FileNameExtension(const char* name) {
    if (!name) return nullptr;
    size_t end = std::strlen(name);
    while (end > 0 && IsBlank(name[end - 1])) --end;
    for (size_t i = end; i > 0; --i) {
        char c = name[i - 1];
        if (IsSeparator(c) || IsBlank(c)) break;
        if (c == '.') {
            if (i == end) return nullptr;
            return NewString(name + i, end - i);
        }
    }
    return NewString("", 0);
}

char* String_MergeDirectoryAndFile(const char* dir, const char* file) {
    std::string d = dir ? dir : "";
    std::string result = d;
    size_t last = d.size();
    while (last > 0 && IsBlank(d[last - 1])) --last;
    if (last > 0 && !IsSeparator(d[last - 1])) result += '/';
    result += file ? file : "";
    return NewString(result);
}

char* String_SubDir(const char* dir, const char* sub) {
    std::string d = dir ? dir : "";
    const char* s = sub ? sub : "";
    std::string result = d;
    if (!d.empty()) {
        if (!IsSeparator(d.back())) result += '/';
        if (IsSeparator(*s) || IsBlank(*s)) ++s;
    }
    result += s;
    return NewString(result);
}

char* String_FullNameWithoutExtension(const char* path) {
    char* folder = String_FileNamePath(path);
    char* name = String_FileNameFirstName(path);
    char* result = folder && name ? String_MergeDirectoryAndFile(folder, name) : nullptr;
    String_Free(folder);
    String_Free(name);
    return result;
}

char* String_ParentDir(const char* path, long mode) {
    if (!path) return nullptr;
    size_t i = std::strlen(path);
    if (mode == 1) {
        bool passed = false;
        for (; i > 0; --i) {
            if (!IsSeparator(path[i - 1])) continue;
            if (passed) return NewString(path, i - 1);
            passed = true;
        }
        return nullptr;
    }
    while (i > 0 && (IsSeparator(path[i - 1]) || IsBlank(path[i - 1]))) --i;
    for (; i > 0; --i) {
        if (IsSeparator(path[i - 1])) return NewString(path, i - 1);
    }
    return nullptr;
}

long xFileExists(const char* path) {
    int fd = OpenForReading(path);
    if (fd < 0) return 0;
    ::close(fd);
    return 1;
}

long xFileSize(const char* path, unsigned long* size) {
    Fd f(OpenForReading(path));
    struct stat st;
    if (f.fd < 0 || !size || ::fstat(f.fd, &st) != 0) return 0;
    *size = static_cast<unsigned long>(st.st_size);
    return 1;
}

long xReadFile(const char* path, void* buffer, unsigned long n) {
    Fd f(OpenForReading(path));
    if (f.fd < 0 || (n && !buffer)) return 0;
    return ReadAll(f.fd, static_cast<unsigned char*>(buffer), n) ? 1 : 0;
}

long xWriteFile(const char* path, const void* buffer, unsigned long n) {
    if (n && !buffer) return 0;
    Fd f(OpenForWriting(path, false));
    if (f.fd < 0) return 0;
    return WriteAll(f.fd, static_cast<const unsigned char*>(buffer), n) ? 1 : 0;
}

long xCopyFile(const char* destination, const char* source) {
    Fd in(OpenForReading(source));
    if (in.fd < 0) return 0;
    Fd out(OpenForWriting(destination, true));
    struct stat st;
    if (out.fd < 0 || ::fstat(in.fd, &st) != 0) return 0;
    unsigned char block[65536];
    auto left = static_cast<unsigned long>(st.st_size);
    while (left > 0) {
        size_t n = left < sizeof block ? left : sizeof block;
        if (!ReadAll(in.fd, block, n) || !WriteAll(out.fd, block, n)) return 0;
        left -= n;
    }
    return 1;
}

long xFileRename(const char* newName, const char* oldName) {
    if (!newName || !oldName) return 0;
    std::string from = platform::ResolvePath(oldName);
    std::string to = platform::ResolvePath(newName);
    // Renaming never replaces an existing file.
    long rc = ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        if (platform::PathExists(to)) {
            errno = EEXIST;
        } else {
            rc = std::rename(from.c_str(), to.c_str());
        }
    }
    if (rc == 0) return 1;
    int err = errno;
    platform::SetLastError(err);
    if (err == ENOENT || err == ENOTDIR) {
        Logger().Error("xFileRename: Unable to rename %s to %s. File or path not found.", oldName, newName);
    } else {
        Logger().Error("xFileRename: Unable to rename %s to %s. rename failed: %s", oldName, newName,
                       GetOSErrnoString(err).c_str());
    }
    return 0;
}

long xFileDelete(const char* path) {
    if (!path || !*path) return 0;
    std::string resolved = platform::ResolvePath(path);
    struct stat st;
    if (::lstat(resolved.c_str(), &st) != 0) {
        if (errno == ENOENT) return 1;
    } else if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        // A file without write permission counts as read-only and stays.
        Logger().Error("xFileDelete: File %s is read only", path);
        return 0;
    }
    if (::unlink(resolved.c_str()) == 0 || errno == ENOENT) return 1;
    int err = errno;
    platform::SetLastError(err);
    Logger().Error("xFileDelete: Unable to delete file %s. remove failed: %s", path, GetOSErrnoString(err).c_str());
    return 0;
}

bool xCheckFreeSpace(const char* path) {
    uint64_t bytes = 0;
    return platform::FreeDiskBytes(path && *path ? path : ".", bytes) && bytes > 52428800ull;
}

bool xCheckWriting(const char* folder) {
    std::string name = std::string(folder ? folder : "") + "/check.tmp";
    FILE* f = platform::OpenFile(name, "wb");
    if (!f) return false;
    bool ok = std::fputs("test", f) >= 0 && std::fflush(f) == 0 && !std::ferror(f);
    std::fclose(f);
    xFileDelete(name.c_str());
    return ok;
}
