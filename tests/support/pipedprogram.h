#pragma once
// A program the tests start and read to its end: its standard output and
// error, and those of every program it starts, come through one pipe, which
// ends when all of them have ended. Killed when the test lets go of it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/spawnedprogram.h"

namespace testenv {

class PipedProgram {
public:
    // folder "" keeps the test's working folder.
    PipedProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment, const std::string& folder = "") {
        std::vector<std::string> env = ChangedEnvironment(environment);
        std::vector<std::string> argv = ArgumentVector(program, args);
        const std::vector<char*> envp = CStrings(env);
        const std::vector<char*> argp = CStrings(argv);

        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            pid_ = -1;
            return;
        }
        fd_ = out[0];
        started_ = std::chrono::steady_clock::now();
    }
    ~PipedProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;

    // How long the output may stay quiet before reading gives up (30 s).
    void SetQuietLimit(int ms) { quietMs_ = ms; }
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    const std::string& Output() const { return output_; }
    // Milliseconds from the start until the output held text.
    long MsUntil(const std::string& text) {
        if (!WaitFor(text)) return -1;
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(seen_ - started_).count());
    }
    // Reads until the output holds text; false when it ended first.
    bool WaitFor(const std::string& text) {
        while (output_.find(text) == std::string::npos) {
            if (!ReadSome()) return false;
        }
        return true;
    }
    // Reads all the output, then the program's exit code (-1: no normal end).
    int Finish() {
        while (ReadSome()) {}
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    bool ReadSome() {
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        char buffer[4096];
        const ssize_t n = poll(&p, 1, quietMs_) == 1 ? read(fd_, buffer, sizeof buffer) : 0;
        if (n <= 0) {
            close(fd_);
            fd_ = -1;
            return false;
        }
        output_.append(buffer, static_cast<size_t>(n));
        seen_ = std::chrono::steady_clock::now();
        return true;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    int quietMs_ = 30000;
    std::string output_;
    std::chrono::steady_clock::time_point started_, seen_;
};

}  // namespace testenv
