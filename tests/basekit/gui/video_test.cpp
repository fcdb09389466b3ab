// The video control over small Theora clips: size and frame period from the
// video, frames stepped by the timer with the half-period guard, looping,
// the states that stop it, a second video of another size, load failures
// and drawing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "basekit/gui/controls/video.h"
#include "basekit/render/bitmap.h"
#include "tests/basekit/gui/drawalone.h"
#include "tests/support/theoraencoder.h"

namespace {

using testenv::SolidColour;

// Luma comes first, then the two chroma values: 16 and 235 are the black and white ends of video
// range, and 128 is neutral chroma.
const SolidColour kVideoBlack{16, 128, 128}, kVideoWhite{235, 128, 128}, kVideoRed{81, 90, 240};

class VideoControlTest : public DrawAloneTest {
protected:
    static void WriteClip(const std::string& path, std::vector<SolidColour> frames, int w = 64, int h = 48,
                          unsigned fps = 25) {
        testenv::TheoraVideo v;
        // Theora codes frames in 16x16 blocks, so the coded size is rounded up, for example 50 to
        // 64. The picture size keeps the requested value.
        v.frameWidth = (w + 15) / 16 * 16;
        v.frameHeight = (h + 15) / 16 * 16;
        v.picWidth = w;
        v.picHeight = h;
        v.fpsNumerator = fps;
        v.frames = std::move(frames);
        const std::vector<unsigned char> ogg = testenv::EncodeTheora(v);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_FALSE(ogg.empty());
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a control opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(ogg.data()), static_cast<std::streamsize>(ogg.size()));
    }
    // "black", "white" or "red" for the frame bitmap's centre pixel.
    static std::string Shown(const CVideo& v) {
        const Bitmap* frame = v.GetFrameBitmap();
        Rgba c;
        // "none" stands for a missing bitmap as well as for a pixel that cannot be read.
        if (!frame || !frame->GetPixel(frame->GetWidth() / 2, frame->GetHeight() / 2, c)) return "none";
        // The limits are wide because lossy coding and colour conversion shift the values a
        // little. White and red both have high red, so green tells them apart.
        if (c.red < 40 && c.green < 40) return "black";
        if (c.red > 200 && c.green > 200) return "white";
        if (c.red > 200 && c.green < 60) return "red";
        return "other";
    }
    // One timer call after ms milliseconds.
    void Tick(CVideo& v, uint32_t ms) {
        // The test clock moves by hand and nothing sleeps, so the periods are exact.
        clock.Advance(ms);
        v.TimerHandler(0, 0, false);
    }
};

TEST_F(VideoControlTest, TakesTheVideosSizeAndFramePeriod) {
    WriteClip("clip.ogv", {kVideoBlack, kVideoWhite});
    CVideo v;
    ASSERT_EQ(v.Create(7, 10, 20, "clip.ogv", 1, 0), 1);
    EXPECT_EQ(v.GetWidth(), 64);
    EXPECT_EQ(v.GetHeight(), 48);
    EXPECT_EQ(v.GetFlags(), long(CNTRL_HASBITMAP));
    EXPECT_EQ(v.GetFileName(), "clip.ogv");
    CRect area;
    v.GetMouseArea(&area);
    // Right and bottom are position plus size: 10 + 64 = 74 and 20 + 48 = 68.
    EXPECT_EQ((std::vector<long>{area.left, area.top, area.right, area.bottom}), (std::vector<long>{10, 20, 74, 68}));
    // 25 frames a second give 1000 / 25 = 40 ms. StartVideo(30) replaces that with 1000 / 30, cut
    // to 33. A rate as tiny as 0.0001 is not used and the video's own 40 ms return.
    EXPECT_EQ(v.GetFramePeriod(), 40u);
    v.StartVideo(30.0f);
    EXPECT_EQ(v.GetFramePeriod(), 33u);
    v.StartVideo(0.0001f);
    EXPECT_EQ(v.GetFramePeriod(), 40u);
    // The point lies inside the mouse area, yet the control leaves the message to others.
    EXPECT_EQ(v.GuiMsgHandler(GUIMSG_MOUSE, 20, 30, 1, nullptr), MSG_NOT_HANDLED);
}

