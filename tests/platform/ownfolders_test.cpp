// The folders every test and benchmark program runs in
// (tests/support/ownfolders.cpp): home, settings, temporary files and the
// working folder below one root of the run, removed when the program ends.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "tests/support/spawnedprogram.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;

const char* const kFolderVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                        "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};

bool Below(const std::string& path, const std::string& root) { return path.rfind(root + "/", 0) == 0; }

bool Empty(const std::string& folder) {
    std::error_code ec;
    return fs::is_empty(folder, ec) && !ec;
}

TEST(OwnFolders, HomeSettingsAndTemporaryFilesLieBelowTheRunsRoot) {
    const char* root = getenv("CASINO_OWN_FOLDERS");
    ASSERT_TRUE(root && *root == '/');
    for (const char* variable : kFolderVariables) {
        const char* value = getenv(variable);
        ASSERT_NE(value, nullptr) << variable;
        EXPECT_TRUE(Below(value, root)) << variable << "=" << value;
        testenv::WriteFile(std::string(value) + "/file", "x");
        EXPECT_EQ(testenv::ReadFile(std::string(value) + "/file"), "x") << variable << "=" << value;
    }
    EXPECT_TRUE(Below(fs::temp_directory_path().string(), root));
    testenv::WriteFile("in-the-working-folder", "x");
    std::cout << "working folder " << fs::current_path().string() << std::endl;
}

// The child of a death test that ends with exit() leaves the root to the
// program.
TEST(OwnFoldersDeathTest, AChildThatExitsLeavesTheRoot) {
    const std::string root = getenv("CASINO_OWN_FOLDERS");
    EXPECT_EXIT(exit(0), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::is_directory(root));
}

class OwnFoldersRun : public TempDirTest {};

// A test program that writes into each of its folders, run from a folder of
// this test's with a temporary folder of this test's.
TEST_F(OwnFoldersRun, AProgramThatWritesEverywhereLeavesNothingBehind) {
    ASSERT_TRUE(fs::create_directory("start"));
    ASSERT_TRUE(fs::create_directory("tmp"));
    const std::string start = Dir() + "/start", tmp = Dir() + "/tmp";
    testenv::SpawnedProgram program(start, fs::read_symlink("/proc/self/exe").string(),
                                    {"--gtest_filter=OwnFolders.HomeSettingsAndTemporaryFilesLieBelowTheRunsRoot"},
                                    {"CASINO_OWN_FOLDERS", "TMPDIR=" + tmp}, Dir() + "/output.txt");
    ASSERT_GT(program.Pid(), 0);
    int code = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((code = program.Ended()) == -1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    const std::string output = program.Output();
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    // It worked below its own root in the temporary folder it was given,
    // and removed that root when it ended.
    EXPECT_NE(output.find("working folder " + tmp + "/casino-run-"), std::string::npos) << output;
    EXPECT_TRUE(Empty(start));
    EXPECT_TRUE(Empty(tmp));
}

}  // namespace
