#pragma once
// The other party of a test: a second process (fork, run a function in
// the child and exchange single bytes with it over two pipes), another
// thread, and a gate that one side opens for the other. Waits for another
// process are bounded, so a broken peer fails the test instead of hanging.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace peers {

constexpr int kWaitMs = 30000;

class Child {
public:
    // Runs body in a child process; its result is the child's exit code.
    explicit Child(const std::function<int(Child&)>& body) {
        if (pipe(down_) != 0 || pipe(up_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(down_[1]);
            close(up_[0]);
            child_ = true;
            _exit(body(*this));
        }
        close(down_[0]);
        close(up_[1]);
        down_[0] = up_[1] = -1;
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {down_[0], down_[1], up_[0], up_[1]}) {
            if (fd >= 0) close(fd);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }

    // From either side to the other.
    bool Send(char c) { return write(child_ ? up_[1] : down_[1], &c, 1) == 1; }
    // The next byte from the other side; 0 when none came in time.
    char Receive(int timeoutMs = kWaitMs) {
        struct pollfd p{child_ ? down_[0] : up_[0], POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return 0;
        char c = 0;
        return read(p.fd, &c, 1) == 1 ? c : 0;
    }

    // The child's exit code; -1 when it was killed or did not end in time.
    int Wait(int timeoutMs = kWaitMs) {
        // The child's pidfd becomes readable when it ends.
        int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd >= 0) {
            struct pollfd p{pidfd, POLLIN, 0};
            int ready = poll(&p, 1, timeoutMs);
            close(pidfd);
            if (ready != 1) return -1;
        }
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return -1;
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Ends the child at once, as a crash would.
    void Kill() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }

private:
    pid_t pid_ = -1;
    bool child_ = false;
    bool reaped_ = false;
    int down_[2] = {-1, -1};
    int up_[2] = {-1, -1};
};

// Runs f on another thread and returns its result.
template <class F>
auto OnOtherThread(F f) -> decltype(f()) {
    decltype(f()) result{};
    std::thread t([&] { result = f(); });
    t.join();
    return result;
}

// Closed until one side opens it; then every waiter goes on.
class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(lock_);
        open_ = true;
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

// A name no other test process uses at the same time.
inline std::string UniqueName(const std::string& tag) {
    static int counter = 0;
    return tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

} // namespace peers
