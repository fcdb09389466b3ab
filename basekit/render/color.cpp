/*
 * Lays one colour over another in integer arithmetic, for pixels that carry alpha and for opaque
 * colours. Both blends keep the low 8 bits of the alpha, store the new colour outright at 255 and
 * change nothing at 0. Between these they shift by 8 bits per factor, which divides by 256 and
 * rounds down.
 */
#include "basekit/render/color.h"

void Rgba::Blend(int r, int g, int b, int a) {
    a &= 0xFF;
    if (a == 255) {
        blue = static_cast<uint8_t>(b);
        green = static_cast<uint8_t>(g);
        red = static_cast<uint8_t>(r);
        alpha = 255;
        return;
    }
    if (a == 0) return;
    // With a = 128 over an opaque pixel keep is 127 × 255 = 32385. A channel of 200 under a new
    // 100 becomes 98 + 50 = 148, and alpha becomes 126 + 128 = 254.
    const int keep = (255 - a) * alpha;
    blue = static_cast<uint8_t>(((blue * keep) >> 16) + ((b * a) >> 8));
    green = static_cast<uint8_t>(((green * keep) >> 16) + ((g * a) >> 8));
    red = static_cast<uint8_t>(((red * keep) >> 16) + ((r * a) >> 8));
    alpha = static_cast<uint8_t>((keep >> 8) + a);
}

Rgb& Rgb::operator=(const Rgb* o) {
    if (o) {
        red = o->red;
        green = o->green;
        blue = o->blue;
    }
    return *this;
}

Rgb& Rgb::operator=(const Rgba* o) {
    if (o) {
        red = o->red;
        green = o->green;
        blue = o->blue;
    }
    return *this;
}

namespace {

uint8_t Step(uint8_t from, int to, int a) {
    // The shift of a negative difference is arithmetic (rounds down).
    int difference = (to & 0xFF) - from;
    // From 200 to 100 with a = 128 the step is −12800 >> 8 = −50, giving 150.
    return static_cast<uint8_t>(from + ((difference * a) >> 8));
}

} // namespace

Rgb& Rgb::Add(int r, int g, int b, int a) {
    a &= 0xFF;
    if (a == 255) {
        red = static_cast<uint8_t>(r);
        green = static_cast<uint8_t>(g);
        blue = static_cast<uint8_t>(b);
    } else if (a != 0) {
        red = Step(red, r, a);
        green = Step(green, g, a);
        blue = Step(blue, b, a);
    }
    return *this;
}

Rgb& Rgb::operator+=(const Rgba* o) { return o ? Add(o->red, o->green, o->blue, o->alpha) : *this; }
