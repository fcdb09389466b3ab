// The second road, its update: release 1 installed as the installer leaves
// it (its server map, every module installed), fakecasino publishes release
// 2. The lobby host fetches it at its start (the host as the mirror's delta
// patch, made by bsdiff), writes its program and the loaded practice-login
// component as pending files, starts the updater and ends; the updater puts
// them in place, keeps the previous files until the new host holds
// "TARV_Casino", and release 2's host runs (the player has no casino
// account: he answers its log-in dialog with practice play). A release whose
// host cannot start gets the previous files back and the previous host runs
// again.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/update/modstatusfile.h"
#include "platform/cmdline.h"
#include "platform/shelllink.h"
#include "tests/roads/road.h"

namespace {

using namespace roads;

class UpdaterRoad : public RoadTest {
protected:
    void SetUp() override {
        RoadTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        InstallRelease("r1");
        fs::copy_file(ReleaseOf("mirror", "r1") + "/srvmap.lst", "casino/srvmap.lst",
                      fs::copy_options::overwrite_existing);
        ModStatusTable installed;
        for (const char* module : {"Main", "Installer", "Lang_en", "Wheel", "Chromium"}) installed[module] = 1;
        ASSERT_TRUE(WriteModStatusFile("casino/modstatus.lst", installed));
    }
    void TearDown() override {
        // A host the updater started is no child of the test: it ends with
        // the test when it still runs in the installation.
        const pid_t host = LatestHost();
        std::error_code failed;
        const fs::path folder = fs::read_symlink("/proc/" + std::to_string(host) + "/cwd", failed);
        if (host > 0 && !failed && folder == fs::path(Dir()) / "casino") kill(host, SIGKILL);
        RoadTest::TearDown();
    }

    // What the host and the updater it started wrote on their output.
    static std::string Output() { return testenv::ReadFile("casino.out"); }
    static size_t Count(const std::string& text) { return testenv::Count(Installed("logs/log.txt"), text); }
    // The player, whose casino account the installation does not remember,
    // answers the restarted host's log-in dialog with Escape: practice
    // play. The dialog's number in the log counts from 1.
    void PlayForPractice(size_t dialog) {
        ASSERT_TRUE(Until([&] { return Count("LoginDialog: the log-in dialog shows") >= dialog; }))
            << Installed("logs/log.txt");
        std::string window;
        ASSERT_TRUE(Until([&] {
            const std::string found = Run("xdotool search --onlyvisible --pid " + std::to_string(LatestHost()));
            window = found.find("failed") == 0 ? "" : found.substr(0, found.find('\n'));
            return !window.empty();
        }));
        const size_t chosen = Count("LoginDialog: the player plays for practice");
        EXPECT_EQ(KeyTo(window, "Escape"), "");
        ASSERT_TRUE(Until([&] { return Count("LoginDialog: the player plays for practice") > chosen; }))
            << Installed("logs/log.txt");
    }
    static bool SameAs(const std::string& installed, const std::string& built) {
        const std::string file = Installed(installed);
        return !file.empty() && file == testenv::ReadFile(built);
    }

    // The host started by the player updates the installation, the pending
    // files (pending: the installed names) written while it still runs,
    // and ends for the updater, whose box is confirmed; once the log holds
    // the restarted host's start the function returns. Before the box,
    // while the updater waits, atUpdater runs.
    void UpdateAtStart(const std::vector<std::string>& pending, const std::string& picture,
                       const std::function<void()>& atUpdater = {}) {
        const size_t updates = Count("Update: files in use were updated; the host ends for the updater");
        const size_t starts = Count("Main: the casino host starts");
        auto host = Start("casino");
        ASSERT_TRUE(Until([&] {
            return Count("Update: files in use were updated; the host ends for the updater") > updates;
        })) << Installed("logs/log.txt");
        for (const char* held : {"casino", "libpracticelogin.so"}) {
            const bool written = std::find(pending.begin(), pending.end(), held) != pending.end();
            EXPECT_EQ(fs::exists("casino/" + std::string(held) + "_"), written) << held;
        }
        if (atUpdater) atUpdater();
        int code = -1;
        ASSERT_TRUE(Until([&] { return (code = host->Ended()) != -1; })) << Output();
        EXPECT_EQ(code, 0);
        const auto restarted = [&] { return Count("Main: the casino host starts") > starts + 1; };
        ASSERT_NO_FATAL_FAILURE(ConfirmRestart("casino.out", picture, restarted));
        ASSERT_TRUE(Until(restarted)) << Output();
    }

