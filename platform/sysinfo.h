#pragma once
// What the machine is: operating system, processor, memory and the time
// zone, read the Linux way (uname, /etc/os-release, cpuid, sysinfo,
// /proc/meminfo, the C library's zone rules) into one record that the
// client's machine description is built from. The record holds the
// Windows-shaped values that description expects, so a test can hand a
// record of any system to the code that describes it.
#include <cstdint>
#include <string>

#include "platform/export.h"

namespace platform {

// The platform ids of the version record; Linux has a value of its own.
constexpr uint32_t kPlatformWin9x = 1;
constexpr uint32_t kPlatformNT = 2;
constexpr uint32_t kPlatformLinux = 0x4C;
// The suite bit of a home edition.
constexpr uint32_t kSuitePersonal = 0x200;
// Processor architectures of the system record.
constexpr uint16_t kArchIntel = 0, kArchMips = 1, kArchAlpha = 2, kArchPowerPC = 3, kArchUnknown = 0xFFFF;

struct PLATFORM_API OsVersion {
    uint32_t platformId = 0;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t servicePackMajor = 0;
    uint32_t servicePackMinor = 0;
    uint32_t suiteMask = 0;
    // The product type of the edition (0 unknown); hasProductType false
    // when the system cannot say.
    bool hasProductType = false;
    uint32_t productType = 0;
    // A 32-bit process under a 64-bit system; hasWow64 false when the
    // system cannot say.
    bool hasWow64 = false;
    bool wow64 = false;
    // The whole description of a system that needs no assembling (Linux:
    // "Linux <release> <machine> (<PRETTY_NAME>)"); empty for Windows.
    std::string description;
};

struct PLATFORM_API TimeZoneInfo {
    // Minutes: UTC = local time + bias; the standard and daylight biases
    // are added to it in their seasons.
    int32_t bias = 0;
    int32_t standardBias = 0;
    int32_t daylightBias = 0;
    std::string standardName;  // UTF-8
    std::string daylightName;  // UTF-8
    // 0 without daylight time, 1 in standard time, 2 in daylight time.
    uint32_t id = 0;
};

struct PLATFORM_API SystemProbe {
    bool osKnown = false;
    OsVersion os;
    // The processor: the brand string when cpuid answers, else the
    // architecture and level of the system record.
    bool cpuid = false;
    std::string processorBrand;
    uint16_t architecture = kArchUnknown;
    uint16_t level = 0;
    // The identification bit of the flags register can be toggled, and
    // the feature flags (EDX) of cpuid leaf 1.
    bool identificationBit = false;
    uint32_t featureFlags = 0;
    // Bytes.
    uint64_t totalMemory = 0;
    uint64_t availableMemory = 0;
    // The screen; screenKnown false when no display answers.
    bool screenKnown = false;
    long screenWidth = 0;
    long screenHeight = 0;
    long bitsPerPixel = 0;
    TimeZoneInfo zone;
};

// "Linux <release> <machine> (<PRETTY_NAME>)" and the version numbers of
// the kernel release; false when uname fails. osRelease is read for the
// pretty name (its absence leaves "()" out).
PLATFORM_API bool ProbeOperatingSystem(OsVersion& os, const std::string& osRelease = "/etc/os-release");
// The 48-byte brand string of cpuid's extended leaves up to its first zero
// byte; false when the processor has none.
PLATFORM_API bool ProbeProcessorBrand(std::string& brand);
// Total memory (sysinfo) and the available memory of meminfo, in bytes.
PLATFORM_API bool ProbeMemory(uint64_t& total, uint64_t& available, const std::string& meminfo = "/proc/meminfo");
// The zone in force (TZ, else /etc/localtime) at the moment, seconds since
// 1970 UTC.
PLATFORM_API TimeZoneInfo ProbeTimeZone(int64_t when);
// Everything, the zone at the installed clock's now.
PLATFORM_API SystemProbe ProbeSystem();

}  // namespace platform
