// The AVI reader over files built byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "basekit/video/avistream.h"
#include "tests/support/testenv.h"

namespace {

// A little-endian byte builder for RIFF files.
struct Riff {
    // The bytes so far. Each method appends to them and returns the builder, so calls chain in
    // file order.
    std::string b;
    Riff& id(const char* fourcc) {
        // Takes exactly four characters, without a terminator; a shorter string would be read past
        // its end.
        b.append(fourcc, 4);
        return *this;
    }
    Riff& u32(uint32_t v) {
        // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    Riff& u16(uint16_t v) {
        b.push_back(static_cast<char>(v));
        b.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    Riff& bytes(const std::string& s) {
        b += s;
        return *this;
    }
    // A chunk with its data, padded to an even length.
    Riff& chunk(const char* fourcc, const std::string& data) {
        // The size field holds the length without the padding. "audio" is stored with size 5 but
        // takes 6 bytes, so a reader has to round up to find the next chunk.
        id(fourcc).u32(static_cast<uint32_t>(data.size())).bytes(data);
        if (data.size() & 1) b.push_back('\0');
        return *this;
    }
};

std::string MainHeader(uint32_t width, uint32_t height, uint32_t suggested) {
    Riff r;
    // The AVI main header of fourteen 32-bit fields, 56 bytes. Its frame count says 2 while the
    // sample file holds 3 frames, so the tests see whether the reader counts the chunks or
    // believes the header.
    r.u32(40000).u32(100000).u32(0).u32(0x10).u32(2).u32(0).u32(2).u32(suggested).u32(width).u32(height);
    r.u32(0).u32(0).u32(0).u32(0);
    return r.b;
}

std::string StreamHeader(const char* type, const char* handler, uint32_t scale, uint32_t rate) {
    Riff r;
    // The frame rate of a stream is rate / scale: 25 / 1 for the video stream and 22050 / 2 =
    // 11025 for the audio stream of the sample.
    r.id(type).id(handler).u32(0).u16(0).u16(0).u32(0).u32(scale).u32(rate).u32(0).u32(2).u32(0).u32(0).u32(0);
    r.u16(0).u16(0).u16(320).u16(240);
    return r.b;
}

// hdrl with a video stream list, then an audio stream list, then movi.
std::string SampleAvi(uint32_t suggested = 0, const std::string& prefix = "") {
    // Lists are built from the inside out, because each size is known only once the content is
    // complete. The content starts with the list's type, so the size counts those four bytes too.
    // The prefix goes in between "AVI " and the header list.
    Riff strlV, strlA, hdrl, movi, body;
    strlV.id("strl").chunk("strh", StreamHeader("vids", "MJPG", 1, 25)).chunk("strf", std::string(40, 'f'));
    strlA.id("strl").chunk("strh", StreamHeader("auds", "abcd", 2, 22050)).chunk("strn", "audio");
    hdrl.id("hdrl").chunk("avih", MainHeader(320, 240, suggested));
    hdrl.id("LIST").u32(static_cast<uint32_t>(strlV.b.size())).bytes(strlV.b);
    hdrl.id("LIST").u32(static_cast<uint32_t>(strlA.b.size())).bytes(strlA.b);
    // Two video chunks with an audio chunk between them: "hello" becomes frame 0 and "abc" frame
    // 1, while "01wb" must be passed over.
    movi.id("movi").chunk("00dc", "hello").chunk("01wb", "snd!").chunk("00db", "abc");
    body.id("AVI ").bytes(prefix);
    body.id("LIST").u32(static_cast<uint32_t>(hdrl.b.size())).bytes(hdrl.b);
    body.id("LIST").u32(static_cast<uint32_t>(movi.b.size())).bytes(movi.b);
    // The index is skipped rounded down to 16 bytes: its last four bytes
    // are read as the id of a chunk that follows.
    body.id("idx1").u32(20).bytes(std::string(16, '\0')).id("00dc").u32(2).bytes("xy");
    Riff file;
    file.id("RIFF").u32(static_cast<uint32_t>(body.b.size())).bytes(body.b);
    return file.b;
}

class AviStreamTest : public TempDirTest {
protected:
    static void Write(const std::string& path, const std::string& data) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is loaded.
        std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    // A refused read returns 0 bytes and so gives an empty string.
    static std::string Frame(AviStream& avi, unsigned long n, unsigned long bufSize = 64) {
        std::vector<char> buf(bufSize);
        const unsigned long got = avi.ReadFrame(n, buf.data(), bufSize);
        return std::string(buf.data(), got);
    }
};

constexpr unsigned long Fcc(const char* s) {
    // The first character is the lowest byte, as in the file: "abcd" gives 0x64636261. The last
    // one is widened before the shift by 24, which could otherwise overflow a signed int.
    return static_cast<unsigned char>(s[0]) | static_cast<unsigned char>(s[1]) << 8 |
           static_cast<unsigned char>(s[2]) << 16 | static_cast<unsigned long>(static_cast<unsigned char>(s[3])) << 24;
}

TEST_F(AviStreamTest, IndexesFramesAndKeepsTheLastStreamHeader) {
    Write("a.avi", SampleAvi());
    AviStream avi;
    ASSERT_TRUE(avi.LoadAVI("a.avi"));
    EXPECT_EQ(avi.VideoWidth(), 320u);
    EXPECT_EQ(avi.VideoHeight(), 240u);
    // The audio stream came last, so its handler and rate are reported.
    EXPECT_EQ(avi.VideoFCC(), Fcc("abcd"));
    EXPECT_FLOAT_EQ(avi.GetFps(), 11025.0f);
    EXPECT_EQ(avi.NumberOfFrames(), 3u);
    EXPECT_EQ(avi.SuggestedBufSize(), 5u);  // the largest frame: the header says 0
    EXPECT_EQ(Frame(avi, 0), "hello");
    EXPECT_EQ(Frame(avi, 1), "abc");
    EXPECT_EQ(Frame(avi, 2), "xy");
    EXPECT_EQ(Frame(avi, 3 + 5), "xy");  // beyond the end: the last frame
    EXPECT_EQ(Frame(avi, 0, 4), "");     // buffer too small
    EXPECT_EQ(avi.ReadFrame(0, nullptr, 64), 0u);

    AviStream copy(avi);
    EXPECT_EQ(Frame(copy, 1), "abc");
    AviStream assigned;
    assigned = avi;
    EXPECT_EQ(Frame(assigned, 0), "hello");

    // Unloading the original must not touch the copy, which is read again below.
    avi.UnLoadAVI();
    EXPECT_EQ(avi.VideoFCC(), Fcc("DEAD"));
    EXPECT_EQ(avi.NumberOfFrames(), 0u);
    EXPECT_EQ(Frame(copy, 0), "hello");  // the copy has its own file
}

TEST_F(AviStreamTest, SuggestedBufferSizeFromTheHeader) {
    Write("a.avi", SampleAvi(4096));
    AviStream avi;
    ASSERT_TRUE(avi.LoadAVI("a.avi"));
    // A value in the header wins over the largest frame, which is 5 bytes here.
    EXPECT_EQ(avi.SuggestedBufSize(), 4096u);
}

TEST_F(AviStreamTest, FilesWithoutStreamFail) {
    const std::string good = SampleAvi();
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"not riff", "RIFX" + good.substr(4)},
        {"not avi", good.substr(0, 8) + "WAVE" + good.substr(12)},
        {"no movi", [&] {
             // The replacements keep the length, so sizes and offsets stay right and just the
             // missing id can make the load fail.
             std::string s = good;
             s.replace(s.find("movi"), 4, "junk");
             return s;
         }()},
        {"no frames", [&] {
             std::string s = good;
             // Replaces each video chunk id, including the one behind the index. The loop ends
             // because "02xx" does not contain "00d".
             for (size_t p; (p = s.find("00d")) != std::string::npos;) s.replace(p, 4, "02xx");
             return s;
         }()},
        {"no main header", [&] {
             std::string s = good;
             s.replace(s.find("avih"), 4, "avix");
             return s;
         }()},
        {"truncated", good.substr(0, 100)},
        {"empty", ""},
    };
    // A failed load must leave nothing behind. The truncated file ends at byte 100, after the
    // whole main header (24 + 64 = 88 bytes) and the start of the first stream list, and still the
    // width must read 0.
    for (const Case& c : cases) {
        Write("bad.avi", c.data);
        AviStream avi;
        EXPECT_FALSE(avi.LoadAVI("bad.avi")) << c.name;
        EXPECT_EQ(avi.VideoFCC(), Fcc("DEAD")) << c.name;
        EXPECT_EQ(avi.VideoWidth(), 0u) << c.name;
        EXPECT_EQ(avi.GetFps(), 0.0f) << c.name;
    }
    AviStream avi;
    EXPECT_FALSE(avi.LoadAVI("absent.avi"));
    EXPECT_FALSE(avi.LoadAVI(nullptr));
}

TEST_F(AviStreamTest, LongRunOfListsDoesNotExhaustTheStack) {
    // 400,000 list headers in a row, each naming the next as its first chunk.
    Riff run;
    // Each list is 12 bytes and holds nothing but its type, so the run is 4,800,000 bytes long. A
    // reader that called itself once for each list would run out of stack.
    for (int i = 0; i < 400000; ++i) run.id("LIST").u32(4).id("rec ");
    Write("deep.avi", SampleAvi(0, run.b));
    AviStream avi;
    ASSERT_TRUE(avi.LoadAVI("deep.avi"));
    EXPECT_EQ(avi.NumberOfFrames(), 3u);
}

} // namespace
