/*
 * Takes patchrun::Updater through its states one UpdaterStep at a time, comparing State(), the
 * files in the test's folder and the time slept. State 0 holds while a client's mutex exists, by
 * state 2 the pending file is in place, state 4 settles whether the new file stays, and 5 is the
 * end. Running clients and updaters are played by named mutexes that the tests create and drop.
 * The last test calls WaitForUpdaterOfJournal directly, with no Updater.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>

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
        // A copy, since the setenv below may invalidate what getenv returned. Unset and empty both
        // become "", which TearDown answers by unsetting the variable.
        oldRuntime_ = old ? old : "";
        // A relative path, so the base SetUp has to come first: the same folder is named through
        // Dir() below.
        ASSERT_EQ(mkdir("run", 0700), 0);
        setenv("XDG_RUNTIME_DIR", (Dir() + "/run").c_str(), 1);
    }
    // The environment belongs to the whole process, so the old value goes back for the tests that
    // follow.
    void TearDown() override {
        if (oldRuntime_.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        TempDirTest::TearDown();
    }

    // Declared before scopedClock, which refers to it: members are destroyed in reverse order, so
    // the clock outlives its use.
    platform::ManualClock clock;
    platform::ScopedClock scopedClock{clock};

private:
    std::string oldRuntime_;
};

TEST_F(UpdaterTest, WaitsInSecondStepsWhileTheClientRunsThenGoesThroughEveryStep) {
    testenv::WriteFile("a.dll_", "new");
    patchrun::Updater updater("updateconf=restart_app=/bin/true");
    // Either name alone must count as a running client; each mutex is dropped at the end of its
    // round, so none is left after the loop.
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
    // The loop has already slept 6000 ms (two names, three steps of 1000 each), so only the
    // difference from here counts.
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
    // With restart=1 state 4 is passed over: 3 is followed directly by 5.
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
        // Created only now, because a client's mutex existing in state 0 would keep the updater
        // there and the loop above would never end.
        std::unique_ptr<platform::Mutex> client = holdsMutex ? platform::Mutex::Create("TARV_Casino") : nullptr;
        ASSERT_TRUE(updater.UpdaterStep());
        EXPECT_EQ(updater.State(), 5);
        EXPECT_EQ(testenv::ReadFile("a.dll"), holdsMutex ? "new" : "old");
        EXPECT_EQ(testenv::ReadFile("a.dll.prev"), "") << "gone either way";
    }
}

// A clock that does something once it has slept long enough.
class ActingClock : public platform::ManualClock {
public:
    ActingClock(uint64_t afterMs, std::function<void()> act) : afterMs_(afterMs), act_(std::move(act)) {}
    void Sleep(uint32_t ms) override {
        // Sleeps first, so that TotalSlept includes this call: with 1000 ms sleeps and a limit of
        // 3000, the action runs within the third.
        ManualClock::Sleep(ms);
        // The exchange empties act_ before the call, so the action runs once, even if it sleeps on
        // this clock itself.
        if (act_ && TotalSlept() >= afterMs_) std::exchange(act_, nullptr)();
    }

private:
    uint64_t afterMs_;
    std::function<void()> act_;
};

// The start command waits while an updater has a stopped run's journal in
// hand: until the updater lets go of its mutex or of the journal, at most
// for the limit; with no journal or no updater, not at all.
TEST_F(UpdaterTest, TheStartCommandWaitsABoundedTimeForAnUpdaterThatHasTheJournal) {
    enum class Change { kNone, kUpdaterEnds, kJournalGoes };
    const struct {
        bool journal;
        Change after3s;
        bool done;
        uint64_t slept;  // at least, and less than a step more
    } cases[] = {
        {true, Change::kNone, false, 5000},
        {true, Change::kUpdaterEnds, true, 3000},
        {true, Change::kJournalGoes, true, 3000},
        {false, Change::kNone, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(&c - cases));
        if (c.journal) testenv::WriteFile("patchrun.journal", "patchrun update journal 1\nstate applying\nend\n");
        std::unique_ptr<platform::Mutex> updater = platform::Mutex::Create("TARV_Casino_Updater");
        ASSERT_TRUE(updater);
        // Both changes come at 3000 ms, inside the 5000 ms limit, so they end the wait early; with
        // kNone the wait runs out and gives false.
        ActingClock acting(3000, [&] {
            if (c.after3s == Change::kUpdaterEnds) updater.reset();
            if (c.after3s == Change::kJournalGoes) std::remove("patchrun.journal");
        });
        // Takes the place of the fixture's clock for this round, so each case counts its sleep
        // from 0.
        platform::ScopedClock scoped(acting);
        EXPECT_EQ(patchrun::WaitForUpdaterOfJournal(5000), c.done);
        EXPECT_GE(acting.TotalSlept(), c.slept);
        EXPECT_LT(acting.TotalSlept(), c.slept + 1000);
        // Clears the journal where the case left it, since the last case needs a folder without
        // one.
        std::remove("patchrun.journal");
    }
}

} // namespace
