// Writes the demo brand kit's media, run by the build: the lobby's sounds
// (waves and Ogg Vorbis), its music (Ogg Vorbis), the pictures of the
// message box (a PNG sheet of its icons and checkbox states) and of the
// installer's radio buttons.
//
//     brandmedia <folder>
//
// makes <folder>/sounds, <folder>/music and <folder>/gfx and the files the
// kit's resource files name there. Every file is computed, so each build
// writes the same bytes.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/soundfixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRate = 22050;

// ---- sounds ----

// A note: a sine with a short attack and a release, so that it starts and
// ends without a click.
void AddNote(std::vector<int16_t>& pcm, double hz, double seconds, double amplitude) {
    const auto frames = static_cast<uint32_t>(seconds * kRate);
    const std::vector<int16_t> sine = testenv::Sine(hz, kRate, frames, amplitude);
    const uint32_t edge = std::min<uint32_t>(frames / 4, kRate / 200);  // 5 ms
    for (uint32_t i = 0; i < frames; ++i) {
        double gain = 1.0;
        if (i < edge) gain = static_cast<double>(i) / edge;
        if (frames - i <= edge) gain = static_cast<double>(frames - i - 1) / edge;
        pcm.push_back(static_cast<int16_t>(std::lround(sine[i] * gain)));
    }
}

void AddSilence(std::vector<int16_t>& pcm, double seconds) {
    pcm.insert(pcm.end(), static_cast<size_t>(seconds * kRate), 0);
}

// ---- pictures ----

struct Rgba {
    uint8_t r, g, b, a;
};

class Sheet {
public:
    Sheet(int width, int height) : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height) {}

    void Set(int x, int y, Rgba colour) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[static_cast<size_t>(y) * width_ + x] = colour;
    }
    // Every pixel of the cell (left, top, size) for which inside(x, y) holds,
    // x and y counted from the cell's centre.
    template <typename Inside>
    void Paint(int left, int top, int size, Rgba colour, Inside inside) {
        const double half = size / 2.0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (inside(x + 0.5 - half, y + 0.5 - half)) Set(left + x, top + y, colour);
            }
        }
    }
    bool WritePng(const std::string& path) const {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(width_);
        image.height = static_cast<png_uint_32>(height_);
        image.format = PNG_FORMAT_RGBA;
        return png_image_write_to_file(&image, path.c_str(), 0, pixels_.data(), width_ * 4, nullptr) != 0;
    }

private:
    int width_, height_;
    std::vector<Rgba> pixels_;
};

constexpr int kIcon = 48;
constexpr int kBox = 16;
constexpr Rgba kWhite{255, 255, 255, 255};

bool InDisc(double x, double y, double r) { return x * x + y * y <= r * r; }
bool InBox(double x, double y, double left, double top, double right, double bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
}
// Within width / 2 of the line through (0, 0) with slope.
bool OnDiagonal(double x, double y, double slope, double width) {
    return std::fabs(y - slope * x) / std::sqrt(1 + slope * slope) <= width / 2;
}

