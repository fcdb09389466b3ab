/*
 * Checks the services of the platform layer against real files, threads and environment variables:
 * finding paths without regard to case, directories and file times, the clock, thread keys and
 * debug output. The path tests create files and then ask for them under other spellings, by
 * relative names that depend on the fixture's folder being the working folder. The other tests
 * work on state that the whole process shares, such as the current clock or an environment
 * variable, so they set it up themselves before they look.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/debugout.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/thread.h"
#include "tests/support/testenv.h"

namespace {

// A relative name here and one below Dir() mean the same folder, which the absolute path check
// relies on.
class PathTest : public TempDirTest {};

// A name given and the path it resolves to.
struct PathCase {
    const char* in;
    // The exact string expected back: the spelling on disk where an entry matches, the given one
    // where none does, with forward slashes and doubled ones merged.
    const char* out;
};

TEST_F(PathTest, ResolvesComponentsWithoutRegardToCase) {
    ASSERT_EQ(mkdir("xrs", 0700), 0);
    testenv::WriteFile("xrs/config_main.xrs", "data");
    const PathCase cases[] = {
        {"xrs\\Config_Main.xrs", "xrs/config_main.xrs"},
        {"XRS/CONFIG_MAIN.XRS", "xrs/config_main.xrs"},
        {"xrs/config_main.xrs", "xrs/config_main.xrs"},
        {"XRS/NewFile.txt", "xrs/NewFile.txt"},        // new files keep the case given
        {"Missing/Dir/x.txt", "Missing/Dir/x.txt"},
        {"./XRS//config_MAIN.xrs", "./xrs/config_main.xrs"},
    };
    for (const PathCase& c : cases) EXPECT_EQ(platform::ResolvePath(c.in), c.out) << c.in;

    std::string abs = Dir() + "/XRS/Config_Main.XRS";
    EXPECT_EQ(platform::ResolvePath(abs), Dir() + "/xrs/config_main.xrs");

    // Opening has to resolve the name too: neither the folder nor the file exists under this
    // spelling.
    FILE* f = platform::OpenFile("Xrs\\CONFIG_main.xrs", "rb");
    ASSERT_NE(f, nullptr);
    // Eight zeroed bytes for a read of four leave a terminator behind the data, which the string
    // comparison needs.
    char buf[8] = {};
    EXPECT_EQ(fread(buf, 1, 4, f), 4u);
    fclose(f);
    EXPECT_STREQ(buf, "data");
}

TEST_F(PathTest, TheFirstNameInOrderWinsAmongCaseTwins) {
    // The question equals neither name, so order decides: 'T' is 0x54 and 't' is 0x74, which puts
    // b.TXT first.
    testenv::WriteFile("b.TXT", "upper");
    testenv::WriteFile("b.txt", "lower");
    EXPECT_EQ(platform::ResolvePath("B.Txt"), "b.TXT");
}

// Only letters match across case; the folder is large enough to be read in
// several pieces, with the match among the last entries.
TEST_F(PathTest, OnlyLettersMatchWithoutCaseInLargeFolders) {
    // The 300 names are 25 to 27 characters long and take 7990 bytes by themselves.
    for (int i = 0; i < 300; ++i) testenv::WriteFile("filler_with_a_long_name_" + std::to_string(i), "");
    testenv::WriteFile("a@b", "");
    testenv::WriteFile("zz_Last.Txt", "");
    const PathCase cases[] = {
        {"ZZ_LAST.TXT", "zz_Last.Txt"},
        {"FILLER_WITH_A_LONG_NAME_299", "filler_with_a_long_name_299"},
        {"a`b", "a`b"},          // '`' is '@' with the case bit, not a letter
        {"A@B", "a@b"},
        {"zz_Last.Txt2", "zz_Last.Txt2"},  // longer than the entry
        {"zz_Last.Tx", "zz_Last.Tx"},      // shorter
    };
    for (const PathCase& c : cases) EXPECT_EQ(platform::ResolvePath(c.in), c.out) << c.in;
}

TEST_F(PathTest, DirectoriesAndFileTimes) {
    EXPECT_TRUE(platform::MakeDirectory("d"));
    EXPECT_TRUE(platform::MakeDirectory("d"));  // existing is fine
    testenv::WriteFile("f", "x");
    // A file holds the name, so EEXIST is a failure here, while an existing directory counted as
    // success just above.
    EXPECT_FALSE(platform::MakeDirectory("f"));
    EXPECT_EQ(platform::GetLastError(), EEXIST);
    EXPECT_TRUE(platform::IsDirectory("D"));
    EXPECT_FALSE(platform::IsAbsolutePath("a/b"));
    EXPECT_TRUE(platform::IsAbsolutePath("\\a"));
    EXPECT_EQ(platform::FileTimeFromUnix(0), platform::kFileTimeUnixOffset);
    uint64_t ft = 0;
    EXPECT_FALSE(platform::FileLastWriteTime("nope", ft));
    EXPECT_EQ(platform::GetLastError(), ENOENT);
}

// The real path follows every link on the way (the names resolved without
// regard to case first); nothing there, no path.
TEST_F(PathTest, TheRealPathFollowsEveryLink) {
    ASSERT_TRUE(platform::MakeDirectory("d"));
    ASSERT_TRUE(platform::MakeDirectory("d/e"));
    // The link leads two levels down, so ".." behind it tells two readings apart: following it
    // gives d/e, then d, then d/e again, while striking out "LINK/.." as text would look for E in
    // the working folder, where there is none.
    ASSERT_EQ(symlink("d/e", "link"), 0);
    char here[PATH_MAX];
    // The temporary folder may itself lie behind a link, so the expected paths start from its real
    // path and not from Dir().
    ASSERT_NE(realpath(".", here), nullptr);
    std::string real;
    EXPECT_TRUE(platform::RealPath("LINK/../E", real));
    EXPECT_EQ(real, std::string(here) + "/d/e");
    EXPECT_TRUE(platform::RealPath(".", real));
    EXPECT_EQ(real, here);
    EXPECT_FALSE(platform::RealPath("link/missing", real));
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    // A failure empties the result, so the path of the call before cannot be taken for an answer.
    EXPECT_EQ(real, "");
}

TEST(ManualClock, DrivesTicksSleepAndWallTime) {
    // Starts 16 ticks before the 32-bit count wraps: 0xFFFFFFF0 + 0x20 is 0x100000010, of which
    // TickCount keeps 0x10.
    platform::ManualClock clock(0xFFFFFFF0ull, 100);
    platform::ScopedClock scope(clock);
    EXPECT_EQ(platform::TickCount(), 0xFFFFFFF0u);
    platform::Sleep(0x20);
    EXPECT_EQ(platform::TickCount(), 0x10u);  // truncated to 32 bits
    EXPECT_EQ(clock.TotalSlept(), 0x20u);
    clock.Advance(2500);
    EXPECT_EQ(clock.TotalSlept(), 0x20u);
    int64_t s;
    int32_t us;
    // Wall time began at 100 s and moved by 32 ms of sleep and 2500 ms of advance, which makes 102
    // s and 532000 us.
    clock.WallTime(s, us);
    EXPECT_EQ(s, 102);
    EXPECT_EQ(us, 532000);
    EXPECT_EQ(platform::UnixTime(), 102);
}

TEST(ThreadKeys, ValuesArePerThread) {
    uint32_t key = platform::kInvalidTlsKey;
    ASSERT_TRUE(platform::TlsAlloc(key));
    int mine = 1;
    EXPECT_TRUE(platform::TlsSetValue(key, &mine));
    // Not null at first, so the null checked later can only have been written by the other thread.
    void* other = &mine;
    std::thread t([&] { other = platform::TlsGetValue(key); });
    t.join();
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(platform::TlsGetValue(key), &mine);
    EXPECT_TRUE(platform::TlsFree(key));
    EXPECT_FALSE(platform::TlsSetValue(platform::kInvalidTlsKey, &mine));
    EXPECT_EQ(platform::TlsGetValue(platform::kInvalidTlsKey), nullptr);
}

TEST(DebugOutput, GoesToStandardErrorOnlyWhenAsked) {
    unsetenv("BASEKIT_DEBUG_OUTPUT");
    testing::internal::CaptureStderr();
    platform::OutputDebugString("hidden\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(platform::DebugOutputEnabled());
    // The answer has to change within the same process, so the variable cannot be read once and
    // remembered.
    setenv("BASEKIT_DEBUG_OUTPUT", "1", 1);
    EXPECT_TRUE(platform::DebugOutputEnabled());
    testing::internal::CaptureStderr();
    platform::OutputDebugString("shown\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown\n");
    unsetenv("BASEKIT_DEBUG_OUTPUT");
}

} // namespace
