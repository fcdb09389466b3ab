/*
 * Wraps the system's file calls for callers whose paths may use backslashes or differ in case from
 * the names on the disk. Most functions pass their path through ResolvePath, make the call, and
 * record errno on failure. PathExists, MakeDirectory and IsExecutableFile use the path exactly as
 * given. The end of the code converts file times and reads whole files into memory.
 */
#include "platform/fs.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "platform/error.h"
#include "platform/folder.h"

namespace platform {

std::string NormalizePath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool IsAbsolutePath(const std::string& path) {
    return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

bool PathExists(const std::string& path) {
    struct stat st;
    // lstat makes a symbolic link count as existing even when its target is gone, so ResolvePath
    // keeps the name of such a link.
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(ResolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ListDirectory(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    const std::string resolved = ResolvePath(path);
    DIR* dir = ::opendir(resolved.empty() ? "." : resolved.c_str());
    if (!dir) {
        SaveErrno();
        return false;
    }
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

namespace {

// The first entry of a folder (in name order) that equals name without
// regard to case; empty when there is none.
std::string FindNoCase(const std::string& folder, const std::string& name) {
    // Opened directly and not through OpenFd, which calls ResolvePath and would lead back here.
    // The Folder owns the descriptor and closes it on return; a folder that cannot be opened
    // simply has no match.
    const Folder open(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return open.IsOpen() ? open.FindNoCase(name) : std::string();
}

} // namespace

// Matches a path to the names on the disk one component at a time, unless it exists as written. If
// the disk has /data/fonts without x.TTF in it, "/Data\Fonts/x.TTF" becomes "/data/fonts/x.TTF".
// It reports no failure: whatever is not found stays as spelled, so paths for new files can be
// resolved too.
std::string ResolvePath(const std::string& input) {
    std::string path = NormalizePath(input);
    if (path.empty() || PathExists(path)) return path;

    std::string result;
    size_t pos = 0;
    if (path[0] == '/') {
        result = "/";
        pos = 1;
    }
    bool resolving = true;
    // pos may equal the size: after a trailing slash one more round with an empty component runs,
    // and that round puts the slash back.
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string comp = path.substr(pos, next - pos);
        bool last = next >= path.size();
        if (!comp.empty()) {
            std::string folder = result;
            std::string candidate = result.empty() || result.back() == '/' ? result + comp : result + "/" + comp;
            if (resolving && comp != "." && comp != ".." && !PathExists(candidate)) {
                std::string found = FindNoCase(folder.empty() ? std::string(".") : folder, comp);
                if (!found.empty()) {
                    candidate = result.empty() || result.back() == '/' ? result + found : result + "/" + found;
                } else {
                    // Nothing can exist below a missing component, so the rest is appended without
                    // searching.
                    resolving = false;
                }
            }
            result = candidate;
        } else if (!last && !result.empty() && result.back() != '/') {
            // A run of slashes shrinks to one, because the next component sees that result already
            // ends in a slash.
            result += '/';
        }
        if (last) {
            if (!path.empty() && path.back() == '/' && !result.empty() && result.back() != '/') result += '/';
            break;
        }
        pos = next + 1;
    }
    return result;
}

FILE* OpenFile(const std::string& path, const char* mode) {
    std::string m = mode ? mode : "r";
    // The "e" flag opens with close-on-exec, so programs started later do not inherit the file.
    // "rb" becomes "rbe".
    if (m.find('e') == std::string::npos) m += 'e';
    FILE* f = std::fopen(ResolvePath(path).c_str(), m.c_str());
    if (!f) SaveErrno();
    return f;
}

int OpenFd(const std::string& path, int flags, uint32_t mode) {
    int fd = ::open(ResolvePath(path).c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) SaveErrno();
    return fd;
}

// Goes through open because fopen cannot be given the permissions of a new file; they have no
// effect on one that exists. On success the stream owns the descriptor, so it is closed here only
// when fdopen fails.
FILE* OpenFileForAppend(const std::string& path, uint32_t permissions) {
    const int fd = OpenFd(path, O_WRONLY | O_APPEND | O_CREAT, permissions);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "a");
    if (!f) {
        SaveErrno();
        ::close(fd);
    }
    return f;
}

bool MakeDirectory(const std::string& path, uint32_t mode) {
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
    // Copied at once, since the stat below may change errno. A folder already there, or a link to
    // one, counts as success, while a file of that name still fails with EEXIST.
    int err = errno;
    if (err == EEXIST) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    }
    SetLastError(err);
    return false;
}

bool RemoveDirectory(const std::string& path) {
    if (::rmdir(ResolvePath(path).c_str()) == 0) return true;
    SaveErrno();
    return false;
}

bool RenameNoReplace(const std::string& fromPath, const std::string& toPath) {
    const std::string from = ResolvePath(fromPath);
    const std::string to = ResolvePath(toPath);
    long rc = ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without the flag: check, then rename.
        if (PathExists(to)) {
            // rc is still nonzero from the system call, so this error is what the common failure
            // path below records.
            errno = EEXIST;
        } else {
            rc = std::rename(from.c_str(), to.c_str());
        }
    }
    if (rc == 0) return true;
    SaveErrno();
    return false;
}

bool SetPermissions(const std::string& path, uint32_t permissions) {
    // The mask keeps the permission, set-ID and sticky bits and drops the file type, so a full
    // st_mode may be passed: 0100644 becomes 0644.
    if (::chmod(ResolvePath(path).c_str(), static_cast<mode_t>(permissions & 07777)) == 0) return true;
    SaveErrno();
    return false;
}

bool GetPermissions(const std::string& path, uint32_t& permissions) {
    struct stat info;
    if (::stat(ResolvePath(path).c_str(), &info) != 0) {
        SaveErrno();
        return false;
    }
    permissions = static_cast<uint32_t>(info.st_mode & 07777);
    return true;
}

bool GetCurrentDirectory(std::string& path) {
    char buffer[4097];
    if (!::getcwd(buffer, sizeof buffer)) {
        SaveErrno();
        path.clear();
        return false;
    }
    path = buffer;
    return true;
}

bool SetCurrentDirectory(const std::string& path) {
    if (::chdir(ResolvePath(path).c_str()) == 0) return true;
    SaveErrno();
    return false;
}

bool RealPath(const std::string& path, std::string& real) {
    // realpath needs room for PATH_MAX bytes when it is given a buffer.
    char buffer[PATH_MAX];
    if (!::realpath(ResolvePath(path).c_str(), buffer)) {
        SaveErrno();
        real.clear();
        return false;
    }
    real = buffer;
    return true;
}

bool CanEnterDirectory(const std::string& path) {
    const std::string resolved = ResolvePath(path);
    struct stat st;
    return ::stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(resolved.c_str(), X_OK) == 0;
}

bool CanWriteInDirectory(const std::string& path) {
    const std::string resolved = ResolvePath(path);
    struct stat st;
    if (::stat(resolved.c_str(), &st) != 0) {
        SaveErrno();
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ENOTDIR);
        return false;
    }
    // Adding an entry to a folder takes both write and search permission. access checks with the
    // real user ID, not the effective one.
    if (::access(resolved.c_str(), W_OK | X_OK) == 0) return true;
    SaveErrno();
    return false;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    // The file type is checked too, because folders usually carry the execute bit as well.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool MatchFileNamePattern(const std::string& pattern, const std::string& name) {
    // With no other flag set, "*" also matches a slash or a leading dot, and a backslash in the
    // pattern escapes the next character.
    return ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// Counts in units of 100 nanoseconds: 1 second and 250 nanoseconds give the offset plus 10000002.
// Negative seconds wrap around as unsigned values, and adding the offset wraps them back.
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
    return static_cast<uint64_t>(seconds) * 10000000ull + kFileTimeUnixOffset +
           static_cast<uint64_t>(nanoseconds / 100);
}

int64_t UnixFromFileTime(uint64_t fileTime) {
    // Signed arithmetic makes times before 1970 come out negative. Fractions of a second are
    // dropped.
    return (static_cast<int64_t>(fileTime) - static_cast<int64_t>(kFileTimeUnixOffset)) / 10000000;
}

bool FileLastWriteTime(const std::string& path, uint64_t& fileTime) {
    struct stat st;
    if (::stat(ResolvePath(path).c_str(), &st) != 0) {
        SaveErrno();
        return false;
    }
    fileTime = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return true;
}

} // namespace platform

namespace platform {

// Measures the file by seeking to its end, so one that cannot seek gives kFailed, as does one
// larger than maxSize. Any failure to open gives kNotFound. data holds bytes only with kOk.
ReadResult ReadWholeFile(const std::string& path, size_t maxSize, std::vector<unsigned char>& data) {
    data.clear();
    FILE* f = OpenFile(path, "rb");
    if (!f) return ReadResult::kNotFound;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && static_cast<unsigned long>(size) <= maxSize && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        data.resize(static_cast<size_t>(size));
        // An empty file is a success without a read. A short read, as when the file shrank after
        // it was measured, is a failure.
        ok = size == 0 || std::fread(data.data(), 1, data.size(), f) == data.size();
    }
    std::fclose(f);
    if (!ok) data.clear();
    return ok ? ReadResult::kOk : ReadResult::kFailed;
}

} // namespace platform
