// The pie of the time-out graphic: end point, wedge and fill.
#include "basekit/gui/controls/timeoutpie.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// A point of the circle at angle a, as the integer box corner plus the
// offset cut toward zero.
void PointAt(const TimeoutPie& pie, double a, long& x, long& y) {
    const double r = static_cast<double>(pie.radius);
    x = pie.centreX - pie.radius + static_cast<long>(std::trunc(r + r * std::cos(a)));
    y = pie.centreY - pie.radius + static_cast<long>(std::trunc(r + r * std::sin(a)));
}

// The angle counter-clockwise on the screen (y flipped) of (x, y) seen from
// the centre.
double ScreenAngle(const TimeoutPie& pie, double x, double y) {
    return std::atan2(static_cast<double>(pie.centreY) - y, x - static_cast<double>(pie.centreX));
}

double EndAngle(long value, long minimum, long maximum) {
    const double range = static_cast<double>(maximum) - static_cast<double>(minimum);
    return (static_cast<double>(maximum) - static_cast<double>(value)) / range * 2 * kPi - kPi / 2;
}

double Wrap(double a) {
    a = std::fmod(a, 2 * kPi);
    return a < 0 ? a + 2 * kPi : a;
}

} // namespace

void DrawTimeoutPie(std::vector<uint32_t>& pixels, long width, long height, const TimeoutPie& pie, long value,
                    long minimum, long maximum) {
    const long left = std::max(0L, pie.centreX - pie.radius);
    const long top = std::max(0L, pie.centreY - pie.radius);
    const long right = std::min(width, pie.centreX + pie.radius);
    const long bottom = std::min(height, pie.centreY + pie.radius);
    for (long y = top; y < bottom; ++y) {
        std::fill(pixels.begin() + y * width + left, pixels.begin() + y * width + right, kWhite);
    }
    if (pie.radius <= 0 || value >= maximum) return;

    long startX, startY, endX, endY;
    PointAt(pie, -kPi / 2, startX, startY);
    PointAt(pie, EndAngle(value, minimum, maximum), endX, endY);
    // Coinciding points give the whole disc at the minimum; close to the
    // maximum they stand for an empty wedge.
    const bool full = value <= minimum;
    if (!full && startX == endX && startY == endY) return;
    const double from = ScreenAngle(pie, static_cast<double>(endX), static_cast<double>(endY));
    const double sweep = Wrap(ScreenAngle(pie, static_cast<double>(startX), static_cast<double>(startY)) - from);
    const double r2 = static_cast<double>(pie.radius) * static_cast<double>(pie.radius);
    for (long y = top; y < bottom; ++y) {
        const double py = static_cast<double>(y) + 0.5;
        const double dy = py - static_cast<double>(pie.centreY);
        for (long x = left; x < right; ++x) {
            const double px = static_cast<double>(x) + 0.5;
            const double dx = px - static_cast<double>(pie.centreX);
            if (dx * dx + dy * dy > r2) continue;
            if (full || Wrap(ScreenAngle(pie, px, py) - from) <= sweep) pixels[y * width + x] = kBlack;
        }
    }
}
