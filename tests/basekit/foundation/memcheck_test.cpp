// The debug allocator: counters, walls, sizes that leave no room for them,
// its hash map, the out-of-memory handler and the report at exit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/containers/memcheck.h"
#include "tests/platform/peers.h"
#include "tests/support/testenv.h"

namespace {

// Keeps BASEKIT_DEBUG_OUTPUT set for the whole of each test, because the tests here read the
// allocator's warnings from stderr. The variable goes away before the base class tears down, so it
// does not leak into other fixtures.
class MemCheckTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("BASEKIT_DEBUG_OUTPUT", "1", 1);
    }
    void TearDown() override {
        unsetenv("BASEKIT_DEBUG_OUTPUT");
        TempDirTest::TearDown();
    }
};

// What the debugger output received while f ran.
template <class F>
std::string DebugOutputOf(F f) {
    // Only one stderr capture can be active at a time in googletest, so f must not start one
    // itself, and the capture ends right after f returns.
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST_F(MemCheckTest, CountersFollowABlock) {
    // Peaks belong to the whole process and may already have been raised by an earlier test, so
    // the expected value is worked out before allocating. With an old peak of 2000 blocks and none
    // live it stays 2000; with an old peak of 0 it becomes 1.
    uint32_t peakBlocks = std::max(memcheck::GetNumAllocPeak(), memcheck::GetNumAllocCurrent() + 1);
    uint32_t peakBytes = std::max(memcheck::GetNumAllocBytesPeak(), memcheck::GetNumAllocBytesCurrent() + 100);
    void* p = memcheck::CheckedMalloc(100, "counters.cpp", 1);
    ASSERT_NE(p, nullptr);
    // The front wall lies before the returned pointer, yet the caller must still get an address
    // aligned to 16 bytes.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The count is absolute, so this holds only if earlier tests in the process have freed all
    // their checked blocks. The byte counter shows the caller's 100 bytes without the walls.
    EXPECT_EQ(memcheck::GetNumAllocCurrent(), 1u);
    EXPECT_EQ(memcheck::GetNumAllocBytesCurrent(), 100u);
    std::string out = DebugOutputOf([&] { memcheck::CheckedFree(p); });
    EXPECT_EQ(out, "") << "intact walls";
    EXPECT_EQ(memcheck::GetNumAllocCurrent(), 0u);
    EXPECT_EQ(memcheck::GetNumAllocBytesCurrent(), 0u);
    // Freeing lowers the current counters but must leave both peaks where the allocation put them.
    EXPECT_EQ(memcheck::GetNumAllocPeak(), peakBlocks);
    EXPECT_EQ(memcheck::GetNumAllocBytesPeak(), peakBytes);

    // Null is accepted. A block that came straight from malloc is unknown to the allocator, but it
    // is still released without a warning, so plain must not be freed again afterwards.
    memcheck::CheckedFree(nullptr);
    void* plain = std::malloc(24);
    EXPECT_EQ(DebugOutputOf([&] { memcheck::CheckedFree(plain); }), "") << "released as it is";
}

TEST_F(MemCheckTest, SizesWithoutRoomForTheWallsAreRefused) {
    // Room for two walls of 32 bytes cannot be added to these sizes in 32 bits: UINT_MAX - 63 plus
    // 64 wraps to 0. A request granted after such a wrap would be far too small for the caller,
    // hence the null result.
    for (unsigned int size : {UINT_MAX, UINT_MAX - 1, UINT_MAX - 63}) {
        EXPECT_EQ(memcheck::CheckedMalloc(size, "huge.cpp", 2), nullptr) << size;
    }
    // A refused request must not be counted, or the counters could never return to zero.
    EXPECT_EQ(memcheck::GetNumAllocCurrent(), 0u);
    EXPECT_EQ(memcheck::GetNumAllocBytesCurrent(), 0u);
}

TEST_F(MemCheckTest, OverwrittenWallsAreReportedOnFree) {
    struct Case {
        int offset;  // from the start of the caller's 10 bytes
        // The caller owns offsets 0 to 9. Offsets -1 and 10 hit the wall bytes next to the block,
        // while -32 and 41 (10 + 31) hit the 32nd byte on either side, so damage far from the
        // block is noticed too.
        const char* which;
    } cases[] = {{10, "back"}, {-1, "front"}, {-32, "front"}, {41, "back"}};
    for (const Case& c : cases) {
        char* p = static_cast<char*>(memcheck::CheckedMalloc(10, "game\\table.cpp", 42));
        ASSERT_NE(p, nullptr);
        std::fill(p, p + 10, 'x');  // the caller's own bytes never count
        p[c.offset] = '#';
        std::string out = DebugOutputOf([&] { memcheck::CheckedFree(p); });
        std::string head = std::string("\nWarning memory overwriting (") + c.which +
                           " wall). Allocated at:\ngame\\table.cpp(42)\noverwritten wall is: ";
        // Comparing from position 0 means that the warning has to be the first thing written, with
        // the allocation site and its backslash unchanged.
        EXPECT_EQ(out.compare(0, head.size(), head), 0) << c.offset << out;
        EXPECT_NE(out.find("#"), std::string::npos);
        EXPECT_NE(out.find("\norginal     wall is: "), std::string::npos);
        // Only the damaged wall may be named, so the test looks for the name of the other one and
        // expects not to find it.
        EXPECT_EQ(out.find(c.which[0] == 'b' ? "(front wall)" : "(back wall)"), std::string::npos);
    }
    EXPECT_EQ(memcheck::GetNumAllocCurrent(), 0u);
}

TEST_F(MemCheckTest, ThreadsAllocateConcurrently) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::vector<void*> blocks;
            for (int i = 0; i < 500; ++i) blocks.push_back(memcheck::CheckedMalloc(8 + i, "thread.cpp", t));
            // Each thread holds all of its 500 blocks before it frees the first one; the lower
            // bound on the peak depends on that.
            for (void* p : blocks) memcheck::CheckedFree(p);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(memcheck::GetNumAllocCurrent(), 0u);
    EXPECT_EQ(memcheck::GetNumAllocBytesCurrent(), 0u);
    // If the threads happen to run one after another, the peak is still 500. With full overlap it
    // could reach 2000, so only the lower bound is certain.
    EXPECT_GE(memcheck::GetNumAllocPeak(), 500u);
}

