/*
 * Ties the life of the sound library to the number of living sound objects. The constructor that
 * raises the count from 0 runs StartSoundSystem, which opens the driver and fills the static pool
 * of voices; the destructor that brings it back to 0 releases the voices and then the driver. The
 * calls in between test m_bWaveDeviceOK first and return 0 or null without a driver. File data is
 * left to the CMilesFile that each object owns.
 */
#include "basekit/device/miles.h"

#include <algorithm>
#include <memory>

#include "basekit/device/milesfile.h"
#include "basekit/device/milessample.h"
#include "basekit/foundation/process/sysservices.h"
#include "basekit/foundation/logging/log.h"
#include "platform/clock.h"
#include "platform/window.h"

unsigned long CMiles::m_ulObjectCounter = 0;
int CMiles::m_bWaveDeviceOK = 0;
platform::HDIGDRIVER CMiles::m_hDigDriver = nullptr;
unsigned char CMiles::m_uChannels = 2;
unsigned char CMiles::m_uBits = 16;
unsigned long CMiles::m_ulRates[4] = {44100, 32000, 22050, 11025};
unsigned long CMiles::m_ulRatesCount = 4;
unsigned long CMiles::m_ulRatesIndex = 0;
int CMiles::m_bMuteWhenFocusLost = 1;
CMilesSampleHandle CMiles::m_arrSampleHandles[CMiles::kVoices];
long (*CMiles::m_waitPass)() = nullptr;

CMiles::CMiles() : m_pFile(new CMilesFile) {
    // Only a count of 0 starts the system, so a failed start is not tried again until every object
    // is gone and a new one is made.
    if (m_ulObjectCounter++ == 0) StartSoundSystem();
}

CMiles::~CMiles() {
    // The file goes before the library shuts down, because cached images are freed through
    // AIL_mem_free_lock.
    delete m_pFile;
    m_pFile = nullptr;
    if (--m_ulObjectCounter != 0) return;
    platform::Sleep(500);
    // The voices were allocated from the driver, so they are released before it closes. Clearing
    // the entries leaves an empty pool for a later start.
    for (CMilesSampleHandle& h : m_arrSampleHandles) {
        if (h.GetHandle()) platform::AIL_release_sample_handle(h.GetHandle());
        h.SetHandle(nullptr);
        h.SetSample(nullptr);
    }
    if (m_hDigDriver) {
        platform::AIL_close_digital_driver(m_hDigDriver);
        m_hDigDriver = nullptr;
        m_bWaveDeviceOK = 0;
        platform::AIL_shutdown();
    }
}

void CMiles::StartSoundSystem() {
    const zr::log::Log log("sound.miles");
    // The settings are static and may still hold the fallback of an earlier start, such as 8 bits,
    // so each start resets them.
    m_hDigDriver = nullptr;
    m_bWaveDeviceOK = 0;
    m_uBits = 16;
    m_uChannels = 2;
    m_ulRatesIndex = 0;
    // GetKeyState is negative while the key is down. Returning here leaves m_bWaveDeviceOK at 0,
    // which keeps the other calls away from the library.
    if (platform::GetKeyState(platform::VK_LSHIFT) < 0) return;  // held Shift: no sound
    const bool control = platform::GetKeyState(platform::VK_CONTROL) < 0;
    std::unique_ptr<char[]> dir(xGetWorkingDirectory());
    platform::AIL_set_redist_directory(dir ? dir.get() : "");
    log.Info("CMiles::CMiles: Calling 'AIL_startup'.\n");
    platform::AIL_startup();
    log.Info("CMiles::CMiles: Checking if DirectSound is OK.\n");
    uint32_t flags = 0;
    if (control) {
        platform::AIL_set_preference(15, 1);
        flags = 1;
    }
    // At 16 bits the index runs from 0 to 3. When the last rate fails, the bits drop to 8 and the
    // index goes back to 3 for one more try at 11025 Hz; if that fails too, the bits are no longer
    // 16 and the loop ends after five tries.
    while (!m_hDigDriver) {
        if (m_ulRatesIndex >= m_ulRatesCount) break;
        log.Info("CMiles::CMiles: Calling 'AIL_open_digital_driver'.\n");
        m_hDigDriver = platform::AIL_open_digital_driver(static_cast<uint32_t>(m_ulRates[m_ulRatesIndex]), m_uBits,
                                                         m_uChannels, flags);
        if (m_hDigDriver) break;
        ++m_ulRatesIndex;
        if (m_ulRatesIndex >= m_ulRatesCount && m_uBits == 16) {
            m_uBits = 8;
            m_ulRatesIndex = m_ulRatesCount - 1;
            log.Info("CMiles::CMiles: Failed to open digital driver. New settings are: Rate: %ld and Bits: %ld.\n",
                     static_cast<long>(m_ulRates[m_ulRatesIndex]), static_cast<long>(m_uBits));
        }
    }
    m_bWaveDeviceOK = m_hDigDriver != nullptr;
    if (!m_bWaveDeviceOK) return;
    unsigned long got = 0;
    for (CMilesSampleHandle& h : m_arrSampleHandles) {
        platform::HSAMPLE s = platform::AIL_allocate_sample_handle(m_hDigDriver);
        // Fewer voices than kVoices are accepted; the remaining entries keep a null handle, which
        // the destructor skips.
        if (!s) break;
        h.SetHandle(s);
        ++got;
    }
    log.Info("CMiles::CMiles: Got %lu sample handles.", got);
}

const char* CMiles::GetLastError() { return m_bWaveDeviceOK ? platform::AIL_last_error() : nullptr; }

int CMiles::Load(const char* name) {
    if (!m_bWaveDeviceOK || !m_pFile) return 0;
    return m_pFile->Load(name);
}

int CMiles::SetMasterVolume(long v) {
    if (!m_bWaveDeviceOK) return 0;
    // Values outside 0 to 255 are clamped: 510 gives the full level 1.0 and -5 gives 0.0.
    platform::AIL_set_digital_master_volume_level(m_hDigDriver, std::clamp(v / 255.0f, 0.0f, 1.0f));
    return 1;
}

long CMiles::GetMasterVolume() {
    if (!m_bWaveDeviceOK) return 0;
    // The cast drops the fraction, so a level of 0.5 is reported as 127.
    return static_cast<long>(platform::AIL_digital_master_volume_level(m_hDigDriver) * 255.0f);
}
