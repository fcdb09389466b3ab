/*
 * Collects the hardware texts, joins them in a fixed order and reduces them to a checksum.
 */
#include "basekit/foundation/process/deviceid.h"

#include <cstdio>

#include "basekit/foundation/files/fileutil.h"
#include "platform/machine.h"

unsigned long DeviceId::GetDeviceId() {
    // Emptied first, so that a source that fails now does not contribute its text from an earlier
    // call.
    m_diskSerial.clear();
    m_volumeSerial.clear();
    m_adapterText.clear();

    dev_t root = platform::RootBlockDevice();
    m_diskSerial = platform::DiskSerial(root);
    uint32_t volume = 0;
    // The volume serial is only a substitute for a missing disk serial. 0x1234ABCD becomes
    // "1234-ABCD".
    if (m_diskSerial.empty() && platform::VolumeSerial(root, volume)) {
        char text[16];
        std::snprintf(text, sizeof text, "%04X-%04X", volume >> 16, volume & 0xFFFFu);
        m_volumeSerial = text;
    }
    if (platform::FirstAdapterAddress(m_adapterAddress)) {
        char text[32];
        std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", m_adapterAddress[0],
                      m_adapterAddress[1], m_adapterAddress[2], m_adapterAddress[3], m_adapterAddress[4],
                      m_adapterAddress[5], m_adapterAddress[6], m_adapterAddress[7]);
        m_adapterText = text;
    }

    // The order and format of the parts determine the id; changing either gives the machine a
    // different one.
    std::string all = m_diskSerial + m_volumeSerial + m_adapterText;
    unsigned long crc = 0;
    xCalcCRC(reinterpret_cast<const unsigned char*>(all.data()), all.size(), crc, 1, kCrc32Polynomial);
    m_deviceId = static_cast<uint32_t>(crc);
    return m_deviceId;
}
