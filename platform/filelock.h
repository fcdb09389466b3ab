#pragma once
// Byte-range locks of one open file with the rules the system's large-file
// code expects: ranges of unsigned 64-bit offsets, shared or exclusive,
// waiting or failing at once, and each unlock naming exactly a range that
// was locked (with its start and length). The locks are open-file-description
// locks: another open of the same file, in this process or another, is
// another owner; the kernel drops them when the file is closed. They are
// advisory: reads and writes are not stopped by them.
//
// Ranges of one owner may overlap; releasing one keeps whatever the others
// still cover (shared where only shared ones remain). Offsets beyond the
// largest Linux file offset (2^63 - 1) hold no data: a range reaching past
// it is locked to the end of every file, a range starting past it has
// nothing to lock.
#include <cstdint>
#include <vector>

#include "platform/export.h"

namespace platform {

class PLATFORM_API FileRegionLocks {
public:
    enum class Result { kLocked, kWouldBlock, kFailed };

    // Locks [start, start + length) on fd; wait chooses waiting over failing
    // at once (kWouldBlock) while another owner holds a conflicting lock.
    // kFailed has the last error set (EINVAL for a range past 2^64, EBADF for
    // an exclusive lock on a file not open for writing or a shared one on a
    // file not open for reading).
    Result Lock(int fd, uint64_t start, uint64_t length, bool exclusive, bool wait);
    // Releases the range locked last with this start and length; false
    // (ENOLCK) when there is none.
    bool Unlock(int fd, uint64_t start, uint64_t length);
    // Forgets every range: the file was closed, which released them.
    void Clear() { held_.clear(); }

    // An empty range locks nothing; it is remembered for its unlock.

private:
    struct Region {
        uint64_t start;
        uint64_t end;  // one past the last byte
        bool exclusive;
    };
    // Sets the kernel's lock state of [start, end) to what the held ranges say.
    bool Restore(int fd, uint64_t start, uint64_t end);

    std::vector<Region> held_;
};

// The share mode of an open file: each opener holds a whole-file lock of
// its own on its open file description, shared when others may open the
// file as well, exclusive when they may not. These are flock locks, which
// never meet the region locks above. false (EWOULDBLOCK) when another
// opener's share lock conflicts.
PLATFORM_API bool TakeShareLock(int fd, bool exclusive);

} // namespace platform
