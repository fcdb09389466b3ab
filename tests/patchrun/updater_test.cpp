#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "patchrun/updater.h"
#include "platform/clock.h"
#include "platform/namedobjects.h"
#include "tests/support/testenv.h"

namespace {

// The updater's steps on the manual clock, with named objects of its own.
class UpdaterTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        oldRuntime_ = old ? old : "";
        ASSERT_EQ(mkdir("run", 0700), 0);
        setenv("XDG_RUNTIME_DIR", (Dir() + "/run").c_str(), 1);
    }
    void TearDown() override {
        if (oldRuntime_.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        TempDirTest::TearDown();
    }

    platform::ManualClock clock;
    platform::ScopedClock scopedClock{clock};

private:
    std::string oldRuntime_;
};

TEST_F(UpdaterTest, WaitsInSecondStepsWhileTheClientRunsThenGoesThroughEveryStep) {
    testenv::WriteFile("a.dll_", "new");
    patchrun::Updater updater("updateconf=restart_app=/bin/true");
    for (const char* name : {"TARV_Casino_Launcher", "TARV_Casino"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<platform::Mutex> client = platform::Mutex::Create(name);
        ASSERT_TRUE(client);
        EXPECT_TRUE(patchrun::IsClientRunning());
        const uint64_t slept = clock.TotalSlept();
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(updater.UpdaterStep());
        EXPECT_EQ(updater.State(), 0);
        EXPECT_EQ(clock.TotalSlept() - slept, 3000u);
        EXPECT_EQ(testenv::ReadFile("a.dll_"), "new");
    }
    EXPECT_FALSE(patchrun::IsClientRunning());
    const uint64_t slept = clock.TotalSlept();
    ASSERT_TRUE(updater.UpdaterStep());
    EXPECT_EQ(updater.State(), 1);
    EXPECT_EQ(clock.TotalSlept() - slept, 2000u) << "sleep is on by default";
    ASSERT_TRUE(updater.UpdaterStep());
    EXPECT_EQ(updater.State(), 2);
    EXPECT_EQ(testenv::ReadFile("a.dll"), "new");
    ASSERT_TRUE(updater.UpdaterStep());
    EXPECT_EQ(updater.State(), 3);
    ASSERT_TRUE(updater.UpdaterStep());
    EXPECT_EQ(updater.State(), 4) << "no restart: the client starts with the text before the settings";
    ASSERT_TRUE(updater.UpdaterStep());
    EXPECT_EQ(updater.State(), 5);
    EXPECT_FALSE(updater.UpdaterStep());
}

TEST_F(UpdaterTest, SleepOffAndRestartGoStraightOn) {
    patchrun::Updater updater("updateconf=sleep=0,restart=1,restart_app=/bin/true");
    ASSERT_TRUE(updater.UpdaterStep());
    EXPECT_EQ(updater.State(), 1);
    EXPECT_EQ(clock.TotalSlept(), 0u);
    for (int state : {2, 3, 5}) {
        ASSERT_TRUE(updater.UpdaterStep());
        EXPECT_EQ(updater.State(), state);
    }
    EXPECT_FALSE(updater.UpdaterStep());
}

// The restarted client ends at once with status 1 ("/bin/false"): when
// it held the client's mutex before, it has shown that it runs; else the
// previous file goes back.
TEST_F(UpdaterTest, TheRestartedClientShowsThatItRunsOrThePreviousFilesGoBack) {
    for (bool holdsMutex : {true, false}) {
        SCOPED_TRACE(holdsMutex);
        testenv::WriteFile("a.dll", "old");
        testenv::WriteFile("a.dll_", "new");
        patchrun::Updater updater("updateconf=sleep=0,confirm_wait=3600,restart_app=/bin/false");
        while (updater.State() != 4) ASSERT_TRUE(updater.UpdaterStep());
        EXPECT_EQ(testenv::ReadFile("a.dll.prev"), "old");
        std::unique_ptr<platform::Mutex> client = holdsMutex ? platform::Mutex::Create("TARV_Casino") : nullptr;
        ASSERT_TRUE(updater.UpdaterStep());
        EXPECT_EQ(updater.State(), 5);
        EXPECT_EQ(testenv::ReadFile("a.dll"), holdsMutex ? "new" : "old");
        EXPECT_EQ(testenv::ReadFile("a.dll.prev"), "") << "gone either way";
    }
}

} // namespace
