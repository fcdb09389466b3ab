// The Ogg Theora reader over videos that libtheora's encoder writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "basekit/resources/virtualfilemanager.h"
#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/video/oggstream.h"
#include "basekit/video/yuvconvert.h"
#include "tests/support/testenv.h"
#include "tests/support/theoraencoder.h"

namespace {

using testenv::SolidColour;
using testenv::TheoraVideo;

// Logging is on because many failures can be told apart only by the line the reader writes; the
// return value is false for each of them.
class OggStreamTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    // Reads the whole log, so lines from earlier loads in the same test are still found.
    static std::string LogText() { return testenv::ReadFile("logs/log.txt"); }
    static void Write(const std::string& path, const std::vector<unsigned char>& data) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                    static_cast<std::streamsize>(data.size()));
    }
};

// Every pixel of the area within 4 of the colour the formula gives.
::testing::AssertionResult IsSolid(const std::vector<uint32_t>& px, int width, int height, int stride,
                                   SolidColour c) {
    // The wanted colour comes from the same conversion function that has its own tests, so this
    // checks the decoding around it. Theora is lossy, hence the tolerance of 4 for blue, green and
    // red; alpha must be exactly 255.
    unsigned char want[4];
    video::YCbCrToBgra(c.y, c.cb, c.cr, want);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char got[4];
            // The stride counts pixels, not bytes, and may be larger than the width; columns
            // beyond the width are not looked at.
            std::memcpy(got, &px[static_cast<size_t>(y) * stride + x], 4);
            for (int i = 0; i < 3; ++i)
                if (std::abs(got[i] - want[i]) > 4)
                    return ::testing::AssertionFailure()
                           << "pixel " << x << "," << y << " channel " << i << " is " << int(got[i]) << ", want "
                           << int(want[i]);
            if (got[3] != 255) return ::testing::AssertionFailure() << "alpha at " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

// Y', Cb and Cr in video range: 16 is black and 235 is white, with 128 in both colour channels for
// grey.
const SolidColour kBlackFrame{16, 128, 128}, kWhiteFrame{235, 128, 128}, kRedFrame{81, 90, 240},
    kTealFrame{120, 160, 80};

TEST_F(OggStreamTest, DecodesSolidFramesInEveryOfferedFormatThenEndsAndRewinds) {
    // Counts the formats that were really tested. Without the check at the end, an encoder that
    // offered none would let the test pass with nothing decoded.
    int formats = 0;
    for (int fmt : {0, 2, 3}) {
        TheoraVideo v;
        v.pixelFormat = fmt;
        // Neighbouring frames differ in colour, so a frame shown twice or left out fails the
        // comparison.
        v.frames = {kBlackFrame, kWhiteFrame, kRedFrame, kTealFrame};
        v.keyframeEvery = 2;
        const std::vector<unsigned char> ogg = testenv::EncodeTheora(v);
        if (ogg.empty()) continue;  // the encoder does not offer this format
        ++formats;
        Write("v.ogv", ogg);
        OggStream s;
        ASSERT_TRUE(s.LoadMediaStream("v.ogv")) << fmt;
        EXPECT_EQ(s.VideoWidth(), 64);
        EXPECT_EQ(s.VideoHeight(), 48);
        EXPECT_FLOAT_EQ(s.GetFps(), 25.0f);
        std::vector<uint32_t> px(64 * 48);
        for (const SolidColour& c : v.frames) {
            ASSERT_TRUE(s.ReadNextFrame(px.data(), 64, 48)) << fmt;
            EXPECT_TRUE(IsSolid(px, 64, 48, 64, c)) << "format " << fmt;
        }
        // The fifth read finds the end of the four frames. Rewind has to work from this state, and
        // the black frame after it proves that decoding starts again at the first frame and does
        // not repeat the last.
        EXPECT_FALSE(s.ReadNextFrame(px.data(), 64, 48));
        ASSERT_TRUE(s.Rewind());
        ASSERT_TRUE(s.ReadNextFrame(px.data(), 64, 48));
        EXPECT_TRUE(IsSolid(px, 64, 48, 64, kBlackFrame)) << "format " << fmt;
    }
    EXPECT_GE(formats, 1);
}

TEST_F(OggStreamTest, VisibleAreaWithOffsetAndLogLines) {
    TheoraVideo v;
    // The coded frame is 64 x 48, of which 40 x 30 pixels from (8, 6) are visible, so the area
    // ends before column 48 and row 36.
    v.frameWidth = 64;
    v.frameHeight = 48;
    v.picX = 8;
    v.picY = 6;
    v.picWidth = 40;
    v.picHeight = 30;
    v.colourSpace = 2;
    v.comments = {"TITLE=Spin", "ARTIST=Tests"};
    // White outside the visible area, red inside.
    v.painter = [&](int, int p, int x, int y) -> unsigned char {
        // Chroma planes have half the size both ways, so their coordinates are doubled before the
        // comparison: chroma column 4 is luma column 8, the first inside, and column 24 is 48, the
        // first outside.
        const int sx = p == 0 ? x : x * 2, sy = p == 0 ? y : y * 2;
        const bool inside = sx >= 8 && sx < 48 && sy >= 6 && sy < 36;
        const SolidColour c = inside ? kRedFrame : kWhiteFrame;
        return p == 0 ? c.y : (p == 1 ? c.cb : c.cr);
    };
    v.painterFrames = 2;
    Write("area.ogv", testenv::EncodeTheora(v));
    OggStream s;
    ASSERT_TRUE(s.LoadMediaStream("area.ogv"));
    EXPECT_EQ(s.VideoWidth(), 40);
    EXPECT_EQ(s.VideoHeight(), 30);
    // Taken before any frame is read, so these lines must come from loading alone.
    const std::string log = LogText();
    EXPECT_NE(log.find("Ogg logical stream 1234abcd is Theora 64x48 25.00 fps video\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  Frame content is 40x30 with offset (8,6).\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  encoder specified ITU Rec 470BG (PAL) color.\n"), std::string::npos) << log;
    // The rest of this line names the encoder library and changes with it, so just the start is
    // compared.
    EXPECT_NE(log.find("Encoded by "), std::string::npos);
    EXPECT_NE(log.find("theora comment header:\n"), std::string::npos);
    EXPECT_NE(log.find("\tTITLE=Spin\n"), std::string::npos);
    EXPECT_NE(log.find("\tARTIST=Tests\n"), std::string::npos);

    // A wider target keeps its extra columns; the inner border stays red.
    std::vector<uint32_t> px(50 * 30, 0x12345678);
    ASSERT_TRUE(s.ReadNextFrame(px.data(), 50, 30));
    EXPECT_TRUE(IsSolid(px, 40, 30, 50, kRedFrame));
    for (int y = 0; y < 30; ++y)
        for (int x = 40; x < 50; ++x) ASSERT_EQ(px[y * 50 + x], 0x12345678u) << x << "," << y;

    // Too small or missing targets are refused.
    EXPECT_FALSE(s.ReadNextFrame(px.data(), 39, 30));
    EXPECT_FALSE(s.ReadNextFrame(px.data(), 40, 29));
    EXPECT_FALSE(s.ReadNextFrame(nullptr, 40, 30));
    EXPECT_NE(LogText().find("is smaller than the frame"), std::string::npos);
}

TEST_F(OggStreamTest, TheoraIsFoundBehindAnotherLogicalStream) {
    TheoraVideo v;
    // The first stream in the file is not Theora, so a reader that took the first one it met would
    // find no video.
    v.otherStreamFirst = true;
    v.frames = {kTealFrame};
    Write("two.ogv", testenv::EncodeTheora(v));
    OggStream s;
    ASSERT_TRUE(s.LoadMediaStream("two.ogv"));
    std::vector<uint32_t> px(64 * 48);
    ASSERT_TRUE(s.ReadNextFrame(px.data(), 64, 48));
    EXPECT_TRUE(IsSolid(px, 64, 48, 64, kTealFrame));
}

TEST_F(OggStreamTest, DamagedAndMissingFiles) {
    TheoraVideo v;
    v.frames = std::vector<SolidColour>(6, kWhiteFrame);
    const std::vector<unsigned char> ogg = testenv::EncodeTheora(v);

    // One object goes through all the loads below, so each failure must leave it ready for the
    // next file.
    OggStream s;
    EXPECT_FALSE(s.LoadMediaStream("absent.ogv"));
    EXPECT_NE(LogText().find("Failed to ogg file(absent.ogv): File not found."), std::string::npos);

    // Cut inside the headers: the search for them runs out of data.
    Write("head.ogv", std::vector<unsigned char>(ogg.begin(), ogg.begin() + 120));
    EXPECT_FALSE(s.LoadMediaStream("head.ogv"));
    EXPECT_NE(LogText().find("End of file while searching for codec headers.\n"), std::string::npos);
    EXPECT_NE(LogText().find("OggStream::LoadMediaStream() Failed loading ogg file 'head.ogv'"), std::string::npos);

    // Not Ogg at all, and empty.
    Write("text.ogv", std::vector<unsigned char>(5000, 'x'));
    EXPECT_FALSE(s.LoadMediaStream("text.ogv"));
    Write("empty.ogv", {});
    EXPECT_FALSE(s.LoadMediaStream("empty.ogv"));
    // An empty file already fails at opening, with another message than the files above that open
    // but hold no usable headers.
    EXPECT_NE(LogText().find("OggStream::LoadMediaStream() Failed opening ogg file 'empty.ogv'"), std::string::npos);

    // Cut inside the frames: the frames there decode, then the video ends.
    Write("cut.ogv", std::vector<unsigned char>(ogg.begin(), ogg.end() - 40));
    ASSERT_TRUE(s.LoadMediaStream("cut.ogv"));
    std::vector<uint32_t> px(64 * 48);
    // The limit of 10 ends the loop even if the reader went on reporting success after the end.
    int frames = 0;
    while (frames < 10 && s.ReadNextFrame(px.data(), 64, 48)) ++frames;
    EXPECT_LT(frames, 6);

    // Null name unloads; reading then has nothing to do.
    EXPECT_TRUE(s.LoadMediaStream(nullptr));
    // With nothing loaded a read counts as success, even without a target. With a video loaded the
    // same null target is refused.
    EXPECT_TRUE(s.ReadNextFrame(nullptr, 0, 0));
    EXPECT_EQ(s.VideoWidth(), 0);
}

TEST_F(OggStreamTest, ScrambledDiskFileIsUnscrambled) {
    TheoraVideo v;
    v.frames = {kRedFrame};
    Write("s.ogv", testenv::EncodeTheora(v));
    // Scrambles the file in place, so the plain version is gone and the reader has to undo it
    // while loading.
    ASSERT_EQ(xCryptFile("s.ogv"), 1);
    OggStream s;
    ASSERT_TRUE(s.LoadMediaStream("s.ogv"));
    std::vector<uint32_t> px(64 * 48);
    ASSERT_TRUE(s.ReadNextFrame(px.data(), 64, 48));
    EXPECT_TRUE(IsSolid(px, 64, 48, 64, kRedFrame));
}

TEST_F(OggStreamTest, OversizedFrameFailsTheHeaderParse) {
    TheoraVideo v;
    // 4112 is 4096 + 16. Theora codes frames in multiples of 16 and allows this width, so the load
    // fails on the size and not because the file is malformed.
    v.frameWidth = v.picWidth = 4112;
    v.frameHeight = v.picHeight = 16;
    const std::vector<unsigned char> ogg = testenv::EncodeTheora(v);  // headers only
    ASSERT_FALSE(ogg.empty());
    Write("wide.ogv", ogg);
    OggStream s;
    EXPECT_FALSE(s.LoadMediaStream("wide.ogv"));
    EXPECT_NE(LogText().find("Error parsing Theora stream headers; corrupt stream?\n"), std::string::npos);
}

} // namespace

