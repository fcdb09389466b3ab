#pragma once
// A probe record of a Windows machine for the tests of the machine record:
// NT of the version given, an i7 by cpuid, 4 GiB with 1.5 GiB free, a
// 1280*1024*32 screen and the zone of Western Europe (id 0: not known).
#include <cstdint>

#include "platform/sysinfo.h"

namespace machinetest {

inline platform::SystemProbe WindowsProbe(uint32_t major, uint32_t minor, uint32_t build, uint32_t spMajor) {
    platform::SystemProbe probe;
    probe.osKnown = true;
    probe.os.platformId = platform::kPlatformNT;
    probe.os.major = major;
    probe.os.minor = minor;
    probe.os.build = build;
    probe.os.servicePackMajor = spMajor;
    probe.cpuid = true;
    probe.processorBrand = "Intel(R) Core(TM) i7 CPU 920 @ 2.67GHz";
    probe.totalMemory = 4096ull << 20;
    probe.availableMemory = (1536ull << 20) + 12345;
    probe.screenKnown = true;
    probe.screenWidth = 1280;
    probe.screenHeight = 1024;
    probe.bitsPerPixel = 32;
    probe.zone.bias = -60;
    probe.zone.daylightBias = -60;
    probe.zone.standardName = "W. Europe Standard Time";
    probe.zone.daylightName = "W. Europe Daylight Time";
    return probe;
}

}  // namespace machinetest
