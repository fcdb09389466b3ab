// The machine's description: kernel and distribution, memory, and the time
// zone of the C library's rules at a given moment.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/sysinfo.h"
#include "tests/support/scopedzone.h"
#include "tests/support/testenv.h"

namespace {

// Half a year apart, so a zone with daylight time is in a different season at each.
constexpr int64_t kJanuary = 1705320000;  // 2024-01-15 12:00 UTC
constexpr int64_t kJuly = 1721044800;     // 2024-07-15 12:00 UTC

// The biases are minutes to add to local time to get UTC. Berlin's -60 is UTC+1; its daylight bias
// adds another -60 in summer, UTC+2. Both are reported in either season, and id tells which
// applies: 1 standard, 2 daylight, 0 for a zone without the change. Sydney has 2 in January, its
// summer.
TEST(SysInfoTest, TimeZoneSeasons) {
    struct Case {
        const char* zone;
        int64_t when;
        int32_t bias, daylightBias;
        uint32_t id;
        const char* standardName;
        const char* daylightName;
    };
    const Case cases[] = {
        {"Europe/Berlin", kJanuary, -60, -60, 1, "CET", "CEST"},
        {"Europe/Berlin", kJuly, -60, -60, 2, "CET", "CEST"},
        {"UTC", kJuly, 0, 0, 0, "UTC", ""},
        {"Australia/Sydney", kJanuary, -600, -60, 2, "AEST", "AEDT"},
        {"Australia/Sydney", kJuly, -600, -60, 1, "AEST", "AEDT"},
        {"America/New_York", kJanuary, 300, -60, 1, "EST", "EDT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.when));
        testenv::ScopedZone zone(c.zone);
        const platform::TimeZoneInfo info = platform::ProbeTimeZone(c.when);
        EXPECT_EQ(info.bias, c.bias);
        EXPECT_EQ(info.standardBias, 0);
        EXPECT_EQ(info.daylightBias, c.daylightBias);
        EXPECT_EQ(info.id, c.id);
        EXPECT_EQ(info.standardName, c.standardName);
        EXPECT_EQ(info.daylightName, c.daylightName);
    }
}

// The whole probe takes the zone at the installed clock's now.
TEST(SysInfoTest, ProbeUsesTheClock) {
    testenv::ScopedZone zone("Europe/Berlin");
    platform::ManualClock clock(1000, kJuly);
    platform::ScopedClock use(clock);
    EXPECT_EQ(platform::ProbeSystem().zone.id, 2u);
    // The zone stays the same and only the clock moves, so the change of id comes from the time.
    clock.SetWall(kJanuary);
    EXPECT_EQ(platform::ProbeSystem().zone.id, 1u);
}

class SysInfoFileTest : public TempDirTest {};

TEST_F(SysInfoFileTest, OperatingSystemFromUnameAndOsRelease) {
    // Both names are present: the description must take PRETTY_NAME, whose own parentheses stay
    // inside the added pair.
    testenv::WriteFile("os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    platform::OsVersion os;
    ASSERT_TRUE(platform::ProbeOperatingSystem(os, "os-release"));
    EXPECT_EQ(os.platformId, platform::kPlatformLinux);
    EXPECT_EQ(os.description.rfind("Linux ", 0), 0u) << os.description;
    EXPECT_NE(os.description.find(" (Debian GNU/Linux 12 (bookworm))"), std::string::npos) << os.description;
    // The version comes from the running kernel, so only a lower bound can be checked.
    EXPECT_GE(os.major, 3u);
    // Without the file the description ends with the machine.
    ASSERT_TRUE(platform::ProbeOperatingSystem(os, "missing"));
    EXPECT_EQ(os.description.find('('), std::string::npos) << os.description;
}

TEST_F(SysInfoFileTest, MemoryAvailableFromMeminfo) {
    // MemFree differs from MemAvailable, so reading the wrong line fails: 2048 kB must become
    // 2097152 bytes.
    testenv::WriteFile("meminfo", "MemTotal:       16000000 kB\nMemFree:         1000 kB\nMemAvailable:    2048 kB\n");
    uint64_t total = 0, available = 0;
    ASSERT_TRUE(platform::ProbeMemory(total, available, "meminfo"));
    EXPECT_GT(total, 0u);
    EXPECT_EQ(available, 2048u * 1024u);
}

TEST(SysInfoTest, ProcessorBrandWhereCpuidAnswers) {
    std::string brand;
#if defined(__x86_64__) || defined(__i386__)
    ASSERT_TRUE(platform::ProbeProcessorBrand(brand));
    EXPECT_FALSE(brand.empty());
    // cpuid gives the brand in three blocks of 16 bytes, 48 in all; zero bytes that pad it must
    // not end up in the string.
    EXPECT_LE(brand.size(), 48u);
    EXPECT_EQ(brand.find('\0'), std::string::npos);
#else
    EXPECT_FALSE(platform::ProbeProcessorBrand(brand));
#endif
}

}  // namespace
