// The machine's description read the Linux way.
#include "platform/sysinfo.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/clock.h"
#include "platform/gdi.h"

namespace platform {
namespace {

// The value of KEY=value or KEY="value" in an os-release file.
std::string OsReleaseValue(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Including the equals sign in the comparison keeps a longer key that merely starts with
        // this one from matching. The first matching line wins.
        if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
        std::string value = line.substr(key.size() + 1);
        // The length test keeps a value that is a single quote character from counting as its own
        // closing quote.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return {};
}

// Reads one number and steps over a dot after it, so successive calls walk through a release:
// "6.8.0-45-generic" gives 6, 8 and 0. Where no digits follow, strtoul leaves the position alone
// and the result is 0, so "6.8" has build 0.
uint32_t NextNumber(const char*& text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    text = end;
    if (*text == '.') ++text;
    return static_cast<uint32_t>(value);
}

}  // namespace

bool ProbeOperatingSystem(OsVersion& os, const std::string& osRelease) {
    struct utsname names {};
    if (uname(&names) != 0) return false;
    // Cleared only once uname has succeeded, so a failure leaves the caller's record as it was.
    os = OsVersion();
    os.platformId = kPlatformLinux;
    const char* release = names.release;
    os.major = NextNumber(release);
    os.minor = NextNumber(release);
    os.build = NextNumber(release);
    os.description = std::string("Linux ") + names.release + " " + names.machine;
    const std::string pretty = OsReleaseValue(osRelease, "PRETTY_NAME");
    if (!pretty.empty()) os.description += " (" + pretty + ")";
    return true;
}

bool ProbeProcessorBrand(std::string& brand) {
#if defined(__x86_64__) || defined(__i386__)
    // The brand string takes the three leaves 0x80000002 to 0x80000004, so the highest extended
    // leaf must reach the last of them.
    if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) < 0x80000004u) return false;
    // Three leaves of four 4-byte registers fill 48 bytes; the 49th stays zero.
    char text[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
        unsigned regs[4] = {};
        if (!__get_cpuid(0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3])) return false;
        std::memcpy(text + 16 * leaf, regs, sizeof regs);
    }
    brand.assign(text, strnlen(text, 48));
    return true;
#else
    (void)brand;
    return false;
#endif
}

bool ProbeMemory(uint64_t& total, uint64_t& available, const std::string& meminfo) {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return false;
    // The counts are in units of mem_unit bytes. Widening before the multiplication keeps large
    // memories from overflowing where long has 32 bits.
    total = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    // Free memory is only the fallback: it stands when meminfo cannot be read or has no
    // MemAvailable line.
    available = static_cast<uint64_t>(info.freeram) * info.mem_unit;
    std::ifstream in(meminfo);
    std::string key;
    uint64_t kib = 0;
    while (in >> key >> kib) {
        if (key == "MemAvailable:") {
            available = kib * 1024u;
            break;
        }
        // Drops the rest of the line, such as the "kB" unit, so that the next read starts at a
        // key. The loop ends at the first line that is not a key followed by a number.
        in.ignore(1 << 16, '\n');
    }
    return true;
}

TimeZoneInfo ProbeTimeZone(int64_t when) {
    tzset();
    const time_t now = static_cast<time_t>(when);
    struct tm local {};
    localtime_r(&now, &local);
    // The standard and the daylight offset of the year around the moment:
    // its own offset, and the offsets of the 1st and 15th of every month.
    bool haveStandard = false, haveDaylight = false;
    long standardOffset = 0, daylightOffset = 0;
    // Keeps the first offset seen of each kind. The moment itself is taken first, so its own
    // offset wins over those of the probed days.
    auto take = [&](const struct tm& at) {
        if (at.tm_isdst > 0 && !haveDaylight) {
            daylightOffset = at.tm_gmtoff;
            haveDaylight = true;
        } else if (at.tm_isdst == 0 && !haveStandard) {
            standardOffset = at.tm_gmtoff;
            haveStandard = true;
        }
    };
    take(local);
    for (int month = 0; month < 12; ++month) {
        for (int day : {1, 15}) {
            struct tm probe {};
            probe.tm_year = local.tm_year;
            probe.tm_mon = month;
            probe.tm_mday = day;
            probe.tm_hour = 12;
            // A negative tm_isdst makes mktime decide from the zone's rules whether daylight time
            // holds on that day; localtime_r then reports the offset.
            probe.tm_isdst = -1;
            const time_t at = mktime(&probe);
            struct tm seen {};
            if (at != static_cast<time_t>(-1) && localtime_r(&at, &seen)) take(seen);
        }
    }
    TimeZoneInfo zone;
    // If only daylight time was seen, standard time is assumed to be one hour behind it.
    if (!haveStandard) standardOffset = haveDaylight ? daylightOffset - 3600 : local.tm_gmtoff;
    // Offsets are seconds east of UTC while the bias is minutes the other way. In New York, -18000
    // gives a bias of 300, and the daylight offset of -14400 gives a daylightBias of -60, so
    // summer time is 240 minutes behind UTC.
    zone.bias = static_cast<int32_t>(-standardOffset / 60);
    zone.standardBias = 0;
    zone.standardName = tzname[0] ? tzname[0] : "";
    // Without daylight time in the probed year, the id stays 0 and the daylight name stays empty.
    if (haveDaylight) {
        zone.daylightBias = static_cast<int32_t>(-(daylightOffset - standardOffset) / 60);
        zone.daylightName = tzname[1] ? tzname[1] : "";
        zone.id = local.tm_isdst > 0 ? 2 : 1;
    }
    return zone;
}

// Each part is probed on its own, so one that fails leaves its flag false or its fields at their
// defaults and the rest is still filled in.
SystemProbe ProbeSystem() {
    SystemProbe probe;
    probe.osKnown = ProbeOperatingSystem(probe.os);
    probe.cpuid = ProbeProcessorBrand(probe.processorBrand);
#if defined(__x86_64__) || defined(__i386__)
    probe.architecture = kArchIntel;
    probe.level = 6;
#endif
    ProbeMemory(probe.totalMemory, probe.availableMemory);
    // A context of the display, as the screen's own.
    if (HDC screen = CreateCompatibleDC(nullptr)) {
        probe.screenKnown = true;
        probe.screenWidth = GetDeviceCaps(screen, HORZRES);
        probe.screenHeight = GetDeviceCaps(screen, VERTRES);
        probe.bitsPerPixel = GetDeviceCaps(screen, BITSPIXEL);
        DeleteDC(screen);
    }
    int64_t seconds = 0;
    int32_t micros = 0;
    // The zone is probed at this clock's time, not directly at the system's, so the clock also
    // decides whether the id says standard or daylight time.
    GetClock().WallTime(seconds, micros);
    probe.zone = ProbeTimeZone(seconds);
    return probe;
}

}  // namespace platform
