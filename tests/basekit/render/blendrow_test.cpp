// The vectorised blit rows give the blend rule's result bit for bit: every
// pair of source and destination alpha, at the opacities where the scaling
// rounds differently, in rows whose lengths leave tails of each width.
#include "basekit/render/blendrow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The rule as written down: alpha scaled below 255, 0 keeps, 255 copies
// opaque, else ((d × (255 − a) × da) >> 16) + ((c × a) >> 8) and alpha
// (((255 − a) × da) >> 8) + a, to 8 bits.
Rgba Expected(Rgba d, Rgba s, int opacity) {
    int a = s.alpha;
    if (opacity < 255) a = (a * opacity) >> 8;
    if (a == 0) return d;
    if (a == 255) return Rgba(s.red, s.green, s.blue, 255);
    const int keep = (255 - a) * d.alpha;
    auto channel = [&](int dc, int sc) { return static_cast<uint8_t>(((dc * keep) >> 16) + ((sc * a) >> 8)); };
    return Rgba(channel(d.red, s.red), channel(d.green, s.green), channel(d.blue, s.blue),
                static_cast<uint8_t>((keep >> 8) + a));
}

TEST(BlendRowTest, EveryWayMatchesTheRuleForAllAlphaPairs) {
    using Row = void (*)(Rgba*, const Rgba*, size_t, int);
    std::vector<std::pair<const char*, Row>> ways = {{"scalar", render::BlendRowScalar},
                                                     {"sse2", render::BlendRowSse2},
                                                     {"chosen", render::BlendRow}};
    if (render::HasAvx2()) ways.push_back({"avx2", render::BlendRowAvx2});
    // All 65536 alpha pairs; colours that reach both ends of each channel.
    std::vector<Rgba> src, dst;
    uint32_t seed = 12345;
    auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24); };
    for (int sa = 0; sa < 256; ++sa) {
        for (int da = 0; da < 256; ++da) {
            const uint8_t ends = (sa + da) % 3 == 0 ? 255 : 0;
            src.push_back(Rgba(next() | ends, next(), next() & static_cast<uint8_t>(~ends), static_cast<uint8_t>(sa)));
            dst.push_back(Rgba(next(), next() | ends, next(), static_cast<uint8_t>(da)));
        }
    }
    for (auto [name, row] : ways) {
        for (int opacity : {1, 2, 127, 128, 129, 254, 255}) {
            std::vector<Rgba> out = dst;
            // Rows of 1 to 19 pixels: every tail after 4 and 8 at once.
            for (size_t at = 0, len = 1; at < out.size(); at += len, len = len % 19 + 1) {
                const size_t n = std::min(len, out.size() - at);
                row(out.data() + at, src.data() + at, n, opacity);
            }
            for (size_t i = 0; i < out.size(); ++i) {
                const Rgba want = Expected(dst[i], src[i], opacity);
                ASSERT_EQ(want, out[i]) << name << " opacity " << opacity << " pixel " << i << " source alpha "
                                        << int(src[i].alpha) << " destination alpha " << int(dst[i].alpha);
            }
        }
    }
}

// Runs of opaque and of clear pixels take shortcuts; a run broken by one
// other pixel does not.
TEST(BlendRowTest, OpaqueAndClearRunsAndTheirBreaks) {
    const Rgba under(10, 20, 30, 200);
    for (int opacity : {128, 255}) {
        for (int odd = -1; odd < 16; ++odd) {
            for (uint8_t alpha : {uint8_t(0), uint8_t(255)}) {
                std::vector<Rgba> src(16, Rgba(200, 100, 50, alpha)), dst(16, under);
                if (odd >= 0) src[static_cast<size_t>(odd)] = Rgba(1, 2, 3, 77);
                render::BlendRow(dst.data(), src.data(), src.size(), opacity);
                for (size_t i = 0; i < src.size(); ++i) {
                    ASSERT_EQ(Expected(under, src[i], opacity), dst[i])
                        << "opacity " << opacity << " odd " << odd << " pixel " << i;
                }
            }
        }
    }
}

} // namespace
