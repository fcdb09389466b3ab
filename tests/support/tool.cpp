/*
 * Runs a program directly from an argument vector and exchanges data with it over two pipes.
 * RunTool spawns it, then one poll loop feeds the input and gathers the output until the tool
 * closes its end, and only then is the exit code collected. Standard error is not redirected.
 * HaveTool looks for a program beforehand, without starting it.
 */
#include "tests/support/tool.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testenv {

ToolResult RunTool(const std::vector<std::string>& argv, const std::string& input) {
    ToolResult result;
    std::signal(SIGPIPE, SIG_IGN);  // a tool that exits early must not kill the test
    int in[2], out[2];
    // Close-on-exec leaves the tool only the copies made on 0 and 1. If it also held the write end
    // of its own input, it would never see the end of it.
    if (pipe2(in, O_CLOEXEC) != 0) return result;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the tool's ends; with out[1] still open here, the read below would never
    // report the end of the output.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return result;
    }
    result.started = true;
    size_t sent = 0;
    bool inputOpen = true;
    if (input.empty()) {
        close(in[1]);
        inputOpen = false;
    }
    char buf[65536];
    for (;;) {
        // poll skips a negative descriptor, so once the input is closed only the output is waited
        // for.
        pollfd fds[2] = {{out[0], POLLIN, 0}, {inputOpen ? in[1] : -1, POLLOUT, 0}};
        if (poll(fds, 2, -1) < 0) break;
        if (inputOpen && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(in[1], input.data() + sent, input.size() - sent);
            if (n > 0) sent += static_cast<size_t>(n);
            // A failed write means the tool stopped reading; the rest of the input is dropped, but
            // its output is still collected.
            if (n <= 0 || sent == input.size()) {
                close(in[1]);
                inputOpen = false;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            result.out.append(buf, static_cast<size_t>(n));
        }
    }
    // This must come before waitpid, since a tool still reading its input would otherwise not end.
    if (inputOpen) close(in[1]);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool killed by a signal gives -1 with started set, unlike one that could not be spawned.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool HaveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t pos = 0;
    while (pos <= p.size()) {
        size_t next = p.find(':', pos);
        if (next == std::string::npos) next = p.size();
        std::string candidate = p.substr(pos, next - pos) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        pos = next + 1;
    }
    return false;
}

} // namespace testenv
