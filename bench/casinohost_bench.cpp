// The casino host from its start to its first table frame (practice play
// in a folder with the demo kit: the lobby, the practice account's log-in,
// the wheel's table opened by the autoplay), beside a program that only
// loads the same libraries; both started in turn. The host runs with a home,
// settings and named objects of the benchmark's own, and after the measured
// part it ends by itself: the autoplay's round played, it shuts down.
#include <benchmark/benchmark.h>

#if defined(CASINOHOST_PROGRAM) && defined(CASINO_BRAND_MEDIA_DIR)

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/side_by_side.h"
#include "bench/tempfolder.h"
#include "platform/dynlib.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadLog() {
    std::ifstream in("logs/log.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The demo kit installed in the working folder, the log switched on.
void Install() {
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    const fs::path source(CASINO_SOURCE_DIR);
    fs::copy(source / "demo" / "brand" / "xrs", "xrs", options);
    fs::copy(source / "demo" / "brand" / "language", "language", options);
    fs::copy(source / "demo" / "games" / "wheel" / "xrs", "xrs", options);
    fs::copy(source / "demo" / "host" / "xrs", "xrs", options);
    fs::copy_file(source / "demo" / "brand" / "games.xrs", "games.xrs", options);
    fs::copy(CASINO_BRAND_MEDIA_DIR, ".", options);
    fs::copy(CASINO_DEMO_PICTURES, "pictures", options);
    std::ofstream("log.cas") << CASINO_LOG_ACCESS_CODE << "\n";
}

// Waits up to the time given for the process to end; true once reaped.
bool AwaitEnd(pid_t pid, std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
        if (reaped == pid || reaped < 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The host's own end: it finishes the autoplay's round and shuts down. One
// that does not is asked to end (SIGTERM), and killed when it will not.
bool End(pid_t host) {
    if (AwaitEnd(host, std::chrono::seconds(60))) return true;
    kill(host, SIGTERM);
    if (AwaitEnd(host, std::chrono::seconds(10))) return false;
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    return false;
}

pid_t Start(const std::string& program, const std::vector<std::string>& arguments, const std::vector<char*>& env) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argp.data(), env.data()) != 0) return -1;
    return pid;
}

void BM_HostStartToFirstTableFrame(benchmark::State& state) {
    bench::Folder folder("casinohost-bench");
    Install();
    // No display, no sound device, the stand-in browser; home, settings (the
    // remembered log-in), data, cache and named objects of the benchmark's
    // own.
    const std::vector<std::pair<std::string, std::string>> folders = {{"HOME", "home"},
                                                                      {"XDG_CONFIG_HOME", "config"},
                                                                      {"XDG_DATA_HOME", "data"},
                                                                      {"XDG_CACHE_HOME", "cache"},
                                                                      {"XDG_STATE_HOME", "state"},
                                                                      {"XDG_RUNTIME_DIR", "run"}};
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool own = name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "SDL_AUDIODRIVER";
        for (const auto& [variable, sub] : folders) own |= name == variable;
        if (!own) envText.push_back(entry);
    }
    envText.push_back("CASINO_BROWSER_BACKEND=standin");
    envText.push_back("SDL_AUDIODRIVER=dummy");
    for (const auto& [variable, sub] : folders) {
        fs::create_directory(sub);
        fs::permissions(sub, fs::perms::owner_all, fs::perm_options::replace);
        envText.push_back(variable + "=" + (fs::current_path() / sub).string());
    }
    std::vector<char*> env;
    for (std::string& e : envText) env.push_back(e.data());
    env.push_back(nullptr);

    const std::string probe = platform::ProgramFolder() + "/startup_hostprobe";
    pid_t host = -1;
    bench::SideBySide(
        state, 1,
        [&] {
            const size_t before = ReadLog().size();
            host = Start(CASINOHOST_PROGRAM, {"--autoplay", "1"}, env);
            if (host < 0) return state.SkipWithError("cannot start the host");
            // Its first table frame follows the game's start at once.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (ReadLog().find("GameExecuter.GameStarted", before) == std::string::npos) {
                if (std::chrono::steady_clock::now() > deadline) {
                    state.SkipWithError("the host did not reach its table");
                    break;
                }
                std::this_thread::yield();
            }
        },
        [&] {
            if (host > 0 && !End(host)) state.SkipWithError("the host did not end by itself");
            host = -1;
        },
        [&] {
            const pid_t pid = Start(probe, {}, env);
            int status = 0;
            if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                state.SkipWithError("the library probe failed");
        });
}
BENCHMARK(BM_HostStartToFirstTableFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

#endif
