#pragma once
// The sound objects' base: the first object starts the sound library and
// opens the one digital output driver that every object shares (trying
// 44100, 32000, 22050 and 11025 Hz at 16 bits, then 11025 Hz at 8 bits,
// always stereo); the last one shuts it down. Without a driver every
// object stays silent and keeps working. Volumes run from 0 to 255.
#include "platform/sound/ail.h"
#include "basekit/export.h"

class CMilesFile;
class CMilesSample;

// One voice of the pool and the sample that owns it.
class BASEKIT_API CMilesSampleHandle {
public:
    platform::HSAMPLE GetHandle() const { return m_handle; }
    void SetHandle(platform::HSAMPLE h) { m_handle = h; }
    CMilesSample* GetSample() const { return m_sample; }
    void SetSample(CMilesSample* s) { m_sample = s; }

private:
    platform::HSAMPLE m_handle = nullptr;
    CMilesSample* m_sample = nullptr;
};

class BASEKIT_API CMiles {
public:
    static constexpr int kVoices = 10;

    CMiles();
    CMiles(const CMiles&) = delete;
    CMiles& operator=(const CMiles&) = delete;
    virtual ~CMiles();

    // The sound library's last error while the driver is open, else null.
    virtual const char* GetLastError();
    virtual int Load(const char* name);
    virtual int Start(int loop, int wait) = 0;
    virtual int Pause() = 0;
    virtual int Resume() = 0;
    virtual int Stop() = 0;
    virtual int IsPlaying() = 0;
    virtual int SetVolume(long v) = 0;
    virtual int SetMasterVolume(long v);
    virtual int SetLoopCount(long n) = 0;
    virtual long GetStatus() = 0;
    virtual long GetVolume() = 0;
    virtual long GetMasterVolume();
    virtual long GetLoopCount() = 0;
    virtual long GetPosition() = 0;
    virtual int SetPosition(long ms) = 0;

    static void SetMuteWhenFocusLost(int on) { m_bMuteWhenFocusLost = on; }
    static unsigned char GetChannels() { return m_uChannels; }
    static unsigned char GetBits() { return m_uBits; }
    static unsigned long GetRate() { return m_ulRates[m_ulRatesIndex]; }
    static int IsDriverOpen() { return m_bWaveDeviceOK; }
    static platform::HDIGDRIVER GetDriver() { return m_hDigDriver; }
    // What a start that waits for its sound to end runs meanwhile, once a
    // turn: the application frame installs its frame pass (xHandler) when
    // the library loads. Null clears it; without one the wait only polls.
    static void SetWaitPass(long (*pass)()) { m_waitPass = pass; }

protected:
    // One turn of a start that waits: the installed pass, if any.
    static void WaitPass() {
        if (m_waitPass) m_waitPass();
    }

    CMilesFile* m_pFile = nullptr;

    static unsigned long m_ulObjectCounter;
    static int m_bWaveDeviceOK;
    static platform::HDIGDRIVER m_hDigDriver;
    static unsigned char m_uChannels;
    static unsigned char m_uBits;
    static unsigned long m_ulRates[4];
    static unsigned long m_ulRatesCount;
    static unsigned long m_ulRatesIndex;
    static int m_bMuteWhenFocusLost;
    static CMilesSampleHandle m_arrSampleHandles[kVoices];

private:
    static void StartSoundSystem();

    static long (*m_waitPass)();
};
