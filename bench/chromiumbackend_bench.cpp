// The Chromium web backend beside the tests' scripted backend on the same
// page: frames per second of an animated page, input-to-frame latency (the
// pointer over a :hover element until the changed frame is in the
// picture), the main thread's time per pump, and the JPEG decode of one
// frame through the image layer beside libjpeg-turbo alone.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <poll.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/chromiumbackend.h"
#include "platform/image.h"
#include "tests/support/scriptedweb.h"

namespace {

using namespace platform::web;

// The hover page's style spells out the same 800 x 600 for its box, so a change of size here has
// to be made there too.
constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;
constexpr int kPolls = 500;  // 20 ms each at most: ten seconds

// A page whose box under (400, 300) turns red under the pointer, and one
// whose colour changes every frame.
const char* kHoverPage =
    "data:text/html,<style>body{margin:0}div{width:800px;height:600px;background:%23008000}"
    "div:hover{background:%23ff0000}</style><div></div>";
// In both pages %23 stands for '#', which unescaped would start the URL's fragment and cut the
// page off.
const char* kAnimatedPage =
    "data:text/html,<style>body{margin:0;animation:a 1s infinite linear}"
    "@keyframes a{from{background:%23000}to{background:%23fff}}</style>";

// Keeps what the backend reports as plain counters and one sampled pixel. The benchmarks pump the
// backend and compare these fields with earlier values to learn that a page has loaded or a new
// frame has come.
class Client : public ViewClient {
public:
    void OnCreated() override { created = true; }
    void OnPaint(PaintKind, const uint8_t* pixels, int width, int height) override {
        ++paints;
        // A picture too small to contain the pixel at (400, 300) is counted as a paint but leaves
        // the sampled colour as it was.
        if (width > kViewWidth / 2 && height > kViewHeight / 2) {
            const uint8_t* p = pixels + (size_t(kViewHeight / 2) * width + kViewWidth / 2) * 4;
            // The bytes come blue, green, red; packed as 0xRRGGBB the hover page's green reads
            // 0x008000 and its red 0xFF0000.
            centre = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    }
    void OnPopupShow(bool) override {}
    void OnPopupSize(const Rect&) override {}
    void OnCursor(Cursor) override {}
    bool OnBeforeBrowse(const NavigationRequest&) override { return false; }
    void OnLoadEnd(const std::string&, const std::string&, int) override { ++loads; }
    // A failed load counts as well, so the wait in Open is not held up by a load that ends in an
    // error.
    void OnLoadError(const std::string&, int, const std::string&, const std::string&) override { ++loads; }
    void OnCertificateError(int, const std::string&, const CertificateRecord&) override {}
    bool OnQuotaRequest(const std::string&, int64_t) override { return false; }

    bool created = false;
    int paints = 0;
    int loads = 0;
    uint32_t centre = 0;
};

// One Chromium for the whole run.
struct Chromium {
    ChromiumBackend backend;
    bool ok = false;
    Chromium() {
        std::string error;
        ok = backend.Start(error);
    }
    // Pumps before each test, so that events already waiting are seen without a sleep, then sleeps
    // until the backend's descriptor is readable or 20 ms have passed. It returns false when the
    // condition still fails after the last poll.
    bool PumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < kPolls; ++i) {
            backend.Pump();
            if (done()) return true;
            pollfd p{backend.Descriptor(), POLLIN, 0};
            // With a negative descriptor poll gets no entries and merely sleeps for the 20 ms.
            poll(&p, p.fd >= 0 ? 1 : 0, 20);
        }
        return false;
    }
};

Chromium& Engine() {
    // Started on first use and never deleted, so the engine's start is paid once and no destructor
    // runs at program exit.
    static Chromium* chromium = new Chromium;
    return *chromium;
}

