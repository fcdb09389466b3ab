#pragma once
// Faults injected at system calls, for a test body run in a child process
// of its own: a seccomp filter makes the chosen calls fail with an error
// number (ENOSPC, EIO, ...) or kills the child at the call, before the
// kernel does anything of it, as a kill or a failing disk would at that
// point of a save.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace syscallfault {

// One system call that fails: its number and, when arg is not negative,
// only where that argument has all the bits of bits (an open's flags), or
// with equal, only where it is bits (a write's count).
struct Call {
    Call(long number, int arg = -1, uint32_t bits = 0, bool equal = false)
        : number(number), arg(arg), bits(bits), equal(equal) {}
    long number;
    int arg;
    uint32_t bits;
    bool equal;
};

// A child that kills itself at a faulty call ends by SIGSYS.
constexpr int kKill = 0;

// Makes the calls fail with error (kKill: the process is killed at the
// call) from now on, in this process and what it starts. False when the
// system refuses the filter.
inline bool Install(const std::vector<Call>& calls, int error) {
    const uint32_t action = error == kKill ? SECCOMP_RET_KILL_PROCESS
                                           : SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA);
    std::vector<sock_filter> program{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    for (const Call& call : calls) {
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        const unsigned char skip = call.arg < 0 ? 1 : 4;  // to the next call's test
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call.number), 0, skip));
        if (call.arg >= 0) {
            const uint32_t low = offsetof(seccomp_data, args) + 8 * static_cast<uint32_t>(call.arg);
            program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low));
            // An equal test is an AND with all bits.
            program.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, call.equal ? 0xffffffffu : call.bits));
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call.bits, 0, 1));
        }
        program.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// How a child ended.
struct Ended {
    bool killed = false;  // at a faulty call
    int exitCode = -1;    // when it ended by itself: 0 when its checks held
};

// Runs body in a child process of the test whose calls fail with error
// (kKill: the child is killed at the first of them). The child's checks
// count: it ends with 1 when any failed there.
template <class Body>
Ended InChild(const std::vector<Call>& calls, int error, Body body) {
    std::fflush(stdout);
    Ended ended;
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return ended;
    }
    if (pid == 0) {
        if (!Install(calls, error)) {
            std::fprintf(stderr, "the system refuses the seccomp filter: %s\n", std::strerror(errno));
            _exit(3);
        }
        body();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << "waitpid: " << std::strerror(errno);
        return ended;
    }
    ended.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS;
    if (WIFEXITED(status)) ended.exitCode = WEXITSTATUS(status);
    return ended;
}

// The calls of each step of a save, as the C library makes them on
// x86-64: making a new file, writing it, putting it on the disk, renaming
// it.
inline std::vector<Call> Creating() { return {{SYS_openat, 2, O_CREAT | O_EXCL}, {SYS_open, 1, O_CREAT | O_EXCL}}; }
inline std::vector<Call> Writing() { return {{SYS_write}, {SYS_pwrite64}, {SYS_writev}}; }
inline std::vector<Call> Syncing() { return {{SYS_fsync}, {SYS_fdatasync}}; }
inline std::vector<Call> Renaming() { return {{SYS_rename}, {SYS_renameat}, {SYS_renameat2}}; }

}  // namespace syscallfault
