// Streams, and the whole road through SDL's "disk" audio driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/platform/sound/soundtest.h"

using namespace platform;

namespace {

class SoundFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ::testing::TempDir() + "soundstream_" + std::to_string(getpid());
        // A directory left over by a run with the same process id is removed first; the Music
        // folder is needed by the stream test.
        std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/Music'").c_str());
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string dir_;
};

struct EndRecord {
    int calls = 0;
    intptr_t user = 0;
};

// The callback receives only the stream, so the record's address travels in user data slot 0; the
// record must live as long as the stream can end.
void OnStreamEnd(HSTREAM st) {
    auto* r = reinterpret_cast<EndRecord*>(AIL_stream_user_data(st, 0));
    ++r->calls;
    r->user = AIL_stream_user_data(st, 0);
}

TEST_F(SoundFilesTest, StreamPlaysLoopsAndReportsItsEnd) {
    // The temporary file object closes at the end of the statement, so the wave is completely
    // written before the stream opens it.
    std::ofstream(dir_ + "/Music/Theme.wav", std::ios::binary)
        << soundtest::Pcm16(std::vector<int16_t>(100, 3000), 1, 10000);
    soundtest::OfflineDriver d(10000);
    // The file is Music/Theme.wav: it must be found despite the backslashes and the different
    // case.
    HSTREAM st = AIL_open_stream(d.dig, (dir_ + "\\music\\theme.WAV").c_str(), 0);
    ASSERT_NE(st, nullptr) << AIL_last_error();
    EndRecord rec;
    AIL_register_stream_callback(st, OnStreamEnd);
    AIL_set_stream_user_data(st, 0, reinterpret_cast<intptr_t>(&rec));
    AIL_set_stream_loop_count(st, 2);
    EXPECT_EQ(AIL_stream_loop_count(st), 2);
    AIL_start_stream(st);
    EXPECT_EQ(AIL_stream_status(st), SMP_PLAYING);
    // 100 frames last 10 ms and play twice. After 150 frames the stream is 50 into the second
    // pass, so the position is 5 ms, not 15.
    auto out = d.Render(150);
    EXPECT_EQ(out[2 * 149], 3000);
    int32_t total = 0, current = 0;
    AIL_stream_ms_position(st, &total, &current);
    EXPECT_EQ(total, 10);
    EXPECT_EQ(current, 5);
    AIL_pause_stream(st, 1);
    EXPECT_EQ(AIL_stream_status(st), SMP_STOPPED);
    EXPECT_EQ(d.Render(10)[0], 0);
    AIL_pause_stream(st, 0);
    // The paused frames did not use up the sound: 50 of the 200 are left, so index 49 is the last
    // one heard and 50 is silent.
    out = d.Render(100);
    EXPECT_EQ(out[2 * 49], 3000);
    EXPECT_EQ(out[2 * 50], 0);
    EXPECT_EQ(AIL_stream_status(st), SMP_DONE);
    EXPECT_EQ(rec.calls, 1);
    EXPECT_EQ(rec.user, reinterpret_cast<intptr_t>(&rec));
    AIL_set_stream_ms_position(st, 0);
    AIL_close_stream(st);

    EXPECT_EQ(AIL_open_stream(d.dig, (dir_ + "/none.mp3").c_str(), 0), nullptr);
    std::ofstream(dir_ + "/bad.mus", std::ios::binary) << "not a sound";
    EXPECT_EQ(AIL_open_stream(d.dig, (dir_ + "/bad.mus").c_str(), 0), nullptr);
    EXPECT_STRNE(AIL_last_error(), "");
}

// A driver that cannot be opened takes the audio system it started down
// again: the next open uses the audio driver named then.
TEST_F(SoundFilesTest, FailedOpenLeavesTheChoiceOfAudioDriverToTheNextOpen) {
    struct Environment {
        ~Environment() {
            unsetenv("SDL_AUDIODRIVER");
            unsetenv("SDL_DISKAUDIOFILE");
        }
    } restore;
    const std::string raw = dir_ + "/out.raw";
    AIL_shutdown();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    // The folder does not exist, so the disk driver is chosen but cannot open its output file.
    setenv("SDL_DISKAUDIOFILE", (dir_ + "/no/such/folder/out.raw").c_str(), 1);
    EXPECT_EQ(AIL_open_digital_driver(22050, 16, 2, 0), nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // This path could be written, so a disk driver still in use would leave a file there; the
    // dummy driver leaves none.
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    HDIGDRIVER dig = AIL_open_digital_driver(22050, 16, 2, 0);
    EXPECT_NE(dig, nullptr) << AIL_last_error();
    AIL_close_digital_driver(dig);
    AIL_shutdown();
    EXPECT_FALSE(std::ifstream(raw).good()) << "the disk driver was still in use";
}

// The mixer runs in SDL's audio callback: the disk driver writes what it
// mixed to a file, at once when its delay is 0.
TEST_F(SoundFilesTest, DiskDriverWritesTheMixedSound) {
    const std::string raw = dir_ + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    // SDL picks its driver when its audio starts, so anything still running is shut down before
    // the open.
    AIL_shutdown();
    HDIGDRIVER dig = AIL_open_digital_driver(22050, 16, 2, 0);
    ASSERT_NE(dig, nullptr) << AIL_last_error();
    HSAMPLE s = AIL_allocate_sample_handle(dig);
    // 200 ms of sound: 4410 frames at 22050 per second. Volume 0.5 at the centre turns the
    // amplitude 16000 into the 8000 expected below.
    void* image = soundtest::Buffer(soundtest::Pcm16(soundtest::Sine(1000, 22050, 4410, 16000), 1, 22050));
    ASSERT_EQ(AIL_set_sample_file(s, image, 0), 1);
    AIL_set_sample_volume_pan(s, 0.5f, 0.5f);
    AIL_start_sample(s);
    // A guard only: the disk driver with no delay finishes in milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (AIL_sample_status(s) == SMP_PLAYING && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(AIL_sample_status(s), SMP_DONE);
    // The audio callback may run until the driver is closed, so the image is freed only after the
    // voice and the driver are gone.
    AIL_release_sample_handle(s);
    AIL_close_digital_driver(dig);
    AIL_shutdown();
    AIL_mem_free_lock(image);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");

    std::ifstream f(raw, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string bytes = ss.str();
    // A frame is two 16-bit samples, 4 bytes, so the sound alone needs 17640 bytes.
    ASSERT_GE(bytes.size(), 4410u * 4);
    const auto* pcm = reinterpret_cast<const int16_t*>(bytes.data());
    const size_t frames = bytes.size() / 4;
    // The callback runs from the open on, so the file may begin with silence from before the start
    // of the voice.
    size_t first = 0;
    while (first < frames && pcm[2 * first] == 0 && pcm[2 * first + 1] == 0) ++first;
    ASSERT_LE(first + 4410, frames);
    int peak = 0;
    for (size_t i = first; i < first + 4410; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(pcm[2 * i])));
        ASSERT_EQ(pcm[2 * i], pcm[2 * i + 1]);  // centred
    }
    EXPECT_NEAR(peak, 8000, 10);
    EXPECT_NEAR(soundtest::Frequency(pcm + 2 * first, 4410, 2, 22050), 1000, 10);
    for (size_t i = first + 4410; i < frames; ++i) ASSERT_EQ(pcm[2 * i], 0) << i;
}

} // namespace
