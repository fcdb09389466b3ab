#include "platform/fileidentity.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/random.h"

namespace platform {

bool RenameOver(const std::string& from, const std::string& to) {
    if (std::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) != 0) {
        SaveErrno();
        return false;
    }
    return true;
}

bool PathNamesOpenFile(const std::string& path, int fd) {
    struct stat open {}, named {};
    if (fstat(fd, &open) != 0 || stat(ResolvePath(path).c_str(), &named) != 0) {
        SaveErrno();
        return false;
    }
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool RemoveFile(const std::string& path) {
    if (unlink(ResolvePath(path).c_str()) != 0) {
        SaveErrno();
        return false;
    }
    return true;
}

bool MakeHardLink(const std::string& existing, const std::string& newPath) {
    if (::linkat(AT_FDCWD, ResolvePath(existing).c_str(), AT_FDCWD, ResolvePath(newPath).c_str(), 0) != 0) {
        SaveErrno();
        return false;
    }
    return true;
}

namespace {

// Opens path (a folder by default), then calls sync on the descriptor.
bool SyncThrough(const std::string& path, int (*sync)(int)) {
    const int fd = OpenFd(path.empty() ? "." : path, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool synced = sync(fd) == 0;
    if (!synced) SaveErrno();
    ::close(fd);
    return synced;
}

} // namespace

bool SyncFolder(const std::string& path) { return SyncThrough(path, ::fsync); }

bool SyncFileSystem(const std::string& path) { return SyncThrough(path, ::syncfs); }

bool ReplaceFileWhole(const std::string& path, const void* data, size_t size, uint32_t createMode, int exactMode) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string prefix =
        (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + "." + path.substr(slash + 1, 64) + ".";
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        unsigned char random[6];
        if (!RandomBytes(random, sizeof random)) return false;
        temporary = prefix;
        for (unsigned char r : random) temporary += kLetters[r % (sizeof kLetters - 1)];
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(createMode));
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        SaveErrno();
        return false;
    }
    File file(fd);
    bool written = exactMode < 0 || ::fchmod(fd, static_cast<mode_t>(exactMode)) == 0;
    if (!written) SaveErrno();
    written = written && file.WriteAll(data, size) && file.Sync();
    int error = written ? 0 : GetLastError();
    if (!file.Close() && written) {
        error = GetLastError();
        written = false;
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        written = false;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        SetLastError(error);
        return false;
    }
    SyncFolder(folder);
    return true;
}

} // namespace platform
