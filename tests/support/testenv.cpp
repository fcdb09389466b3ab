/*
 * Gives tests small file helpers and fixtures that set up a private working folder, the process
 * globals and a manual clock. FoundationTest builds on TempDirTest and takes the globals and the
 * clock down before the folder goes. The module logs take their switch from the current folder, so
 * it is read again after each move.
 */
#include "tests/support/testenv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/threadlocal.h"

namespace testenv {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

unsigned long Crc32(const std::string& data) {
    unsigned long crc = 0;
    xCalcCRC(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()), crc, 1,
             kCrc32Polynomial);
    return crc;
}

long AwaitPidFile(const std::string& path) {
    long pid = 0;
    // atol gives 0 for a missing or still empty file, so the loop sleeps and reads again, for at
    // most 5000 sleeps of 1 ms.
    for (int i = 0; i < 5000 && pid <= 0; ++i) {
        pid = std::atol(ReadFile(path).c_str());
        if (pid <= 0) usleep(1000);
    }
    return pid > 0 ? pid : 0;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Stepping on by one character, not by the length of part, finds overlaps: "aa" in "aaa" is
    // found at 0 and at 1, so the count is 2.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

void EnableLogging() {
    WriteFile("log.cas", std::string(CASINO_LOG_ACCESS_CODE) + "\n");
    zr::log::RereadModuleLogSwitches();
}

} // namespace testenv

void TempDirTest::SetUp() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) oldCwd_ = cwd;
    std::string base = std::filesystem::temp_directory_path().string() + "/casino-test-XXXXXX";
    std::string templ = base;
    char* made = mkdtemp(templ.data());
    ASSERT_NE(made, nullptr);
    dir_ = made;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // The module logs follow this folder's switch, as in a program started here.
    zr::log::RereadModuleLogSwitches();
}

void TempDirTest::TearDown() {
    // Moving out first makes the reread below follow the old folder's switch, not that of the
    // folder about to be removed.
    if (!oldCwd_.empty()) (void)!chdir(oldCwd_.c_str());
    zr::log::RereadModuleLogSwitches();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void FoundationTest::SetUp() {
    TempDirTest::SetUp();
    platform::SetClock(&clock);
    globals_ = std::make_unique<testenv::GlobalsScope>();
    // What earlier tests left queued (the ERROR lines of their logs) goes
    // now, before this test subscribes to anything.
    msgcoord::Coordinator::Instance().ProcessQueue();
}

void FoundationTest::TearDown() {
    globals_.reset();
    // The clock is a member of the fixture, so the platform must let go of it before the fixture
    // is destroyed.
    platform::SetClock(nullptr);
    TempDirTest::TearDown();
}
