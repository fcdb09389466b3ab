#pragma once
// Runs a program of the machine (curl, ...) with an argument vector (no
// shell) and waits for it: the side-by-side half of a benchmark.
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace bench {

enum class RunResult { kDone, kNotStarted, kFailed };

inline RunResult RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (argv.size() < 2 || posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return RunResult::kNotStarted;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return RunResult::kFailed;
    return RunResult::kDone;
}

} // namespace bench
