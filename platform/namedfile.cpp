#include "platform/namedfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"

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

// A file or folder of ours: owned by this user and closed to everyone else.
bool IsPrivate(const struct stat& st) {
    return st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

std::string NamedObjectFolder() {
    struct stat st{};
    std::string base;
    // The user's runtime folder is made by the system for this user alone,
    // so no one else can take the name first.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        if (*runtime != '/' || stat(runtime, &st) != 0 || !S_ISDIR(st.st_mode) || !IsPrivate(st)) {
            SetLastError(EACCES);
            return std::string();
        }
        base = runtime;
    } else {
        base = "/dev/shm";
        if (stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp && *tmp == '/' ? tmp : "/tmp";
        }
    }
    std::string folder = base + "/zr-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        SaveErrno();
        return std::string();
    }
    if (lstat(folder.c_str(), &st) != 0) {
        SaveErrno();
        return std::string();
    }
    if (!S_ISDIR(st.st_mode) || !IsPrivate(st)) {
        SetLastError(EACCES);
        return std::string();
    }
    return folder;
}

namespace detail {

std::string EncodeObjectName(char kind, const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out(1, kind);
    out += '-';
    for (unsigned char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_' || c == '{' || c == '}' || c == '-';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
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
            if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
                return failWith(errno, true);
            }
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
