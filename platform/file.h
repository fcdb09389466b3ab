#pragma once
// One open file, owned: the handle closes once, when Close is called or the
// File goes away, and moves but never copies. Reads and writes go through
// loops that retry interrupted calls and report short transfers, so callers
// see whole buffers or an error. Paths are resolved as platform/fs.h does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/export.h"

namespace platform {

class Folder;

// What the file system says of a file.
struct PLATFORM_API FileStatus {
    uint64_t size = 0;
    uint64_t lastWriteTime = 0;  // 100 ns units since 1601-01-01 UTC
    uint32_t permissions = 0;    // the 07777 bits
    bool regular = false;
    bool directory = false;
    bool symlink = false;        // only when asked not to follow links
    bool ownerWritable = false;
    // The file's identity: the same for every name of one file.
    uint64_t device = 0;
    uint64_t inode = 0;
};

// The status of path (resolved), following a symbolic link at its end unless
// followLinks is false. false (last error set) when there is none.
PLATFORM_API bool StatPath(const std::string& path, FileStatus& status, bool followLinks = true);
// The status of the entry name of an open folder (resolved as the folder
// resolves names), a symbolic link as itself. false (last error set) when
// there is none.
PLATFORM_API bool StatEntry(const Folder& folder, const std::string& name, FileStatus& status);

class PLATFORM_API File {
public:
    enum Access : unsigned { kRead = 1, kWrite = 2, kReadWrite = kRead | kWrite };
    enum Flags : unsigned {
        kCreate = 1u << 0,        // create the file when it is missing
        kExclusive = 1u << 1,     // with kCreate: fail (EEXIST) when it exists
        kTruncate = 1u << 2,      // empty the file on opening
        kAppend = 1u << 3,        // every write goes to the end
        kWriteThrough = 1u << 4,  // a write returns once its data is on the disk
        kNoFollow = 1u << 5,      // fail (ELOOP) when the path ends in a symbolic link
        kNonBlocking = 1u << 6,   // opening a FIFO or device does not wait
    };
    enum class Whence { kStart, kCurrent, kEnd };
    enum class Pattern { kNormal, kSequential, kRandom };

    File() = default;
    // Takes ownership of an open descriptor.
    explicit File(int fd) : fd_(fd) {}
    ~File();
    File(File&& other) noexcept : fd_(other.Release()) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens path (resolved; close-on-exec) with the access and flags given;
    // new files get permissions (before the umask). A File that is not open,
    // with the last error set, when that fails.
    static File Open(const std::string& path, unsigned access, unsigned flags = 0, uint32_t permissions = 0666);
    // Opens the file name of an open folder (resolved as the folder
    // resolves names) as Open does, never through a symbolic link at the
    // name (kNoFollow whatever the flags).
    static File OpenIn(const Folder& folder, const std::string& name, unsigned access, unsigned flags = 0,
                       uint32_t permissions = 0666);

    bool IsOpen() const { return fd_ >= 0; }
    // The descriptor, for the locks of platform/filelock.h; the File keeps it.
    int Descriptor() const { return fd_; }
    // Gives up ownership: the descriptor is the caller's to close.
    int Release();
    // Closes the file. false (last error set) when the system reported an
    // error on closing (a write that failed late); the descriptor is gone
    // either way. A File that is not open closes with true.
    bool Close();

    // Reads until n bytes are in or the file ends; got is what was read.
    // false (last error set) on an error, with got holding what came before.
    bool ReadAll(void* buffer, size_t n, size_t& got);
    // Writes all n bytes. false (last error set) on an error, or with
    // ENOSPC when the file takes no more; written (if given) holds what was
    // written before.
    bool WriteAll(const void* buffer, size_t n, size_t* written = nullptr);

    // Moves the position; position (if given) gets the new one. The offset
    // counts from where whence says and may be negative.
    bool Seek(int64_t offset, Whence whence, uint64_t* position = nullptr);
    bool Position(uint64_t& position);
    bool Size(uint64_t& size) const;
    bool Stat(FileStatus& status) const;
    bool Truncate(uint64_t size);
    // Sets the 07777 permission bits of the open file.
    bool SetPermissions(uint32_t permissions);
    // Data and metadata on the disk.
    bool Sync();
    // How the file will be read; a hint the system may ignore.
    void Advise(Pattern pattern);

private:
    int fd_ = -1;
};

// Reads a whole regular file into out. false (last error set) when it
// cannot be opened or read, EISDIR for a folder, EFBIG when it is larger
// than maxSize.
PLATFORM_API bool ReadWholeFile(const std::string& path, std::string& out, uint64_t maxSize = UINT64_MAX);

// Creates a new file of a name no one else has in folder: the prefix, six
// random characters and the suffix, mode 0600, opened for writing
// (close-on-exec). path gets its full name. A File that is not open (last
// error set) when that fails.
PLATFORM_API File CreateUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                                   std::string& path);

} // namespace platform