// The shared Chromium with a view of the page loaded and painted; null (and
// the benchmark skipped) when the engine did not start.
Chromium* Open(benchmark::State& state, Client& client, std::unique_ptr<View>& view, const char* url) {
    // The view stays null when the engine did not start, and the wait is then skipped. Otherwise
    // creation, a finished load and a first paint must all have been reported, so the callers'
    // loops begin with a picture already there.
    Chromium& c = Engine();
    if (c.ok) view = c.backend.CreateView(client, ViewOptions{kViewWidth, kViewHeight, false, 60}, url);
    if (view && c.PumpUntil([&] { return client.created && client.loads > 0 && client.paints > 0; })) return &c;
    state.SkipWithError("chromium-headless-shell did not start");
    return nullptr;
}

void BM_ChromiumFramesPerSecond(benchmark::State& state) {
    // Declared before the view and so destroyed after it: the view's callbacks go to this object.
    Client client;
    std::unique_ptr<View> view;
    Chromium* engine = Open(state, client, view, kAnimatedPage);
    if (!engine) return;
    Chromium& c = *engine;
    int frames = 0;
    for (auto _ : state) {
        const int before = client.paints;
        if (!c.PumpUntil([&] { return client.paints > before; })) {
            state.SkipWithError("no frame came");
            return;
        }
        // One pump may deliver several frames, so the difference is added rather than one per
        // iteration.
        frames += client.paints - before;
    }
    // kIsRate divides the count by the measured time, which is wall time here because of
    // UseRealTime: 60 frames in two seconds give 30.
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChromiumFramesPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

// The scripted backend's view of the same size, running.
std::unique_ptr<View> OpenScripted(testenv::ScriptedWeb& web, Client& client) {
    std::string error;
    web.Start(error);
    std::unique_ptr<View> view =
        web.CreateView(client, ViewOptions{kViewWidth, kViewHeight, false, 60}, "data:text/html;base64,");
    web.Pump();
    return view;
}

void BM_ScriptedFramesPerSecond(benchmark::State& state) {
    testenv::ScriptedWeb web;
    Client client;
    std::unique_ptr<View> view = OpenScripted(web, client);
    int frames = 0;
    uint32_t colour = 0;
    for (auto _ : state) {
        const int before = client.paints;
        // Each step raises all three colour channels by one, 0x010101, then 0x020202, so
        // successive frames differ; the OR keeps the alpha byte at 0xFF even once the sum carries
        // past 24 bits.
        web.Paint(0, PaintKind::View, kViewWidth, kViewHeight, 0xFF000000 | (colour += 0x010101));
        web.Pump();
        frames += client.paints - before;
    }
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptedFramesPerSecond)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ChromiumInputToFrame(benchmark::State& state) {
    Client client;
    std::unique_ptr<View> view;
    Chromium* engine = Open(state, client, view, kHoverPage);
    if (!engine) return;
    Chromium& c = *engine;
    bool inside = false;
    for (auto _ : state) {
        // The pointer goes in and out in turn, so each iteration waits for a colour the picture
        // does not show yet; a repeated position would find its condition met at once.
        inside = !inside;
        // In: the box turns red; out (at the edge, off the box): green again.
        view->SendMouseMove(
            MouseInput{inside ? kViewWidth / 2 : kViewWidth + 10, inside ? kViewHeight / 2 : kViewHeight + 10, 0},
            !inside);
        // The limits leave room for colours shifted by lossy frames: 0xFF0000 passes with red
        // above 0xC0 and the low half below 0x4040, while 0x008000 fails on its red part.
        const auto red = [&] { return (client.centre >> 16) > 0xC0 && (client.centre & 0xFFFF) < 0x4040; };
        if (!c.PumpUntil([&] { return inside ? red() : !red(); })) {
            state.SkipWithError("the hovered frame did not come");
            return;
        }
    }
}
BENCHMARK(BM_ChromiumInputToFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

void BM_ScriptedInputToFrame(benchmark::State& state) {
    testenv::ScriptedWeb web;
    Client client;
    std::unique_ptr<View> view = OpenScripted(web, client);
    bool inside = false;
    for (auto _ : state) {
        inside = !inside;
        // The pointer stays at the centre in every iteration; the colour painted next depends on
        // the flag alone and alternates between the hover page's red and green.
        view->SendMouseMove(MouseInput{kViewWidth / 2, kViewHeight / 2, 0}, false);
        // The scripted page has no :hover; its hook paints the changed frame.
        web.Paint(0, PaintKind::View, kViewWidth, kViewHeight, inside ? 0xFFFF0000 : 0xFF008000);
        web.Pump();
        benchmark::DoNotOptimize(client.centre);
    }
}
BENCHMARK(BM_ScriptedInputToFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The main thread's time in one pump while the animated page streams.
void BM_ChromiumPump(benchmark::State& state) {
    Client client;
    std::unique_ptr<View> view;
    Chromium* engine = Open(state, client, view, kAnimatedPage);
    if (!engine) return;
    Chromium& c = *engine;
    for (auto _ : state) {
        pollfd p{c.backend.Descriptor(), POLLIN, 0};
        // The wait for data is kept off the clock, so that only the pump itself is timed. If
        // nothing arrives within 20 ms, the pump runs all the same and its time counts.
        state.PauseTiming();
        poll(&p, 1, 20);
        state.ResumeTiming();
        c.backend.Pump();
    }
    // This total includes the paints that came while Open was loading the page, not only those of
    // the timed loop.
    state.counters["frames"] = client.paints;
}
BENCHMARK(BM_ChromiumPump)->Unit(benchmark::kMicrosecond)->Iterations(200);

// One 800 × 600 frame as Chromium sends it (JPEG, quality 90).
std::vector<uint8_t> FrameJpeg() {
    platform::Image picture;
    picture.width = kViewWidth;
    picture.height = kViewHeight;
    picture.pixels.resize(size_t(kViewWidth) * kViewHeight * 4);
    for (int y = 0; y < kViewHeight; ++y) {
        for (int x = 0; x < kViewWidth; ++x) {
            uint8_t* p = &picture.pixels[(size_t(y) * kViewWidth + x) * 4];
            // The cast keeps the low eight bits, so the ramps wrap round: x = 100, y = 0 gives
            // 300, stored as 44. The pattern has no random part, so both decode benchmarks get the
            // same picture.
            p[0] = uint8_t(x * 3 + y);
            p[1] = uint8_t(y * 2);
            p[2] = uint8_t((x ^ y) & 0xFF);
            p[3] = 255;
        }
    }
    std::vector<uint8_t> jpeg;
    platform::EncodeJpeg(picture, 90, jpeg);
    return jpeg;
}

void BM_FrameDecodeImageLayer(benchmark::State& state) {
    const std::vector<uint8_t> jpeg = FrameJpeg();
    platform::Image image;
    for (auto _ : state) {
        platform::DecodeImage(jpeg.data(), jpeg.size(), platform::IMAGE_JPG, image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_FrameDecodeImageLayer)->Unit(benchmark::kMicrosecond);

void BM_FrameDecodeLibjpegTurbo(benchmark::State& state) {
    const std::vector<uint8_t> jpeg = FrameJpeg();
    // Allocated once outside the loop, so the timed part does not include getting memory for the
    // output pixels.
    std::vector<uint8_t> pixels(size_t(kViewWidth) * kViewHeight * 4);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        // The error manager has to be in place before the decompressor is created, because
        // creation can already report errors; the standard one ends the program on a fatal error.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info, TRUE);
        // Has to stand between reading the header, which sets the default output colour space, and
        // the start of decompression, which fixes it. This libjpeg-turbo extension writes four
        // bytes per pixel, matching the buffer's size.
        info.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &pixels[size_t(info.output_scanline) * info.output_width * 4];
            jpeg_read_scanlines(&info, &row, 1);
        }
        // Finishing is allowed only after all lines have been read. The decompressor is created
        // and destroyed for each frame, so its set-up is part of the measured time.
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_FrameDecodeLibjpegTurbo)->Unit(benchmark::kMicrosecond);

}  // namespace