// Icons 0 to 5 side by side in the first row (information, warning, error,
// question, the installer's error and its question), the checkbox's four
// state pictures in the second.
Sheet MessageBoxSheet() {
    Sheet sheet(6 * kIcon, kIcon + kBox);
    const double r = kIcon / 2.0 - 2;
    // 0: a blue disc with an "i".
    sheet.Paint(0, 0, kIcon, Rgba{46, 107, 214, 255}, [&](double x, double y) { return InDisc(x, y, r); });
    sheet.Paint(0, 0, kIcon, kWhite,
                [](double x, double y) { return InDisc(x, y + 11, 3.5) || InBox(x, y, -3, -4, 3, 14); });
    // 1: an amber triangle with an "!".
    sheet.Paint(kIcon, 0, kIcon, Rgba{240, 176, 32, 255},
                [&](double x, double y) { return y <= r && y >= -r && std::fabs(x) <= (y + r) * 0.55; });
    sheet.Paint(kIcon, 0, kIcon, Rgba{40, 32, 16, 255},
                [](double x, double y) { return InBox(x, y, -2.5, -10, 2.5, 8) || InDisc(x, y - 14, 3); });
    // 2: a red disc with an "X".
    sheet.Paint(2 * kIcon, 0, kIcon, Rgba{204, 40, 40, 255}, [&](double x, double y) { return InDisc(x, y, r); });
    sheet.Paint(2 * kIcon, 0, kIcon, kWhite, [](double x, double y) {
        return std::fabs(x) <= 11 && std::fabs(y) <= 11 && (OnDiagonal(x, y, 1, 6) || OnDiagonal(x, y, -1, 6));
    });
    // 3: a green disc with a "?".
    sheet.Paint(3 * kIcon, 0, kIcon, Rgba{40, 150, 80, 255}, [&](double x, double y) { return InDisc(x, y, r); });
    sheet.Paint(3 * kIcon, 0, kIcon, kWhite, [](double x, double y) {
        const double d = std::sqrt(x * x + (y + 6) * (y + 6));
        const bool hook = d >= 6 && d <= 11 && !(x < 0 && y > -6);
        return hook || InBox(x, y, -2.5, 4, 2.5, 9) || InDisc(x, y - 14, 3);
    });
    // 4: a red octagon with a white "!".
    sheet.Paint(4 * kIcon, 0, kIcon, Rgba{190, 30, 30, 255}, [&](double x, double y) {
        return std::fabs(x) <= r && std::fabs(y) <= r && std::fabs(x) + std::fabs(y) <= r * 1.4;
    });
    sheet.Paint(4 * kIcon, 0, kIcon, kWhite,
                [](double x, double y) { return InBox(x, y, -3, -14, 3, 5) || InDisc(x, y - 12, 3.5); });
    // 5: a blue rounded square with a white "?".
    sheet.Paint(5 * kIcon, 0, kIcon, Rgba{46, 107, 214, 255}, [&](double x, double y) {
        return std::fabs(x) <= r && std::fabs(y) <= r && !(std::fabs(x) > r - 5 && std::fabs(y) > r - 5);
    });
    sheet.Paint(5 * kIcon, 0, kIcon, kWhite, [](double x, double y) {
        const double d = std::sqrt(x * x + (y + 6) * (y + 6));
        const bool hook = d >= 6 && d <= 11 && !(x < 0 && y > -6);
        return hook || InBox(x, y, -2.5, 4, 2.5, 9) || InDisc(x, y - 14, 3);
    });
    // The checkbox: cleared, ticked, under the pointer, disabled.
    const Rgba frames[] = {{90, 90, 90, 255}, {90, 90, 90, 255}, {46, 107, 214, 255}, {160, 160, 160, 255}};
    const Rgba faces[] = {kWhite, kWhite, kWhite, {220, 220, 220, 255}};
    for (int i = 0; i < 4; ++i) {
        const int left = i * kBox;
        sheet.Paint(left, kIcon, kBox, frames[i], [](double, double) { return true; });
        sheet.Paint(left, kIcon, kBox, faces[i],
                    [](double x, double y) { return std::fabs(x) < 6 && std::fabs(y) < 6; });
        if (i == 1) {
            sheet.Paint(left, kIcon, kBox, Rgba{40, 150, 80, 255},
                        [](double x, double y) { return std::fabs(x) < 4 && std::fabs(y) < 4; });
        }
    }
    return sheet;
}

// The installer's radio button side by side: cleared, chosen, under the
// pointer, disabled and disabled while chosen. Below them the combo box's
// drop button (released, pressed, under the pointer, disabled; 18 x 22,
// an arrow on a light face) and the tiles of its list's rows (released,
// under the pointer).
constexpr int kDropWidth = 18, kDropHeight = 22, kTile = 8;

