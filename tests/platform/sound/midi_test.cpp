// MIDI in the sound library: standard MIDI files converted to XMIDI against
// a hand-built twin, the instrument-set splitters, and XMIDI sequences
// played by the synthesiser (General MIDI SoundFont, or a DLS set) in the
// offline driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/xmidi.h"
#include "tests/platform/sound/soundtest.h"
#include "tests/support/soundfixtures.h"

using namespace platform;

namespace {

const std::string kSmf = testenv::TwoNoteMidi();
const std::string kXmi = testenv::TwoNoteXmidi();

// Takes over the buffer: it is freed here, so the caller's pointer must not be used again.
std::string FromBuffer(void* p, uint32_t size) {
    std::string s(static_cast<const char*>(p), size);
    AIL_mem_free_lock(p);
    return s;
}

TEST(Midi, StandardFileBecomesItsXmidiTwinEventByEvent) {
    EXPECT_EQ(AIL_file_type(kSmf.data(), static_cast<uint32_t>(kSmf.size())), AILFILETYPE_MIDI);
    EXPECT_EQ(AIL_file_type(kXmi.data(), static_cast<uint32_t>(kXmi.size())), AILFILETYPE_XMIDI);
    void* out = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(AIL_MIDI_to_XMI(kSmf.data(), static_cast<uint32_t>(kSmf.size()), &out, &size, 2), 1) << AIL_last_error();
    EXPECT_EQ(FromBuffer(out, size), kXmi);

    sound::MidiSequence seq;
    std::string error;
    ASSERT_TRUE(sound::ReadXmidi(reinterpret_cast<const uint8_t*>(kXmi.data()), static_cast<uint32_t>(kXmi.size()), seq,
                                 error));
    // A wrong count stops the test here, since the loop below reads four events by index.
    ASSERT_EQ(seq.events.size(), 4u);
    // The length sits in the note-on itself, with no note-off event: A4 (0x45 = 69) sounds for 60
    // ticks and C5 (0x48 = 72) starts as it ends. The pitch bend 0, 0x40 is the centre position.
    const struct {
        uint32_t tick;
        int status, data1, data2;
        uint32_t duration;
    } want[] = {{0, 0xC0, 0x4F, 0, 0}, {0, 0x90, 0x45, 0x64, 60}, {60, 0x90, 0x48, 0x50, 60}, {120, 0xE0, 0, 0x40, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seq.events[i].tick, want[i].tick) << i;
        EXPECT_EQ(seq.events[i].status, want[i].status) << i;
        EXPECT_EQ(seq.events[i].data1, want[i].data1) << i;
        EXPECT_EQ(seq.events[i].data2, want[i].data2) << i;
        EXPECT_EQ(seq.events[i].duration, want[i].duration) << i;
    }
    EXPECT_EQ(seq.endTick, 320u);
}

TEST(Midi, DamagedFilesFailWithAnError) {
    std::string longTrack = kSmf;
    // The header chunk takes 14 bytes and the track's tag 4, so bytes 18 to 21 are the big-endian
    // track length and 21 is its low byte.
    longTrack[21] = 34;  // one byte more than the file holds
    std::string cutEvent = kSmf.substr(0, kSmf.size() - 1);
    cutEvent[21] = 32;  // the end event lacks its length
    std::string format2 = kSmf;
    format2[9] = 2;
    // A note held for 2^28 ticks: longer than an XMIDI note length can say.
    const std::string endless = "MThd" + std::string("\0\0\0\6\0\0\0\1\0\x3C", 10) + "MTrk" +
                                std::string(
                                    "\0\0\0\x0F"
                                    "\x00\x90\x45\x64"              // A4 on, never off
                                    "\xFF\xFF\xFF\x7F\xFF\x01\x00"  // a text 2^28 - 1 ticks later
                                    "\x01\xFF\x2F\x00",             // end one tick after that
                                    19);
    // The endless note comes last because the message checked after the loop is the one it leaves.
    for (const std::string& smf : {longTrack, cutEvent, format2, std::string("MThd"), endless}) {
        // Starts non-null so that the null expected below proves that a failed call clears it.
        void* out = reinterpret_cast<void*>(1);
        uint32_t size = 7;
        EXPECT_EQ(AIL_MIDI_to_XMI(smf.data(), static_cast<uint32_t>(smf.size()), &out, &size, 2), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_STRNE(AIL_last_error(), "");
    }
    EXPECT_STREQ(AIL_last_error(), "MIDI note too long");

    std::string bigEvnt = kXmi;
    // The last 20 bytes are the event data, so the byte before them is the low byte of its length.
    bigEvnt[kXmi.size() - 21] = 21;            // the events run past their form
    // Leaves the four event bytes C0 4F 90 45: a whole program change, then a note-on without its
    // velocity and length.
    std::string cutNote = kXmi.substr(0, 58);  // the events end inside the first note
    // The three enclosing lengths are corrected, 58 - 30 = 28, 58 - 42 = 16 and 58 - 54 = 4, so
    // that the cut note is the one thing left to refuse.
    cutNote[29] = 28;                          // catalogue, form and events sized to match
    cutNote[41] = 16;
    cutNote[53] = 4;
    std::string dataAsStatus = kXmi;
    // Data bytes stay below 0x80; the top bit marks a status byte.
    dataAsStatus[kXmi.size() - 19] = static_cast<char>(0x80);  // program "0x80"
    for (const std::string& xmi : {bigEvnt, cutNote, dataAsStatus}) {
        sound::MidiSequence seq;
        std::string error;
        EXPECT_FALSE(sound::ReadXmidi(reinterpret_cast<const uint8_t*>(xmi.data()), static_cast<uint32_t>(xmi.size()),
                                      seq, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Midi, InstrumentSetsSplitFromTheirXmidi) {
    const std::string dls = testenv::MinimalDls();
    EXPECT_EQ(AIL_file_type(dls.data(), static_cast<uint32_t>(dls.size())), AILFILETYPE_DLS);
    const std::string withDls = kXmi + dls;
    EXPECT_EQ(AIL_file_type(withDls.data(), static_cast<uint32_t>(withDls.size())), AILFILETYPE_XMIDI_DLS);
    void *xmi = nullptr, *set = nullptr;
    uint32_t xmiSize = 0, setSize = 0;
    ASSERT_EQ(AIL_find_DLS(withDls.data(), static_cast<uint32_t>(withDls.size()), &xmi, &xmiSize, &set, &setSize), 1);
    EXPECT_EQ(FromBuffer(xmi, xmiSize), kXmi);
    EXPECT_EQ(FromBuffer(set, setSize), dls);
    // A bare DLS set through the extractor; a bare XMIDI file has no set.
    ASSERT_EQ(AIL_extract_DLS(dls.data(), static_cast<uint32_t>(dls.size()), nullptr, nullptr, &set, &setSize, nullptr),
              1);
    EXPECT_EQ(FromBuffer(set, setSize), dls);
    ASSERT_EQ(AIL_find_DLS(kXmi.data(), static_cast<uint32_t>(kXmi.size()), &xmi, &xmiSize, &set, &setSize), 1);
    EXPECT_EQ(FromBuffer(xmi, xmiSize), kXmi);
    // set still held the address freed after the extraction above, so null shows that the call
    // wrote it. A missing set is no error here: the call returned 1.
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(setSize, 0u);

    std::string mls = dls;
    mls.replace(8, 4, "MLS ");
    const std::string withMls = kXmi + mls;
    std::string tooLong = withDls;
    // The RIFF length is little-endian at offset 4 and should be the size less 8; less 7 claims
    // one byte too many. Setting the two low bytes is enough for a set under 64 KB.
    tooLong[kXmi.size() + 4] = static_cast<char>(dls.size() - 7);  // the set runs past the file
    tooLong[kXmi.size() + 5] = static_cast<char>((dls.size() - 7) >> 8);
    EXPECT_EQ(AIL_file_type(withMls.data(), static_cast<uint32_t>(withMls.size())), AILFILETYPE_XMIDI_MLS);
    EXPECT_EQ(AIL_file_type(mls.data(), static_cast<uint32_t>(mls.size())), AILFILETYPE_MLS);
    for (const std::string& bad : {withMls, mls, tooLong, kXmi + "junk"}) {
        set = xmi = nullptr;
        EXPECT_EQ(
            AIL_extract_DLS(bad.data(), static_cast<uint32_t>(bad.size()), &xmi, &xmiSize, &set, &setSize, nullptr), 0);
        EXPECT_EQ(set, nullptr);
        EXPECT_STRNE(AIL_last_error(), "");
    }
}

struct SequenceEnd {
    int calls = 0;
    intptr_t user = 0;
};

// Finds its record through user data slot 0, so the test must store the address there before the
// sequence can end and keep the record alive until then.
void OnSequenceEnd(HSEQUENCE seq) {
    auto* r = reinterpret_cast<SequenceEnd*>(AIL_sequence_user_data(seq, 0));
    ++r->calls;
    r->user = AIL_sequence_user_data(seq, 0);
}

// Frequency and peak of the right channel over [fromMs, toMs) of the output.
struct Measured {
    double hz;
    int peak;
};
Measured Measure(const std::vector<int16_t>& out, uint32_t rate, uint32_t fromMs, uint32_t toMs) {
    // Milliseconds to frames: 100 to 450 ms at 22050 Hz is frames 2205 to 9922. The output must
    // hold at least 2 * b samples.
    const size_t a = size_t(rate) * fromMs / 1000, b = size_t(rate) * toMs / 1000;
    int peak = 0;
    for (size_t i = a; i < b; ++i) peak = std::max(peak, std::abs(static_cast<int>(out[2 * i + 1])));
    return {soundtest::Frequency(out.data() + 2 * a + 1, b - a, 2, rate), peak};
}

// The digital driver is a member, so it exists before SetUp opens the MIDI driver that needs it,
// and it is destroyed after TearDown has released the sequence, closed the MIDI driver and freed
// the image. Sequence time advances with the output drawn by RenderMs, not with the clock.
class SequenceTest : public ::testing::Test {
protected:
    static constexpr uint32_t kRate = 22050;
    void SetUp() override {
        ASSERT_NE(driver.dig, nullptr);
        mdi = AIL_open_XMIDI_driver(0);
        ASSERT_NE(mdi, nullptr) << AIL_last_error();
        seq = AIL_allocate_sequence_handle(mdi);
        image = soundtest::Buffer(kXmi);
    }
    void TearDown() override {
        AIL_release_sequence_handle(seq);
        AIL_close_XMIDI_driver(mdi);
        AIL_mem_free_lock(image);
    }
    // The division drops part frames; the lengths used here are multiples of 20 ms, which come out
    // exact at 22.05 frames per ms.
    std::vector<int16_t> RenderMs(uint32_t ms) { return driver.Render(kRate * ms / 1000); }

    soundtest::OfflineDriver driver{kRate};
    HMDIDRIVER mdi = nullptr;
    HSEQUENCE seq = nullptr;
    void* image = nullptr;
};

TEST_F(SequenceTest, PlaysItsNotesThenEndsOnceWithTheCallback) {
    ASSERT_EQ(AIL_init_sequence(seq, image, 0), 1) << AIL_last_error();
    SequenceEnd end;
    AIL_register_sequence_callback(seq, OnSequenceEnd);
    AIL_set_sequence_user_data(seq, 0, reinterpret_cast<intptr_t>(&end));
    int32_t total = 0, current = -1;
    AIL_sequence_ms_position(seq, &total, &current);
    // 320 ticks at XMIDI's fixed 120 per second are 2666.67 ms, cut to 2666.
    EXPECT_EQ(total, 2666);
    EXPECT_EQ(current, 0);
    AIL_start_sequence(seq);
    EXPECT_EQ(AIL_sequence_status(seq), SMP_PLAYING);

    const std::vector<int16_t> out = RenderMs(1000);
    // A4 lasts from 0 to 500 ms and C5 from 500 to 1000; the windows keep clear of where the notes
    // start and end.
    const Measured a4 = Measure(out, kRate, 100, 450), c5 = Measure(out, kRate, 600, 950);
    // 3 % is about half a semitone, so a neighbouring note would fail.
    EXPECT_NEAR(a4.hz, 440, 440 * 0.03);
    EXPECT_NEAR(c5.hz, 523.25, 523.25 * 0.03);
    EXPECT_GT(a4.peak, 1000);
    AIL_sequence_ms_position(seq, &total, &current);
    EXPECT_EQ(current, 1000);

    // Stopped, the sequence keeps its place and stays silent.
    AIL_stop_sequence(seq);
    EXPECT_EQ(AIL_sequence_status(seq), SMP_STOPPED);
    // Gives the released notes time to fade before silence is measured.
    RenderMs(300);
    const std::vector<int16_t> quiet = RenderMs(200);
    EXPECT_LT(Measure(quiet, kRate, 0, 200).peak, 50);
    AIL_sequence_ms_position(seq, &total, &current);
    EXPECT_EQ(current, 1000);
    AIL_resume_sequence(seq);
    // 1000 + 1600 = 2600 ms is still short of the end at 2666 ms; the next 100 ms pass it.
    RenderMs(1600);
    EXPECT_EQ(AIL_sequence_status(seq), SMP_PLAYING);
    EXPECT_EQ(end.calls, 0);
    RenderMs(100);
    EXPECT_EQ(AIL_sequence_status(seq), SMP_DONE);
    EXPECT_EQ(end.calls, 1);
    EXPECT_EQ(end.user, reinterpret_cast<intptr_t>(&end));
    RenderMs(500);
    EXPECT_EQ(end.calls, 1);
}

TEST_F(SequenceTest, LoopsVolumeAndPosition) {
    ASSERT_EQ(AIL_init_sequence(seq, image, 0), 1);
    SequenceEnd end;
    AIL_register_sequence_callback(seq, OnSequenceEnd);
    AIL_set_sequence_user_data(seq, 0, reinterpret_cast<intptr_t>(&end));
    AIL_set_sequence_loop_count(seq, 2);
    EXPECT_EQ(AIL_sequence_loop_count(seq), 2);
    AIL_start_sequence(seq);
    // The second time round, A4 sounds again at its start.
    std::vector<int16_t> out = RenderMs(3000);
    // The second pass starts at 2666 ms, so the window opens 100 ms into its A4.
    EXPECT_NEAR(Measure(out, kRate, 2766, 2950).hz, 440, 440 * 0.03);
    // Two passes end at about 5333 ms: at 3000 + 2300 = 5300 it still plays, at 5400 it is done.
    // The callback comes once for the whole, not once per pass.
    RenderMs(2300);
    EXPECT_EQ(AIL_sequence_status(seq), SMP_PLAYING);
    RenderMs(100);
    EXPECT_EQ(AIL_sequence_status(seq), SMP_DONE);
    EXPECT_EQ(end.calls, 1);

    // Volume 0 silences the channels; from a position, the next note plays
    // (notes under way there are not struck again).
    AIL_set_sequence_loop_count(seq, 0);
    AIL_start_sequence(seq);
    AIL_set_sequence_volume(seq, 0, 0);
    EXPECT_EQ(AIL_sequence_volume(seq), 0);
    out = RenderMs(400);
    EXPECT_LT(Measure(out, kRate, 100, 400).peak, 50);
    AIL_set_sequence_volume(seq, 127, 0);
    AIL_set_sequence_ms_position(seq, 450);
    out = RenderMs(500);
    // Sequence time started at 450 ms, so this window covers 550 to 900 ms of it, inside C5.
    EXPECT_NEAR(Measure(out, kRate, 100, 450).hz, 523.25, 523.25 * 0.03);
    AIL_end_sequence(seq);
    EXPECT_EQ(AIL_sequence_status(seq), SMP_DONE);
}

TEST_F(SequenceTest, DlsSetPlaysTheSequenceInstead) {
    // Note 69 of the set's one instrument is its 440 Hz sine; C5 (72) is
    // three semitones up.
    HDLSDEVICE dls = AIL_DLS_open(mdi, driver.dig, nullptr, 0, kRate, 16, 2);
    ASSERT_NE(dls, nullptr) << AIL_last_error();
    void* set = soundtest::Buffer(testenv::MinimalDls());
    HDLSFILEID file = AIL_DLS_load_memory(dls, set, 0);
    ASSERT_NE(file, nullptr) << AIL_last_error();
    AIL_DLS_compact(dls);
    ASSERT_EQ(AIL_init_sequence(seq, image, 0), 1);
    AIL_start_sequence(seq);
    const std::vector<int16_t> out = RenderMs(1000);
    const Measured a4 = Measure(out, kRate, 100, 450);
    EXPECT_NEAR(a4.hz, 440, 440 * 0.02);
    EXPECT_GT(a4.peak, 1000);
    // 440 * 2^(3/12) = 523.25.
    EXPECT_NEAR(Measure(out, kRate, 600, 950).hz, 523.25, 523.25 * 0.02);

    // Only DLS sets load; and the device goes before its driver.
    void* notDls = soundtest::Buffer(kXmi);
    EXPECT_EQ(AIL_DLS_load_memory(dls, notDls, 0), nullptr);
    EXPECT_EQ(AIL_DLS_load_memory(dls, kXmi.data(), 0), nullptr);  // not a sound buffer
    // The file is unloaded before the device closes, and the buffer it was loaded from is freed
    // after both. TearDown closes the MIDI driver later still.
    AIL_DLS_unload(dls, file);
    AIL_DLS_close(dls, 2);
    AIL_mem_free_lock(set);
    AIL_mem_free_lock(notDls);
}

TEST_F(SequenceTest, DamagedSequenceDoesNotLoad) {
    std::string cut = kXmi;
    // Low byte of the event length, which is 20 in the undamaged file.
    cut[kXmi.size() - 21] = 40;  // the events claim more than their form
    void* bad = soundtest::Buffer(cut);
    EXPECT_EQ(AIL_init_sequence(seq, bad, 0), 0);
    EXPECT_STRNE(AIL_last_error(), "");
    EXPECT_EQ(AIL_init_sequence(seq, kXmi.data(), 0), 0);  // not a sound buffer
    // With nothing loaded, a start does not make the sequence play; its status reads SMP_DONE.
    AIL_start_sequence(seq);
    EXPECT_EQ(AIL_sequence_status(seq), SMP_DONE);
    AIL_mem_free_lock(bad);
}

// Uses no fixture, so no digital driver is opened here; one left open by an earlier test would
// make this fail.
TEST(MidiDriver, NeedsAnOpenDigitalDriver) {
    EXPECT_EQ(AIL_open_XMIDI_driver(0), nullptr);
    EXPECT_STRNE(AIL_last_error(), "");
    EXPECT_EQ(AIL_DLS_open(nullptr, nullptr, nullptr, 0, 22050, 16, 2), nullptr);
}

}  // namespace
