/*
 * Answers two separate questions about storage: how much space is left at a path, and which mounts
 * hold user files. The first climbs from the path towards the root until the system can answer;
 * the second filters a mount table and classifies each entry by its type and mount folder.
 */
#include "platform/disk.h"

#include <cerrno>
#include <cstring>
#include <mntent.h>
#include <sys/statvfs.h>

#include "platform/error.h"
#include "platform/fs.h"

namespace platform {

bool FreeDiskBytes(const std::string& path, uint64_t& bytes) {
    std::string p = ResolvePath(path.empty() ? std::string(".") : path);
    struct statvfs vfs;
    while (::statvfs(p.c_str(), &vfs) != 0) {
        // Only a missing path component is worth climbing for; other errors would not be cured by
        // it. "/" and "." are the last stops, which ends the loop.
        if ((errno != ENOENT && errno != ENOTDIR) || p == "/" || p == ".") {
            SaveErrno();
            return false;
        }
        size_t cut = p.find_last_of('/');
        // With only /data existing, "/data/new/a.txt" becomes "/data/new" and then "/data". A
        // slash at position 0 leaves "/", and a name without a slash leaves ".".
        p = cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : p.substr(0, cut);
    }
    // f_bavail leaves out the blocks reserved for privileged users, and it counts in units of
    // f_frsize.
    bytes = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
    return true;
}

namespace {

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// File systems that hold the user's files: device-backed or remote ones.
bool IsRealFileSystem(const mntent& m, bool& remote) {
    static const char* const kRemote[] = {"nfs", "nfs4", "cifs", "smb3", "sshfs", "fuse.sshfs", "9p"};
    remote = false;
    for (const char* type : kRemote) {
        if (std::strcmp(m.mnt_type, type) == 0) remote = true;
    }
    return remote || StartsWith(m.mnt_fsname, "/dev/");
}

} // namespace

std::vector<MountPoint> ListMountPoints(const std::string& mountsFile) {
    std::vector<MountPoint> result;
    FILE* f = ::setmntent(mountsFile.c_str(), "re");
    if (!f) {
        SaveErrno();
        return result;
    }
    mntent entry;
    char buf[4096];
    // The strings of entry point into buf and are overwritten by the next call, so what is kept is
    // copied into mp.
    while (::getmntent_r(f, &entry, buf, sizeof buf)) {
        bool remote = false;
        if (!IsRealFileSystem(entry, remote)) continue;
        MountPoint mp;
        mp.folder = entry.mnt_dir;
        mp.remote = remote;
        mp.optical = std::strcmp(entry.mnt_type, "iso9660") == 0 || std::strcmp(entry.mnt_type, "udf") == 0;
        mp.removable = StartsWith(entry.mnt_dir, "/media/") || StartsWith(entry.mnt_dir, "/run/media/");
        // The volume name is the last component of removable media's mount folder.
        if (mp.removable) {
            size_t cut = mp.folder.find_last_of('/');
            // "/media/user/USB" gives "USB". The prefix test above guarantees that a slash is
            // found.
            mp.label = mp.folder.substr(cut + 1);
        }
        result.push_back(mp);
    }
    ::endmntent(f);
    return result;
}

} // namespace platform
