#pragma once
// Where a machine's identity comes from on Linux: the serial of the disk
// that holds the root file system, that file system's UUID, and the
// permanent hardware address of the first network adapter.
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "platform/export.h"

namespace platform {

// The device number of the block device holding the root file system; 0
// when it has none (an overlay or network root).
PLATFORM_API dev_t RootBlockDevice(const std::string& mountInfo = "/proc/self/mountinfo");

// The serial of the disk holding the block device (a partition leads to its
// disk, a mapped device to the first device below it), as sysfs gives it
// without surrounding blanks; empty when unknown.
PLATFORM_API std::string DiskSerial(dev_t device, const std::string& sysRoot = "/sys");

// The UUID of the file system on the block device folded to 32 bits: its
// hex digits read in groups of eight, combined by exclusive-or (so that a
// FAT or NTFS serial "1234-ABCD" stays 0x1234ABCD). False when unknown.
PLATFORM_API bool VolumeSerial(dev_t device, uint32_t& serial, const std::string& byUuid = "/dev/disk/by-uuid");
PLATFORM_API uint32_t FoldUuid(const std::string& uuid);

// The first interface in name order that is a real device (it has a
// "device" link; never loopback, bridges, docker0 or veth*) with a
// permanent hardware address. The address fills the first bytes of
// address; the rest stays 0. False when there is none.
PLATFORM_API bool FirstAdapterAddress(uint8_t address[8], const std::string& netRoot = "/sys/class/net");

} // namespace platform
