/*
 * Gathers values that identify a Linux machine from the mount table, sysfs, the by-uuid links and
 * the network driver. The device number found by RootBlockDevice is meant to be handed to
 * DiskSerial and VolumeSerial, which both give up at once on 0. FirstAdapterAddress needs neither
 * and can be called alone. Folder entries are sorted before use, so a choice among several does
 * not depend on the order the kernel lists them. Nothing is kept between calls, and a failure
 * shows only as an empty string, 0 or false.
 */
#include "platform/machine.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// A file that cannot be opened and one holding only blanks both give an empty string. The cut to
// 4096 bytes comes before the trimming.
std::string ReadTrimmed(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::string();
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > 4096) text.resize(4096);
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

// Uses lstat, so a link counts as present even when its target is gone.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Names starting with a dot are skipped, which also drops "." and "..". A folder that cannot be
// opened gives an empty list.
std::vector<std::string> SortedEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Expects a path with its links resolved, because a partition's disk is found by cutting off the
// last path component.
std::string SerialOfBlockFolder(const std::string& folder, int depth) {
    // Depth runs from 0 to 4, so the search goes at most four levels below the starting device.
    if (depth > 4) return std::string();
    std::string disk = folder;
    // Only a partition's folder has this entry: ".../block/sda/sda1" becomes ".../block/sda".
    if (Exists(folder + "/partition")) disk = folder.substr(0, folder.find_last_of('/'));
    for (const char* file : {"/device/serial", "/serial"}) {
        std::string serial = ReadTrimmed(disk + file);
        if (!serial.empty()) return serial;
    }
    // A mapped device (LVM, encryption): the first device below it.
    for (const std::string& below : SortedEntries(disk + "/slaves")) {
        char real[PATH_MAX];
        // Entries under slaves are links; resolving them lets the next level find the parent
        // folder of a partition.
        if (::realpath((disk + "/slaves/" + below).c_str(), real)) {
            std::string serial = SerialOfBlockFolder(real, depth + 1);
            if (!serial.empty()) return serial;
        }
    }
    return std::string();
}

} // namespace

dev_t RootBlockDevice(const std::string& mountInfo) {
    std::ifstream in(mountInfo);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, majorMinor, root, mountPoint;
        // In "25 1 8:2 / / rw - ext4 /dev/sda2 rw" this gives majorMinor "8:2" and mountPoint "/".
        fields >> id >> parent >> majorMinor >> root >> mountPoint;
        if (mountPoint != "/") continue;
        // The number of optional fields before the separator varies, so type and source are
        // located from the dash instead of counted.
        size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string type, source;
        tail >> type >> source;
        struct stat st;
        // The source's own node is preferred, since file systems such as btrfs report an anonymous
        // device number in the mount table.
        if (source.compare(0, 5, "/dev/") == 0 && ::stat(source.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
            return st.st_rdev;
        }
        unsigned maj = 0, min = 0;
        // Major 0 marks a mount without a block device of its own, such as an overlay; the search
        // then goes on to the next line.
        if (std::sscanf(majorMinor.c_str(), "%u:%u", &maj, &min) == 2 && maj != 0) return makedev(maj, min);
    }
    return 0;
}

std::string DiskSerial(dev_t device, const std::string& sysRoot) {
    if (device == 0) return std::string();
    char link[64];
    // For device 8:2 the link is "/dev/block/8:2" below sysRoot, and it resolves to the device's
    // sysfs folder.
    std::snprintf(link, sizeof link, "/dev/block/%u:%u", major(device), minor(device));
    char real[PATH_MAX];
    if (!::realpath((sysRoot + link).c_str(), real)) return std::string();
    return SerialOfBlockFolder(real, 0);
}

uint32_t FoldUuid(const std::string& uuid) {
    uint32_t folded = 0, group = 0;
    int digits = 0;
    for (char c : uuid) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // Dashes and other characters that are not hex digits are skipped without ending a group,
        // so "0000000F-0000-00F0" folds as 0x0F ^ 0xF0 = 0xFF.
        if (v < 0) continue;
        group = group << 4 | static_cast<uint32_t>(v);
        if (++digits == 8) {
            folded ^= group;
            group = 0;
            digits = 0;
        }
    }
    // An incomplete last group counts as a right-aligned number: "12345678-9" gives 0x12345678 ^ 9
    // = 0x12345671. After a complete group this is 0 and changes nothing.
    return folded ^ group;
}

bool VolumeSerial(dev_t device, uint32_t& serial, const std::string& byUuid) {
    if (device == 0) return false;
    for (const std::string& name : SortedEntries(byUuid)) {
        struct stat st;
        // stat follows the link to the device node, while the link's name is the UUID. serial is
        // written only on a match.
        if (::stat((byUuid + "/" + name).c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device) {
            serial = FoldUuid(name);
            return true;
        }
    }
    return false;
}

namespace {

bool ParseAddress(const std::string& text, uint8_t out[6]) {
    unsigned b[6];
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) return false;
    bool any = false;
    for (int i = 0; i < 6; ++i) {
        out[i] = static_cast<uint8_t>(b[i]);
        any = any || b[i] != 0;
    }
    // An all-zero address counts as none, though out has been overwritten by then.
    return any;
}

// The address the hardware came with, asked of the driver.
bool PermanentAddress(const std::string& name, uint8_t out[6]) {
    // Leaves room for the terminating zero, which the zeroed ifreq supplies after the copy.
    if (name.size() >= IFNAMSIZ) return false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // ethtool_perm_addr: command, size, then the address bytes.
    uint32_t request[2 + 8] = {ETHTOOL_GPERMADDR, 32};
    ifreq ifr{};
    std::memcpy(ifr.ifr_name, name.c_str(), name.size());
    ifr.ifr_data = reinterpret_cast<char*>(request);
    // request[1] goes in as the room for the address, 32 bytes, and comes back as its real length;
    // only 6-byte addresses are accepted.
    bool ok = ::ioctl(fd, SIOCETHTOOL, &ifr) == 0 && request[1] == 6;
    ::close(fd);
    if (!ok) return false;
    std::memcpy(out, &request[2], 6);
    return std::any_of(out, out + 6, [](uint8_t b) { return b != 0; });
}

} // namespace

bool FirstAdapterAddress(uint8_t address[8], const std::string& netRoot) {
    // With another netRoot the names need not belong to this machine's interfaces, so the driver
    // is not asked and only the files count.
    bool real = netRoot == "/sys/class/net";
    for (const std::string& name : SortedEntries(netRoot)) {
        std::string dir = netRoot + "/" + name;
        if (name == "lo" || name == "docker0" || name.compare(0, 4, "veth") == 0) continue;
        if (!Exists(dir + "/device") || Exists(dir + "/bridge")) continue;
        uint8_t mac[6];
        bool found = real && PermanentAddress(name, mac);
        // Type 0 means the address is permanent, not random or set by software, so only then does
        // the file stand in for the driver's answer.
        if (!found && ReadTrimmed(dir + "/addr_assign_type") == "0") found = ParseAddress(ReadTrimmed(dir + "/address"), mac);
        if (!found) continue;
        // Six bytes are filled and the last two stay 0. When no adapter qualifies, address is left
        // untouched.
        std::memset(address, 0, 8);
        std::memcpy(address, mac, 6);
        return true;
    }
    return false;
}

} // namespace platform
