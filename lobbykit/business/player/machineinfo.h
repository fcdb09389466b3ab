#pragma once
// common::MachineInfo: what the client tells the server about the machine
// at login. Scanned once (DoScan) from the system probe of
// platform/sysinfo.h and copied into the fixed record c2dbMachineInfo,
// whose thirteen fields the login sends as the item "MachineInfo".
// Main thread only.
#include <cstdint>
#include <string>

#include "lobbykit/export.h"
#include "platform/sysinfo.h"

// The machine record of the login; texts end with a zero byte within their
// field.
struct LOBBYKIT_API c2dbMachineInfo {
    char osDescription[100];
    char directXVersion[21];
    char processorName[50];
    char processorFeatures[20];
    char screen[21];  // "%ld*%ld*%ld" width, height, bits per pixel
    uint32_t totalMemory;      // MiB
    uint32_t availableMemory;  // MiB
    int32_t bias;              // minutes, the season's bias included
    char standardName[36];
    int32_t standardBias;
    char daylightName[36];
    int32_t daylightBias;
    char timeZoneId[12];  // "standard", "daylight" or "unknown"
};

namespace common {

class LOBBYKIT_API MachineInfo {
public:
    static MachineInfo& Instance();

    MachineInfo() = default;
    MachineInfo(const MachineInfo&) = delete;
    MachineInfo& operator=(const MachineInfo&) = delete;
    virtual ~MachineInfo() = default;

    // Scans this machine; false when the operating system, the processor or
    // the screen cannot be read (the scan stops there).
    bool DoScan();
    // The same over a probe record, as a system of any kind reports it.
    bool DoScan(const platform::SystemProbe& probe);
    // The last scan's values; zeros and empty texts before any scan.
    void FillInfo(c2dbMachineInfo& info) const;
    // The Flash control is never registered here: no classes-root or
    // local-machine keys exist on this platform.
    bool CheckFlashInstalled() const { return false; }

    // The description of a Windows version record, as the scan writes it.
    static std::string DescribeWindows(const platform::OsVersion& os);
    // Copies text into a field of size bytes, cut at a UTF-8 character
    // boundary so that the zero byte fits.
    static void CopyField(char* field, size_t size, const std::string& text);

private:
    bool ScanOperatingSystem(const platform::SystemProbe& probe);
    bool ScanProcessor(const platform::SystemProbe& probe);
    bool ScanScreenSize(const platform::SystemProbe& probe);
    void ScanDirectX();
    void ScanTimeZone(const platform::SystemProbe& probe);

    static constexpr uint32_t kNotScanned = 0xFFFFFFFFu;
    uint32_t m_platformId = kNotScanned;
    uint32_t m_majorVersion = kNotScanned;
    uint32_t m_minorVersion = kNotScanned;
    uint32_t m_buildNumber = kNotScanned;
    uint32_t m_servicePackMajor = kNotScanned;
    uint32_t m_servicePackMinor = kNotScanned;
    std::string m_osDescription;
    std::string m_directXVersion;
    std::string m_processorName;
    std::string m_processorFeatures;
    uint32_t m_totalMemory = 0;
    uint32_t m_availableMemory = 0;
    long m_screenWidth = 0;
    long m_screenHeight = 0;
    long m_bitsPerPixel = 0;
    platform::TimeZoneInfo m_zone;
};

}  // namespace common
