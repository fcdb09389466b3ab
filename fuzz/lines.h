#pragma once
// Fuzz inputs read as several texts: the bytes split at each line feed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzlines {

// At least one line; a zero byte stays inside its line.
inline std::vector<std::string> Split(const uint8_t* data, size_t size) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += static_cast<char>(data[i]);
        }
    }
    return lines;
}

}  // namespace fuzzlines
