/*
 * Checks the creation of the folders leading to a file, and the reading of a file's last write
 * time. The tests work with real files in a scratch folder and look at the result with stat, whose
 * exact names show which spelling was created.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "basekit/foundation/files/xdirs.h"
#include "platform/fs.h"
#include "tests/support/testenv.h"

namespace {

class DirsTest : public TempDirTest {};

bool IsDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(DirsTest, CreatesTheFoldersButNotTheFile) {
    EXPECT_TRUE(xCreateDirsForFile("logs/log.txt"));
    EXPECT_TRUE(IsDir("logs"));
    struct stat st;
    EXPECT_NE(stat("logs/log.txt", &st), 0);
    EXPECT_TRUE(xCreateDirsForFile("logs/log.txt"));  // existing path
    EXPECT_TRUE(xCreateDirsForFile("plainname.txt"));
}

TEST_F(DirsTest, BackslashesAndAbsolutePaths) {
    EXPECT_TRUE(xCreateDirsForFile("a\\b\\c\\file.bin"));
    EXPECT_TRUE(IsDir("a/b/c"));
    std::string abs = Dir() + "/x/y/file.txt";
    EXPECT_TRUE(xCreateDirsForFile(abs));
    EXPECT_TRUE(IsDir(Dir() + "/x/y"));
    EXPECT_FALSE(IsDir("x/y/" + Dir()));  // absolute stays absolute
}

TEST_F(DirsTest, ExistingFoldersMatchWithoutCase) {
    ASSERT_TRUE(xCreateDirsForFile("Logs/a.txt"));
    EXPECT_TRUE(xCreateDirsForFile("logs/sub/b.txt"));
    EXPECT_TRUE(IsDir("Logs/sub"));
    // No second folder in the new spelling: the existing one was used.
    EXPECT_FALSE(IsDir("logs"));
}

TEST_F(DirsTest, FailsWhereAFileBlocksTheWay) {
    testenv::WriteFile("blocker", "x");
    EXPECT_FALSE(xCreateDirsForFile("blocker/inner/file.txt"));
}

TEST_F(DirsTest, LastWriteTime) {
    unsigned long low = 1, high = 1;
    EXPECT_EQ(xFileGetLastWriteTime("missing.txt", low, high), 0);
    testenv::WriteFile("f.txt", "x");
    // The second entry is the modification time; its 500 ns are 5 ticks of 100 ns.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, "f.txt", times, 0), 0);
    ASSERT_EQ(xFileGetLastWriteTime("f.txt", low, high), 1);
    uint64_t ft = (static_cast<uint64_t>(high) << 32) | low;
    // File times count from 1601; the first number is 1970 on that scale.
    EXPECT_EQ(ft, 116444736000000000ull + 1000000000ull * 10000000ull + 5);
    // The 5 ticks are dropped in whole seconds.
    EXPECT_EQ(platform::UnixFromFileTime(ft), 1000000000);
}

} // namespace
