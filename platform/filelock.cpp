/*
 * Keeps a list of the ranges one owner has locked and brings the kernel's locks in line with it.
 * The kernel stores just one state per byte and owner, so overlapping ranges live only in held_.
 * Lock asks the kernel first and adds the range once every piece is granted; Unlock takes the
 * range out first and lets Restore work out what the others still cover. Whole-file share locks
 * use flock and touch none of this state.
 */
#include "platform/filelock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/error.h"

namespace platform {
namespace {

constexpr uint64_t kMaxOffset = INT64_MAX;  // the largest Linux file offset

// One kernel request of type (F_RDLCK, F_WRLCK, F_UNLCK) on [start, end).
bool SetKernelLock(int fd, uint64_t start, uint64_t end, short type, bool wait) {
    // Ranges that are empty or start past the largest offset succeed without a kernel call; an
    // empty one must not get through, since a length of 0 means "to the end" there.
    if (start >= end || start > kMaxOffset) return true;
    // The zeroed l_pid is required: the kernel refuses open-file-description requests with any
    // other value.
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(start);
    // 0: to the end of every file, which is where a range reaching the largest offset ends
    lock.l_len = end - 1 >= kMaxOffset ? 0 : static_cast<off_t>(end - start);
    while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR) {
            SaveErrno();
            return false;
        }
    }
    return true;
}

bool Overlaps(uint64_t aStart, uint64_t aEnd, uint64_t bStart, uint64_t bEnd) {
    return aStart < bEnd && bStart < aEnd;
}

} // namespace

FileRegionLocks::Result FileRegionLocks::Lock(int fd, uint64_t start, uint64_t length, bool exclusive, bool wait) {
    if (length > UINT64_MAX - start) {
        SetLastError(EINVAL);
        return Result::kFailed;
    }
    const uint64_t end = start + length;
    // A shared request leaves alone what this owner already holds
    // exclusively: the kernel would weaken it to shared.
    std::vector<Region> pieces{{start, end, exclusive}};
    if (!exclusive) {
        std::vector<Region> own;
        for (const Region& r : held_) {
            if (r.exclusive && Overlaps(r.start, r.end, start, end)) own.push_back(r);
        }
        std::sort(own.begin(), own.end(), [](const Region& a, const Region& b) { return a.start < b.start; });
        pieces.clear();
        uint64_t at = start;
        // Collects the gaps between the exclusive ranges, in order of start. With [10, 20) held
        // exclusively, a shared request for [0, 30) asks the kernel for [0, 10) and [20, 30) only.
        for (const Region& r : own) {
            if (r.start > at) pieces.push_back({at, r.start, false});
            at = std::max(at, r.end);
        }
        if (at < end) pieces.push_back({at, end, false});
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (SetKernelLock(fd, pieces[i].start, pieces[i].end, exclusive ? F_WRLCK : F_RDLCK, wait)) continue;
        int error = GetLastError();
        // The new range is not in held_ yet, so Restore puts the pieces already granted back to
        // their earlier state. The error is kept aside because these calls may set another.
        for (size_t j = 0; j < i; ++j) Restore(fd, pieces[j].start, pieces[j].end);
        SetLastError(error);
        bool busy = error == EAGAIN || error == EACCES;
        return busy && !wait ? Result::kWouldBlock : Result::kFailed;
    }
    held_.push_back({start, end, exclusive});
    return Result::kLocked;
}

bool FileRegionLocks::Unlock(int fd, uint64_t start, uint64_t length) {
    if (length > UINT64_MAX - start) {
        SetLastError(EINVAL);
        return false;
    }
    const uint64_t end = start + length;
    // Searches from the newest, so of two equal ranges, one shared and one exclusive, the later
    // one goes first.
    for (size_t i = held_.size(); i-- > 0;) {
        if (held_[i].start == start && held_[i].end == end) {
            held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
            return Restore(fd, start, end);
        }
    }
    SetLastError(ENOLCK);
    return false;
}

// Cuts the range wherever a held range starts or ends, so each piece is covered by a held range
// wholly or not at all. After [0, 10) is released while [5, 15) is still held exclusively, [0, 5)
// is unlocked and [5, 10) stays exclusive.
bool FileRegionLocks::Restore(int fd, uint64_t start, uint64_t end) {
    std::vector<uint64_t> cuts{start, end};
    for (const Region& r : held_) {
        if (r.start > start && r.start < end) cuts.push_back(r.start);
        if (r.end > start && r.end < end) cuts.push_back(r.end);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    bool ok = true;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        short type = F_UNLCK;
        for (const Region& r : held_) {
            if (r.start <= cuts[i] && r.end >= cuts[i + 1]) {
                if (r.exclusive) type = F_WRLCK;
                else if (type == F_UNLCK) type = F_RDLCK;
            }
        }
        // Never waits: what stays is already this owner's.
        if (!SetKernelLock(fd, cuts[i], cuts[i + 1], type, false)) ok = false;
    }
    return ok;
}

bool TakeShareLock(int fd, bool exclusive) {
    while (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno != EINTR) {
            SaveErrno();
            return false;
        }
    }
    return true;
}

} // namespace platform
