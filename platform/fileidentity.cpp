/*
 * Renames, removes and links files by name, compares a name with an open descriptor, and forces
 * folders or whole file systems to the disk. Paths go through ResolvePath or OpenFd before the
 * system call, and a failing call has its errno recorded before false is returned.
 */
#include "platform/fileidentity.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace platform {

bool RenameOver(const std::string& from, const std::string& to) {
    if (std::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) != 0) {
        SaveErrno();
        return false;
    }
    return true;
}

// Device and inode number together identify a file, so a symbolic link that leads to the open file
// matches as well. A mere mismatch returns false without recording an error.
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
    // Recorded before the close, which may change errno.
    if (!synced) SaveErrno();
    ::close(fd);
    return synced;
}

} // namespace

bool SyncFolder(const std::string& path) { return SyncThrough(path, ::fsync); }

bool SyncFileSystem(const std::string& path) { return SyncThrough(path, ::syncfs); }

} // namespace platform
