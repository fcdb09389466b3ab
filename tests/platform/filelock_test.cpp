// Region locks of one open file against another open of the same file
// (another owner, as another process would be), and the share locks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/filelock.h"
#include "tests/support/testenv.h"

using platform::FileRegionLocks;
using Result = FileRegionLocks::Result;

namespace {

constexpr uint64_t kTop = UINT64_MAX;

// Three separate opens of one file act as three owners within a single process. Ordinary POSIX
// record locks belong to the process and would not conflict between them, so these tests depend on
// locks being held per open file.
class FileLockTest : public TempDirTest {
protected:
    void SetUp() override {
        // The base fixture goes first because the file is created by a relative name.
        TempDirTest::SetUp();
        for (int& fd : fds_) {
            fd = open("shared.dat", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
        }
    }
    void TearDown() override {
        // Closing the descriptors also drops the locks still held through them, before the base
        // fixture cleans up.
        for (int fd : fds_) close(fd);
        TempDirTest::TearDown();
    }
    int Fd(int owner) const { return fds_[owner]; }
    // Whether another owner could lock the range now (and releases it again).
    Result Probe(uint64_t start, uint64_t length, bool exclusive) {
        FileRegionLocks other;
        // With the last argument false, a conflict comes back at once as kWouldBlock. A lock that
        // is granted is released again, so one probe cannot affect the next.
        Result r = other.Lock(Fd(1), start, length, exclusive, false);
        if (r == Result::kLocked) other.Unlock(Fd(1), start, length);
        return r;
    }

private:
    int fds_[3] = {-1, -1, -1};
};

// One call by the first owner. For a lock, ok means kLocked; for an unlock, that it succeeded.
struct Step {
    char op;  // 'S' shared, 'X' exclusive, 'U' unlock
    uint64_t start, length;
    bool ok;
};
// What the second owner must get once all steps of the case have run.
struct ProbeCase {
    uint64_t start, length;
    bool exclusive;
    Result expected;
};

} // namespace

// Overlapping ranges of one owner keep what the others still cover when
// one of them goes; an unlock must name a locked range exactly.
TEST_F(FileLockTest, OwnRangesOverlapAndReleaseExactly) {
    // Ranges are a start and a length. In the third case [20,30) is exclusive inside a shared
    // [0,100); releasing it leaves byte 25 shared, so a shared probe passes and an exclusive one
    // does not. In the fifth, ~100 is 2^64-1-100, so a range from 100 ends at 2^64-1 and covers
    // offset 2^40.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<ProbeCase> probes;
    } cases[] = {
        {"shared inside exclusive keeps it exclusive",
         {{'X', 0, 100, true}, {'S', 50, 10, true}, {'U', 50, 10, true}},
         {{55, 1, false, Result::kWouldBlock}, {100, 10, true, Result::kLocked}}},
        {"two shared ranges, one released",
         {{'S', 0, 100, true}, {'S', 50, 100, true}, {'U', 0, 100, true}},
         {{60, 10, true, Result::kWouldBlock}, {10, 10, true, Result::kLocked}, {60, 10, false, Result::kLocked}}},
        {"exclusive over shared, released back to shared",
         {{'S', 0, 100, true}, {'X', 20, 10, true}, {'U', 20, 10, true}},
         {{25, 1, false, Result::kLocked}, {25, 1, true, Result::kWouldBlock}}},
        {"unlock of a part fails and keeps the lock",
         {{'X', 0, 100, true}, {'U', 0, 50, false}, {'U', 0, 100, true}, {'U', 0, 100, false}},
         {{10, 10, true, Result::kLocked}}},
        {"to the largest offset covers data appended later",
         {{'S', 100, ~uint64_t{100}, true}},
         {{uint64_t{1} << 40, 10, true, Result::kWouldBlock}, {0, 100, true, Result::kLocked}}},
        {"empty range locks nothing",
         {{'X', 5, 0, true}, {'U', 5, 0, true}, {'U', 5, 0, false}},
         {{0, 10, true, Result::kLocked}}},
        {"ranges past the largest file offset",
         {{'X', uint64_t{1} << 63, 10, true}, {'X', 0, kTop, true}, {'U', 0, kTop, true}},
         {{0, 10, true, Result::kLocked}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record of ranges is new for each case, but the open files are the same, so each case
        // must release what it locked.
        FileRegionLocks locks;
        for (const Step& s : c.steps) {
            bool ok = s.op == 'U' ? locks.Unlock(Fd(0), s.start, s.length)
                                  : locks.Lock(Fd(0), s.start, s.length, s.op == 'X', false) == Result::kLocked;
            EXPECT_EQ(ok, s.ok) << s.op << " " << s.start << " " << s.length;
            // An unlock without an exactly matching range has to report ENOLCK.
            if (!s.ok && s.op == 'U') {
                EXPECT_EQ(platform::GetLastError(), ENOLCK);
            }
        }
        for (const ProbeCase& p : c.probes) {
            EXPECT_EQ(Probe(p.start, p.length, p.exclusive), p.expected) << p.start << " " << p.length;
        }
        // Dropping every range leaves nothing behind.
        for (const Step& s : c.steps) {
            // Results are ignored, because some ranges were already released by the steps and fail
            // here. In the second case only [50,150) is still held.
            if (s.op != 'U') locks.Unlock(Fd(0), s.start, s.length);
        }
        // An exclusive request for the whole range meets any lock left over, even a shared one.
        EXPECT_EQ(Probe(0, kTop, true), Result::kLocked);
    }
}

TEST_F(FileLockTest, ConflictsWaitOrFailAndFailuresUndoThemselves) {
    FileRegionLocks mine, other, third;
    // The setup: the first owner has [10,20) and the second has [30,40), both exclusive.
    ASSERT_EQ(mine.Lock(Fd(0), 10, 10, true, false), Result::kLocked);
    ASSERT_EQ(other.Lock(Fd(1), 30, 10, true, false), Result::kLocked);
    // The shared request takes [0,10) and [20,30) first, then meets [30,40).
    EXPECT_EQ(mine.Lock(Fd(0), 0, 50, false, false), Result::kWouldBlock);
    EXPECT_EQ(third.Lock(Fd(2), 0, 10, true, false), Result::kLocked) << "nothing kept of the failed request";
    EXPECT_EQ(third.Lock(Fd(2), 20, 10, true, false), Result::kLocked);
    // Byte 15 was exclusive before the failed shared request and must be so again; had it stayed
    // shared, this request would be granted.
    EXPECT_EQ(third.Lock(Fd(2), 15, 1, false, false), Result::kWouldBlock);

    // 10 + (2^64-1) goes past 2^64, so the range itself is invalid: kFailed, not the kWouldBlock
    // of a conflict.
    EXPECT_EQ(mine.Lock(Fd(0), 10, kTop, false, false), Result::kFailed) << "past 2^64";
    EXPECT_EQ(platform::GetLastError(), EINVAL);
}

TEST_F(FileLockTest, LocksNeedTheMatchingAccess) {
    int readOnly = open("shared.dat", O_RDONLY | O_CLOEXEC);
    int writeOnly = open("shared.dat", O_WRONLY | O_CLOEXEC);
    FileRegionLocks locks;
    // An exclusive lock needs a descriptor open for writing, a shared one a descriptor open for
    // reading.
    EXPECT_EQ(locks.Lock(readOnly, 0, 10, true, false), Result::kFailed);
    EXPECT_EQ(platform::GetLastError(), EBADF);
    EXPECT_EQ(locks.Lock(readOnly, 0, 10, false, false), Result::kLocked);
    // The ranges keep clear of [0,10), still held through readOnly, so access alone decides the
    // result and no conflict can play a part.
    EXPECT_EQ(locks.Lock(writeOnly, 20, 10, true, true), Result::kLocked);
    EXPECT_EQ(locks.Lock(writeOnly, 40, 10, false, true), Result::kFailed);
    close(readOnly);
    close(writeOnly);
}

TEST_F(FileLockTest, ShareLocks) {
    EXPECT_TRUE(platform::TakeShareLock(Fd(0), false));
    EXPECT_TRUE(platform::TakeShareLock(Fd(1), false));
    // Two shared holders get along, but an exclusive request is turned down while either remains.
    EXPECT_FALSE(platform::TakeShareLock(Fd(2), true));
    EXPECT_EQ(platform::GetLastError(), EWOULDBLOCK);
    FileRegionLocks locks;
    EXPECT_EQ(locks.Lock(Fd(2), 0, kTop, true, false), Result::kLocked) << "share locks never meet region locks";
}