    // The updater killed (by strace, with the arguments kill) once it has
    // put a broken host in place, before it ended: the installation is
    // left with that host, the previous one kept beside it and the
    // update's journal; the broken host ran brokenRuns times. The person
    // starts the casino as the desktop does, from the entry that the
    // installation system wrote (pointing at the host) and that the killed
    // run pointed at the installation's start command before it changed a
    // file: the update is taken back before any host runs, and release 2's
    // host shows its lobby (its log-in dialog answered with practice play).
    void KillAndStartFromTheEntry(const std::vector<std::string>& kill, size_t brokenRuns) {
        const std::string release2 = ROADS_RELEASE2;
        InstallRelease("r2");
        fs::copy_file(ReleaseOf("mirror", "r2") + "/srvmap.lst", "casino/srvmap.lst",
                      fs::copy_options::overwrite_existing);
        Publish("r2");
        const std::string entries = Dir() + "/home/.local/share/applications/Tarv Demo Casino/";
        fs::create_directories(entries);
        platform::ShellLink entry;
        entry.target = Dir() + "/casino/casino";
        entry.workingFolder = Dir() + "/casino";
        ASSERT_TRUE(platform::SaveShellLink(entries + "Tarv Demo Casino.lnk", entry));
        testenv::WriteFile("casino/INSTALL.LOG", "Shell Link: " + entries + "Tarv Demo Casino.lnk\r\n");
        fs::copy_file(std::string(ROADS_BROKEN) + "/casinohost", "casino/casino_");

        // A session bus is named, as on a desktop (none answers here): the
        // updater's window layer starts none (a dbus-launch it would wait
        // for).
        std::vector<std::string> updaterEnvironment = Environment();
        updaterEnvironment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + Dir() + "/no-bus");
        std::vector<std::string> arguments{"-o", "/dev/null"};
        arguments.insert(arguments.end(), kill.begin(), kill.end());
        arguments.insert(arguments.end(), {"./patchrun", "updateconf=sleep=0,restart=1,restart_app=casino.exe"});
        auto killed = std::make_unique<Program>(Dir() + "/casino", "/usr/bin/strace", arguments, updaterEnvironment,
                                                Dir() + "/patchrun.out");
        // strace ends with its program, by the same signal.
        ASSERT_TRUE(Until([&] {
            killed->Ended();
            return killed->Pid() <= 0;
        })) << testenv::ReadFile("patchrun.out");
        if (brokenRuns) {
            ASSERT_TRUE(
                Until([] { return Installed("casino.log").find("release 2 cannot start") != std::string::npos; }))
                << testenv::ReadFile("patchrun.out");
        }
        EXPECT_TRUE(fs::exists("casino/patchrun.journal")) << testenv::ReadFile("patchrun.out");
        EXPECT_TRUE(SameAs("casino", std::string(ROADS_BROKEN) + "/casinohost"));
        EXPECT_TRUE(SameAs("casino.prev", release2 + "/casinohost"));

        platform::ShellLink start;
        ASSERT_TRUE(platform::LoadShellLink(entries + "Tarv Demo Casino.lnk", start));
        std::vector<std::string> environment = Environment();
        for (const std::string& more : HostEnvironment()) environment.push_back(more);
        auto person = std::make_unique<Program>(start.workingFolder, start.target,
                                                platform::SplitCommandLine(start.arguments), environment,
                                                Dir() + "/casino.out");
        ASSERT_NO_FATAL_FAILURE(PlayForPractice(1));
        ASSERT_TRUE(Until([] { return Logged("LobbyViews: the lobby shows"); }))
            << Output() << Installed("casino.log") << Installed("logs/log.txt");
        EXPECT_EQ(Count("Main: release 2"), 1u);
        EXPECT_EQ(testenv::Count(Installed("casino.log"), "release 2 cannot start"), brokenRuns)
            << Installed("casino.log");
        EXPECT_TRUE(SameAs("casino", release2 + "/casinohost"));
        for (const char* gone : {"casino_", "casino.prev", "patchrun.journal"}) {
            EXPECT_FALSE(fs::exists(std::string("casino/") + gone)) << gone;
        }
        ASSERT_NO_FATAL_FAILURE(LeaveHost(LatestHost(), "lobby-after-the-kill"));
    }
};

