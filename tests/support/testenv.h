#pragma once
// Shared helpers of the tests: a private working folder per test, the
// process globals, the logging switch and the manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "basekit/foundation/process/globals.h"
#include "platform/clock.h"
#include "tests/support/threadrecord.h"

namespace testenv {

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// The system's CRC-32 (polynomial 0x04C11DB7, as xCalcFileCrc) of data.
unsigned long Crc32(const std::string& data);
// How often part occurs in text (overlapping occurrences count).
size_t Count(const std::string& text, const std::string& part);
// The process id that a program of the test writes to the file, waited for
// up to 5 s; 0 when none came.
long AwaitPidFile(const std::string& path);

// Writes "log.cas" with the logging access code in the current folder and
// switches the module logs on.
void EnableLogging();

} // namespace testenv

// A test that runs in its own empty working folder, removed afterwards. The
// module logs follow the switch of the folder the test is in.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
    std::string oldCwd_;
};

// TempDirTest with the process globals and a manual clock installed.
class FoundationTest : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;
    platform::ManualClock clock;

private:
    std::unique_ptr<testenv::GlobalsScope> globals_;
};
