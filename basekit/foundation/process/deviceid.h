#pragma once
// The machine reduced to one 32-bit number: the serial of the disk that
// holds the root file system (or, when that cannot be read, the root file
// system's volume serial) and the address of the first network adapter,
// concatenated and checksummed with CRC-32/BZIP2.
#include <cstdint>
#include <string>

#include "basekit/export.h"

class BASEKIT_API DeviceId {
public:
    DeviceId() = default;
    virtual ~DeviceId() = default;

    // The machine's id; the same on every call, run and reboot. Sources that
    // cannot be read contribute nothing.
    unsigned long GetDeviceId();

private:
    std::string m_volumeSerial;   // "%04X-%04X"
    std::string m_diskSerial;
    std::string m_adapterText;    // eight bytes "%02X" joined by '-'
    uint8_t m_adapterAddress[8] = {};
    uint32_t m_deviceId = 0;
};
