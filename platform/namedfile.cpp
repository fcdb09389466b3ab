#include "platform/namedfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/error.h"
#include "platform/percentencode.h"

namespace platform {
namespace {

constexpr off_t kGateByte = 0;
constexpr off_t kPresenceByte = 1;
// Files that vanish between opening and locking are retried this often.
constexpr int kOpenAttempts = 100;

bool Fail(int error) {
    SetLastError(error);
    return false;
}

bool LockByte(int fd, short type, off_t byte, bool wait) {
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Sizes the empty file to size zero bytes that are really there (a sparse
// file on a full disk would fail its first write through a mapping with a
// bus error): 0, or the error number (ENOSPC on a full disk).
int Reserve(int fd, off_t size) {
    int error;
    while ((error = posix_fallocate(fd, 0, size)) == EINTR) {
    }
    return error;
}

// A file or folder of ours: owned by this user and closed to everyone else.
bool IsPrivate(const struct stat& st) {
    return st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Owned by this user and open to writes of no other user (a group of the
// user's may write).
bool IsOwnWritable(const struct stat& st) {
    return st.st_uid == geteuid() && (st.st_mode & 002) == 0;
}

// Makes the folder (mode 0700) unless it is there, then checks what stands
// there: a folder (or, with followLinks, a link to one) that passes the
// check. False with the last error set otherwise.
bool MakeCheckedFolder(const std::string& path, bool followLinks, bool (*passes)(const struct stat&)) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        SaveErrno();
        return false;
    }
    struct stat st{};
    if ((followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
        SaveErrno();
        return false;
    }
    return S_ISDIR(st.st_mode) && passes(st) ? true : Fail(EACCES);
}

// The user's home: HOME, else the home the user database gives.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    struct passwd entry{};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir == '/') {
        return found->pw_dir;
    }
    return std::string();
}

// Where the object folder is made: a folder that other users cannot write
// into, so they cannot take the name first. The runtime folder is made by
// the system for this user alone; without one, the user's cache folder in
// the home ("~/.cache", made 0700 when missing; with users' private groups
// it may be open to the user's group).
std::string ObjectBaseFolder() {
    struct stat st{};
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        if (*runtime != '/' || stat(runtime, &st) != 0 || !S_ISDIR(st.st_mode) || !IsPrivate(st)) {
            SetLastError(EACCES);
            return std::string();
        }
        return runtime;
    }
    const std::string home = HomeFolder();
    if (home.empty()) {
        SetLastError(ENOENT);
        return std::string();
    }
    const std::string cache = home + "/.cache";
    return MakeCheckedFolder(cache, true, IsOwnWritable) ? cache : std::string();
}

} // namespace

std::string NamedObjectFolder() {
    const std::string base = ObjectBaseFolder();
    if (base.empty()) return std::string();
    const std::string folder = base + "/zr-" + std::to_string(geteuid());
    return MakeCheckedFolder(folder, false, IsPrivate) ? folder : std::string();
}

namespace detail {

std::string EncodeObjectName(char kind, const std::string& name) {
    std::string out(1, kind);
    out += '-';
    out += PercentEncode(name, "._{}-");
    if (out.size() > NAME_MAX) return std::string();
    return out;
}

std::unique_ptr<NamedFile> NamedFile::Acquire(char kind, const std::string& name, bool create, uint64_t size,
                                              bool& fresh, const Check& check) {
    fresh = false;
    if (name.empty() || (create && size == 0) || size > static_cast<uint64_t>(LLONG_MAX)) {
        Fail(EINVAL);
        return nullptr;
    }
    std::string file = EncodeObjectName(kind, name);
    if (file.empty()) {
        Fail(ENAMETOOLONG);
        return nullptr;
    }
    std::string folder = NamedObjectFolder();
    if (folder.empty()) return nullptr;
    std::string path = folder + "/" + file;

    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
        int fd = open(path.c_str(), flags, 0600);
        if (fd < 0) {
            SaveErrno();
            return nullptr;
        }
        auto failWith = [&](int error, bool remove) -> std::unique_ptr<NamedFile> {
            if (remove) unlink(path.c_str());
            close(fd);
            SetLastError(error);
            return nullptr;
        };
        if (!LockByte(fd, F_WRLCK, kGateByte, true)) return failWith(errno, false);
        struct stat st{};
        if (fstat(fd, &st) != 0) return failWith(errno, false);
        if (st.st_nlink == 0) {  // removed by its last user meanwhile
            close(fd);
            continue;
        }
        if (!S_ISREG(st.st_mode) || !IsPrivate(st)) return failWith(EACCES, false);

        bool alone = LockByte(fd, F_WRLCK, kPresenceByte, false);
        if (alone) {
            // Nobody has it open: new, or left behind by a process that died.
            if (!create) return failWith(ENOENT, true);
            if (ftruncate(fd, 0) != 0) return failWith(errno, true);
            if (int error = Reserve(fd, static_cast<off_t>(size)); error != 0) return failWith(error, true);
            fresh = true;
            if (!check(fd, size, true)) return failWith(GetLastError(), true);
            // Converting our own write lock to a read lock cannot fail.
            LockByte(fd, F_RDLCK, kPresenceByte, false);
        } else {
            if (!LockByte(fd, F_RDLCK, kPresenceByte, true)) return failWith(errno, false);
            uint64_t existing = static_cast<uint64_t>(st.st_size);
            if (!check(fd, existing, false)) return failWith(GetLastError(), false);
            size = existing;
        }
        LockByte(fd, F_UNLCK, kGateByte, false);
        return std::unique_ptr<NamedFile>(new NamedFile(fd, path, size));
    }
    Fail(EAGAIN);
    return nullptr;
}

NamedFile::~NamedFile() {
    if (fd_ < 0) return;
    LockByte(fd_, F_WRLCK, kGateByte, true);
    if (LockByte(fd_, F_WRLCK, kPresenceByte, false)) unlink(path_.c_str());
    close(fd_);
}

void NamedFile::Abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

} // namespace detail
} // namespace platform
