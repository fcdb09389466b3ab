#pragma once
// One XMIDI sequence played on a synthesiser: the note-ons and the note-offs
// their durations imply, fired at the output frame of their tick, with a
// loop count (0 endless), a volume 0..127 that scales the channel volumes,
// pause, positions in ms and the status of the sample voices (4 playing,
// 8 stopped, 2 done). Not locked: the driver's callers hold its lock.
#include <cstdint>
#include <vector>

#include "platform/sound/synth.h"
#include "platform/sound/xmidi.h"
#include "platform/export.h"

namespace platform {
namespace sound {

class PLATFORM_API Sequencer {
public:
    void Load(const MidiSequence& sequence, uint32_t outRate);
    bool Loaded() const { return loaded_; }

    void Start(Synth* synth);
    void Stop(Synth* synth);
    void Resume();
    void End(Synth* synth);
    uint32_t Status() const { return status_; }
    void SetLoopCount(int32_t count) { loopCount_ = count < 0 ? 1 : count; }
    int32_t LoopCount() const { return loopCount_; }
    void SetVolume(int32_t volume, Synth* synth);
    int32_t Volume() const { return volume_; }
    uint32_t TotalMs() const;
    uint32_t CurrentMs() const;
    void SetMs(int32_t ms, Synth* synth);

    // Fires what is due at the current frame (looping or ending at the end).
    void Fire(Synth& synth);
    // Frames until the next event or the end; 0 when not playing.
    uint32_t FramesToNext() const;
    void Advance(uint32_t frames) { pos_ += frames; }
    // Set when the sequence reached its end; the caller clears it.
    bool ended = false;

private:
    struct Timed {
        uint32_t tick;
        uint8_t status, data1, data2;
    };
    uint64_t FrameOf(uint32_t tick) const { return uint64_t(tick) * rate_ / kXmidiTicksPerSecond; }
    void Dispatch(const Timed& e, Synth& synth);
    void SendVolumes(Synth& synth);
    void Rewind();

    std::vector<Timed> timeline_;
    uint32_t rate_ = 44100;
    uint32_t endTick_ = 0;
    uint64_t endFrame_ = 0;
    uint64_t pos_ = 0;
    size_t next_ = 0;
    bool loaded_ = false;
    uint32_t status_ = 2;
    int32_t loopCount_ = 1;
    int32_t loopsDone_ = 0;
    int32_t volume_ = 127;
    uint8_t channelVolume_[16] = {};
};

}  // namespace sound
}  // namespace platform
