#pragma once
// Pictures written as uncompressed 32-bit TGA files, for programs that have
// no PNG writer at hand (fuzz targets, benchmarks).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testenv {

// A picture of w x h (each at most 65,535) whose pixel at (x, y) is
// argb(x, y), the top row first. False when the file cannot be written.
template <class Colour>
bool WriteTga(const std::string& path, int w, int h, Colour argb) {
    std::vector<uint8_t> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int value : {w, h}) {
        file.push_back(static_cast<uint8_t>(value & 0xFF));
        file.push_back(static_cast<uint8_t>(value >> 8));
    }
    file.push_back(32);    // bits a pixel
    file.push_back(0x28);  // top-down, 8 bits of alpha
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = argb(x, y);
            for (int shift : {0, 8, 16, 24}) file.push_back(static_cast<uint8_t>(c >> shift));
        }
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && ok;
}

}  // namespace testenv
