/*
 * Wraps a descriptor in an owning object and adds status queries, whole-file reading and unique
 * file creation around it. Paths are resolved first, then opened by name or relative to an open
 * folder; the descriptor goes straight into a File, where -1 stands for not open. Both status
 * functions and File::Stat share FillStatus, so their results agree. Failed system calls leave
 * their errno in the thread's last-error slot, which callers should read before another call
 * replaces it.
 */
#include "platform/file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/folder.h"
#include "platform/fs.h"

namespace platform {

namespace {

// The largest transfer of one read or write call; Linux moves at most this
// much at once anyway.
constexpr size_t kMaxTransfer = 0x7ffff000;

void FillStatus(const struct stat& st, FileStatus& status) {
    // Guards the conversion to unsigned: a negative size would otherwise turn into a huge one.
    status.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    status.lastWriteTime = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    status.permissions = static_cast<uint32_t>(st.st_mode & 07777);
    status.regular = S_ISREG(st.st_mode);
    status.directory = S_ISDIR(st.st_mode);
    status.symlink = S_ISLNK(st.st_mode);
    status.ownerWritable = (st.st_mode & S_IWUSR) != 0;
    status.device = static_cast<uint64_t>(st.st_dev);
    status.inode = static_cast<uint64_t>(st.st_ino);
}

int OpenFlags(unsigned access, unsigned flags) {
    // Both bits are tested together first, since the kWrite test alone would also match kReadWrite
    // and open it write-only. Access 0 falls through to read-only.
    int openFlags = (access & File::kReadWrite) == File::kReadWrite ? O_RDWR
                    : (access & File::kWrite)                       ? O_WRONLY
                                                                    : O_RDONLY;
    if (flags & File::kCreate) openFlags |= O_CREAT;
    // O_EXCL has defined behaviour for ordinary files only together with O_CREAT, so kExclusive
    // alone is ignored.
    if ((flags & File::kCreate) && (flags & File::kExclusive)) openFlags |= O_EXCL;
    if (flags & File::kTruncate) openFlags |= O_TRUNC;
    if (flags & File::kAppend) openFlags |= O_APPEND;
    if (flags & File::kWriteThrough) openFlags |= O_DSYNC;
    if (flags & File::kNoFollow) openFlags |= O_NOFOLLOW;
    if (flags & File::kNonBlocking) openFlags |= O_NONBLOCK;
    return openFlags;
}

} // namespace

bool StatPath(const std::string& path, FileStatus& status, bool followLinks) {
    struct stat st;
    const std::string resolved = ResolvePath(path);
    // The two calls differ only for a symbolic link at the end of the path; links in earlier
    // components are followed by both.
    if ((followLinks ? ::stat(resolved.c_str(), &st) : ::lstat(resolved.c_str(), &st)) != 0) {
        SaveErrno();
        return false;
    }
    FillStatus(st, status);
    return true;
}

bool StatEntry(const Folder& folder, const std::string& name, FileStatus& status) {
    const std::string resolved = folder.Resolve(name);
    struct stat st;
    if (resolved.empty()) return false;
    // The lookup starts at the open folder's descriptor, so a relative name still refers to that
    // folder after it has been renamed or moved.
    if (::fstatat(folder.Descriptor(), resolved.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        SaveErrno();
        return false;
    }
    FillStatus(st, status);
    return true;
}

File::~File() { Close(); }

File& File::operator=(File&& other) noexcept {
    // Without this check, assigning a File to itself would close its descriptor.
    if (this != &other) {
        // The old descriptor is closed before the new one is taken, since overwriting fd_ would
        // leak it.
        Close();
        fd_ = other.Release();
    }
    return *this;
}

File File::Open(const std::string& path, unsigned access, unsigned flags, uint32_t permissions) {
    return File(OpenFd(path, OpenFlags(access, flags), static_cast<mode_t>(permissions)));
}

File File::OpenIn(const Folder& folder, const std::string& name, unsigned access, unsigned flags,
                  uint32_t permissions) {
    const std::string resolved = folder.Resolve(name);
    if (resolved.empty()) return File();
    // Setting O_CLOEXEC in the opening call leaves no moment in which another thread's fork and
    // exec could inherit the descriptor.
    const int fd = ::openat(folder.Descriptor(), resolved.c_str(), OpenFlags(access, flags | kNoFollow) | O_CLOEXEC,
                            static_cast<mode_t>(permissions));
    if (fd < 0) SaveErrno();
    return File(fd);
}

// Resetting fd_ is what keeps the destructor from closing a descriptor that now belongs to someone
// else.
int File::Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

bool File::Close() {
    if (fd_ < 0) return true;
    // The descriptor is released even when close reports an error (also on
    // EINTR), so it is never closed twice.
    const int rc = ::close(Release());
    if (rc != 0) {
        SaveErrno();
        return false;
    }
    return true;
}

// A short file is no error: asking for 10 bytes of a file with 6 left returns true with got at 6.
// Callers that need all n bytes must compare got themselves.
bool File::ReadAll(void* buffer, size_t n, size_t& got) {
    got = 0;
    auto* p = static_cast<char*>(buffer);
    while (got < n) {
        // A request of 3221225472 bytes asks for 2147479552 first and, if that arrives whole, for
        // the remaining 1073745920 next.
        const size_t want = n - got < kMaxTransfer ? n - got : kMaxTransfer;
        const ssize_t r = ::read(fd_, p + got, want);
        // An interrupted call has moved no data, so it is repeated with the same position and
        // size.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            SaveErrno();
            return false;
        }
        // Zero from read means the end of the file, since want is at least 1 here.
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool File::WriteAll(const void* buffer, size_t n, size_t* written) {
    size_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    bool ok = true;
    while (done < n) {
        const size_t want = n - done < kMaxTransfer ? n - done : kMaxTransfer;
        const ssize_t w = ::write(fd_, p + done, want);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
            SaveErrno();
            ok = false;
            break;
        }
        // A write of 0 bytes makes no progress and sets no errno; without this exit the loop could
        // spin forever.
        if (w == 0) {
            SetLastError(ENOSPC);
            ok = false;
            break;
        }
        done += static_cast<size_t>(w);
    }
    // Set on failure as well, so the caller knows how much of the buffer went out before the
    // error.
    if (written) *written = done;
    return ok;
}

bool File::Seek(int64_t offset, Whence whence, uint64_t* position) {
    int how = SEEK_SET;
    if (whence == Whence::kCurrent) how = SEEK_CUR;
    if (whence == Whence::kEnd) how = SEEK_END;
    // Pipes, sockets and other files without a position fail here with ESPIPE, and so do Position
    // calls on them.
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), how);
    if (at < 0) {
        SaveErrno();
        return false;
    }
    if (position) *position = static_cast<uint64_t>(at);
    return true;
}

