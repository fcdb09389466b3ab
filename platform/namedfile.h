#pragma once
// Inside of the named objects (mutexes, shared memory): every named object
// is a file of the user's own object folder, mode 0600, in a folder of mode
// 0700 whose name carries the user id.
//
// Each process that has an object open holds a shared lock on byte 1 of
// its file ("present"). Byte 0 is a short exclusive gate taken around
// opening and closing. Whoever closes last (it can take byte 1 exclusively)
// removes the file, so an object vanishes with its last user; a file left
// behind by a process that died is found with nobody present and counts as
// not existing. The locks are open-file-description locks, which the kernel
// drops when a process dies.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/export.h"

namespace platform {
namespace detail {

class PLATFORM_API NamedFile {
public:
    // Called under the gate: fresh is true when the object was created (or
    // found abandoned) and has just been sized, zero-filled; false when it is
    // in use by others. Returns false (last error set) to refuse the object.
    using Check = std::function<bool(int fd, uint64_t size, bool fresh)>;

    // Creates or attaches (create) or only attaches (!create; ENOENT when
    // nobody has the object open). kind separates the kinds of object. A new
    // object's bytes are reserved on the disk as it is made: on a full disk
    // it fails with ENOSPC (never later, on a write through a mapping).
    static std::unique_ptr<NamedFile> Acquire(char kind, const std::string& name, bool create,
                                              uint64_t size, bool& fresh, const Check& check);
    ~NamedFile();
    NamedFile(const NamedFile&) = delete;
    NamedFile& operator=(const NamedFile&) = delete;

    int Fd() const { return fd_; }
    uint64_t Size() const { return size_; }

    // Forgets the descriptor without the closing protocol: for the child of
    // a fork, whose copies of the parent's descriptors share its locks.
    void Abandon();

private:
    NamedFile(int fd, std::string path, uint64_t size) : fd_(fd), path_(std::move(path)), size_(size) {}

    int fd_;
    std::string path_;
    uint64_t size_;
};

// The file name of a named object inside the object folder: kind, '-', and
// the name with every byte outside [A-Za-z0-9._{}-] written as %XX.
// Empty when the result would be too long for a file name.
PLATFORM_API std::string EncodeObjectName(char kind, const std::string& name);

} // namespace detail

// The user's object folder ("$XDG_RUNTIME_DIR/zr-<uid>", or where that
// variable is unset "~/.cache/zr-<uid>": never a shared folder such as
// /dev/shm, where another user could make the name first), created on
// first use; empty (last error set) when it cannot be made or it or the
// folder it lies in is not the user's own.
PLATFORM_API std::string NamedObjectFolder();

} // namespace platform
