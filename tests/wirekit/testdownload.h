/*
 * Switches the download log on around each test and answers questions about it by rereading the
 * whole file on every call, so results include lines written since the last one.
 */
#pragma once
// The fixture of the download tests: a socket test with the download log
// switched on and read back.
#include <string>

#include "tests/wirekit/testsocket.h"
#include "wirekit/http/httpmessage.h"

namespace testdownload {

class DownloadTest : public testsocket::SocketTest {
protected:
    void SetUp() override {
        SocketTest::SetUp();
        HTTPErrorResolver::LogEnable();
    }
    // Reverse order of SetUp: the download log goes off before the base fixture is torn down.
    void TearDown() override {
        HTTPErrorResolver::LogDisable();
        SocketTest::TearDown();
    }

    static std::string DownloadLog() { return testenv::ReadFile("logs/download.log"); }
    static bool InDownloadLog(const std::string& text) { return DownloadLog().find(text) != std::string::npos; }
    static size_t CountInDownloadLog(const std::string& text) { return Count(DownloadLog(), text); }
    static size_t CountInLog(const std::string& text) { return Count(Log(), text); }
    static size_t Count(const std::string& log, const std::string& text) {
        size_t count = 0;
        // Resuming one character after each hit counts overlapping matches: "aa" occurs twice in
        // "aaa".
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }
};

} // namespace testdownload
