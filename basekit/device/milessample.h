#pragma once
// One in-memory sample played on one of the ten voices, with volume, pan,
// loops, fades and a low-pass filter. Starting a sample that still plays
// plays a copy of it, so a sample can sound several times at once.
#include <list>

#include "basekit/device/miles.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/export.h"

class BASEKIT_API CMilesSample : public CMiles {
public:
    explicit CMilesSample(const char* name = nullptr);
    // A copy sharing the other's file, volume and pan.
    explicit CMilesSample(CMilesSample* other);
    ~CMilesSample() override;

    int Load(const char* name) override;
    int Start(int loop, int wait) override;
    int Pause() override;
    int Resume() override;
    int Stop() override;
    int IsPlaying() override;
    int SetVolume(long v) override;
    int SetLoopCount(long n) override;
    long GetStatus() override;
    long GetVolume() override;
    long GetLoopCount() override;
    long GetPosition() override;
    int SetPosition(long ms) override;
    virtual int Fade(float volume, float ms);
    virtual int IsFading();
    virtual int LowPassFilter(float cutoff);

    int SetPan(long p);
    long GetPan();
    long GetLength();

    static platform::HSAMPLE GetHandle(CMilesSample* sample);
    static platform::HSAMPLE AllocateHandle(CMilesSample* sample);
    static void DeallocateHandle(CMilesSample* sample);
    static void DeallocateHandles();
    static void RemoveOtherInstances(int onlyFinished);
    static size_t OtherInstanceCount() { return m_listOtherInstances.size(); }

private:
    float m_volume = 1.0f;
    float m_pan = 0.5f;
    long m_loopCount = 1;
    Tick m_startTime;
    unsigned long m_expectedMs = 0;  // 0 not playing, 4294967295 endless

    static std::list<CMilesSample*> m_listOtherInstances;
};
