/*
 * Flattens a sequence into one sorted timeline when it is loaded, then plays it by position: pos_
 * is the current output frame and next_ the first event not yet sent. Fire sends what is due at
 * pos_, FramesToNext tells how far a caller may render before something is due, and Advance moves
 * pos_ on. Channel volumes are remembered unscaled, so a new overall volume can be applied at once
 * without losing what the music asked for.
 */
#include "platform/sound/sequencer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {
namespace sound {
namespace {

constexpr uint32_t kDone = 2, kPlaying = 4, kStopped = 8;
constexpr uint8_t kDefaultChannelVolume = 100;  // General MIDI's
constexpr uint8_t kChannelVolume = 7;

bool IsNoteOff(uint8_t status) { return (status >> 4) == 0x8; }

}  // namespace

void Sequencer::Load(const MidiSequence& sequence, uint32_t outRate) {
    timeline_.clear();
    uint32_t endTick = sequence.endTick;
    for (const MidiEvent& e : sequence.events) {
        if ((e.status >> 4) == 0x9) {
            if (e.duration == 0 || e.data2 == 0) continue;  // a note that never sounds
            timeline_.push_back({e.tick, e.status, e.data1, e.data2});
            // A note at tick 10 lasting 5 becomes an on at 10 and an off at 15. That off may lie
            // past the sequence's own endTick, so the end moves with it.
            const uint32_t off = e.tick + e.duration;
            timeline_.push_back({off, static_cast<uint8_t>(0x80 | (e.status & 0x0F)), e.data1, 0});
            endTick = std::max(endTick, off);
        } else {
            timeline_.push_back({e.tick, e.status, e.data1, e.data2});
            endTick = std::max(endTick, e.tick);
        }
    }
    // Note-offs before note-ons of the same tick, so a repeated key sounds again.
    std::stable_sort(timeline_.begin(), timeline_.end(), [](const Timed& a, const Timed& b) {
        return a.tick != b.tick ? a.tick < b.tick : IsNoteOff(a.status) && !IsNoteOff(b.status);
    });
    rate_ = outRate ? outRate : 44100;
    endTick_ = endTick;
    endFrame_ = FrameOf(endTick);
    loaded_ = true;
    status_ = kDone;
    ended = false;
    Rewind();
}

void Sequencer::Rewind() {
    pos_ = 0;
    next_ = 0;
    loopsDone_ = 0;
    std::memset(channelVolume_, kDefaultChannelVolume, sizeof channelVolume_);
}

void Sequencer::SendVolumes(Synth& synth) {
    // The scaling is in integers: a channel volume of 100 at volume_ 64 is sent as 100 * 64 / 127
    // = 50.
    for (int ch = 0; ch < 16; ++ch)
        synth.Send(static_cast<uint8_t>(0xB0 | ch), kChannelVolume,
                   static_cast<uint8_t>(channelVolume_[ch] * volume_ / 127));
}

void Sequencer::Start(Synth* synth) {
    if (!loaded_) return;
    Rewind();
    ended = false;
    status_ = kPlaying;
    if (synth) {
        synth->AllNotesOff();
        SendVolumes(*synth);
    }
}

void Sequencer::Stop(Synth* synth) {
    if (status_ != kPlaying) return;
    status_ = kStopped;
    if (synth) synth->AllNotesOff();
}

void Sequencer::Resume() {
    if (status_ == kStopped) status_ = kPlaying;
}

void Sequencer::End(Synth* synth) {
    if (!loaded_ || status_ == kDone) return;
    status_ = kDone;
    // ended is left alone here: only Fire sets it, for a sequence that ran out by itself.
    pos_ = endFrame_;
    if (synth) synth->AllNotesOff();
}

void Sequencer::SetVolume(int32_t volume, Synth* synth) {
    volume_ = std::clamp(volume, 0, 127);
    if (synth && status_ != kDone) SendVolumes(*synth);
}

uint32_t Sequencer::TotalMs() const { return static_cast<uint32_t>(uint64_t(endTick_) * 1000 / kXmidiTicksPerSecond); }

uint32_t Sequencer::CurrentMs() const { return static_cast<uint32_t>(pos_ * 1000 / rate_); }

void Sequencer::SetMs(int32_t ms, Synth* synth) {
    if (!loaded_) return;
    if (synth) synth->AllNotesOff();
    pos_ = std::min<uint64_t>(uint64_t(std::max(ms, 0)) * rate_ / 1000, endFrame_);
    // Controllers and programs before the new position still apply.
    std::memset(channelVolume_, kDefaultChannelVolume, sizeof channelVolume_);
    // Events exactly at the new position stay for Fire. Notes are skipped so that seeking does not
    // sound them, and without a synth only the channel volumes are tracked.
    for (next_ = 0; next_ < timeline_.size() && FrameOf(timeline_[next_].tick) < pos_; ++next_) {
        const Timed& e = timeline_[next_];
        const int kind = e.status >> 4;
        if (kind == 0x8 || kind == 0x9) continue;
        if (synth)
            Dispatch(e, *synth);
        else if (kind == 0xB && e.data1 == kChannelVolume)
            channelVolume_[e.status & 0x0F] = e.data2;
    }
}

void Sequencer::Dispatch(const Timed& e, Synth& synth) {
    if ((e.status >> 4) == 0xB && e.data1 == kChannelVolume) {
        channelVolume_[e.status & 0x0F] = e.data2;
        synth.Send(e.status, e.data1, static_cast<uint8_t>(e.data2 * volume_ / 127));
        return;
    }
    synth.Send(e.status, e.data1, e.data2);
}

void Sequencer::Fire(Synth& synth) {
    if (status_ != kPlaying) return;
    for (;;) {
        while (next_ < timeline_.size() && FrameOf(timeline_[next_].tick) <= pos_) Dispatch(timeline_[next_++], synth);
        if (pos_ < endFrame_) return;
        ++loopsDone_;
        synth.AllNotesOff();
        // A sequence of no length ends here even when endless, since subtracting zero frames below
        // would never leave the loop.
        if (endFrame_ == 0 || (loopCount_ != 0 && loopsDone_ >= loopCount_)) {
            status_ = kDone;
            pos_ = endFrame_;
            ended = true;
            return;
        }
        // The overshoot carries over: at frame 1010 of 1000 the next pass starts at 10, and the
        // events up to there fire right away.
        pos_ -= endFrame_;
        next_ = 0;
    }
}

uint32_t Sequencer::FramesToNext() const {
    if (status_ != kPlaying) return std::numeric_limits<uint32_t>::max();
    uint64_t target = endFrame_;
    // The end counts as an event too, so a caller stops there and Fire can loop or finish on time.
    if (next_ < timeline_.size()) target = std::min(target, FrameOf(timeline_[next_].tick));
    if (target <= pos_) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(target - pos_, std::numeric_limits<uint32_t>::max()));
}

}  // namespace sound
}  // namespace platform
