/*
 * Plays a loaded sound image on a voice from a table the samples share. Start claims a voice,
 * binds the image to it, sets volume, pan and loops, and notes the start time and expected length;
 * the other playback methods then find the voice by its owner. Whether a sample plays is judged
 * from the voice's status together with that clock. Finished samples hold their voices until a
 * later Start sweeps the table.
 */
#include "basekit/device/milessample.h"

#include <algorithm>

#include "basekit/device/milesfile.h"
#include "basekit/resources/virtualfilemanager.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"

std::list<CMilesSample*> CMilesSample::m_listOtherInstances;

namespace {

constexpr unsigned long kEndless = 4294967295ul;

// Errors are rare: the log is made when one is written.
zr::log::Log Logger() { return zr::log::Log("sound.milessample"); }

} // namespace

CMilesSample::CMilesSample(const char* name) : m_startTime(false) {
    if (name) Load(name);
}

// The loop count is not taken over: a copy begins with 1, so it plays once unless its Start is
// asked to loop.
CMilesSample::CMilesSample(CMilesSample* other) : m_startTime(false) {
    if (!other) return;
    m_pFile->Clone(other->m_pFile);
    SetVolume(other->GetVolume());
    SetPan(other->GetPan());
}

CMilesSample::~CMilesSample() {
    DeallocateHandle(this);
    RemoveOtherInstances(0);
}

int CMilesSample::Load(const char* name) {
    if (!name || (!VirtualFileManager::Instance().FileExists(name) && !xFileExists(name))) {
        Logger().Error("CMilesSample::Load: Failed to load sound file (%s)", name ? name : "");
        return 0;
    }
    if (!m_bWaveDeviceOK) return 1;
    RemoveOtherInstances(1);
    return CMiles::Load(name);
}

int CMilesSample::Start(int loop, int wait) {
    if (!m_pFile || !m_pFile->GetImage()) return 0;
    RemoveOtherInstances(1);
    if (IsPlaying()) {
        // The copy starts before it joins the list. Its own Start sweeps the list for copies that
        // do not play, and would find and delete itself there.
        auto* copy = new CMilesSample(this);
        const int r = copy->Start(loop, wait);
        m_listOtherInstances.push_back(copy);
        return r;
    }
    if (loop) SetLoopCount(0);
    // This sweep also frees the sample's own old voice, which AllocateHandle would otherwise
    // report as an error.
    DeallocateHandles();
    platform::HSAMPLE voice = AllocateHandle(this);
    if (!voice) return 0;
    if (!platform::AIL_set_sample_file(voice, m_pFile->GetImage(), 0)) {
        DeallocateHandle(this);
        return 0;
    }
    platform::AIL_set_sample_volume_pan(voice, m_volume, m_pan);
    platform::AIL_set_sample_loop_count(voice, static_cast<int32_t>(m_loopCount));
    // The length needs the file bound to the voice, so this follows AIL_set_sample_file. A 1500 ms
    // sample played twice gives 3000, stored as 3100 to leave some slack; a loop count of 0 gives
    // 0 and so endless.
    const unsigned long expected = static_cast<unsigned long>(GetLength() * m_loopCount);
    m_expectedMs = expected == 0 ? kEndless : expected + 100;
    m_startTime = Tick(true);
    platform::AIL_start_sample(voice);
    if (wait && !loop) {
        if (m_loopCount > 0) {
            while (IsPlaying()) WaitPass();
        } else {
            Logger().Warning("CMilesSample::Start: an endless sample is not waited for.");
        }
    }
    return 1;
}

// A status of SMP_STOPPED passes the first test, so the clock decides: Pause and Stop set the
// expected time to 0, which no elapsed time is below.
int CMilesSample::IsPlaying() {
    const long status = GetStatus();
    if (status != platform::SMP_PLAYING && status != platform::SMP_STOPPED) return 0;
    return Tick(true) - m_startTime < m_expectedMs;
}

// A paused sample counts as not playing, so another sample's Start may take its voice; Resume then
// finds no voice and returns 0.
int CMilesSample::Pause() {
    platform::HSAMPLE voice = GetHandle(this);
    if (!voice) return 0;
    platform::AIL_stop_sample(voice);
    m_expectedMs = 0;
    return 1;
}

int CMilesSample::Stop() {
    platform::HSAMPLE voice = GetHandle(this);
    if (!voice) return 0;
    platform::AIL_end_sample(voice);
    m_expectedMs = 0;
    return 1;
}

// Restarts the clock with the time still to play: 2000 ms once, paused at 500, gives 2000 - 500 +
// 100 = 1600.
int CMilesSample::Resume() {
    platform::HSAMPLE voice = GetHandle(this);
    if (!voice) return 0;
    if (m_loopCount != 0)
        m_expectedMs = static_cast<unsigned long>(GetLength() * m_loopCount - GetPosition() + 100);
    else
        m_expectedMs = kEndless;
    m_startTime = Tick(true);
    platform::AIL_resume_sample(voice);
    return 1;
}

// Maps 0..255 to 0..1. The value is stored for the next Start; a running voice keeps its level.
int CMilesSample::SetVolume(long v) {
    m_volume = std::clamp(v / 255.0f, 0.0f, 1.0f);
    return 1;
}

long CMilesSample::GetVolume() { return static_cast<long>(m_volume * 255.0f); }

// Maps -128..127 to 0..1, so 0 becomes 128 / 255, about 0.502.
int CMilesSample::SetPan(long p) {
    m_pan = std::clamp((p + 128) / 255.0f, 0.0f, 1.0f);
    return 1;
}

