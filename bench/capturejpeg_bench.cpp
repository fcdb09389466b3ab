// The translator tool's JPEG conversion of one 800 x 600 screen capture
// (read the 32-bit bitmap, decode, encode at quality 85, write) beside
// "cjpeg -quality 85" on the same picture. cjpeg reads no top-down 32-bit
// bitmaps, so it gets the same pixels as a PPM file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "basekit/gui/translator/capturejpeg.h"
#include "bench/side_by_side.h"
#include "bench/tempfolder.h"

// POSIX leaves this declaration to the program; RunCjpeg passes the variable on so that the child
// gets this process's environment unchanged.
extern char** environ;

namespace {

constexpr int kCaptureWidth = 800, kCaptureHeight = 600;

// A screen-like picture: flat panels, gradients and some noise, blue,
// green, red, alpha.
std::vector<uint8_t> Picture() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kCaptureWidth) * kCaptureHeight * 4);
    // The fixed seed gives the same noise, and so the same picture, on every run, which keeps
    // times and file sizes comparable.
    std::mt19937 rng(3);
    for (int y = 0; y < kCaptureHeight; ++y) {
        for (int x = 0; x < kCaptureWidth; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * kCaptureWidth + x) * 4];
            // Panels of 100 x 75 pixels form an eight by eight chequerboard: at (150, 10) the sum
            // is 1 + 0, odd, so that pixel gets gradient and noise instead of the flat colour.
            const bool panel = (x / 100 + y / 75) % 2 == 0;
            p[0] = panel ? 40 : static_cast<uint8_t>(x * 255 / kCaptureWidth);
            p[1] = panel ? 120 : static_cast<uint8_t>(y * 255 / kCaptureHeight);
            p[2] = static_cast<uint8_t>(panel ? 200 : rng() & 0xFF);
            p[3] = 255;
        }
    }
    return pixels;
}

void Put32(std::string& out, uint32_t v) {
    // Lowest byte first, as BMP headers need it: 54 goes out as the bytes 54, 0, 0, 0.
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

// The renderer's capture format: a 54-byte header, 32 bits, top-down.
void WriteBmp(const std::string& path, const std::vector<uint8_t>& pixels) {
    std::string head = "BM";
    Put32(head, static_cast<uint32_t>(54 + pixels.size()));
    Put32(head, 0);
    Put32(head, 54);
    Put32(head, 40);
    Put32(head, kCaptureWidth);
    // A negative height marks the rows as top-down; -600 is stored as 0xFFFFFDA8.
    Put32(head, static_cast<uint32_t>(-kCaptureHeight));
    // Two 16-bit fields, low byte first: one plane, then 32 bits per pixel, since a space is
    // character 32.
    head += '\1';
    head += '\0';
    head += ' ';
    head += '\0';
    // The fields so far take 30 bytes; these 24 zeros bring the header to the 54 announced above
    // as the offset of the pixels.
    head.append(24, '\0');
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(path, std::ios::binary) << head << std::string(pixels.begin(), pixels.end());
}

void WritePpm(const std::string& path, const std::vector<uint8_t>& pixels) {
    std::string out = "P6\n" + std::to_string(kCaptureWidth) + " " + std::to_string(kCaptureHeight) + "\n255\n";
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Blue, green, red, alpha becomes red, green, blue; the alpha byte is dropped because PPM
        // has no place for it.
        out += static_cast<char>(pixels[i + 2]);
        out += static_cast<char>(pixels[i + 1]);
        out += static_cast<char>(pixels[i]);
    }
    std::ofstream(path, std::ios::binary) << out;
}

bool RunCjpeg(const std::string& in, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // cjpeg writes its JPEG to standard output, so descriptor 1 is opened on the output file;
    // O_TRUNC keeps a longer earlier result from leaving its tail behind.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>("cjpeg"), const_cast<char*>("-quality"), const_cast<char*>("85"),
                    const_cast<char*>(in.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "cjpeg", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // Only a normal exit with code 0 counts as success; a child ended by a signal does not.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_CaptureToJpegVsCjpeg(benchmark::State& state) {
    bench::Folder folder("capturejpeg");
    const std::vector<uint8_t> pixels = Picture();
    WriteBmp("capture.bmp", pixels);
    WritePpm("capture.ppm", pixels);
    // Both conversions run once before the measurement, so a missing tool skips the benchmark, and
    // both output files exist for the size counters.
    if (!languagetool::ConvertCaptureToJpeg("capture.bmp", "ours.jpg")) {
        state.SkipWithError("the capture could not be converted");
        return;
    }
    if (!RunCjpeg("capture.ppm", "peer.jpg")) {
        state.SkipWithError("cjpeg is not available (libjpeg-turbo-progs)");
        return;
    }
    // The peer's side includes starting the cjpeg process and waiting for its end, not the
    // encoding alone.
    bench::SideBySide(
        state, pixels.size(), [] { languagetool::ConvertCaptureToJpeg("capture.bmp", "ours.jpg"); },
        [] { RunCjpeg("capture.ppm", "peer.jpg"); });
    // Opened at the end, so that tellg gives the file size.
    std::ifstream ours("ours.jpg", std::ios::binary | std::ios::ate), peer("peer.jpg", std::ios::binary | std::ios::ate);
    state.counters["ours_bytes"] = static_cast<double>(ours.tellg());
    state.counters["peer_bytes"] = static_cast<double>(peer.tellg());
}
BENCHMARK(BM_CaptureToJpegVsCjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

} // namespace
