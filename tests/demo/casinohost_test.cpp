// The host program "casinohost": its command line, the views it logs
// without a display, and the program itself as a user starts it, in a
// folder of its own with named objects of the test's own and no display.
#include "demo/host/casinohost.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "demo/host/options.h"
#include "demo/host/viewsniffer.h"
#include "tests/common/inchild.h"
#include "tests/support/testenv.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TEST(HostOptionsTest, PracticeByDefaultAndTheCommandLineNeverStopsTheHost) {
    struct Case {
        std::vector<std::string> arguments;
        bool practice;
        unsigned long rounds;
    };
    const Case cases[] = {
        {{}, true, 0},
        {{"--online"}, false, 0},
        {{"--online", "--practice"}, true, 0},
        {{"--autoplay", "5"}, true, 5},
        {{"--autoplay", "5", "--online"}, false, 5},
        {{"updateconf=restart=1,sleep=0", "--autoplay", "2"}, true, 2},
        // Bad counts play nothing by themselves; the next argument is the count.
        {{"--autoplay"}, true, 0},
        {{"--autoplay", "0"}, true, 0},
        {{"--autoplay", "-3"}, true, 0},
        {{"--autoplay", "12x"}, true, 0},
        {{"--autoplay", "99999999999999999999"}, true, 0},
        {{"--autoplay", "--online"}, true, 0},
        {{"whatever", "--autoplay", "1"}, true, 1},
    };
    for (const Case& c : cases) {
        const host::Options options = host::ParseArguments(c.arguments);
        std::string line;
        for (const std::string& a : c.arguments) line += a + " ";
        EXPECT_EQ(options.practice, c.practice) << line;
        EXPECT_EQ(options.autoplayRounds, c.rounds) << line;
        EXPECT_EQ(options.arguments, c.arguments) << "kept for a restart";
    }
}

TEST(ViewSnifferTest, LogsTheViewFamiliesOnly) {
    for (const char* name : {"ExitCasinoView.Show", "TableSelectionView.Open", "LoadingView.Progress",
                             "MemberNoteView.Show", "CasinoMenu.ExitLobby", "TournamentInfo.Ctrl.SetText",
                             "PlayerChat.Open", "ReturnFromGameView.Close"})
        EXPECT_TRUE(host::IsViewMessage(name)) << name;
    for (const char* name : {"Lobby.Init", "Player.Login.Success", "GameExecuter.GameStarted", "View", "CasinoMenu",
                             "MyViews.Show", "Application.ShutDown"})
        EXPECT_FALSE(host::IsViewMessage(name)) << name;
}

// One run of the program in the working folder: no display, the stand-in
// browser, no sound device, named objects in the test's own folder.
class HostRun {
public:
    HostRun(const std::vector<std::string>& arguments, const std::string& runtime) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" &&
                name != "XDG_RUNTIME_DIR" && name != "SDL_AUDIODRIVER" && name != "DBUS_SESSION_BUS_ADDRESS")
                env.push_back(entry);
        }
        for (const char* entry : {"CASINO_BROWSER_BACKEND=standin", "SDL_AUDIODRIVER=dummy"}) env.push_back(entry);
        env.push_back("XDG_RUNTIME_DIR=" + runtime);
        std::vector<std::string> argv{CASINOHOST_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> envp, argp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (std::string& a : argv) argp.push_back(a.data());
        argp.push_back(nullptr);
        if (posix_spawn(&pid_, CASINOHOST_PROGRAM, nullptr, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
    }
    ~HostRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    HostRun(const HostRun&) = delete;
    HostRun& operator=(const HostRun&) = delete;

    bool Started() const { return pid_ > 0; }
    // The exit code once it ended (-1: not a normal end).
    int Finish() {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

class CasinoHostTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(fs::create_directory("run"));
        fs::permissions("run", fs::perms::owner_all, fs::perm_options::replace);
        testenv::EnableLogging();
    }
    std::string Runtime() const { return Dir() + "/run"; }
    // The kit as an installation has it.
    static void Install(const std::string& folder = ".") {
        const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
        const fs::path kit = fs::path(CASINO_SOURCE_DIR) / "demo" / "brand";
        fs::create_directories(folder);
        fs::copy(kit / "xrs", folder + "/xrs", options);
        fs::copy(kit / "language", folder + "/language", options);
        if (folder != ".") fs::copy_file("log.cas", folder + "/log.cas", fs::copy_options::overwrite_existing);
    }
    static std::string Log(const std::string& folder = ".") { return testenv::ReadFile(folder + "/logs/log.txt"); }
    // Waits until the folder's log holds the text; a guard against a host
    // that never gets there, not a timing.
    static bool AwaitLog(const std::string& text, const std::string& folder = ".") {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Log(folder).find(text) == std::string::npos) {
            if (Clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }
};

TEST_F(CasinoHostTest, ASecondHostBesideARunningOneRefuses) {
    Install();
    HostRun first({}, Runtime());
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(AwaitLog("Application activated")) << Log();

    Install("second");
    fs::current_path("second");
    HostRun second({"--autoplay", "1"}, Runtime());
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Finish(), 1);
    fs::current_path("..");
    const std::string log = Log("second");
    EXPECT_NE(log.find("Main: another casino host is running"), std::string::npos) << log;
    EXPECT_EQ(log.find("Application activated"), std::string::npos) << "no window, no lobby";
}

}  // namespace
