#pragma once
// A program the tests start as a user would: in a folder of its own, with
// the test's environment changed ("KEY=value" replaces KEY, a bare "KEY"
// removes it), its standard output and error in one file. Killed when the
// test lets go of it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/testenv.h"

extern char** environ;

namespace testenv {

// The test's environment changed: "KEY=value" replaces KEY, a bare "KEY"
// removes it.
inline std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        bool changed = false;
        for (const std::string& own : changes) {
            changed |= own == key || own.compare(0, key.size() + 1, key + "=") == 0;
        }
        if (!changed) env.push_back(entry);
    }
    for (const std::string& own : changes) {
        if (own.find('=') != std::string::npos) env.push_back(own);
    }
    return env;
}

// The null-ended array of pointers into texts that exec-style calls take;
// valid while the texts are.
inline std::vector<char*> CStrings(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The program's argument vector: its path, then the arguments.
inline std::vector<std::string> ArgumentVector(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

class SpawnedProgram {
public:
    // folder "" keeps the test's working folder; append false makes the
    // output file anew.
    SpawnedProgram(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment, const std::string& output, bool append = true)
        : output_(output) {
        std::vector<std::string> env = ChangedEnvironment(environment);
        std::vector<std::string> argv = ArgumentVector(program, args);
        const std::vector<char*> envp = CStrings(env);
        const std::vector<char*> argp = CStrings(argv);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(),
                                         O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~SpawnedProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    pid_t Pid() const { return pid_; }
    std::string Output() const { return ReadFile(output_); }
    // The exit code once it ended (-1: still running, or no normal end).
    int Ended() {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    std::string output_;
};

}  // namespace testenv
