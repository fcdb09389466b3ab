#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/fs.h"

extern char** environ;

namespace platform {
namespace {

struct Child {
    bool ended = false;
    // Its zombie is gone: its id (and, for a group's leader, the group's
    // number) may belong to another process by now.
    bool collected = false;
    bool leadsGroup = false;  // started as the leader of a process group of its own
    int exitCode = 0;         // when it ended without a signal
    int signal = 0;           // the signal that ended it
    bool waitedFor = true;  // false for helpers nobody asks about (reaped on the side)
    // Files removed once it has ended, each not before its time (monotonic
    // milliseconds).
    std::vector<std::pair<std::string, uint64_t>> leftovers;
};

std::mutex g_lock;
std::map<pid_t, Child>& Children() {
    static std::map<pid_t, Child>* children = new std::map<pid_t, Child>;
    return *children;
}

// Collects a child that has ended; the lock is held. A group's leader is
// only looked at: its zombie keeps the group's number from being given to
// another group until EndProcessGroup, which collects it once the group
// has ended.
void Reap(pid_t pid, Child& child) {
    if (child.leadsGroup && !child.collected) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            if (info.si_pid == pid && !child.ended) {
                child.ended = true;
                if (info.si_code == CLD_EXITED) {
                    child.exitCode = info.si_status;
                } else {
                    child.signal = info.si_status;
                }
            }
        } else if (errno == ECHILD) {
            child.ended = child.collected = true;
        }
    } else if (!child.leadsGroup && !child.ended) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            child.ended = child.collected = true;
            child.exitCode = r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : 0;
            child.signal = r == pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
    }
    if (!child.ended || child.leftovers.empty()) return;
    const uint64_t now = GetClock().MonotonicMs();
    auto due = std::remove_if(child.leftovers.begin(), child.leftovers.end(),
                              [now](const std::pair<std::string, uint64_t>& file) { return file.second <= now; });
    for (auto it = due; it != child.leftovers.end(); ++it) ::unlink(it->first.c_str());
    child.leftovers.erase(due, child.leftovers.end());
}

// Helpers started on the side (the desktop opener) are collected whenever
// processes are handled, so that they leave no zombies; so are children
// that leave files behind.
void ReapHelpers() {
    auto& children = Children();
    for (auto it = children.begin(); it != children.end();) {
        if (!it->second.leftovers.empty()) Reap(it->first, it->second);
        if (!it->second.waitedFor) {
            Reap(it->first, it->second);
            if (it->second.ended) {
                it = children.erase(it);
                continue;
            }
        }
        ++it;
    }
}

// The entry of a process started here and asked about; null (last error
// ESRCH) for any other handle. The lock is held.
Child* FindChild(unsigned long handle) {
    auto it = handle == 0 || handle > static_cast<unsigned long>(INT_MAX) ? Children().end()
                                                                          : Children().find(static_cast<pid_t>(handle));
    if (it == Children().end() || !it->second.waitedFor) {
        SetLastError(ESRCH);
        return nullptr;
    }
    return &it->second;
}

// Whether a process of the group still runs (ended ones that wait for
// their parent to reap them do not count), from the system's process list.
bool GroupHasLiveMember(pid_t group) {
    DIR* folder = ::opendir("/proc");
    if (!folder) return false;
    bool live = false;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char stat[512];
        const ssize_t n = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (n <= 0) continue;
        stat[n] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold anything.
        const char* close = std::strrchr(stat, ')');
        char state = 0;
        long ppid = 0, pgrp = 0;
        if (close && std::sscanf(close + 1, " %c %ld %ld", &state, &ppid, &pgrp) == 3 && pgrp == group &&
            state != 'Z' && state != 'X') {
            live = true;
            break;
        }
    }
    ::closedir(folder);
    return live;
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// The variables of SetStartedProcessVariable, by name.
std::map<std::string, std::string>& StartedVariables() {
    static std::map<std::string, std::string> variables;
    return variables;
}

std::mutex& StartedVariablesLock() {
    static std::mutex lock;
    return lock;
}

