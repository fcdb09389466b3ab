#pragma once
// A host test on a virtual X server: the display, tools run on it, the
// windows of a process and screenshots kept in the test's output folder.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/demo/hostrun.h"
#include "tests/support/pixels.h"
#include "tests/support/tool.h"
#include "tests/support/xvfb.h"

namespace hosttest {

class CasinoHostDisplayTest : public CasinoHostTest {
protected:
    // Runs a tool on the virtual display; its output, or "failed..." .
    std::string OnDisplay(std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"env", "DISPLAY=" + display.Name()});
        const testenv::ToolResult result = testenv::RunTool(argv);
        return result.started && result.exitCode == 0 ? result.out : "failed: " + result.out;
    }
    // The shown X window of the process; "" while it has none.
    std::string WindowOf(pid_t pid) {
        const std::string ids = OnDisplay({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
        return ids.rfind("failed", 0) == 0 ? std::string() : ids.substr(0, ids.find('\n'));
    }
    // The window as the X server shows it, kept as name.png.
    testenv::Picture Screenshot(const std::string& window, const std::string& name) {
        const std::string path = testenv::TestOutputDir() + "/" + name + ".png";
        EXPECT_EQ(OnDisplay({"import", "-window", window, path}).rfind("failed", 0), std::string::npos);
        testenv::Picture picture;
        EXPECT_TRUE(testenv::ReadPng(path, picture)) << path;
        return picture;
    }

    testenv::VirtualDisplay display;
};

}  // namespace hosttest