// Moving by 0 from the current position changes nothing but reports where it is.
bool File::Position(uint64_t& position) { return Seek(0, Whence::kCurrent, &position); }

bool File::Size(uint64_t& size) const {
    FileStatus status;
    if (!Stat(status)) return false;
    size = status.size;
    return true;
}

bool File::Stat(FileStatus& status) const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        SaveErrno();
        return false;
    }
    FillStatus(st, status);
    return true;
}

bool File::Truncate(uint64_t size) {
    // A size beyond the end extends the file, and the added part reads as zeros. The file position
    // stays where it was.
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        SaveErrno();
        return false;
    }
    return true;
}

bool File::SetPermissions(uint32_t permissions) {
    if (::fchmod(fd_, static_cast<mode_t>(permissions & 07777)) != 0) {
        SaveErrno();
        return false;
    }
    return true;
}

bool File::Sync() {
    if (::fsync(fd_) != 0) {
        SaveErrno();
        return false;
    }
    return true;
}

void File::Advise(Pattern pattern) {
    int advice = POSIX_FADV_NORMAL;
    if (pattern == Pattern::kSequential) advice = POSIX_FADV_SEQUENTIAL;
    if (pattern == Pattern::kRandom) advice = POSIX_FADV_RANDOM;
    // Offset 0 with length 0 covers the whole file. The result is dropped because advice never
    // changes what reads return.
    if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, advice);
}

bool ReadWholeFile(const std::string& path, std::string& out, uint64_t maxSize) {
    out.clear();
    File file = File::Open(path, File::kRead);
    if (!file.IsOpen()) return false;
    FileStatus status;
    if (!file.Stat(status)) return false;
    // The buffer is sized from the status, and only a regular file's size tells how much there is
    // to read.
    if (!status.regular) {
        SetLastError(status.directory ? EISDIR : EINVAL);
        return false;
    }
    // Checked before the buffer is allocated, so a file over the limit costs no memory.
    if (status.size > maxSize) {
        SetLastError(EFBIG);
        return false;
    }
    // The size seen above is the most that is read: bytes appended later are left out, and a file
    // reporting size 0 gives an empty string.
    out.resize(static_cast<size_t>(status.size));
    size_t got = 0;
    if (!file.ReadAll(&out[0], out.size(), got)) {
        out.clear();
        return false;
    }
    out.resize(got);  // the file may have shrunk meanwhile
    return true;
}

File CreateUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                      std::string& path) {
    std::string name = NormalizePath(folder);
    // An empty folder name gets no slash, which would otherwise point to the root; one ending in a
    // slash gets no second.
    if (!name.empty() && name.back() != '/') name += '/';
    name += prefix + "XXXXXX" + suffix;
    // mkstemps creates the file 0600 with O_EXCL, so nobody's file is taken over.
    const int fd = ::mkostemps(&name[0], static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno);
        path.clear();
        return File();
    }
    path = name;
    return File(fd);
}

} // namespace platform
