#pragma once
// Runs a program of the machine (curl, ...) with an argument vector (no
// shell) and waits for it: the side-by-side half of a benchmark.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace bench {

enum class RunResult { kDone, kNotStarted, kFailed };

// With quiet, the program's standard output goes to /dev/null.
inline RunResult RunProgram(const std::vector<std::string>& args, bool quiet = false) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const bool started = argv.size() >= 2 && posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return RunResult::kNotStarted;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return RunResult::kFailed;
    return RunResult::kDone;
}

} // namespace bench
