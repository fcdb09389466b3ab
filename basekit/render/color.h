#pragma once
// The three colour layouts and the one blend rule that every blend of the
// renderer and the bitmaps uses.
#include <cstdint>

#include "basekit/export.h"

// Fonts, controls and resource colours: red, green, blue, alpha.
struct BASEKIT_API TRGBA {
    TRGBA() = default;
    TRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a) : red(r), green(g), blue(b), alpha(a) {}
    void Set(unsigned char r, unsigned char g, unsigned char b, unsigned char a) { *this = TRGBA(r, g, b, a); }
    bool operator==(const TRGBA& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const TRGBA& o) const { return !(*this == o); }

    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
};

// A pixel of the back buffer and of every bitmap: blue, green, red, alpha in
// memory (the little-endian value 0xAARRGGBB).
struct BASEKIT_API Rgba {
    Rgba() = default;
    Rgba(unsigned char r, unsigned char g, unsigned char b, unsigned char a) : blue(b), green(g), red(r), alpha(a) {}

    // Lays the colour with alpha a over this pixel: for a = 255 the colour
    // with alpha 255; for a = 0 unchanged; else per channel
    // ((d × (255 − a) × d.alpha) >> 16) + ((c × a) >> 8) and alpha
    // (((255 − a) × d.alpha) >> 8) + a, each kept to its low 8 bits.
    void Blend(int r, int g, int b, int a);
    void Blend(const Rgba& s) { Blend(s.red, s.green, s.blue, s.alpha); }
    bool operator==(const Rgba& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const Rgba& o) const { return !(*this == o); }

    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t alpha = 0;
};
static_assert(sizeof(Rgba) == 4, "a pixel is four bytes");

// An opaque colour: red, green, blue.
struct BASEKIT_API Rgb {
    Rgb() = default;
    Rgb(unsigned char r, unsigned char g, unsigned char b) : red(r), green(g), blue(b) {}

    Rgb& operator=(const Rgb* o);
    Rgb& operator=(const Rgba* o);
    bool operator==(const Rgb* o) const { return o && red == o->red && green == o->green && blue == o->blue; }
    // Lays a colour with alpha over this one: each channel moves by
    // ((new − old) × a) >> 8, the signed step rounded toward minus infinity.
    Rgb& Add(int r, int g, int b, int a);
    Rgb& operator+=(const Rgba* o);
    // An Rgb counts as opaque: its bytes are copied.
    Rgb& operator+=(const Rgb* o) { return *this = o; }

    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};
static_assert(sizeof(Rgb) == 3, "an Rgb is three bytes");
