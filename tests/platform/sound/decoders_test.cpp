// File typing and the decoders of the sound library: wave (PCM and IMA
// ADPCM), MP3 and Ogg Vorbis, against fixtures written here and a small
// MP3 made with lame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/platform/sound/soundtest.h"
#include "tests/support/soundfixtures.h"

using namespace platform;
using soundtest::Buffer;
using soundtest::Le;
using soundtest::Wave;

namespace {

// An IMA ADPCM encoder; reconstructed holds what a decoder must give back.
std::string EncodeIma(const std::vector<int16_t>& in, int blockAlign, std::vector<int16_t>& reconstructed) {
    // How far each nibble moves the step index: magnitudes 0 to 3 lower it by 1, 4 to 7 raise it
    // by 2 to 8. Bit 3 is the sign, so the second half repeats the first.
    static const int kIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
    // The standard IMA step sizes; the index into them is clamped to 0..88 after each nibble.
    static const int kStep[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,
                                  23,    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,
                                  73,    80,    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,
                                  230,   253,   279,   307,   337,   371,   408,   449,   494,   544,   598,   658,
                                  724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
                                  2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,
                                  7132,  7845,  8630,  9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350,
                                  22385, 24623, 27086, 29794, 32767};
    // A mono block has a 4-byte header that carries one sample itself, then two samples per byte:
    // 256 bytes give 252 * 2 + 1 = 505.
    const size_t perBlock = (blockAlign - 4) * 2 + 1;
    std::string out;
    reconstructed.clear();
    int index = 0;
    // Only whole blocks are written; left-over samples are dropped. The predictor restarts from
    // the input at each block, while the step index carries over and is stored in the header.
    for (size_t start = 0; start + perBlock <= in.size(); start += perBlock) {
        int pred = in[start];
        out += Le(static_cast<uint16_t>(pred), 2);
        out.push_back(static_cast<char>(index));
        out.push_back('\0');
        reconstructed.push_back(static_cast<int16_t>(pred));
        uint8_t byte = 0;
        for (size_t i = 1; i < perBlock; ++i) {
            const int step = kStep[index];
            int diff = in[start + i] - pred, nibble = 0;
            if (diff < 0) {
                nibble = 8;
                diff = -diff;
            }
            // d rebuilds the difference as a decoder will, from the chosen bits. With step 7 and
            // diff 11, d starts at 0, bit 4 takes 7 and leaves 4, bit 2 takes 3 and leaves 1, and
            // bit 1 takes 1, so the nibble is 7 and d is 11.
            int d = step >> 3;
            if (diff >= step) { nibble |= 4; diff -= step; d += step; }
            if (diff >= step >> 1) { nibble |= 2; diff -= step >> 1; d += step >> 1; }
            if (diff >= step >> 2) { nibble |= 1; d += step >> 2; }
            // Moves by the rebuilt difference, not the true one, so that the encoder stays in step
            // with the decoder and rounding errors do not build up.
            pred += (nibble & 8) ? -d : d;
            pred = std::max(-32768, std::min(32767, pred));
            index = std::max(0, std::min(88, index + kIndex[nibble]));
            reconstructed.push_back(static_cast<int16_t>(pred));
            // The earlier sample goes in the low nibble. An even number of samples follows the
            // header one, so no half-filled byte is left at the end of a block.
            if (i & 1) {
                byte = static_cast<uint8_t>(nibble);
            } else {
                out.push_back(static_cast<char>(byte | nibble << 4));
            }
        }
    }
    return out;
}

// Decodes a sound buffer's wave image back to samples.
std::vector<int16_t> Samples(void* image, AILSOUNDINFO& info) {
    // A failure here does not stop the caller, since ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_EQ(AIL_WAV_info(image, &info), 1) << AIL_last_error();
    const auto* p = static_cast<const uint8_t*>(info.data_ptr);
    std::vector<int16_t> s(info.data_len / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(p[2 * i] | p[2 * i + 1] << 8);
    return s;
}

// A missing file gives an empty string, not an error, so callers have to check for that.
std::string ReadFixture(const char* name) {
    std::ifstream f(std::string(CASINO_SOURCE_DIR) + "/tests/platform/sound/fixtures/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(SoundFiles, FileTypes) {
    const std::string pcm = Wave(1, 1, 8000, 16, 2, "abcd");
    // The last argument extends the format chunk: 2 more bytes follow, and they hold 505, the
    // samples in a 256-byte mono block.
    const std::string adpcm = Wave(17, 1, 8000, 4, 256, std::string(256, '\0'), Le(2, 2) + Le(505, 2));
    struct Case {
        const char* name;
        std::string bytes;
        int type;
    } cases[] = {
        {"pcm wave", pcm, 1},
        {"adpcm wave", adpcm, 2},
        {"other wave", Wave(85, 1, 8000, 16, 2, "abcd"), 0},
        {"midi", "MThd" + Le(6, 4) + std::string(6, '\0'), 5},
        {"xmidi", "FORM" + Le(10, 4) + "XDIRINFO" + std::string(20, '\0'), 6},
        {"xmidi with dls", "FORM" + Le(10, 4) + "XDIRINFO" + "RIFF" + Le(4, 4) + "DLS ", 7},
        {"dls", "RIFF" + Le(4, 4) + "DLS " + std::string(8, '\0'), 9},
        {"ogg vorbis", testenv::OggVorbisSine(440, 22050, 1000), 16},
        {"mp3 id3", "ID3\x03" + std::string(20, '\0'), 13},
        {"mp3 frame", std::string("\xFF\xFB\x90\x64") + std::string(100, '\0'), 13},
        {"text", "hello world", 0},
        {"short", "RI", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AIL_file_type(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.type) << c.name;
    }
    EXPECT_EQ(AIL_file_type(nullptr, 10), 0);
}

TEST(SoundFiles, ImaAdpcmFixedBlock) {
    // Predictor 0, step index 0, then eight nibbles of 7.
    const std::string block = std::string("\0\0\0\0", 4) + std::string(4, '\x77');
    // Eight bytes are 4 of header and 4 of data, hence 8 nibbles and, with the predictor, 9
    // samples.
    void* image = Buffer(Wave(17, 1, 8000, 4, 8, block, Le(2, 2) + Le(9, 2)));
    AILSOUNDINFO info;
    ASSERT_EQ(AIL_WAV_info(image, &info), 1) << AIL_last_error();
    EXPECT_EQ(info.format, 17);
    EXPECT_EQ(info.samples, 9u);
    void* out = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(AIL_decompress_ADPCM(&info, &out, &size), 1);
    AILSOUNDINFO pcm;
    const std::vector<int16_t> got = Samples(out, pcm);
    EXPECT_EQ(pcm.format, 1);
    // Nibble 7 adds step/8 + step + step/2 + step/4, each rounded down, and raises the index by 8.
    // Step 7 gives 0 + 7 + 3 + 1 = 11, step 16 then gives 2 + 16 + 8 + 4 = 30 for 41, and step 34
    // gives 63 for 104.
    EXPECT_EQ(got, (std::vector<int16_t>{0, 11, 41, 104, 240, 533, 1164, 2521, 5431}));
    AIL_mem_free_lock(out);
    AIL_mem_free_lock(image);
}

TEST(SoundFiles, ImaAdpcmRoundTrip) {
    // 505 * 8 samples fill eight blocks exactly, so the encoder drops none.
    const auto sine = soundtest::Sine(440, 22050, 505 * 8, 15000);
    std::vector<int16_t> expect;
    const std::string data = EncodeIma(sine, 256, expect);
    void* image = Buffer(Wave(17, 1, 22050, 4, 256, data, Le(2, 2) + Le(505, 2)));
    AILSOUNDINFO info;
    ASSERT_EQ(AIL_WAV_info(image, &info), 1);
    void* out = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(AIL_decompress_ADPCM(&info, &out, &size), 1);
    AILSOUNDINFO pcm;
    const auto got = Samples(out, pcm);
    // ADPCM is lossy, so the result is held against the encoder's own reconstruction and not
    // against the sine.
    EXPECT_EQ(got, expect);
    EXPECT_EQ(pcm.rate, 22050u);
    AIL_mem_free_lock(out);
    AIL_mem_free_lock(image);
}

TEST(SoundFiles, DamagedWavesFail) {
    const std::string good = Wave(1, 1, 8000, 16, 2, "abcd");
    // The size fields sit at byte 4 and, with four bytes of data, 8 bytes before the end. A mono
    // ADPCM block of 4 bytes has room for the header alone; a stereo block of 13 leaves 5 after
    // its two headers, which does not divide into 4-byte groups for each channel.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"riff size too big", good.substr(0, 4) + Le(1000, 4) + good.substr(8)},
        {"chunk size too big", good.substr(0, good.size() - 8) + Le(1000, 4) + "abcd"},
        {"three channels", Wave(1, 3, 8000, 16, 6, "abcdef")},
        {"rate too low", Wave(1, 1, 1000, 16, 2, "abcd")},
        {"rate too high", Wave(1, 1, 400000, 16, 2, "abcd")},
        {"24 bits", Wave(1, 1, 8000, 24, 3, "abc")},
        {"adpcm block too small", Wave(17, 1, 8000, 4, 4, "abcd")},
        {"adpcm block uneven", Wave(17, 2, 8000, 4, 13, std::string(13, '\0'))},
        {"no data", "RIFF" + Le(4, 4) + "WAVE"},
    };
    for (const Case& c : cases) {
        void* image = Buffer(c.bytes);
        AILSOUNDINFO info;
        EXPECT_EQ(AIL_WAV_info(image, &info), 0) << c.name;
        EXPECT_STRNE(AIL_last_error(), "") << c.name;
        AIL_mem_free_lock(image);
    }
}

TEST(SoundFiles, CompressedStreamsDecodeToPcm) {
    // Both are mono at 22050 Hz; the mp3 (0.25 s of a 440 Hz sine, made with
    // lame) is measured away from its encoder delay and padding.
    const std::string ogg = testenv::OggVorbisSine(1000, 22050, 11025);
    const std::string mp3 = ReadFixture("sine440.mp3");
    ASSERT_FALSE(mp3.empty());
    EXPECT_EQ(AIL_file_type(mp3.data(), static_cast<uint32_t>(mp3.size())), 13);
    struct Case {
        const char* name;
        const std::string& bytes;
        // The Ogg length must be exact; the MP3 has only a lower bound, because its encoder adds
        // padding.
        size_t minSamples, maxSamples;
        double hz, tolerance;
        size_t skipFront, skipBack;
    } cases[] = {
        {".ogg", ogg, 11025, 11025, 1000, 20, 0, 0},
        {"x.MP3", mp3, 5000, SIZE_MAX, 440, 15, 2000, 1000},
    };
    for (const Case& c : cases) {
        void* out = nullptr;
        uint32_t size = 0;
        // The name supplies the type: a bare suffix is enough, and its letter case does not
        // matter.
        ASSERT_EQ(AIL_decompress_ASI(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.name, &out, &size,
                                     nullptr),
                  1)
            << c.name << ": " << AIL_last_error();
        AILSOUNDINFO info;
        const auto s = Samples(out, info);
        EXPECT_EQ(info.rate, 22050u) << c.name;
        EXPECT_EQ(info.channels, 1) << c.name;
        EXPECT_GE(s.size(), c.minSamples) << c.name;
        EXPECT_LE(s.size(), c.maxSamples) << c.name;
        // EXPECT_GE does not stop the test, and skipping 3000 samples of a shorter result could
        // wrap the unsigned length.
        if (s.size() >= c.minSamples) {
            EXPECT_NEAR(soundtest::Frequency(s.data() + c.skipFront, s.size() - c.skipFront - c.skipBack, 1, 22050),
                        c.hz, c.tolerance)
                << c.name;
        }
        AIL_mem_free_lock(out);
    }
}

TEST(SoundFiles, DamagedOrUnknownStreamsAreRefused) {
    const std::string ogg = testenv::OggVorbisSine(1000, 22050, 11025);
    const std::string junk(4000, '\x55');
    // The second case is an intact Ogg stream refused for its suffix; the junk holds no 0xFF byte,
    // so no MP3 frame can start in it.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {".ogg", ogg.substr(0, 200)},  // cut inside the headers
        {".wma", ogg},
        {".mp3", junk},
    };
    for (const Case& c : cases) {
        void* out = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(AIL_decompress_ASI(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.name, &out, &size,
                                     nullptr),
                  0)
            << c.name;
    }
}

TEST(SoundFiles, ReadsThroughTheFileLayer) {
    const std::string dir = ::testing::TempDir() + "soundfiles_case";
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/Sounds'").c_str());
    const std::string wave = Wave(1, 1, 8000, 16, 2, "abcd");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(dir + "/Sounds/Beep.wav", std::ios::binary) << wave;
    // Backslashes and different letter case: the library must still find Sounds/Beep.wav on a
    // case-sensitive file system.
    const std::string name = dir + "\\sounds\\BEEP.WAV";
    EXPECT_EQ(AIL_file_size(name.c_str()), static_cast<int32_t>(wave.size()));
    // With no destination given, the library allocates the block, which can be asked for its size;
    // the caller frees it.
    void* data = AIL_file_read(name.c_str(), nullptr);
    ASSERT_NE(data, nullptr);
    uint32_t size = 0;
    EXPECT_TRUE(AIL_mem_block_size(data, &size));
    EXPECT_EQ(std::string(static_cast<char*>(data), size), wave);
    AIL_mem_free_lock(data);
    EXPECT_EQ(AIL_file_size((dir + "/none.wav").c_str()), -1);
    EXPECT_EQ(AIL_file_read((dir + "/none.wav").c_str(), nullptr), nullptr);
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
