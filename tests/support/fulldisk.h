#pragma once
// File systems of a test's own, for a child process of the test: its mounts
// made its own (nobody else sees what it mounts, and they go with it), a
// small tmpfs, a read-only folder, and a full disk (a tmpfs filled to its
// last byte), also for a test body run in a child of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace fulldisk {

inline bool WriteProcFile(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.flush();
    return out.good();
}

// Makes the calling process's mounts its own: a mount namespace of its own,
// through a user namespace with the same ids where the user may not make
// one (the process must have one thread). False when the system allows
// neither.
inline bool OwnMounts() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        if (!WriteProcFile("/proc/self/setgroups", "deny") ||
            !WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
            return false;
        }
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// An empty tmpfs over the folder (which exists) with the options (e.g.
// "size=4m", "mode=1777").
inline bool MountTmpfs(const std::string& folder, const std::string& options) {
    return mount("none", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// The folder (which exists) read-only for the calling process, whose mounts
// must be its own: bound over itself, the binding made read-only. Mounts
// below it stay as they are.
inline bool MakeReadOnly(const std::string& folder) {
    return mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
           mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// Bytes free on the file system of the path; -1 when it cannot be asked.
inline int64_t FreeBytes(const std::string& path) {
    struct statvfs fs {};
    if (statvfs(path.c_str(), &fs) != 0) return -1;
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

// Fills the file system of the folder to its last byte with the file
// "filler" there; true when no byte is left free.
inline bool Fill(const std::string& folder) {
    const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::vector<char> block(64 * 1024, 'x');
    for (size_t size = block.size(); size > 0;) {
        const ssize_t written = write(fd, block.data(), size);
        if (written < 0 && errno != ENOSPC) break;
        if (written <= 0) size /= 2;  // the last pages, then the last bytes
    }
    close(fd);
    return FreeBytes(folder) == 0;
}

// A full disk at the folder (which exists) for the calling process: its own
// mounts, a tmpfs of the size (e.g. "8m") over the folder, what prepare puts
// there, then the rest filled. False when any step fails.
template <class Prepare>
bool MakeFull(const std::string& folder, const std::string& size, Prepare prepare) {
    return OwnMounts() && MountTmpfs(folder, "size=" + size) && prepare() && Fill(folder);
}

// Runs body in a child process of the test with a full disk at the folder
// (which exists; MakeFull with prepare), so that the tmpfs goes with the
// child. The child's checks count: the test fails when any failed there,
// when the disk could not be made, or when the child has not ended within
// limitMs (it is killed then).
template <class Prepare, class Body>
void OnAFullDisk(const std::string& folder, const std::string& size, Prepare prepare, Body body, int limitMs = 120000) {
    std::fflush(stdout);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0) << std::strerror(errno);
    if (pid == 0) {
        const bool full = MakeFull(folder, size, prepare);
        EXPECT_TRUE(full) << "a full tmpfs of the test's own at " << folder << ": " << std::strerror(errno);
        if (full) body();
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    // The child's pidfd becomes readable when it ends.
    bool inTime = true;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd ended{pidfd, POLLIN, 0};
        inTime = poll(&ended, 1, limitMs) == 1;
        close(pidfd);
    }
    if (!inTime) kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(inTime) << "the child on the full disk did not end within " << limitMs << " ms";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed (see above)";
}

}  // namespace fulldisk
