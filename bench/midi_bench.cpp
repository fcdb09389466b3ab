// XMIDI sequences: one second of a busy piece rendered through the sound
// library (sequencer, synthesiser and mixer) beside FluidSynth playing the
// same notes alone.
#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sound/ail.h"
#include "platform/sound/ailtest.h"
#include "platform/sound/synth.h"
#include "platform/sound/xmidi.h"

using namespace platform;

namespace {

// Renders the same short piece by two routes, a second of sound per iteration. The first packs it
// into an XMIDI image and plays it through the AIL calls, with the driver set offline so that the
// benchmark pulls the samples itself. The second turns the events into a list ordered by sample
// frame and feeds FluidSynth directly, rendering the gaps between events.
constexpr uint32_t kRate = 44100;

// Sixteen notes a second on four channels (piano, strings, flute, bass),
// each a sixth of a second long: a piece as busy as the lobby's music.
sound::MidiSequence Piece() {
    sound::MidiSequence seq;
    const uint8_t programs[4] = {0, 48, 73, 32};
    // The program changes sit at tick 0 and the first note at tick 1, so each channel has its
    // instrument before it plays.
    for (uint8_t ch = 0; ch < 4; ++ch) seq.events.push_back({0, static_cast<uint8_t>(0xC0 | ch), programs[ch], 0, 0});
    for (uint32_t i = 0; i < 16; ++i) {
        const uint8_t ch = i % 4;
        // There are 120 ticks to the second. Note 5 starts at tick 31 on channel 1 with key 48 +
        // 25 % 24 = 49 and lasts 20 ticks. A channel's next note comes 24 ticks after its last, so
        // its notes do not overlap, and the final one ends at tick 111, before endTick.
        seq.events.push_back(
            {i * 6 + 1, static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(48 + (i * 5) % 24), 100, 20});
    }
    seq.endTick = 120;
    return seq;
}

void BM_XmidiSequenceSecond(benchmark::State& state) {
    // Switched on before the driver is opened and off again only after everything is closed.
    ail_test::SetOffline(true);
    HDIGDRIVER dig = AIL_open_digital_driver(kRate, 16, 2, 0);
    HMDIDRIVER mdi = AIL_open_XMIDI_driver(0);
    if (!mdi) {
        state.SkipWithError(AIL_last_error());
        return;
    }
    const std::vector<uint8_t> xmi = sound::WriteXmidi(Piece());
    void* image = AIL_mem_alloc_lock(static_cast<uint32_t>(xmi.size()));
    std::memcpy(image, xmi.data(), xmi.size());
    HSEQUENCE seq = AIL_allocate_sequence_handle(mdi);
    AIL_init_sequence(seq, image, 0);
    // In the AIL interface a count of 0 repeats without end, so later iterations still have music
    // to render.
    AIL_set_sequence_loop_count(seq, 0);
    AIL_start_sequence(seq);
    // Two samples per frame, because the driver is opened with two channels; Render is given the
    // number of frames.
    std::vector<int16_t> out(kRate * 2);
    for (auto _ : state) {
        ail_test::Render(dig, out.data(), kRate);
        benchmark::DoNotOptimize(out.data());
    }
    AIL_release_sequence_handle(seq);
    AIL_close_XMIDI_driver(mdi);
    AIL_close_digital_driver(dig);
    // The sequence was started from this memory, so it is freed only after the handle and the
    // drivers are gone.
    AIL_mem_free_lock(image);
    ail_test::SetOffline(false);
}
BENCHMARK(BM_XmidiSequenceSecond)->Unit(benchmark::kMillisecond);

// The same notes straight into FluidSynth, rendered in the same blocks
// between events, with the same settings.
void BM_FluidSynthAloneSecond(benchmark::State& state) {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setnum(settings, "synth.gain", 0.5);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, sound::GeneralMidiSoundFont().c_str(), 1) < 0) {
        state.SkipWithError("no SoundFont");
        return;
    }
    struct Timed {
        uint32_t frame;
        uint8_t status, key, velocity;
    };
    std::vector<Timed> timeline;
    for (const sound::MidiEvent& e : Piece().events) {
        // Tick 1 becomes frame 1 * 44100 / 120 = 367, rounded down. A note also gets its own
        // note-off entry, here at tick 21 or frame 7717, since the piece stores durations instead.
        const uint32_t at = e.tick * kRate / 120;
        timeline.push_back({at, e.status, e.data1, e.data2});
        if ((e.status >> 4) == 0x9)
            timeline.push_back(
                {(e.tick + e.duration) * kRate / 120, static_cast<uint8_t>(0x80 | (e.status & 15)), e.data1, 0});
    }
    // Each note-off was added right behind its note-on, so the list is out of time order. The
    // stable sort also keeps the four program changes at frame 0 in their order.
    std::stable_sort(timeline.begin(), timeline.end(),
                     [](const Timed& a, const Timed& b) { return a.frame < b.frame; });
    std::vector<float> left(kRate), right(kRate);
    for (auto _ : state) {
        uint32_t done = 0;
        for (const Timed& e : timeline) {
            if (e.frame >= kRate) break;
            // Sound is rendered up to the event before the event is applied, so it takes effect at
            // its own frame. Events sharing a frame render nothing between them.
            if (e.frame > done) {
                fluid_synth_write_float(synth, static_cast<int>(e.frame - done), left.data(), done, 1, right.data(),
                                        done, 1);
                done = e.frame;
            }
            const int ch = e.status & 15;
            switch (e.status >> 4) {
            case 0x8: fluid_synth_noteoff(synth, ch, e.key); break;
            case 0x9: fluid_synth_noteon(synth, ch, e.key, e.velocity); break;
            case 0xC: fluid_synth_program_change(synth, ch, e.key); break;
            }
        }
        // The last note-off falls at frame 40792, so this adds the remaining 3,308 frames and each
        // iteration yields exactly one second.
        if (done < kRate)
            fluid_synth_write_float(synth, static_cast<int>(kRate - done), left.data(), done, 1, right.data(), done, 1);
        benchmark::DoNotOptimize(left.data());
    }
    // The synthesiser uses the settings object, so it has to be deleted first.
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}
BENCHMARK(BM_FluidSynthAloneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
