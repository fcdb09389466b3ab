// The whole-file save (platform/fileidentity.h): every file the system
// writes again goes through here. The new content goes into a hidden file
// beside the one it replaces, is put on the disk and renamed over it; a
// symbolic link stays one, the mode stays, and hidden files that killed
// saves left behind go at the next save of the same name.
#include "platform/fileidentity.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/fs.h>

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/random.h"

namespace platform {
namespace {

// The links a save follows from the name it is given, as the kernel does.
constexpr int kMaxLinksFollowed = 40;
// The part of the name a hidden file carries, so that its name stays short
// enough for any file system.
constexpr size_t kNameKept = 64;
constexpr char kHiddenLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kHiddenRandomLength = 6;

// The folder of a path ("." for a bare name) and the name in it.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the symbolic link at path holds; false (last error set) when it
// cannot be read.
bool ReadLinkText(const std::string& path, std::string& text) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), &buffer[0], buffer.size());
        if (n < 0) {
            SaveErrno();
            return false;
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            text.assign(buffer, 0, static_cast<size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The file that path leads to: path itself, or where the symbolic links
// at its end lead, followed one by one (the last one may lead to a file
// that does not exist yet). false (last error set) on a loop or an error.
bool FileLedTo(std::string path, std::string& file) {
    for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            // No link (or nothing) there: the save makes or replaces this.
            file = path;
            return true;
        }
        std::string target;
        if (!ReadLinkText(path, target)) return false;
        if (target.empty() || target[0] != '/') {
            std::string folder, name;
            SplitPath(path, folder, name);
            target = folder + "/" + target;
        }
        path = target;
    }
    SetLastError(ELOOP);
    return false;
}

// Whether name is a hidden file a save of the file called base makes.
bool IsHiddenSaveName(const std::string& name, const std::string& base) {
    const std::string prefix = "." + base.substr(0, kNameKept) + ".";
    if (name.size() != prefix.size() + kHiddenRandomLength || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (!std::strchr(kHiddenLetters, name[i]) || name[i] == '\0') return false;
    }
    return true;
}

// Removes the hidden files that killed saves of base left in folder: a
// regular file of that name that no save holds locked (a save holds its
// file locked until it has renamed it).
void RemoveLeftSaves(const std::string& folder, const std::string& base) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsHiddenSaveName(name, base)) continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat open, named;
        if (::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && open.st_dev == named.st_dev &&
            open.st_ino == named.st_ino) {
            ::unlinkat(dirFd, name.c_str(), 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// Makes the hidden file beside file (folder and base), opened for reading
// and writing with mode, and holds its lock: a file a cleaner took the name
// of meanwhile is given up for another name. An invalid File (last error
// set) on failure.
File MakeHiddenFile(const std::string& folder, const std::string& base, uint32_t mode, std::string& hidden) {
    const std::string prefix = folder + "/." + base.substr(0, kNameKept) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[kHiddenRandomLength];
        if (!RandomBytes(random, sizeof random)) return File();
        hidden = prefix;
        for (unsigned char r : random) hidden += kHiddenLetters[r % (sizeof kHiddenLetters - 1)];
        File file(
            ::open(hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)));
        if (!file.IsOpen()) {
            if (errno == EEXIST) continue;
            SaveErrno();
            return File();
        }
        // A cleaner that opened it before the lock removes it: another name.
        if (::flock(file.Descriptor(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
        if (PathNamesOpenFile(hidden, file.Descriptor())) return file;
    }
    SetLastError(EEXIST);
    return File();
}

// Renames from over to, or, keeping what is at to, gives from the name to
// only where it is free (EEXIST otherwise).
bool PlaceFile(const std::string& from, const std::string& to, bool keepExisting) {
    if (!keepExisting) return ::rename(from.c_str(), to.c_str()) == 0;
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the flag: a second name never replaces.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

bool SaveFileWhole(const std::string& path, const std::function<bool(File&)>& write, const WholeFileOptions& options,
                   WholeFileStep* failedAt) {
    WholeFileStep step = WholeFileStep::kCreate;
    auto fail = [&](int error) {
        if (failedAt) *failedAt = step;
        SetLastError(error);
        return false;
    };
    std::string file, folder, base;
    if (path.empty()) return fail(ENOENT);
    if (!options.followLinks) {
        file = ResolvePath(path);
    } else if (!FileLedTo(ResolvePath(path), file)) {
        return fail(GetLastError());
    }
    SplitPath(file, folder, base);
    if (base.empty()) return fail(EISDIR);

    // A replaced file keeps its mode; the new one is made private until it
    // has the mode it keeps.
    struct stat old;
    const bool replacing = (options.followLinks ? ::stat(file.c_str(), &old) : ::lstat(file.c_str(), &old)) == 0;
    if (replacing && options.keepExisting) return fail(EEXIST);
    int mode = options.exactMode;
    if (mode < 0 && replacing && S_ISREG(old.st_mode)) mode = static_cast<int>(old.st_mode & 07777);

    RemoveLeftSaves(folder, base);
    std::string hidden;
    File out = MakeHiddenFile(folder, base, mode < 0 ? options.createMode : 0600, hidden);
    if (!out.IsOpen()) return fail(GetLastError());
    step = WholeFileStep::kWrite;
    bool done = mode < 0 || ::fchmod(out.Descriptor(), static_cast<mode_t>(mode)) == 0;
    if (!done) SaveErrno();
    done = done && write(out) && out.Sync() && (options.keepOpen || out.Close());
    if (done) {
        step = WholeFileStep::kPlace;
        done = PlaceFile(hidden, file, options.keepExisting);
        if (!done) SaveErrno();
    }
    if (!done) {
        const int error = GetLastError() != 0 ? GetLastError() : EIO;
        out = File();
        ::unlink(hidden.c_str());
        return fail(error);
    }
    SyncFolder(folder);
    if (options.keepOpen) *options.keepOpen = std::move(out);
    return true;
}

bool ReplaceFileWhole(const std::string& path, const void* data, size_t size, uint32_t createMode, int exactMode,
                      WholeFileStep* failedAt) {
    WholeFileOptions options;
    options.createMode = createMode;
    options.exactMode = exactMode;
    return SaveFileWhole(
        path, [&](File& file) { return file.WriteAll(data, size); }, options, failedAt);
}

bool SyncFile(const std::string& path) {
    File file = File::Open(path, File::kRead);
    return file.IsOpen() && file.Sync();
}

}  // namespace platform