TEST_F(UpdaterRoad, TheHostFetchesReleaseTwoAndABrokenReleaseIsRolledBack) {
    const std::string release2 = ROADS_RELEASE2;
    Publish("r2");
    ASSERT_NO_FATAL_FAILURE(UpdateAtStart({"casino", "libpracticelogin.so"}, "updater-1"));
    EXPECT_EQ(Count("Main: release 1"), 1u);
    EXPECT_EQ(Count("RegisterTasks: the practice log-in of release 1"), 1u);
    // Release 2's host came as the delta patch of release 1's.
    const std::string access = mirror_->AccessLog();
    EXPECT_EQ(testenv::Count(access, "200 \"GET /filemap/r2/casino."), 1u) << access;
    EXPECT_EQ(testenv::Count(access, ".bsd HTTP/1.1\""), 1u) << access;
    EXPECT_EQ(testenv::Count(access, "GET /filemap/r2/casino.wpk"), 0u) << access;

    // The new host holds the client's mutex: the previous files go.
    ASSERT_TRUE(Until([] {
        return Output().find("The updated casino.exe runs; the previous files are removed") != std::string::npos;
    })) << Output();
    ASSERT_NO_FATAL_FAILURE(PlayForPractice(1));
    ASSERT_TRUE(Until([] { return Logged("LobbyViews: the lobby shows"); })) << Installed("logs/log.txt");
    EXPECT_EQ(Count("Main: release 2"), 1u);
    EXPECT_EQ(Count("RegisterTasks: the practice log-in of release 2"), 1u);
    EXPECT_TRUE(SameAs("casino", release2 + "/casinohost"));
    EXPECT_TRUE(SameAs("libpracticelogin.so", release2 + "/libpracticelogin.so"));
    for (const char* gone : {"casino_", "casino.prev", "libpracticelogin.so_", "libpracticelogin.so.prev"}) {
        EXPECT_FALSE(fs::exists(std::string("casino/") + gone)) << gone;
    }
    // Its arguments are the updater's, which it ignores.
    EXPECT_EQ(Arguments(LatestHost()), "updateconf=restart=1,restart_app=casino.exe");

    // A release whose host ends at once (its component is release 2's).
    // The player leaves release 2's host and starts it again: it fetches the
    // release and ends for the updater; meanwhile the casino goes back to
    // release 2.
    Publish("r2b");
    ASSERT_NO_FATAL_FAILURE(LeaveHost(LatestHost(), "lobby-release-2"));
    ASSERT_NO_FATAL_FAILURE(UpdateAtStart({"casino"}, "updater-2", [this] { Publish("r2"); }));
    ASSERT_TRUE(Until([] { return Output().find("the previous files go back") != std::string::npos; })) << Output();
    const std::string broken = Installed("casino.log");
    EXPECT_NE(broken.find("casino: release 2 cannot start [updateconf=restart=1,restart_app=casino.exe]"),
              std::string::npos)
        << broken;
    // The previous host runs again.
    ASSERT_TRUE(Until([] { return Count("Main: release 2") == 3; })) << Installed("logs/log.txt");
    EXPECT_TRUE(SameAs("casino", release2 + "/casinohost"));
    EXPECT_TRUE(SameAs("libpracticelogin.so", release2 + "/libpracticelogin.so"));
    EXPECT_FALSE(fs::exists("casino/casino.prev"));
    ASSERT_NO_FATAL_FAILURE(PlayForPractice(2));
    ASSERT_TRUE(Until([] { return Count("LobbyViews: the lobby shows") == 2; })) << Installed("logs/log.txt");
    ASSERT_NO_FATAL_FAILURE(LeaveHost(LatestHost(), "lobby-rolled-back"));
}

// Killed at its first wait4, while it watches the broken host it started.
TEST_F(UpdaterRoad, AnUpdaterKilledWhileABrokenHostStartsIsFinishedByThePersonsNextStart) {
    KillAndStartFromTheEntry({"-e", "inject=wait4:signal=KILL:when=1"}, 1);
}

// Killed as it opens the customer strings for the links' long name, the
// broken host in place and not yet started.
TEST_F(UpdaterRoad, AnUpdaterKilledBeforeItsLinkRepairIsFinishedByThePersonsNextStart) {
    KillAndStartFromTheEntry({"-P", "xrs/string_customer.xrs", "-e", "inject=openat:signal=KILL:when=1"},
                             0);
}

}  // namespace