TEST_F(OggStreamTest, ArchivedVideoComesBeforeTheDiskAndDecodesIntoABitmap) {
    // Both videos will be called movie.ogv, and the colour tells which was opened: red from the
    // archive, white from the disk.
    TheoraVideo red, white;
    red.frames = {kRedFrame};
    white.frames = {kWhiteFrame};
    // The archive stores the scrambled form; it hands the file out unscrambled.
    Write("entry.ogv", testenv::EncodeTheora(red));
    ASSERT_EQ(xCryptFile("entry.ogv"), 1);
    {
        // The block ends the archive object before the file manager opens the same file.
        CArchive archive;
        ASSERT_EQ(archive.OpenNew("media.wpk"), 1);
        ASSERT_EQ(archive.AddFile("entry.ogv", "movie.ogv", 1, 0), 1);
        archive.Close();
    }
    Write("movie.ogv", testenv::EncodeTheora(white));
    VirtualFileManager& vfm = VirtualFileManager::Instance();
    ASSERT_TRUE(vfm.OpenArchive("media.wpk", false));

    BitmapManager& bm = BitmapManager::Instance();
    Bitmap* bitmap = bm.Create(64, 48);
    // One row too few for the 64 x 48 video.
    Bitmap* small = bm.Create(64, 47);
    ASSERT_TRUE(bitmap && small);
    // Copies the bitmap's current pixels at each call, so the comparison sees the frame that was
    // just read.
    auto pixels = [&] {
        std::vector<uint32_t> px(64 * 48);
        std::memcpy(px.data(), bitmap->GetImage(), px.size() * 4);
        return px;
    };
    OggStream s;
    ASSERT_TRUE(s.LoadMediaStream("movie.ogv"));
    // The video has a single frame, so the successful read below also proves that refused reads do
    // not use it up.
    EXPECT_FALSE(s.ReadNextFrame(small));
    EXPECT_FALSE(s.ReadNextFrame(static_cast<Bitmap*>(nullptr)));
    ASSERT_TRUE(s.ReadNextFrame(bitmap));
    EXPECT_TRUE(IsSolid(pixels(), 64, 48, 64, kRedFrame));

    // Once the archive is closed the same name leads to the file on disk. The stream must be
    // loaded again for that, as it still has the archived video.
    vfm.CloseArchive("media.wpk");
    ASSERT_TRUE(s.LoadMediaStream("movie.ogv"));
    ASSERT_TRUE(s.ReadNextFrame(bitmap));
    EXPECT_TRUE(IsSolid(pixels(), 64, 48, 64, kWhiteFrame));
    bm.Destroy(bitmap);
    bm.Destroy(small);
}