TEST_F(VideoControlTest, FramesFollowTheTimerAndLoopWithoutAGap) {
    WriteClip("clip.ogv", {kVideoBlack, kVideoWhite, kVideoRed});
    CVideo v;
    ASSERT_EQ(v.Create(7, 0, 0, "clip.ogv", 1, 0), 1);
    Tick(v, 40);
    EXPECT_EQ(Shown(v), "black");
    // Only 10 ms have passed since the last frame, less than half the 40 ms period, so this call
    // shows nothing new. The 30 ms that follow bring the total to 40 and white appears.
    Tick(v, 10);  // a late timer firing again at once
    EXPECT_EQ(Shown(v), "black");
    Tick(v, 30);
    EXPECT_EQ(Shown(v), "white");
    Tick(v, 40);
    EXPECT_EQ(Shown(v), "red");
    // The tick after the last frame already shows the first one again; no tick is lost at the loop
    // point.
    Tick(v, 40);
    EXPECT_EQ(Shown(v), "black");

    // Disabled, hidden or paused: no frame; starting again goes on.
    for (long state : {XGUI_DISABLED, XGUI_HIDDEN}) {
        v.SetState(state);
        Tick(v, 40);
        v.ShowNextFrame();
        EXPECT_EQ(Shown(v), "black") << state;
    }
    // Back to a running state first, so that the pause alone accounts for the missing frame.
    v.SetState(XGUI_RELEASED);
    v.PauseVideo();
    Tick(v, 40);
    EXPECT_EQ(Shown(v), "black");
    // Starting after a pause resumes at white, the frame after the one on show, and does not go
    // back to black.
    v.StartVideo(0.0f);
    Tick(v, 40);
    EXPECT_EQ(Shown(v), "white");

    // This form moves the control and steps one frame, with no clock advance needed.
    v.ShowNextFrame(30, 40);
    EXPECT_EQ(Shown(v), "red");
    EXPECT_EQ(v.GetX(), 30);
    EXPECT_EQ(v.GetY(), 40);
    v.StopVideo();
    // A direct step still works after StopVideo.
    v.ShowNextFrame();
    EXPECT_EQ(Shown(v), "black");
}

TEST_F(VideoControlTest, ASecondVideoOfAnotherSizeResizesTheControlAndItsBitmap) {
    WriteClip("small.ogv", {kVideoWhite});
    WriteClip("big.ogv", {kVideoRed}, 96, 80);
    CVideo v;
    ASSERT_EQ(v.Create(7, 0, 0, "small.ogv", 0, 0), 1);
    ASSERT_EQ(v.SetMediaStream("big.ogv"), 1);
    EXPECT_EQ(v.GetWidth(), 96);
    EXPECT_EQ(v.GetHeight(), 80);
    // The bitmap must already have the new size before a frame of the second video has been shown.
    ASSERT_NE(v.GetFrameBitmap(), nullptr);
    EXPECT_EQ(v.GetFrameBitmap()->GetWidth(), 96);
    EXPECT_EQ(v.GetFrameBitmap()->GetHeight(), 80);
    v.ShowNextFrame();
    EXPECT_EQ(Shown(v), "red");

    v.ReleaseMediaStream();
    EXPECT_EQ(v.GetFileName(), "");
}

TEST_F(VideoControlTest, AVideoThatCannotBeLoadedFailsWithItsLogLine) {
    CVideo v;
    EXPECT_EQ(v.Create(7, 0, 0, "missing.ogv", 1, 0), 0);
    EXPECT_NE(LogText().find("CVideo::Create: Failed to load video (missing.ogv)"), std::string::npos);
    std::ofstream("junk.ogv") << "not a video";
    // Unlike the missing file above, this one exists and can be opened, so it is the content that
    // makes the load fail.
    EXPECT_EQ(v.SetMediaStream("junk.ogv"), 0);
}

TEST_F(VideoControlTest, TheFrameIsDrawnAtTheControlUnlessHidden) {
    WriteClip("clip.ogv", {kVideoWhite});
    CVideo v;
    ASSERT_EQ(v.Create(7, 10, 20, "clip.ogv", 0, 0), 1);
    v.ShowNextFrame();
    testenv::Picture shown = DrawAlone(v, 100, 100);
    // DrawAlone is given the offset (100, 100), so the control at (10, 20) starts at pixel (110,
    // 120). Its last pixel is (173, 167), from 110 + 63 and 120 + 47, and (174, 168) is the first
    // one beyond it, still background.
    EXPECT_GT(shown.At(110, 120) & 0xFF, 200u);
    EXPECT_GT(shown.At(173, 167) & 0xFF, 200u);
    EXPECT_EQ(shown.At(174, 168), 0xFF000000u);
    v.SetState(XGUI_HIDDEN);
    // (140, 140) lies well inside the frame, so only the hidden state can leave it black.
    EXPECT_EQ(DrawAlone(v, 100, 100).At(140, 140), 0xFF000000u);
}

} // namespace
