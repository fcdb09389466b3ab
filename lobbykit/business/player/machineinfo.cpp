// common::MachineInfo: the scans and the record of the login.
#include "lobbykit/business/player/machineinfo.h"

#include <cstdio>
#include <cstring>

#include "platform/dynlib.h"

namespace common {
namespace {

// The names of the Windows product types, by type value.
const char* ProductName(uint32_t type) {
    // Each name ends with a space because the caller joins it to the next part. Values without a
    // case, such as 19 or 25, add nothing, while 0 has a text of its own.
    switch (type) {
    case 0: return "An unknown product ";
    case 1: return "Ultimate ";
    case 2: return "Home Basic ";
    case 3: return "Home Premium ";
    case 4: return "Enterprise ";
    case 5: return "Home Basic N ";
    case 6: return "Business ";
    case 7: return "Server Standard (full installation) ";
    case 8: return "Server Datacenter (full installation) ";
    case 9: return "Windows Small Business Server ";
    case 10: return "Server Enterprise (full installation) ";
    case 11: return "Starter ";
    case 12: return "Server Datacenter (core installation) ";
    case 13: return "Server Standard (core installation) ";
    case 14: return "Server Enterprise (core installation) ";
    case 15: return "Server Enterprise for Itanium-based Systems ";
    case 16: return "Business N ";
    case 17: return "Web Server (full installation) ";
    case 18: return "HPC Edition ";
    case 20: return "Storage Server Express ";
    case 21: return "Storage Server Standard ";
    case 22: return "Storage Server Workgroup ";
    case 23: return "Storage Server Enterprise ";
    case 24: return "Windows Server 2008 for Windows Essential Server Solutions ";
    case 26: return "Home Premium N ";
    case 27: return "Enterprise N ";
    case 28: return "Ultimate N ";
    case 29: return "Web Server (core installation) ";
    case 30: return "Windows Essential Business Server Management Server ";
    case 31: return "Windows Essential Business Server Security Server ";
    case 32: return "Windows Essential Business Server Messaging Server ";
    case 33: return "Server Foundation ";
    case 35: return "Windows Server 2008 without Hyper-V for Windows Essential Server Solutions ";
    case 36: return "Server Standard without Hyper-V (full installation) ";
    case 37: return "Server Datacenter without Hyper-V (full installation) ";
    case 38: return "Server Enterprise without Hyper-V (full installation) ";
    case 39: return "Server Datacenter without Hyper-V (core installation) ";
    case 40: return "Server Standard without Hyper-V (core installation) ";
    case 41: return "Server Enterprise without Hyper-V (core installation) ";
    case 42: return "Microsoft Hyper-V Server ";
    case 47: return "Starter N ";
    case 48: return "Professional ";
    case 49: return "Professional N ";
    case 66: return "Starter E ";
    case 67: return "Home Basic E ";
    case 68: return "Home Premium E ";
    case 69: return "Professional E ";
    case 70: return "Enterprise E ";
    case 71: return "Ultimate E ";
    default: return "";
    }
}

// The version text of a Windows release.
std::string VersionText(const platform::OsVersion& os) {
    const uint32_t major = os.major, minor = os.minor;
    // In this family the major version is always 4 and the minor one tells the releases apart; any
    // other pair gives an empty text.
    if (os.platformId == platform::kPlatformWin9x) {
        if (major != 4) return "";
        if (minor == 0) return "95 ";
        if (minor == 10) return "98 ";
        if (minor == 90) return "ME ";
        return "";
    }
    if (os.platformId != platform::kPlatformNT) return "";
    // The version pairs exclude each other, so at most one line sets the text. An unlisted release
    // leaves it empty but can still get a product name below.
    std::string text;
    if (major == 3 && minor == 1) text = "NT 3.1 ";
    if (major == 3 && minor == 5) text = "NT 3.5 ";
    if (major == 3 && minor == 51) text = "NT 3.51 ";
    if (major == 4 && minor == 0) text = "NT 4.0 ";
    if (major == 5 && minor == 0) text = "2000 ";
    if (major == 5 && minor == 1) text = (os.suiteMask & platform::kSuitePersonal) ? "XP Home " : "XP Professional ";
    if (major == 5 && minor == 2) text = "Server 2003 ";
    if (major == 6 && minor == 0) text = "Vista ";
    if (major == 6 && minor == 1) text = "7 ";
    // Product types are added from major version 6 on. Version 6.1 with type 48 gives "7
    // Professional ".
    if (major >= 6 && os.hasProductType) text += ProductName(os.productType);
    return text;
}

// The processor of a system without cpuid, by architecture and level.
std::string ProcessorFromSystem(uint16_t architecture, uint16_t level) {
    // The level has a meaning only within its architecture: 6 is a Pentium Pro for Intel but a
    // 603+ for PowerPC.
    switch (architecture) {
    case platform::kArchIntel:
        switch (level) {
        case 3: return "Intel 80386";
        case 4: return "Intel 80486";
        case 5: return "Intel Pentium";
        case 6: return "Intel Pentium Pro";
        default: return "Intel Level ?";
        }
    case platform::kArchMips: return "Mips R4000";
    case platform::kArchAlpha: return "Alpha " + std::to_string(level);
    case platform::kArchPowerPC:
        switch (level) {
        case 1: return "PowerPC 601";
        case 3: return "PowerPC 603";
        case 4: return "PowerPC 604";
        case 6: return "PowerPC 603+";
        case 9: return "PowerPC 604+";
        case 20: return "PowerPC 620";
        default: return "PowerPC ?";
        }
    // This text and the default differ by a trailing space, so an architecture reported as unknown
    // can be told from one that is not listed.
    case platform::kArchUnknown: return "Unknown";
    default: return "Unknown ";
    }
}

// Rounds down to whole MiB: 8589934592 bytes become 8192.
uint32_t Mebibytes(uint64_t bytes) { return static_cast<uint32_t>(bytes >> 20); }

}  // namespace

MachineInfo& MachineInfo::Instance() {
    // Created on first use and kept until the program ends. Creating it scans nothing, so DoScan
    // must run before FillInfo has real values to give.
    static MachineInfo info;
    return info;
}

// NT 6.1 with product type 48, service pack 1.0, build 7601 and wow64 set gives "Microsoft Windows
// 7 Professional SP1.0 Build 7601 64-bit".
std::string MachineInfo::DescribeWindows(const platform::OsVersion& os) {
    std::string text = "Microsoft Windows " + VersionText(os);
    text += "SP" + std::to_string(os.servicePackMajor) + "." + std::to_string(os.servicePackMinor) + " Build " +
            std::to_string(os.build) + " ";
    // Below major version 5 no word size is added and the text ends with the space after the build
    // number. "64-bit" needs wow64 to be both known and set.
    if (os.major >= 5) text += (os.hasWow64 && os.wow64) ? "64-bit" : "32-bit";
    return text;
}

void MachineInfo::CopyField(char* field, size_t size, const std::string& text) {
    // Without room for even the zero byte the field is left alone; size - 1 would also wrap around
    // below.
    if (size == 0) return;
    // A text exactly as long as the field is cut too, since the zero byte needs a place. With size
    // 4 and the four bytes 61 62 C3 A9, length starts at 3, where A9 is a continuation byte, and
    // steps back to 2, so the field holds "ab" and not half a character.
    size_t length = text.size() < size ? text.size() : size - 1;
    // Step back over continuation bytes to the start of a cut character.
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

bool MachineInfo::DoScan() { return DoScan(platform::ProbeSystem()); }

bool MachineInfo::DoScan(const platform::SystemProbe& probe) {
    // The checks run from left to right and stop at the first failure, so the values of the later
    // scans stay as they were. The operating system must come first because ScanDirectX reads the
    // platform and major version it stores.
    if (!ScanOperatingSystem(probe) || !ScanProcessor(probe) || !ScanScreenSize(probe)) return false;
    ScanDirectX();
    ScanTimeZone(probe);
    return true;
}

bool MachineInfo::ScanOperatingSystem(const platform::SystemProbe& probe) {
    // Returns before any member is written, so a failed scan keeps the earlier values.
    if (!probe.osKnown) return false;
    const platform::OsVersion& os = probe.os;
    // A description from the system itself wins; the Windows wording is built only when there is
    // none.
    m_osDescription = os.description.empty() ? DescribeWindows(os) : os.description;
    m_platformId = os.platformId;
    m_majorVersion = os.major;
    m_minorVersion = os.minor;
    m_buildNumber = os.build;
    m_servicePackMajor = os.servicePackMajor;
    m_servicePackMinor = os.servicePackMinor;
    m_totalMemory = Mebibytes(probe.totalMemory);
    m_availableMemory = Mebibytes(probe.availableMemory);
    return true;
}

bool MachineInfo::ScanProcessor(const platform::SystemProbe& probe) {
    if (probe.cpuid) {
        // At most 48 characters are kept, which fits the 50 bytes of the record's field with its
        // zero byte.
        m_processorName = probe.processorBrand.substr(0, 48);
        m_processorFeatures.clear();
        return true;
    }
    m_processorName = ProcessorFromSystem(probe.architecture, probe.level);
    // This path reports a single space for no features, while the cpuid path above reports an
    // empty text.
    m_processorFeatures = " ";
    // The feature bits are read only for Intel processors of level 6 or higher with the
    // identification bit set. Bits 23 and 25 together give "MMX SIMD ", and bit 25 alone gives "
    // SIMD ".
    if (probe.architecture == platform::kArchIntel && probe.level >= 6 && probe.identificationBit) {
        m_processorFeatures = (probe.featureFlags & (1u << 23)) ? "MMX " : " ";
        if (probe.featureFlags & (1u << 25)) m_processorFeatures += "SIMD ";
    }
    return true;
}

bool MachineInfo::ScanScreenSize(const platform::SystemProbe& probe) {
    if (!probe.screenKnown) return false;
    m_screenWidth = probe.screenWidth;
    m_screenHeight = probe.screenHeight;
    m_bitsPerPixel = probe.bitsPerPixel;
    return true;
}

// DirectDraw is a Windows library: where "DDRAW.DLL" cannot be loaded the
// version is unknown, and nothing here can create its objects.
void MachineInfo::ScanDirectX() {
    // These early NT systems get a fixed "0.0" and no attempt to load the library.
    if (m_platformId == platform::kPlatformNT && m_majorVersion < 4) {
        m_directXVersion = "0.0";
        return;
    }
    m_directXVersion = "x.x";
    // A library that loads is released at once; the version text stays "x.x" either way.
    if (void* library = platform::LoadLibrary("DDRAW.DLL")) platform::FreeLibrary(library);
}

void MachineInfo::ScanTimeZone(const platform::SystemProbe& probe) { m_zone = probe.zone; }

void MachineInfo::FillInfo(c2dbMachineInfo& info) const {
    // The caller's record may be uninitialised, and CopyField writes no further than the zero
    // byte. Clearing it first keeps leftover memory out of the unused ends of the fields.
    std::memset(&info, 0, sizeof info);
    CopyField(info.osDescription, sizeof info.osDescription, m_osDescription);
    CopyField(info.directXVersion, sizeof info.directXVersion, m_directXVersion);
    CopyField(info.processorName, sizeof info.processorName, m_processorName);
    CopyField(info.processorFeatures, sizeof info.processorFeatures, m_processorFeatures);
    // A screen of 1920 by 1080 with 32 bits gives "1920*1080*32". A longer text is cut to fit the
    // field.
    std::snprintf(info.screen, sizeof info.screen, "%ld*%ld*%ld", m_screenWidth, m_screenHeight, m_bitsPerPixel);
    info.totalMemory = m_totalMemory;
    info.availableMemory = m_availableMemory;
    // The base value must be set before the switch, which adds the season's part to it.
    info.bias = m_zone.bias;
    CopyField(info.standardName, sizeof info.standardName, m_zone.standardName);
    info.standardBias = m_zone.standardBias;
    CopyField(info.daylightName, sizeof info.daylightName, m_zone.daylightName);
    info.daylightBias = m_zone.daylightBias;
    // With a bias of -60, a standard bias of 0 and a daylight bias of -60, id 1 gives -60 and id 2
    // gives -120. Any other id keeps -60 and is named "unknown".
    switch (m_zone.id) {
    case 1:
        info.bias += m_zone.standardBias;
        CopyField(info.timeZoneId, sizeof info.timeZoneId, "standard");
        break;
    case 2:
        info.bias += m_zone.daylightBias;
        CopyField(info.timeZoneId, sizeof info.timeZoneId, "daylight");
        break;
    default: CopyField(info.timeZoneId, sizeof info.timeZoneId, "unknown"); break;
    }
}

}  // namespace common
