#pragma once
// File systems of a test's own, for a child process of the test: its mounts
// made its own (nobody else sees what it mounts, and they go with it), a
// small tmpfs, and a full disk (a tmpfs filled to its last byte).
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

}  // namespace fulldisk
