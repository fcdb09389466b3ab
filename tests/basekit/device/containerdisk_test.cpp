// The whole road of a sound effect: a sample container loads a file from the
// disk or from a packed archive, and SDL's "disk" audio driver writes what
// the mixer made of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basekit/device/music.h"
#include "basekit/device/samplecontainer.h"
#include "basekit/resources/virtualfilemanager.h"
#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/files/fileutil.h"
#include "tests/basekit/device/milestest.h"
#include "tests/support/soundfixtures.h"
#include "tests/support/testenv.h"

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string MonoWave(const std::vector<int16_t>& samples, uint32_t rate) {
    std::string data;
    for (int16_t s : samples) data += Le(static_cast<uint16_t>(s), 2);
    std::string fmt = Le(1, 2) + Le(1, 2) + Le(rate, 4) + Le(rate * 2, 4) + Le(2, 2) + Le(16, 2);
    std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(static_cast<uint32_t>(data.size()), 4) + data;
    return "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body;
}

// Where the sound is in a stereo 16-bit output: the frames from the first
// to the last that is not silent.
struct Heard {
    size_t first = 0, frames = 0;
    int peak = 0;
    double hz = 0;
};

Heard Analyse(const std::string& raw, uint32_t rate) {
    const auto* pcm = reinterpret_cast<const int16_t*>(raw.data());
    const size_t total = raw.size() / 4;
    Heard h;
    size_t last = 0;
    bool any = false;
    for (size_t i = 0; i < total; ++i) {
        if (pcm[2 * i] == 0 && pcm[2 * i + 1] == 0) continue;
        if (!any) h.first = i;
        any = true;
        last = i;
        h.peak = std::max(h.peak, std::abs(static_cast<int>(pcm[2 * i + 1])));
    }
    if (!any) return h;
    h.frames = last - h.first + 1;
    // Away from the edges, where compressed sounds fade in and out.
    const size_t margin = h.frames / 4;
    h.hz = testenv::Frequency(pcm + 2 * (h.first + margin), h.frames - 2 * margin, 2, rate);
    return h;
}

class ContainerDiskTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        FoundationTest::TearDown();
    }
    // Plays the file once through a container of its own and returns the output.
    std::string PlayOnce(const std::string& name, const std::string& raw) {
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        {
            CSampleContainer c(0);
            EXPECT_EQ(c.Load(1, name.c_str(), "Effects"), 1) << name;
            EXPECT_TRUE(CMiles::IsDriverOpen());
            EXPECT_EQ(c.Play(1, 0, 0), 1);
            // A guard only: the disk driver without delay is done in milliseconds.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (c.IsPlaying(1, 1) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            EXPECT_EQ(c.IsPlaying(1, 1), 0) << name;
        }  // the last sound object closes the driver, which flushes its file
        return ReadBytes(raw);
    }
};

TEST_F(ContainerDiskTest, WaveMp3AndVorbisPlayFromDiskAndFromAnArchive) {
    const std::string wav = MonoWave(testenv::Sine(1000, 22050, 4410, 16000), 22050);  // 0.2 s
    const std::string ogg = testenv::OggVorbisSine(660, 22050, 11025);                 // 0.5 s
    const std::string mp3 = ReadBytes(std::string(CASINO_SOURCE_DIR) + "/tests/platform/sound/fixtures/sine440.mp3");
    ASSERT_FALSE(ogg.empty());
    ASSERT_FALSE(mp3.empty());  // 0.25 s of 440 Hz made with lame

    // The disk copies, and archive entries of other names (the Vorbis one
    // stored scrambled, as the packer may leave it).
    std::ofstream("tone.wav", std::ios::binary) << wav;
    std::ofstream("tone.ogg", std::ios::binary) << ogg;
    std::ofstream("tone.mp3", std::ios::binary) << mp3;
    std::ofstream("scrambled.ogg", std::ios::binary) << ogg;
    ASSERT_EQ(xCryptFile("scrambled.ogg"), 1);
    {
        CArchive archive;
        ASSERT_EQ(archive.OpenNew("sounds.wpk"), 1);
        ASSERT_EQ(archive.AddFile("tone.wav", "packed\\tone.wav", 1, 0), 1);
        ASSERT_EQ(archive.AddFile("scrambled.ogg", "packed\\tone.ogg", 1, 0), 1);
        ASSERT_EQ(archive.AddFile("tone.mp3", "packed\\tone.mp3", 1, 0), 1);
        archive.Close();
    }
    ASSERT_TRUE(VirtualFileManager::Instance().OpenArchive("sounds.wpk", false));

    const uint32_t rate = 44100;  // the first rate the sound objects ask for
    struct Case {
        std::string name;
        double hz;
        size_t minFrames, maxFrames;
    } cases[] = {
        {"tone.wav", 1000, 8818, 8822},
        {"packed\\tone.wav", 1000, 8818, 8822},
        {"tone.ogg", 660, 21900, 22060},
        {"packed\\tone.ogg", 660, 21900, 22060},
        {"tone.mp3", 440, 9000, 20000},
        {"packed\\tone.mp3", 440, 9000, 20000},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string raw = PlayOnce(c.name, "out" + std::to_string(n++) + ".raw");
        const Heard h = Analyse(raw, rate);
        EXPECT_GE(h.frames, c.minFrames);
        EXPECT_LE(h.frames, c.maxFrames);
        EXPECT_GT(h.peak, 4000);
        EXPECT_NEAR(h.hz, c.hz, c.hz * 0.03);
    }
    VirtualFileManager::Instance().CloseArchive("sounds.wpk");
}

// Music: an MP3 stream and a MIDI piece (as an XMIDI sequence on the
// SoundFont), each played once to its end.
TEST_F(ContainerDiskTest, MusicStreamAndSequencePlayToTheirEnd) {
    std::ofstream("theme.mp3", std::ios::binary)
        << ReadBytes(std::string(CASINO_SOURCE_DIR) + "/tests/platform/sound/fixtures/sine440.mp3");
    std::ofstream("theme.mid", std::ios::binary) << testenv::TwoNoteMidi();
    const struct {
        const char* name;
        size_t minFrames;
    } cases[] = {{"theme.mp3", 9000}, {"theme.mid", 44100}};
    // A millisecond between buffers (still 20 times real time) leaves the
    // main thread room for its many calls into the library.
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string raw = "music" + std::to_string(n++) + ".raw";
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        {
            CMilesMusic m;
            ASSERT_EQ(m.Load(c.name), 1);
            m.SetLoopCount(1);
            ASSERT_EQ(m.Start(0, 0), 1);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!m.GetAtEnd() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            EXPECT_EQ(m.GetAtEnd(), 1);
            EXPECT_EQ(m.IsPlaying(), 0);
        }
        const Heard h = Analyse(ReadBytes(raw), 44100);
        EXPECT_GE(h.frames, c.minFrames);
        EXPECT_GT(h.peak, 1000);
    }
}

} // namespace
