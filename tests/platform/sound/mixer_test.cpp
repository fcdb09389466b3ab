// The software mixer through the sound library's voices, rendered offline.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/sound/soundtest.h"

using namespace platform;
using soundtest::OfflineDriver;

namespace {

// A voice playing image (a sound buffer) that the test frees.
struct Voice {
    HSAMPLE s;
    void* image;
    Voice(HDIGDRIVER dig, const std::string& wave) : s(AIL_allocate_sample_handle(dig)), image(soundtest::Buffer(wave)) {
        EXPECT_EQ(AIL_set_sample_file(s, image, 0), 1) << AIL_last_error();
    }
    // The handle is released before the buffer is freed, so no voice still points at freed memory.
    // The tests declare the driver first, so their voices are gone before it closes.
    ~Voice() {
        AIL_release_sample_handle(s);
        AIL_mem_free_lock(image);
    }
};

// One mono channel held at a single level, so an output frame shows the gain directly: 10000 in
// and 5000 out is a gain of one half.
std::string Constant(int16_t value, uint32_t frames, uint32_t rate) {
    return soundtest::Pcm16(std::vector<int16_t>(frames, value), 1, rate);
}

int g_ends = 0;
void CountEnd(HSAMPLE) { ++g_ends; }

// Each side's expected gain is volume times master times a pan factor that is full at the centre
// and falls only on the far side. Pan 0.25 keeps the left at 10000 and gives the right 2 * 0.25 =
// 0.5, so 5000; pan 0 silences the right.
TEST(SoundMixer, VolumePanAndMasterLevel) {
    struct Case {
        float volume, pan, master;
        int16_t left, right;
    } cases[] = {
        {1.0f, 0.5f, 1.0f, 10000, 10000}, {0.5f, 0.5f, 1.0f, 5000, 5000}, {0.5f, 0.0f, 1.0f, 5000, 0},
        {0.5f, 1.0f, 1.0f, 0, 5000},      {1.0f, 0.25f, 1.0f, 10000, 5000}, {1.0f, 0.5f, 0.5f, 5000, 5000},
        {0.0f, 0.5f, 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        OfflineDriver d(10000);
        ASSERT_TRUE(d.dig);
        Voice v(d.dig, Constant(10000, 100, 10000));
        AIL_set_digital_master_volume_level(d.dig, c.master);
        AIL_set_sample_volume_pan(v.s, c.volume, c.pan);
        AIL_start_sample(v.s);
        const auto out = d.Render(4);
        EXPECT_EQ(out[0], c.left) << c.volume << " " << c.pan << " " << c.master;
        EXPECT_EQ(out[1], c.right) << c.volume << " " << c.pan << " " << c.master;
    }
}

TEST(SoundMixer, TwoVoicesAddAndClip) {
    OfflineDriver d(10000);
    Voice a(d.dig, Constant(20000, 10, 10000)), b(d.dig, Constant(20000, 10, 10000));
    AIL_start_sample(a.s);
    AIL_start_sample(b.s);
    // 20000 + 20000 = 40000 does not fit 16 bits; the sum must stop at 32767 and not wrap to a
    // negative sample.
    EXPECT_EQ(d.Render(1)[0], 32767);
}

TEST(SoundMixer, LoopsEndAndStatus) {
    OfflineDriver d(10000);
    std::vector<int16_t> ramp;
    // Each frame of the ramp has its own value, so the output shows the position within the pass:
    // output frame 13 is frame 3 of the second pass, 300.
    for (int i = 0; i < 10; ++i) ramp.push_back(static_cast<int16_t>(i * 100));
    Voice v(d.dig, soundtest::Pcm16(ramp, 1, 10000));
    g_ends = 0;
    AIL_register_EOS_callback(v.s, CountEnd);
    AIL_set_sample_loop_count(v.s, 3);
    EXPECT_EQ(AIL_sample_status(v.s), SMP_DONE);
    AIL_start_sample(v.s);
    EXPECT_EQ(AIL_sample_status(v.s), SMP_PLAYING);
    const auto out = d.Render(40);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(out[2 * i], (i % 10) * 100) << i;
    for (int i = 30; i < 40; ++i) ASSERT_EQ(out[2 * i], 0) << i;
    EXPECT_EQ(AIL_sample_status(v.s), SMP_DONE);
    EXPECT_EQ(g_ends, 1);
    d.Render(10);
    EXPECT_EQ(g_ends, 1);  // once per end

    AIL_set_sample_loop_count(v.s, 0);  // endless
    AIL_start_sample(v.s);
    d.Render(1000);
    EXPECT_EQ(AIL_sample_status(v.s), SMP_PLAYING);
    AIL_stop_sample(v.s);
    EXPECT_EQ(AIL_sample_status(v.s), SMP_STOPPED);
    EXPECT_EQ(d.Render(3)[0], 0);
    AIL_resume_sample(v.s);
    EXPECT_EQ(AIL_sample_status(v.s), SMP_PLAYING);
    AIL_end_sample(v.s);
    EXPECT_EQ(AIL_sample_status(v.s), SMP_DONE);
    EXPECT_EQ(g_ends, 1);  // ending by hand calls nothing
}

TEST(SoundMixer, MillisecondPositions) {
    OfflineDriver d(10000);
    Voice v(d.dig, Constant(1000, 20000, 10000));  // 2 s
    AIL_start_sample(v.s);
    // 5000 frames at 10000 per second are 500 ms; after the jump to 1900 ms, 500 more frames give
    // 1950.
    d.Render(5000);
    int32_t total = 0, current = 0;
    AIL_sample_ms_position(v.s, &total, &current);
    EXPECT_EQ(total, 2000);
    EXPECT_EQ(current, 500);
    AIL_set_sample_ms_position(v.s, 1900);
    d.Render(500);
    AIL_sample_ms_position(v.s, &total, &current);
    EXPECT_EQ(current, 1950);
    AIL_set_sample_ms_position(v.s, 99999);  // clamped to the end
    d.Render(1);
    EXPECT_EQ(AIL_sample_status(v.s), SMP_DONE);
}

TEST(SoundMixer, SourceRateIsConverted) {
    OfflineDriver d(20000);
    std::vector<int16_t> steps = {0, 1000, 2000, 3000};
    Voice v(d.dig, soundtest::Pcm16(steps, 1, 10000));
    AIL_start_sample(v.s);
    const auto out = d.Render(6);
    // The source advances half a frame per output frame: output 1 lies at 0.5, between 0 and 1000,
    // so 500. Six frames reach position 2.5, still short of the last source frame.
    const int16_t expect[] = {0, 500, 1000, 1500, 2000, 2500};  // linear between source frames
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[2 * i], expect[i]) << i;
}

TEST(SoundMixer, VolumeRampFilter) {
    OfflineDriver d(10000);
    Voice v(d.dig, Constant(10000, 1000, 10000));
    HPROVIDER ramp = 0;
    ASSERT_EQ(AIL_find_filter("Volume Ramp Filter", &ramp), 1);
    EXPECT_EQ(AIL_find_filter("Echo", &ramp), 0);
    ASSERT_EQ(AIL_set_sample_processor(v.s, 1, ramp), 1);
    AIL_start_sample(v.s);
    float zero = 0.0f, one = 1.0f, ms = 10.0f, target = 0.0f, at = -1.0f;
    // A ramp time of 0 before the target 1 puts the level at full at once; the second pair then
    // starts a fall to 0 over 10 ms.
    AIL_sample_stage_property(v.s, 1, "Ramp Time", nullptr, &zero, nullptr);
    AIL_sample_stage_property(v.s, 1, "Ramp To", nullptr, &one, nullptr);
    AIL_sample_stage_property(v.s, 1, "Ramp Time", nullptr, &ms, nullptr);  // 100 frames
    AIL_sample_stage_property(v.s, 1, "Ramp To", nullptr, &target, nullptr);
    auto out = d.Render(50);
    // The level moves before a frame is scaled: frame 0 is already at 0.99, so 9900, and frame 49
    // at 0.5.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(out[2 * i], std::lround(10000 * (1.0 - (i + 1) / 100.0))) << i;
    AIL_sample_stage_property(v.s, 1, "Ramp At", &at, &zero, nullptr);
    EXPECT_FLOAT_EQ(at, 0.5f);
    // 50 frames of the ramp are left; the other 10 show that the level stays at the target.
    out = d.Render(60);
    EXPECT_EQ(out[2 * 59], 0);
    AIL_sample_stage_property(v.s, 1, "Ramp At", &at, &zero, nullptr);
    EXPECT_EQ(at, 0.0f);
}

TEST(SoundMixer, LowPassFilterDampsHighFrequencies) {
    OfflineDriver d(10000);
    std::vector<int16_t> nyquist(2000), dc(2000, 10000);
    // The sign flips with each frame, which is 5000 Hz, the highest frequency a rate of 10000 can
    // carry.
    for (size_t i = 0; i < nyquist.size(); ++i) nyquist[i] = i & 1 ? -10000 : 10000;
    Voice hi(d.dig, soundtest::Pcm16(nyquist, 1, 10000));
    AIL_set_sample_low_pass_cut_off(hi.s, 200.0f);
    AIL_start_sample(hi.s);
    auto out = d.Render(1000);
    int peak = 0;
    for (int i = 500; i < 1000; ++i) peak = std::max(peak, std::abs(out[2 * i]));
    EXPECT_LT(peak, 1500);
    // Half of this wave is unplayed; without the end it would be mixed into the next measurement.
    AIL_end_sample(hi.s);

    Voice low(d.dig, soundtest::Pcm16(dc, 1, 10000));
    AIL_set_sample_low_pass_cut_off(low.s, 200.0f);
    AIL_start_sample(low.s);
    out = d.Render(1000);
    EXPECT_NEAR(out[2 * 999], 10000, 5);
}

TEST(SoundMixer, EightBitOutput) {
    OfflineDriver d(10000, 8, 2);
    Voice v(d.dig, Constant(5000, 10, 10000));
    AIL_start_sample(v.s);
    uint8_t out[8];
    ail_test::Render(d.dig, out, 4);
    // 8-bit samples are unsigned with silence at 128: 5000 >> 8 is 19, so 147.
    EXPECT_EQ(out[0], (5000 >> 8) + 128);
    EXPECT_EQ(out[1], (5000 >> 8) + 128);
}

TEST(SoundDriver, OpenFailures) {
    ail_test::SetOffline(true);
    EXPECT_EQ(AIL_open_digital_driver(44100, 12, 2, 0), nullptr);
    EXPECT_EQ(AIL_open_digital_driver(44100, 16, 3, 0), nullptr);
    EXPECT_EQ(AIL_open_digital_driver(1000, 16, 2, 0), nullptr);
    ail_test::SetFailingRates({44100, 32000});
    EXPECT_EQ(AIL_open_digital_driver(44100, 16, 2, 0), nullptr);
    EXPECT_STRNE(AIL_last_error(), "");
    HDIGDRIVER dig = AIL_open_digital_driver(22050, 16, 2, 0);
    EXPECT_NE(dig, nullptr);
    AIL_close_digital_driver(dig);
    ail_test::SetFailingRates({});
    ail_test::SetOffline(false);

    // An audio driver that does not exist makes every open fail.
    AIL_shutdown();
    // The shutdown above makes the next open start SDL's audio anew, which is when this variable
    // is read.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(AIL_open_digital_driver(22050, 16, 2, 0), nullptr);
    EXPECT_NE(std::string(AIL_last_error()).find("audio"), std::string::npos);
    unsetenv("SDL_AUDIODRIVER");
    AIL_shutdown();
}

// The first image is a valid wave in ordinary memory and the second is sound memory without a
// wave, so each refusal has one cause.
TEST(SoundDriver, SampleFileMustBeAWaveInASoundBuffer) {
    OfflineDriver d(10000);
    HSAMPLE s = AIL_allocate_sample_handle(d.dig);
    const std::string wave = Constant(1, 4, 10000);
    EXPECT_EQ(AIL_set_sample_file(s, wave.data(), 0), 0);  // not from the sound allocator
    void* junk = soundtest::Buffer("MThd not a wave");
    EXPECT_EQ(AIL_set_sample_file(s, junk, 0), 0);
    AIL_mem_free_lock(junk);
    AIL_release_sample_handle(s);
}

} // namespace