Sheet InstallerSheet() {
    Sheet sheet(5 * kBox, kBox + kDropHeight + kTile);
    const Rgba dropFaces[] = {{214, 218, 228, 255}, {170, 178, 196, 255}, {226, 232, 246, 255}, {200, 200, 200, 255}};
    const Rgba arrows[] = {{36, 44, 70, 255}, {20, 26, 44, 255}, {46, 107, 214, 255}, {150, 150, 150, 255}};
    for (int i = 0; i < 4; ++i) {
        const int left = i * kDropWidth;
        for (int y = 0; y < kDropHeight; ++y) {
            for (int x = 0; x < kDropWidth; ++x) {
                // A one-pixel edge on the left, the arrow in the middle.
                const bool edge = x == 0;
                const int dy = y - 8, dx = x - kDropWidth / 2;
                const bool arrow = dy >= 0 && dy < 6 && dx >= -(5 - dy) && dx < 5 - dy;
                sheet.Set(left + x, kBox + y, edge ? Rgba{90, 90, 90, 255} : arrow ? arrows[i] : dropFaces[i]);
            }
        }
    }
    const Rgba rows[] = {kWhite, {204, 224, 255, 255}};
    for (int i = 0; i < 2; ++i) {
        for (int y = 0; y < kTile; ++y) {
            for (int x = 0; x < kTile; ++x) sheet.Set(i * kTile + x, kBox + kDropHeight + y, rows[i]);
        }
    }
    const Rgba rings[] = {{90, 90, 90, 255}, {90, 90, 90, 255}, {46, 107, 214, 255}, {160, 160, 160, 255},
                          {160, 160, 160, 255}};
    const Rgba faces[] = {kWhite, kWhite, kWhite, {220, 220, 220, 255}, {220, 220, 220, 255}};
    const Rgba dots[] = {{}, {40, 150, 80, 255}, {}, {}, {150, 150, 150, 255}};
    for (int i = 0; i < 5; ++i) {
        const int left = i * kBox;
        sheet.Paint(left, 0, kBox, rings[i], [](double x, double y) { return InDisc(x, y, 7.5); });
        sheet.Paint(left, 0, kBox, faces[i], [](double x, double y) { return InDisc(x, y, 5.5); });
        if (dots[i].a != 0) sheet.Paint(left, 0, kBox, dots[i], [](double x, double y) { return InDisc(x, y, 3.5); });
    }
    return sheet;
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brandmedia <folder>\n");
        return 2;
    }
    const fs::path root = argv[1];
    std::error_code error;
    for (const char* folder : {"sounds", "music", "gfx"}) fs::create_directories(root / folder, error);

    std::vector<int16_t> confirm, click, failure, notice, music;
    AddNote(confirm, 880, 0.15, 14000);
    AddNote(click, 1500, 0.04, 9000);
    AddNote(failure, 220, 0.12, 14000);
    AddSilence(failure, 0.04);
    AddNote(failure, 196, 0.2, 14000);
    AddNote(notice, 660, 0.12, 12000);
    AddNote(notice, 990, 0.2, 12000);
    // Eight bars of a slow arpeggio, C - A minor - F - G, quiet below the sounds.
    const double chords[4][4] = {{261.63, 329.63, 392.00, 523.25},
                                 {220.00, 261.63, 329.63, 440.00},
                                 {174.61, 220.00, 261.63, 349.23},
                                 {196.00, 246.94, 293.66, 392.00}};
    for (int bar = 0; bar < 8; ++bar) {
        for (double hz : chords[bar % 4]) AddNote(music, hz, 0.25, 5000);
    }
    const std::string notify = testenv::OggVorbis(notice, kRate);
    const std::string lobby = testenv::OggVorbis(music, kRate);
    bool ok = !notify.empty() && !lobby.empty();
    ok = ok && WriteFile(root / "sounds" / "gui_confirm.wav", testenv::MonoWave(confirm, kRate));
    ok = ok && WriteFile(root / "sounds" / "gui_click.wav", testenv::MonoWave(click, kRate));
    ok = ok && WriteFile(root / "sounds" / "gui_error.wav", testenv::MonoWave(failure, kRate));
    ok = ok && WriteFile(root / "sounds" / "gui_notify.ogg", notify);
    ok = ok && WriteFile(root / "music" / "lobby.ogg", lobby);
    ok = ok && MessageBoxSheet().WritePng((root / "gfx" / "messagedialog.png").string());
    ok = ok && InstallerSheet().WritePng((root / "gfx" / "installer.png").string());
    if (!ok) {
        std::fprintf(stderr, "brandmedia: could not write the media into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