// This process's environment with the variables for started processes in
// place of its own of the same names.
std::vector<std::string> StartedEnvironment() {
    std::lock_guard<std::mutex> guard(StartedVariablesLock());
    const std::map<std::string, std::string>& extra = StartedVariables();
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        if (extra.count(text.substr(0, text.find('=')))) continue;
        entries.push_back(text);
    }
    for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
    return entries;
}

bool Spawn(const std::string& path, const std::vector<std::string>& argv, pid_t& pid,
           const std::vector<HandOver>& handOver, bool newGroup = false) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> environment = StartedEnvironment();
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Every descriptor handed over is first copied above all the child's
    // numbers, so that no dup2 overwrites a source still to be handed over
    // (and a copy never keeps close-on-exec the way dup2 onto itself does).
    int highest = 2;
    for (const HandOver& h : handOver) {
        if (h.fd < 0 || h.childFd < 0) {
            SetLastError(EBADF);
            return false;
        }
        highest = std::max(highest, h.childFd);
    }
    std::vector<int> copies;
    auto closeCopies = [&copies] {
        for (int fd : copies) ::close(fd);
    };
    for (const HandOver& h : handOver) {
        const int copy = ::fcntl(h.fd, F_DUPFD_CLOEXEC, highest + 1);
        if (copy < 0) {
            SaveErrno();
            closeCopies();
            return false;
        }
        copies.push_back(copy);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (size_t i = 0; i < handOver.size(); ++i)
        posix_spawn_file_actions_adddup2(&actions, copies[i], handOver[i].childFd);
    for (int fd = 3; fd <= highest; ++fd) {
        bool target = false;
        for (const HandOver& h : handOver) target = target || h.childFd == fd;
        if (!target) posix_spawn_file_actions_addclose(&actions, fd);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and an empty mask.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (newGroup) {
        posix_spawnattr_setpgroup(&attr, 0);  // a group of its own, numbered by its id
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    bool search = path.find('/') == std::string::npos;
    int rc = search ? ::posix_spawnp(&pid, path.c_str(), &actions, &attr, args.data(), envp.data())
                    : ::posix_spawn(&pid, path.c_str(), &actions, &attr, args.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    closeCopies();
    if (rc != 0) {
        SetLastError(rc);
        return false;
    }
    return true;
}

} // namespace

std::string MapProgramName(const std::string& file) {
    std::string name = NormalizePath(file);
    if (!EndsWithNoCase(name, ".exe")) return name;
    name.resize(name.size() - 4);
    if (name.find('/') == std::string::npos) return ProgramFolder() + "/" + name;
    return ResolvePath(name);
}

unsigned long CurrentProcessId() { return static_cast<unsigned long>(::getpid()); }

bool SetStartedProcessVariable(const std::string& name, const std::string& value) {
    if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos ||
        value.find('\0') != std::string::npos) {
        SetLastError(EINVAL);
        return false;
    }
    std::lock_guard<std::mutex> guard(StartedVariablesLock());
    if (value.empty()) {
        StartedVariables().erase(name);
    } else {
        StartedVariables()[name] = value;
    }
    return true;
}

bool GetEnvironmentVariable(const std::string& name, std::string& value) {
    const char* found = name.empty() ? nullptr : ::getenv(name.c_str());
    if (!found) return false;
    value = found;
    return true;
}

bool MakeFilledPipe(const std::string& content, File& readEnd) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        SaveErrno();
        return false;
    }
    File reader(fds[0]);
    File writer(fds[1]);
    if (::fcntl(fds[1], F_GETPIPE_SZ) < static_cast<long>(content.size())) {
        SetLastError(EFBIG);
        return false;
    }
    if (!writer.WriteAll(content.data(), content.size()) || !writer.Close()) return false;
    readEnd = std::move(reader);
    return true;
}

bool StartProcess(const std::string& path, const std::vector<std::string>& argv, unsigned long& handle, int passFd,
                  int childFd) {
    std::vector<HandOver> handOver;
    if (passFd >= 0 && childFd >= 0) handOver.push_back({passFd, childFd});
    return StartProcess(path, argv, handle, handOver);
}

