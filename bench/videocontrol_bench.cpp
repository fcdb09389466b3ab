// Frames per second of the video control at 640 x 480 (decoding into its
// bitmap and drawing it into the back buffer) beside the stream's decoding
// alone, on the same clip.
#include <benchmark/benchmark.h>

#include <fstream>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/gui/controls/video.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/video/oggstream.h"
#include "bench/headlessscreen.h"
#include "bench/tempfolder.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "tests/support/theoraencoder.h"
#include "tests/support/threadrecord.h"

namespace {

// A moving 640 x 480 picture, written to "clip.ogv".
void WriteClip() {
    testenv::TheoraVideo v;
    v.frameWidth = v.picWidth = 640;
    v.frameHeight = v.picHeight = 480;
    v.keyframeEvery = 16;
    v.painterFrames = 16;
    v.painter = [](int f, int p, int x, int y) {
        return static_cast<unsigned char>(p == 0 ? 16 + (x + y + f * 7) % 220 : 128 + ((x ^ y) & 31) - 16);
    };
    const std::vector<unsigned char> ogg = testenv::EncodeTheora(v);
    std::ofstream("clip.ogv", std::ios::binary)
        .write(reinterpret_cast<const char*>(ogg.data()), static_cast<std::streamsize>(ogg.size()));
}

struct VideoScreen : bench::HeadlessScreen {
    VideoScreen() { WriteClip(); }
    bench::Folder folder{"videocontrol"};
};

void BM_VideoControlFrame(benchmark::State& state) {
    VideoScreen screen;
    CVideo video;
    if (!screen.ok || !video.Create(1, 0, 0, "clip.ogv", 0, 0)) state.SkipWithError("no screen or video");
    for (auto _ : state) {
        video.ShowNextFrame();
        video.Draw(0, 0);
    }
    state.SetItemsProcessed(state.iterations());  // items per second = frames per second
}
BENCHMARK(BM_VideoControlFrame)->Unit(benchmark::kMillisecond);

void BM_VideoStreamDecodeOnly(benchmark::State& state) {
    VideoScreen screen;
    OggStream stream;
    Bitmap* frame = BitmapManager::Instance().Create(640, 480);
    if (!screen.ok || !stream.LoadMediaStream("clip.ogv") || !frame) state.SkipWithError("no video");
    for (auto _ : state) {
        if (!stream.ReadNextFrame(frame)) {
            stream.Rewind();
            stream.ReadNextFrame(frame);
        }
        benchmark::DoNotOptimize(frame);
    }
    BitmapManager::Instance().Destroy(frame);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VideoStreamDecodeOnly)->Unit(benchmark::kMillisecond);

} // namespace
