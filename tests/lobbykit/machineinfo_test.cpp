// The machine's record of the login: Windows systems described from probe
// records holding their values, the record's fields and their limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lobbykit/business/player/machineinfo.h"
#include "platform/clock.h"
#include "tests/lobbykit/windowsprobe.h"
#include "tests/support/scopedzone.h"

namespace {

using common::MachineInfo;
using machinetest::WindowsProbe;

// Each system is built field by field, and what is not set keeps the OsVersion default. The
// version pair gives the product name. The edition comes from productType when hasProductType is
// set (seven), or from the suite mask (xp). The bit width ends the text.
TEST(MachineInfoTest, WindowsDescriptions) {
    platform::OsVersion seven;
    seven.platformId = platform::kPlatformNT;
    seven.major = 6;
    seven.minor = 1;
    seven.build = 7601;
    seven.servicePackMajor = 1;
    seven.hasProductType = true;
    seven.productType = 48;
    seven.hasWow64 = true;
    seven.wow64 = true;
    platform::OsVersion xp;
    xp.platformId = platform::kPlatformNT;
    xp.major = 5;
    xp.minor = 1;
    xp.build = 2600;
    xp.servicePackMajor = 3;
    xp.suiteMask = platform::kSuitePersonal;
    // The copy keeps the personal suite bit of xp, yet its expected text has no "Home": the
    // edition word is not written for version 4.0.
    platform::OsVersion nt4 = xp;
    nt4.major = 4;
    nt4.minor = 0;
    nt4.build = 1381;
    nt4.servicePackMajor = 6;
    platform::OsVersion me;
    me.platformId = platform::kPlatformWin9x;
    me.major = 4;
    me.minor = 90;
    me.build = 3000;
    // The copy keeps build 7601, service pack 1 and the wow64 answer. Neither version 6.3 nor its
    // product type yields a word here, so both words drop out and "Microsoft Windows" is followed
    // directly by "SP1.0".
    platform::OsVersion future = seven;
    future.minor = 3;
    future.productType = 19;  // a type without a name
    EXPECT_EQ(MachineInfo::DescribeWindows(seven), "Microsoft Windows 7 Professional SP1.0 Build 7601 64-bit");
    EXPECT_EQ(MachineInfo::DescribeWindows(xp), "Microsoft Windows XP Home SP3.0 Build 2600 32-bit");
    // NT 4.0 and ME get no bit width, but the space after the build number stays, and the
    // comparison is exact.
    EXPECT_EQ(MachineInfo::DescribeWindows(nt4), "Microsoft Windows NT 4.0 SP6.0 Build 1381 ");
    EXPECT_EQ(MachineInfo::DescribeWindows(me), "Microsoft Windows ME SP0.0 Build 3000 ");
    EXPECT_EQ(MachineInfo::DescribeWindows(future), "Microsoft Windows SP1.0 Build 7601 64-bit");
}

TEST(MachineInfoTest, RecordOfAScan) {
    MachineInfo info;
    c2dbMachineInfo record;
    // The pattern makes a field that FillInfo leaves unwritten show up. Without it, memory that
    // happened to be zero would pass as an empty text.
    std::memset(&record, 0x55, sizeof record);
    info.FillInfo(record);  // before any scan: zeros, empty texts
    EXPECT_STREQ(record.osDescription, "");
    EXPECT_STREQ(record.screen, "0*0*0");
    EXPECT_STREQ(record.timeZoneId, "unknown");

    // The processor, screen, memory and zone values checked below come from the helper; only the
    // product type is set here.
    platform::SystemProbe probe = WindowsProbe(6, 1, 7601, 1);
    probe.os.hasProductType = true;
    probe.os.productType = 48;
    ASSERT_TRUE(info.DoScan(probe));
    info.FillInfo(record);
    EXPECT_STREQ(record.osDescription, "Microsoft Windows 7 Professional SP1.0 Build 7601 32-bit");
    EXPECT_STREQ(record.directXVersion, "x.x");
    EXPECT_STREQ(record.processorName, "Intel(R) Core(TM) i7 CPU 920 @ 2.67GHz");
    EXPECT_STREQ(record.processorFeatures, "");
    EXPECT_STREQ(record.screen, "1280*1024*32");
    EXPECT_EQ(record.totalMemory, 4096u);
    EXPECT_EQ(record.availableMemory, 1536u);
    // Zone id 0: "unknown", the bias the zone's own.
    EXPECT_EQ(record.bias, -60);
    EXPECT_STREQ(record.timeZoneId, "unknown");
    EXPECT_STREQ(record.standardName, "W. Europe Standard Time");
    EXPECT_EQ(record.daylightBias, -60);

    // Zone id 2 adds the daylight bias to the zone's own: -60 + -60 = -120.
    probe.zone.id = 2;
    ASSERT_TRUE(info.DoScan(probe));
    info.FillInfo(record);
    EXPECT_EQ(record.bias, -120);
    EXPECT_STREQ(record.timeZoneId, "daylight");
    probe.zone.id = 1;
    // Zone id 1 adds the standard bias instead: -60 + 5 = -55. A value other than zero is needed
    // to tell the sum from the bare -60 seen with id 0.
    probe.zone.standardBias = 5;
    ASSERT_TRUE(info.DoScan(probe));
    info.FillInfo(record);
    EXPECT_EQ(record.bias, -55);
    EXPECT_STREQ(record.timeZoneId, "standard");
}

// When the processor cannot describe itself, its name is made from the architecture and the level,
// and its features from the flag bits.
TEST(MachineInfoTest, ProcessorAndDirectXWithoutCpuid) {
    struct Case {
        uint16_t architecture, level;
        bool identification;
        uint32_t features;
        const char* name;
        const char* featureText;
    };
    // The feature text is "MMX" or nothing, then a space, then "SIMD " or nothing. Bits 23 and 25
    // together give "MMX SIMD ", bit 25 alone gives " SIMD ", and no bit gives a single space. The
    // fourth row has bit 23 set but no identification bit, so its flags are ignored.
    const Case cases[] = {
        {platform::kArchIntel, 5, false, 0, "Intel Pentium", " "},
        {platform::kArchIntel, 6, true, (1u << 23) | (1u << 25), "Intel Pentium Pro", "MMX SIMD "},
        {platform::kArchIntel, 15, true, 1u << 25, "Intel Level ?", " SIMD "},
        {platform::kArchIntel, 6, false, 1u << 23, "Intel Pentium Pro", " "},
        {platform::kArchAlpha, 21, false, 0, "Alpha 21", " "},
        {platform::kArchPowerPC, 9, false, 0, "PowerPC 604+", " "},
        {platform::kArchUnknown, 0, false, 0, "Unknown", " "},
        {7, 0, false, 0, "Unknown ", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SystemProbe probe = WindowsProbe(3, 51, 1057, 5);
        // This turns off the path that gave the full processor name in RecordOfAScan, so
        // architecture and level decide.
        probe.cpuid = false;
        probe.architecture = c.architecture;
        probe.level = c.level;
        probe.identificationBit = c.identification;
        probe.featureFlags = c.features;
        // A new object for each case, so that no value of the case before can stand in for one the
        // scan failed to write.
        MachineInfo info;
        ASSERT_TRUE(info.DoScan(probe));
        c2dbMachineInfo record;
        info.FillInfo(record);
        EXPECT_STREQ(record.processorName, c.name);
        EXPECT_STREQ(record.processorFeatures, c.featureText);
        EXPECT_STREQ(record.directXVersion, "0.0");  // NT before 4
    }
}

// A scan whose operating system or screen cannot be read fails and keeps
// the previous values.
TEST(MachineInfoTest, FailedScansKeepThePreviousValues) {
    MachineInfo info;
    ASSERT_TRUE(info.DoScan(WindowsProbe(5, 1, 2600, 3)));
    // The version differs from that of the first scan, so the description read at the end tells
    // which scan wrote it.
    platform::SystemProbe noScreen = WindowsProbe(6, 0, 6002, 2);
    noScreen.screenKnown = false;
    // A width unlike the first scan's 1280, which would appear in the record if the failed scan
    // had stored it.
    noScreen.screenWidth = 640;
    EXPECT_FALSE(info.DoScan(noScreen));
    platform::SystemProbe noOs = WindowsProbe(6, 0, 6002, 2);
    noOs.osKnown = false;
    EXPECT_FALSE(info.DoScan(noOs));
    c2dbMachineInfo record;
    info.FillInfo(record);
    EXPECT_STREQ(record.screen, "1280*1024*32");
    // The operating system of the scan that stopped at the screen stays.
    EXPECT_STREQ(record.osDescription, "Microsoft Windows Vista SP2.0 Build 6002 32-bit");
}

// Long texts are cut at a character boundary, the zero byte kept.
TEST(MachineInfoTest, LongTextsAreCutAtACharacter) {
    // The é takes offsets 98 and 99 of its text, and the € starts at offset 34 of its own. Each
    // cut must drop the whole character, since a kept first byte would leave broken UTF-8.
    platform::SystemProbe probe = WindowsProbe(6, 1, 7601, 1);
    probe.os.description = std::string(98, 'a') + "\xC3\xA9" + "tail";  // é across the end
    probe.zone.standardName = std::string(34, 'z') + "\xE2\x82\xAC";     // € across the end
    probe.zone.daylightName = std::string(35, 'd');                     // fits exactly
    MachineInfo info;
    ASSERT_TRUE(info.DoScan(probe));
    c2dbMachineInfo record;
    info.FillInfo(record);
    EXPECT_EQ(std::string(record.osDescription), std::string(98, 'a'));
    EXPECT_EQ(std::string(record.standardName), std::string(34, 'z'));
    EXPECT_EQ(std::string(record.daylightName), std::string(35, 'd'));
    // Four bytes hold three of text and the zero. "ab" and the two bytes of é need four, so é goes
    // entirely and one byte stays unused.
    char field[4];
    MachineInfo::CopyField(field, sizeof field, "ab\xC3\xA9");
    EXPECT_STREQ(field, "ab");
}

// This machine, as the login sends it.
TEST(MachineInfoTest, ThisMachine) {
    MachineInfo info;
    // Without an argument the scan probes the running system instead of a prepared record.
    ASSERT_TRUE(info.DoScan());
    c2dbMachineInfo record;
    info.FillInfo(record);
    EXPECT_EQ(std::string(record.osDescription).rfind("Linux ", 0), 0u) << record.osDescription;
    EXPECT_STREQ(record.directXVersion, "x.x");
    EXPECT_GT(record.totalMemory, 0u);
    EXPECT_STREQ(record.screen, "1024*768*32");
    EXPECT_FALSE(info.CheckFlashInstalled());
}

// This machine's zone, at the clock's now, as the record carries it.
TEST(MachineInfoTest, ZoneOfThisMachine) {
    struct Case {
        const char* zone;
        int64_t when;
        int32_t bias;
        const char* id;
        const char* daylightName;
    };
    // The bias is the minutes to add to local time to reach UTC, so zones east of it are negative:
    // Berlin in July is two hours ahead, -120, and Sydney in January eleven, -660. The daylight
    // name belongs to the zone and not to the season, so Berlin has "CEST" in January too. UTC has
    // no daylight time: its id is "unknown" and its name empty.
    const Case cases[] = {
        {"Europe/Berlin", 1705320000, -60, "standard", "CEST"},  // January
        {"Europe/Berlin", 1721044800, -120, "daylight", "CEST"},  // July
        {"UTC", 1721044800, 0, "unknown", ""},
        {"Australia/Sydney", 1705320000, -660, "daylight", "AEDT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        testenv::ScopedZone zone(c.zone);
        // The second value is the wall time the scan must use. With the machine's real time, the
        // Berlin rows would depend on the season in which the test runs.
        platform::ManualClock clock(1000, c.when);
        platform::ScopedClock use(clock);
        MachineInfo info;
        ASSERT_TRUE(info.DoScan());
        c2dbMachineInfo record;
        info.FillInfo(record);
        EXPECT_EQ(record.bias, c.bias);
        EXPECT_STREQ(record.timeZoneId, c.id);
        EXPECT_STREQ(record.daylightName, c.daylightName);
    }
}

}  // namespace