bool StartProcess(const std::string& path, const std::vector<std::string>& argv, unsigned long& handle,
                  const std::vector<HandOver>& handOver) {
    std::lock_guard<std::mutex> guard(g_lock);
    ReapHelpers();
    pid_t pid = 0;
    if (!Spawn(path, argv, pid, handOver)) return false;
    Children()[pid] = Child();
    handle = static_cast<unsigned long>(pid);
    return true;
}

bool ReplaceProcess(const std::string& path, const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Descriptors above the standard three close with the program, and stay
    // ours should it not start.
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < 1024; ++fd) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
    // A program keeps the signals ignored here and the mask; it gets
    // neither (caught signals go back to their defaults by themselves).
    std::vector<int> ignored;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_IGN) continue;
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        if (::sigaction(signal, &standard, nullptr) == 0) ignored.push_back(signal);
    }
    sigset_t none, mask;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, &mask);
    if (path.find('/') == std::string::npos) {
        ::execvp(path.c_str(), args.data());
    } else {
        ::execv(path.c_str(), args.data());
    }
    const int why = errno;
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    for (int signal : ignored) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(signal, &ignore, nullptr);
    }
    SetLastError(why);
    return false;
}

bool StartProcessGroup(const std::string& path, const std::vector<std::string>& argv, unsigned long& handle,
                       const std::vector<HandOver>& handOver) {
    std::lock_guard<std::mutex> guard(g_lock);
    ReapHelpers();
    pid_t pid = 0;
    if (!Spawn(path, argv, pid, handOver, true)) return false;
    Child child;
    child.leadsGroup = true;
    Children()[pid] = child;
    handle = static_cast<unsigned long>(pid);
    return true;
}

bool EndProcessGroup(unsigned long handle, uint32_t timeoutMs) {
    const uint64_t deadline = GetClock().MonotonicMs() + timeoutMs;
    const pid_t group = static_cast<pid_t>(handle);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        Child* child = FindChild(handle);
        if (!child || !child->leadsGroup) {
            SetLastError(ESRCH);
            return false;
        }
        Reap(group, *child);
        if (child->collected) {
            // Collected elsewhere (or by an earlier call): the number may
            // name another group by now, which is never signalled.
            if (!GroupHasLiveMember(group)) return true;
            SetLastError(ECHILD);
            return false;
        }
        // The leader, ended or not, is not collected: the group keeps its
        // number, even when no other member lives.
        if (::kill(-group, SIGKILL) != 0 && errno != ESRCH) {
            SaveErrno();
            return false;
        }
    }
    if (!WaitForProcessEnd(handle, timeoutMs)) return false;
    // The other members are not our children: they are gone once the
    // system holds none of them but as a zombie for its own reaper. Until
    // then the leader stays uncollected, so that a later call may signal
    // the group again.
    while (GroupHasLiveMember(group)) {
        if (GetClock().MonotonicMs() >= deadline) {
            SetLastError(ETIMEDOUT);
            return false;
        }
        ::poll(nullptr, 0, 5);
    }
    std::lock_guard<std::mutex> guard(g_lock);
    Child* child = FindChild(handle);
    if (child && !child->collected) {
        const pid_t r = ::waitpid(group, nullptr, WNOHANG);
        child->collected = r == group || (r < 0 && errno == ECHILD);
    }
    return true;
}

bool RemoveFileWhenEnded(unsigned long handle, const std::string& path, uint32_t notBeforeMs) {
    std::lock_guard<std::mutex> guard(g_lock);
    Child* child = FindChild(handle);
    if (!child) return false;
    child->leftovers.emplace_back(path, GetClock().MonotonicMs() + notBeforeMs);
    Reap(static_cast<pid_t>(handle), *child);
    return true;
}

bool IsProcessAlive(unsigned long handle, bool& alive) {
    ProcessStatus status;
    if (!GetProcessStatus(handle, status)) return false;
    alive = !status.ended;
    return true;
}

bool GetProcessStatus(unsigned long handle, ProcessStatus& status) {
    std::lock_guard<std::mutex> guard(g_lock);
    ReapHelpers();
    Child* child = FindChild(handle);
    if (!child) return false;
    Reap(static_cast<pid_t>(handle), *child);
    status = ProcessStatus();
    status.ended = child->ended;
    status.signal = child->ended ? child->signal : 0;
    status.exitCode = child->ended ? child->exitCode : 0;
    return true;
}

