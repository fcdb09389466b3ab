/*
 * Checks how the machine's disk serial, root device and network address are read, and how a UUID
 * is folded to 32 bits. The readers take the path to look in as an argument, so the tests hand
 * them small imitations of sysfs and mountinfo, built with the fixture's File and Link, and do not
 * depend on the real hardware.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/sysmacros.h>

#include "platform/machine.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;

namespace {

class MachineTest : public TempDirTest {
protected:
    void File(const std::string& path, const std::string& text) {
        // A bare name such as "disk" has an empty parent path, for which there is no folder to
        // make.
        if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path());
        testenv::WriteFile(path, text);
    }
    // The target is stored as written, so a relative one resolves from the folder that holds the
    // link, not from the current directory.
    void Link(const std::string& target, const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        fs::create_directory_symlink(target, path);
    }
};

TEST_F(MachineTest, DiskSerialOfPartitionAndMappedDevice) {
    const std::string sys = Dir() + "/sys";
    File(sys + "/devices/pci/ata1/block/sda/device/serial", "  WD-WCC4N0123456 \n");
    File(sys + "/devices/pci/ata1/block/sda/sda2/partition", "2\n");
    // The number 8:2 leads to the partition, which has no serial of its own; it must come from the
    // disk folder above, with the blanks around it trimmed.
    Link("../../devices/pci/ata1/block/sda/sda2", sys + "/dev/block/8:2");
    EXPECT_EQ(platform::DiskSerial(makedev(8, 2), sys), "WD-WCC4N0123456");

    File(sys + "/devices/virtual/block/dm-0/dm/name", "root\n");
    // A mapped device has no serial either: the way goes through its slaves entry to sda2 and from
    // there up to sda.
    Link("../../../../pci/ata1/block/sda/sda2", sys + "/devices/virtual/block/dm-0/slaves/sda2");
    Link("../../devices/virtual/block/dm-0", sys + "/dev/block/254:0");
    EXPECT_EQ(platform::DiskSerial(makedev(254, 0), sys), "WD-WCC4N0123456");

    // Here the serial file is in the disk's own folder instead of under device/.
    File(sys + "/devices/virtio/block/vda/serial", "qemu-disk-7\n");
    Link("../../devices/virtio/block/vda", sys + "/dev/block/252:0");
    EXPECT_EQ(platform::DiskSerial(makedev(252, 0), sys), "qemu-disk-7");

    File(sys + "/devices/virtio/block/vdb/size", "1\n");
    Link("../../devices/virtio/block/vdb", sys + "/dev/block/252:16");
    EXPECT_EQ(platform::DiskSerial(makedev(252, 16), sys), "") << "no serial";
    EXPECT_EQ(platform::DiskSerial(makedev(9, 9), sys), "");
    EXPECT_EQ(platform::DiskSerial(0, sys), "");
}

// The hex digits are taken eight at a time, dashes skipped, and the groups XORed: 0x01234567 ^
// 0x89ABCDEF gives 0x88888888. No digits give 0.
TEST(Machine, FoldUuid) {
    struct Case { const char* uuid; uint32_t folded; };
    for (const Case& c : std::vector<Case>{{"1234-ABCD", 0x1234ABCDu},
                                           {"0123456789abcdef", 0x01234567u ^ 0x89ABCDEFu},
                                           {"f3b0c5a2-7c1d-4e8f-9a6b-2d4c8e1f0a3b",
                                            0xF3B0C5A2u ^ 0x7C1D4E8Fu ^ 0x9A6B2D4Cu ^ 0x8E1F0A3Bu},
                                           {"", 0u}}) {
        EXPECT_EQ(platform::FoldUuid(c.uuid), c.folded) << c.uuid;
    }
}

TEST_F(MachineTest, RootDeviceFromMountInfo) {
    File("overlay", "28 1 0:26 / / rw,relatime - overlay overlay rw,lowerdir=/x\n");
    EXPECT_EQ(platform::RootBlockDevice("overlay"), 0u);
    // The /proc line comes first and must be passed over, and the source node does not exist, so
    // 8:2 can only come from the line's third field.
    File("disk", "22 28 0:21 / /proc rw - proc proc rw\n"
                 "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/no-such-node rw\n");
    EXPECT_EQ(platform::RootBlockDevice("disk"), makedev(8, 2));
    EXPECT_EQ(platform::RootBlockDevice("missing"), 0u);
}

TEST_F(MachineTest, FirstRealAdapterWithAPermanentAddress) {
    const std::string net = Dir() + "/net";
    auto adapter = [&](const std::string& name, bool device, const char* type, const char* address) {
        File(net + "/" + name + "/addr_assign_type", std::string(type) + "\n");
        File(net + "/" + name + "/address", std::string(address) + "\n");
        if (device) Link("../../devices/pci/" + name, net + "/" + name + "/device");
    };
    // These first four have a device link and type 0 like a real adapter, so something else must
    // rule them out, such as the name, the zero address or the bridge folder.
    adapter("lo", true, "0", "00:00:00:00:00:00");
    adapter("docker0", true, "0", "02:42:ac:11:00:01");
    adapter("veth12ab", true, "0", "aa:aa:aa:aa:aa:aa");
    adapter("br0", true, "0", "bb:bb:bb:bb:bb:bb");
    fs::create_directories(net + "/br0/bridge");
    adapter("dummy0", false, "0", "cc:cc:cc:cc:cc:cc");
    adapter("enp0s1", true, "3", "de:ad:be:ef:00:01");   // randomised address
    // This adapter and the next both qualify; the one earlier by name is expected.
    adapter("enp3s0", true, "0", "00:1a:2B:3c:4d:5e");
    adapter("wlp2s0", true, "0", "11:22:33:44:55:66");
    // The nines show that the two bytes after the six of the address are set to zero, not left as
    // they were.
    uint8_t address[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(platform::FirstAdapterAddress(address, net));
    const uint8_t expected[8] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(address, address + 8), std::vector<uint8_t>(expected, expected + 8));
    EXPECT_FALSE(platform::FirstAdapterAddress(address, Dir() + "/nothing"));
}

} // namespace