TEST(MemCheckHashMap, GrowsThroughThePrimesAndKeepsEveryEntry) {
    memcheck::HashMap<void*, int, memcheck::functorHashPointer, memcheck::functorEqualPointer> map;
    EXPECT_EQ(map.GetBucketCount(), 37u);
    std::vector<char> keys(200);
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(map.Insert(&keys[i], i));
        // The table grows when an entry is added to a full count: the 37th entry (i = 36) still
        // fits 37 buckets, and the 38th moves the map to 79.
        EXPECT_EQ(map.GetBucketCount(), i < 37 ? 37u : 79u) << i;
    }
    for (int i = 40; i < 200; ++i) map.Insert(&keys[i], i);
    EXPECT_EQ(map.GetBucketCount(), 331u);
    int value = -1;
    // Taking out the even keys after several growths shows that entries can still be found by key
    // once they have been moved to new buckets.
    for (int i = 0; i < 200; i += 2) ASSERT_TRUE(map.Remove(&keys[i], value) && value == i);
    EXPECT_FALSE(map.Remove(&keys[0], value));
    for (int i = 1; i < 200; i += 2) ASSERT_TRUE(map.Find(&keys[i]) && *map.Find(&keys[i]) == i);
    EXPECT_EQ(map.Find(&keys[0]), nullptr);
    // The 100 odd keys are left, and RemoveAny hands them out one by one until it returns false on
    // the empty map.
    int left = 0;
    while (map.RemoveAny(value)) ++left;
    EXPECT_EQ(left, 100);
    EXPECT_EQ(map.GetCount(), 0u);
}

TEST(MemCheckHashMap, SiteHashXorsSignedCharactersAndAddsTheLine) {
    memcheck::functorHashStringLine hash;
    memcheck::functorEqualStringLine equal;
    EXPECT_EQ(hash({"ab", 3}), static_cast<uint32_t>(('a' ^ 'b') + 3));
    EXPECT_EQ(hash({"\xe9", 0}), 0xFFFFFFE9u) << "characters count as signed";
    EXPECT_EQ(hash({"\xe9", 23}), 0u);
    EXPECT_EQ(hash({"", -1}), 0xFFFFFFFFu);
    EXPECT_TRUE(equal({"a.cpp", 1}, {"a.cpp", 1}));
    EXPECT_FALSE(equal({"a.cpp", 1}, {"a.cpp", 2}));
    EXPECT_FALSE(equal({"a.cpp", 1}, {"b.cpp", 1}));
}

