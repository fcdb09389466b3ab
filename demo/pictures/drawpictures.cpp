// Draws the demo casino's pictures at build time into the folder given as
// the only argument: the wheel's pocket strip (the history board's symbols),
// its spin animation, the tabs and check boxes of its options and the
// brand's avatar strip. Plain shapes, so that
// the kit carries no picture files of its own.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/tgafile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The digits 0 to 9 as 3 x 5 dots, the rows top first, 3 bits each.
constexpr uint16_t kDigits[10] = {075557, 026222, 071747, 071717, 055711, 074717, 074757, 071111, 075757, 075717};

bool Digit(int digit, int x, int y) {
    if (x < 0 || x > 2 || y < 0 || y > 4) return false;
    return (kDigits[digit] >> ((4 - y) * 3 + (2 - x))) & 1;
}

uint32_t PocketColour(int pocket) {
    if (pocket == 0) return 0xFF1E963Cu;
    return pocket % 2 ? 0xFFC81E1Eu : 0xFF0F0F0Fu;
}

// 37 pockets of 24 x 16 in one row: the pocket's colour, a light frame and
// its number in white, each dot of the digits 2 x 2 pixels (the digits 10
// pixels high).
constexpr int kPocketW = 24, kPocketH = 16, kDot = 2;
uint32_t Pockets(int x, int y) {
    const int pocket = x / kPocketW, px = x % kPocketW;
    if (px == 0 || px == kPocketW - 1 || y == 0 || y == kPocketH - 1) return 0xFFC8C8C8u;
    const int tens = pocket / 10, ones = pocket % 10;
    // Two digits from x = 5, or one from x = 9, from y = 3; a pixel left of
    // a digit's first dot lies outside it.
    const auto digit = [&](int value, int left) {
        return px >= left && y >= 3 && Digit(value, (px - left) / kDot, (y - 3) / kDot);
    };
    const bool dot = pocket >= 10 ? (digit(tens, 5) || digit(ones, 13)) : digit(ones, 9);
    return dot ? 0xFFFFFFFFu : PocketColour(pocket);
}

// 8 frames of 48 x 48 in one row: a wheel of 37 coloured pockets turned by
// a 37th of a turn more each frame, a white ball at the top.
constexpr int kSpinSize = 48, kSpinFrames = 8;
uint32_t Spin(int x, int y) {
    const int frame = x / kSpinSize;
    const double dx = x % kSpinSize - 23.5, dy = y - 23.5, r = std::sqrt(dx * dx + dy * dy);
    if (r > 23) return 0;
    if (r > 21) return 0xFF8C5A1Eu;
    if (std::hypot(dx, dy + 17) < 2.5) return 0xFFFFFFFFu;
    if (r < 8) return 0xFF8C5A1Eu;
    double angle = std::atan2(dy, dx) / (2 * kPi) + frame / 37.0;
    angle -= std::floor(angle);
    return PocketColour(static_cast<int>(angle * 37) % 37);
}

// Two rows of 4 avatars of 32 x 40: a head and shoulders in the avatar's
// colour on a transparent ground, the bottom row darker.
constexpr int kAvatarW = 32, kAvatarH = 40, kAvatarsPerRow = 4;
uint32_t Avatars(int x, int y) {
    static const uint32_t kColours[kAvatarsPerRow] = {0xE0B080u, 0x80C0E0u, 0xA0E080u, 0xE080C0u};
    const int column = x / kAvatarW, row = y / kAvatarH;
    const double dx = x % kAvatarW - 15.5, dy = y % kAvatarH;
    uint32_t colour = kColours[column];
    if (row == 1) colour = (colour >> 1) & 0x7F7F7Fu;
    const bool head = std::hypot(dx, dy - 13) < 8;
    const bool shoulders = dy >= 24 && std::abs(dx) < 4 + (dy - 24) * 0.75;
    return head || shoulders ? 0xFF000000u | colour : 0;
}

// The wheel's options: a row of four tabs of 75 x 20 (cleared, chosen,
// under the pointer, disabled), below it a row of four check boxes of
// 16 x 16 in the same states; a frame around a face, the chosen ones
// marked in gold.
constexpr int kTabW = 75, kTabH = 20, kBoxSide = 16;
uint32_t Options(int x, int y) {
    static const uint32_t kTabFrames[4] = {0xFF8C8C8Cu, 0xFFF0C828u, 0xFFC8C8C8u, 0xFF505050u};
    static const uint32_t kTabFaces[4] = {0xFF464646u, 0xFF2E6E46u, 0xFF5A5A5Au, 0xFF363636u};
    static const uint32_t kBoxFrames[4] = {0xFFC8C8C8u, 0xFFC8C8C8u, 0xFFFFFFFFu, 0xFF646464u};
    if (y < kTabH) {
        const int state = x / kTabW, px = x % kTabW;
        const bool frame = px == 0 || px == kTabW - 1 || y == 0 || (y == kTabH - 1 && state != 1);
        return frame ? kTabFrames[state] : kTabFaces[state];
    }
    const int state = x / kBoxSide, px = x % kBoxSide, py = y - kTabH;
    if (state > 3 || py >= kBoxSide) return 0;
    if (px <= 1 || px >= kBoxSide - 2 || py <= 1 || py >= kBoxSide - 2) return kBoxFrames[state];
    if (state == 1 && px >= 4 && px <= 11 && py >= 4 && py <= 11) return 0xFFF0C828u;
    return state == 3 ? 0xFF323232u : 0xFF1E1E1Eu;
}

bool Write(const std::string& folder, const char* name, int w, int h, const std::function<uint32_t(int, int)>& draw) {
    const std::string path = folder + "/" + name;
    if (testenv::WriteTga(path, w, h, draw)) return true;
    std::fprintf(stderr, "drawpictures: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawpictures <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = Write(folder, "wheelpockets.tga", kPocketW * 37, kPocketH, Pockets) &&
                    Write(folder, "wheelspin.tga", kSpinSize * kSpinFrames, kSpinSize, Spin) &&
                    Write(folder, "avatars.tga", kAvatarW * kAvatarsPerRow, kAvatarH * 2, Avatars) &&
                    Write(folder, "wheeloptions.tga", kTabW * 4, kTabH + kBoxSide, Options);
    return ok ? 0 : 1;
}