bool WaitForProcessEnd(unsigned long handle, uint32_t timeoutMs) {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        Child* child = FindChild(handle);
        if (!child) return false;
        Reap(static_cast<pid_t>(handle), *child);
        if (child->ended) return true;
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(handle), 0));
    if (pidfd >= 0) {
        struct pollfd p {
            pidfd, POLLIN, 0
        };
        while (::poll(&p, 1, static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX))) < 0 && errno == EINTR) {}
        ::close(pidfd);
    }
    ProcessStatus status;
    return GetProcessStatus(handle, status) && status.ended;
}

bool KillProcess(unsigned long handle) {
    std::lock_guard<std::mutex> guard(g_lock);
    Child* child = FindChild(handle);
    if (!child) return false;
    // An ended child not yet reaped still holds its id, so the id cannot
    // belong to anyone else while the entry says it has not ended.
    Reap(static_cast<pid_t>(handle), *child);
    if (child->ended) return true;
    if (::kill(static_cast<pid_t>(handle), SIGKILL) != 0 && errno != ESRCH) {
        SaveErrno();
        return false;
    }
    return true;
}

bool IsMailAddress(const std::string& target) {
    if (::strncasecmp(target.c_str(), "mailto:", 7) != 0 || target.size() == 7) return false;
    for (unsigned char c : target) {
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool IsOpenableTarget(const std::string& target, std::string& resolved) {
    if (::strncasecmp(target.c_str(), "http://", 7) == 0 || ::strncasecmp(target.c_str(), "https://", 8) == 0) {
        resolved = target;
        return true;
    }
    if (IsMailAddress(target)) {
        resolved = target;
        return true;
    }
    if (target.find("://") != std::string::npos) return false;
    char real[PATH_MAX];
    if (!::realpath(ResolvePath(target).c_str(), real)) return false;
    char folder[PATH_MAX];
    if (!::realpath(ProgramFolder().c_str(), folder)) return false;
    std::string base = folder;
    if (base.back() != '/') base += '/';
    if (std::strncmp(real, base.c_str(), base.size()) != 0) return false;
    resolved = real;
    return true;
}

namespace {

// Starts the desktop's opener on the target; the lock is held.
bool StartOpener(const std::string& target, bool waitedFor, pid_t& pid) {
    std::string resolved;
    if (!IsOpenableTarget(target, resolved)) {
        SetLastError(EACCES);
        return false;
    }
    ReapHelpers();
    if (!Spawn("xdg-open", {"xdg-open", resolved}, pid, {})) return false;
    Child opener;
    opener.waitedFor = waitedFor;
    Children()[pid] = opener;
    return true;
}

} // namespace

bool OpenWithDesktop(const std::string& target) {
    std::lock_guard<std::mutex> guard(g_lock);
    pid_t pid = 0;
    return StartOpener(target, false, pid);
}

bool OpenWithDesktop(const std::string& target, unsigned long& handle) {
    std::lock_guard<std::mutex> guard(g_lock);
    pid_t pid = 0;
    if (!StartOpener(target, true, pid)) return false;
    handle = static_cast<unsigned long>(pid);
    return true;
}

namespace {
PriorityClass g_priority = PriorityClass::Normal;

int NiceOf(PriorityClass p) {
    switch (p) {
    case PriorityClass::Idle: return 19;
    case PriorityClass::High: return -5;
    case PriorityClass::Realtime: return -10;
    case PriorityClass::Normal: break;
    }
    return 0;
}
} // namespace

bool SetPriorityClass(PriorityClass priority) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_priority = priority;
    // Linux keeps the nice value per thread: apply it to each one. A value
    // the process may not take (more priority than it has) is left as it is.
    int nice = NiceOf(priority);
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            id_t tid = static_cast<id_t>(std::strtoul(e->d_name, nullptr, 10));
            ::setpriority(PRIO_PROCESS, tid, nice);
        }
        ::closedir(dir);
    } else {
        ::setpriority(PRIO_PROCESS, 0, nice);
    }
    return true;
}

PriorityClass GetPriorityClass() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_priority;
}

} // namespace platform