long CMilesSample::GetPan() { return static_cast<long>(m_pan * 255.0f - 128.0f); }

int CMilesSample::SetLoopCount(long n) {
    m_loopCount = n < -1 ? 1 : n;
    return 1;
}

long CMilesSample::GetLoopCount() { return m_loopCount; }

long CMilesSample::GetStatus() {
    platform::HSAMPLE voice = GetHandle(this);
    return voice ? static_cast<long>(platform::AIL_sample_status(voice)) : platform::SMP_DONE;
}

long CMilesSample::GetLength() {
    platform::HSAMPLE voice = GetHandle(this);
    int32_t total = 0, current = 0;
    if (voice) platform::AIL_sample_ms_position(voice, &total, &current);
    return total;
}

long CMilesSample::GetPosition() {
    platform::HSAMPLE voice = GetHandle(this);
    int32_t total = 0, current = 0;
    if (voice) platform::AIL_sample_ms_position(voice, &total, &current);
    return current;
}

int CMilesSample::SetPosition(long ms) {
    platform::HSAMPLE voice = GetHandle(this);
    if (!voice) return 0;
    platform::AIL_set_sample_ms_position(voice, static_cast<int32_t>(ms));
    return 1;
}

int CMilesSample::LowPassFilter(float cutoff) {
    platform::HSAMPLE voice = GetHandle(this);
    if (!voice) return 0;
    platform::AIL_set_sample_low_pass_cut_off(voice, cutoff);
    return 1;
}

// The target is on the 0..1 scale, unlike SetVolume's, and becomes the stored volume at once, so
// GetVolume reports it while the ramp still runs.
int CMilesSample::Fade(float target, float ms) {
    platform::HSAMPLE voice = GetHandle(this);
    if (!voice) return 0;
    platform::HPROVIDER ramp = 0;
    if (platform::AIL_find_filter("Volume Ramp Filter", &ramp)) platform::AIL_set_sample_processor(voice, 1, ramp);
    float level = m_volume, pan = 0.5f;
    platform::AIL_sample_volume_pan(voice, &level, &pan);
    const float zero = 0.0f, previous = m_volume;
    // A ramp of zero length to the old volume sets the starting point; the same two properties
    // then start the real ramp.
    platform::AIL_sample_stage_property(voice, 1, "Ramp Time", nullptr, &zero, nullptr);
    platform::AIL_sample_stage_property(voice, 1, "Ramp To", nullptr, &previous, nullptr);
    m_volume = target;
    if (level < target) platform::AIL_set_sample_volume_pan(voice, target, pan);
    // A negative time fades over what is left of the sample: length 3000 at position 1000 gives
    // 2000 ms.
    const float time = ms >= 0 ? ms : static_cast<float>(GetLength() - GetPosition());
    platform::AIL_sample_stage_property(voice, 1, "Ramp Time", nullptr, &time, nullptr);
    platform::AIL_sample_stage_property(voice, 1, "Ramp To", nullptr, &target, nullptr);
    return 1;
}

int CMilesSample::IsFading() {
    platform::HSAMPLE voice = GetHandle(this);
    if (!IsPlaying() || !voice) return 0;
    float at = 0.0f;
    const float zero = 0.0f;
    platform::AIL_sample_stage_property(voice, 1, "Ramp At", &at, &zero, nullptr);
    return at > 0.001f && at <= 1.0f;
}

platform::HSAMPLE CMilesSample::GetHandle(CMilesSample* sample) {
    // Free voices have a null owner, so without the test of sample a null argument would be given
    // the first free voice.
    for (CMilesSampleHandle& h : m_arrSampleHandles)
        if (h.GetSample() == sample && sample) return h.GetHandle();
    return nullptr;
}

platform::HSAMPLE CMilesSample::AllocateHandle(CMilesSample* sample) {
    for (CMilesSampleHandle& h : m_arrSampleHandles)
        if (h.GetSample() == sample) {
            Logger().Error("CMilesSample::AllocateHandle: Sample already has a handle.");
            return h.GetHandle();
        }
    for (CMilesSampleHandle& h : m_arrSampleHandles)
        if (!h.GetSample()) {
            h.SetSample(sample);
            return h.GetHandle();
        }
    Logger().Error("CMilesSample::AllocateHandle: No handles left.");
    return nullptr;
}

void CMilesSample::DeallocateHandle(CMilesSample* sample) {
    if (!sample) return;
    for (CMilesSampleHandle& h : m_arrSampleHandles)
        if (h.GetSample() == sample) {
            // Stop looks the voice up by its owner, so it has to run before the owner is cleared.
            if (sample->IsPlaying()) sample->Stop();
            h.SetSample(nullptr);
        }
}

void CMilesSample::DeallocateHandles() {
    for (CMilesSampleHandle& h : m_arrSampleHandles)
        if (h.GetSample() && !h.GetSample()->IsPlaying()) h.SetSample(nullptr);
}

void CMilesSample::RemoveOtherInstances(int onlyFinished) {
    // Copies leave the list before they are deleted: a copy's destructor
    // runs this again.
    std::list<CMilesSample*> doomed;
    for (auto it = m_listOtherInstances.begin(); it != m_listOtherInstances.end();) {
        CMilesSample* s = *it;
        if (onlyFinished && s->IsPlaying()) {
            ++it;
            continue;
        }
        if (s->IsPlaying()) s->Stop();
        doomed.push_back(s);
        it = m_listOtherInstances.erase(it);
    }
    for (CMilesSample* s : doomed) delete s;
}
