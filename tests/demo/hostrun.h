#pragma once
// The host program "casinohost" as a user starts it, for the tests: one run
// in the working folder with the stand-in browser, no sound device, named
// objects and settings in the test's own folders and, unless a display is
// given, no display; and the test folder with the demo kit installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/spawnedprogram.h"
#include "tests/support/testenv.h"

namespace hosttest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One run of the program in the working folder: no display, the stand-in
// browser, no sound device, named objects in the test's own folder.
class HostRun {
public:
    // display: the X display to show the window on; empty: none. more:
    // further changes of the environment ("KEY=value", a bare "KEY"
    // removes it), in place of the run's own for the same key. through: a
    // program (its full path first) and its arguments that the host runs
    // under, e.g. strace; empty: none.
    HostRun(const std::vector<std::string>& arguments, const std::string& runtime, const std::string& display = "",
            const std::vector<std::string>& more = {}, const std::vector<std::string>& through = {}) {
        std::vector<std::string> changes = {
            "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "DBUS_SESSION_BUS_ADDRESS", "LSAN_OPTIONS",
            "CASINO_BROWSER_BACKEND=standin", "SDL_AUDIODRIVER=dummy",
            "XDG_RUNTIME_DIR=" + runtime + "/run",
            // The remembered log-in lives in the test's own settings.
            "XDG_CONFIG_HOME=" + runtime + "/config"};
        if (!display.empty()) {
            changes.push_back("DISPLAY=" + display);
            // SDL's video start-up opens the session bus through libdbus,
            // which keeps a buffer until the process ends.
            testenv::WriteFile(runtime + "/lsan.supp", "leak:libdbus-1.so\n");
            changes.push_back("LSAN_OPTIONS=suppressions=" + runtime + "/lsan.supp");
        }
        for (const std::string& change : more) {
            const std::string key = change.substr(0, change.find('='));
            changes.erase(std::remove_if(changes.begin(), changes.end(),
                                         [&](const std::string& own) { return own.substr(0, own.find('=')) == key; }),
                          changes.end());
            changes.push_back(change);
        }
        std::vector<std::string> env = testenv::ChangedEnvironment(changes);
        std::vector<std::string> argv = testenv::ArgumentVector(CASINOHOST_PROGRAM, arguments);
        argv.insert(argv.begin(), through.begin(), through.end());
        const std::string program = argv.front();
        const std::vector<char*> envp = testenv::CStrings(env);
        const std::vector<char*> argp = testenv::CStrings(argv);
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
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
    pid_t Pid() const { return pid_; }
    // The exit code once it ended (-1: not a normal end).
    int Finish() {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // As Finish, but -2 while it has not ended within the time (a guard
    // against a program that never ends, not a timing).
    int FinishWithin(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (pid_ > 0) {
            const pid_t ended = waitpid(pid_, &status, WNOHANG);
            if (ended == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (ended < 0) return -1;
            if (std::chrono::steady_clock::now() > deadline) return -2;
            std::this_thread::yield();
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
};

// The kit as an installation has it, in the folder: the brand's files and
// media, the host's and the wheel's resources, the pictures drawn at build
// time. The libraries stand in the program folder.
inline void InstallKit(const std::string& folder = ".") {
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    const fs::path source(CASINO_SOURCE_DIR);
    const fs::path kit = source / "demo" / "brand";
    fs::create_directories(folder);
    fs::copy(kit / "xrs", folder + "/xrs", options);
    fs::copy(kit / "language", folder + "/language", options);
    for (const fs::path& more : {source / "demo" / "host" / "xrs", source / "demo" / "games" / "wheel" / "xrs"})
        fs::copy(more, folder + "/xrs", options);
    for (const char* file : {"games.xrs", "logging.cfg"})
        if (fs::exists(kit / file)) fs::copy_file(kit / file, folder + "/" + file, options);
    fs::copy(CASINO_BRAND_MEDIA_DIR, folder, options);
    fs::copy(CASINO_DEMO_PICTURES, folder + "/pictures", options);
    if (folder != ".") fs::copy_file("log.cas", folder + "/log.cas", fs::copy_options::overwrite_existing);
}

class CasinoHostTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        for (const char* folder : {"run", "config"}) {
            ASSERT_TRUE(fs::create_directory(folder));
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        }
        testenv::EnableLogging();
    }
    // The folder of the test's named objects ("run") and settings ("config").
    std::string Runtime() const { return Dir(); }
    // The kit as an installation has it (InstallKit).
    static void Install(const std::string& folder = ".") { InstallKit(folder); }
    static std::string Log(const std::string& folder = ".") { return testenv::ReadFile(folder + "/logs/log.txt"); }
    // Waits until the folder's log holds the text; a guard against a host
    // that never gets there, not a timing.
    static bool AwaitLog(const std::string& text, const std::string& folder = ".") { return AwaitLog(text, 1, folder); }
    // The same until the log holds the text that many times.
    static bool AwaitLog(const std::string& text, size_t times, const std::string& folder = ".") {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (testenv::Count(Log(folder), text) < times) {
            if (Clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }
};

}  // namespace hosttest