TEST(MemCheckNewHandler, RetriesWhileTheHandlerAsks) {
    // Being static, this can be set by lambdas without a capture, which is what lets them convert
    // to plain function pointers. Each lambda stores the size through the comma operator and
    // returns 1 to ask for a retry or 0 to give up.
    static unsigned int asked;
    struct Case {
        memcheck::NewHandler handler;
        bool retry;
    } cases[] = {
        {nullptr, false},
        {[](unsigned int size) { return asked = size, 1; }, true},
        {[](unsigned int size) { return asked = size, 0; }, false},
    };
    for (const Case& c : cases) {
        memcheck::SetNewHandler(c.handler);
        asked = 0;
        EXPECT_EQ(memcheck::CallNewHandlerNoThrow(77), c.retry);
        if (c.retry) {
            EXPECT_NO_THROW(memcheck::CallNewHandlerThrow(78));
            EXPECT_EQ(asked, 78u);
        } else {
            EXPECT_THROW(memcheck::CallNewHandlerThrow(78), std::bad_alloc);
        }
    }
    // Passing null also removes the last handler, so later tests start without one.
    EXPECT_EQ(memcheck::SetNewHandler(nullptr), cases[2].handler) << "returns the previous handler";
}

// The report of a process that ends with blocks still allocated; made in a
// child so that the leaks stay there.
TEST_F(MemCheckTest, ReportListsLeaksAndHeavySites) {
    peers::Child child([](peers::Child&) {
        int fd = open("report.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // With stderr redirected to the file, everything WriteReport prints can be read by the
        // parent after the child has ended.
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) return 1;
        // Peaks of 2 MiB and 3 MiB are listed heaviest first; 1 MiB exactly is not.
        memcheck::CheckedFree(memcheck::CheckedMalloc(2 << 20, "two.cpp", 2));
        memcheck::CheckedFree(memcheck::CheckedMalloc(1 << 20, "one.cpp", 1));
        memcheck::CheckedFree(memcheck::CheckedMalloc(3 << 20, "", 3));
        // A file name longer than a site keeps is still one site.
        std::string longName(300, 'n');
        // Both blocks are live together, so their site peaks at 2 * 1310720 = 2621440 bytes.
        // Freeing the first before allocating the second would halve that figure.
        void* first = memcheck::CheckedMalloc(1280 << 10, longName.c_str(), 5);
        void* second = memcheck::CheckedMalloc(1280 << 10, longName.c_str(), 5);
        memcheck::CheckedFree(first);
        memcheck::CheckedFree(second);
        memcheck::CheckedMalloc(16, "leak.cpp", 7);
        char* text = static_cast<char*>(memcheck::CheckedMalloc(6, nullptr, -1));
        std::memcpy(text, "hello", 6);
        char* damaged = static_cast<char*>(memcheck::CheckedMalloc(4, "damaged.cpp", 9));
        // Index 4 is the first byte behind the block. It is never freed, so the warning has to
        // come from WriteReport, which also lists the block as a leak.
        damaged[4] = '!';
        // The peaks are those of the child process, so the child has to write the expected totals
        // itself. The file is closed explicitly because _exit does not flush stdio buffers.
        FILE* expected = std::fopen("expected.txt", "w");
        std::fprintf(expected,
                     "Total number of allocations      : %10d (%d Kb)\nTotal number of bytes allocated  : %10u (%d "
                     "Kb)\n\n",
                     static_cast<int>(memcheck::GetNumAllocPeak()), static_cast<int>(memcheck::GetNumAllocPeak() / 1024),
                     memcheck::GetNumAllocBytesPeak(), static_cast<int>(memcheck::GetNumAllocBytesPeak() / 1024));
        std::fclose(expected);
        memcheck::WriteReport();
        _exit(0);  // past the leak check of the sanitizer
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Wait(), 0);
    std::string report = testenv::ReadFile("report.txt");
    std::string totals = testenv::ReadFile("expected.txt");
    ASSERT_NE(totals, "");
    const std::string start = "\n ----------- MemCheck Start -------------\n";
    EXPECT_EQ(report.compare(0, start.size() + totals.size(), start + totals), 0) << report;
    // The statistics are matched as one string, which also fixes their order from heaviest to
    // lightest and leaves no space for another site between them.
    const std::string statistics = "\n\n\n\nAllocation Statistics:\n"
                                   "\nUnknown location : alloc peak 3145728 (3072 Kb)\n" +
                                   std::string(255, 'n') +
                                   "(5) : alloc peak 2621440 (2560 Kb)"
                                   "\ntwo.cpp(2) : alloc peak 2097152 (2048 Kb)"
                                   "\n ----------- MemCheck End   -------------\n";
    for (const std::string& part : std::vector<std::string>{
             "\n\n!!! Warning! Memory is still allocated:\n", "\nleak.cpp(7) : size(16)",
             "\nUnknown location : size(6) dump: 'hello'",
             "\nWarning memory overwriting (back wall). Allocated at:\ndamaged.cpp(9)\n", "\ndamaged.cpp(9) : size(4)",
             statistics}) {
        EXPECT_NE(report.find(part), std::string::npos) << part << "\n---\n" << report;
    }
    EXPECT_EQ(report.find("one.cpp"), std::string::npos);
}
