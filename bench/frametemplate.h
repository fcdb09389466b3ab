#pragma once
// The template of the benchmarks that build bitmaps from one: a 21 x 21
// 24-bit BMP, every pixel its own colour, cut into 10 x 10 corners around
// 1-pixel edges.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "basekit/render/compositetemplate.h"
#include "basekit/render/templatemanager.h"

namespace bench {

inline bool WriteFrameImage(const std::string& path) {
    constexpr int kSide = 21;
    constexpr int kRow = (kSide * 3 + 3) & ~3;
    std::vector<uint8_t> file(54 + kRow * kSide, 0);
    auto put32 = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, kSide);
    put32(22, kSide);
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* pixel = &file[54 + static_cast<size_t>(y) * kRow + x * 3];
            pixel[0] = static_cast<uint8_t>(x * 12);
            pixel[1] = static_cast<uint8_t>(y * 12);
            pixel[2] = 0x80;
        }
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}

// Writes the image to the path and registers the template under the name.
inline bool AddFrameTemplate(const std::string& name, const std::string& image) {
    if (!WriteFrameImage(image)) return false;
    CompositeTemplate frame;
    frame.name = name;
    const long at[3] = {0, 10, 11};
    const long size[3] = {10, 1, 10};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            frame.SetPart(row * 3 + column, image, at[column], at[row], size[column], size[row]);
        }
    }
    return TemplateManager::Instance().AddTemplate(frame);
}

} // namespace bench
