#pragma once
// What anyone who may write a file can do against a CRC-32 check: the
// CRC-32 is linear in the data, so the four bytes at an offset that give
// the data a wanted CRC-32 are found bit by bit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "tests/support/testenv.h"

namespace testenv {

// data with its four bytes at offset changed so that its CRC-32 is wanted.
inline std::string ForgeCrc(std::string data, size_t offset, unsigned long wanted) {
    auto crcWith = [&](uint32_t value) {
        for (size_t i = 0; i < 4; ++i) data[offset + i] = static_cast<char>(value >> (8 * i));
        return static_cast<uint32_t>(Crc32(data));
    };
    const uint32_t base = crcWith(0), target = static_cast<uint32_t>(wanted) ^ base;
    // Row r: which of the 32 bits change bit r of the CRC; bit 32 is the
    // bit r the change must bring.
    uint64_t rows[32] = {};
    for (int bit = 0; bit < 32; ++bit) {
        const uint32_t column = crcWith(1u << bit) ^ base;
        for (int r = 0; r < 32; ++r) rows[r] |= static_cast<uint64_t>((column >> r) & 1) << bit;
    }
    for (int r = 0; r < 32; ++r) rows[r] |= static_cast<uint64_t>((target >> r) & 1) << 32;
    int pivots[32] = {};
    int rank = 0;
    for (int bit = 0; bit < 32; ++bit) {
        int found = rank;
        while (found < 32 && !((rows[found] >> bit) & 1)) ++found;
        if (found == 32) continue;
        std::swap(rows[found], rows[rank]);
        for (int r = 0; r < 32; ++r) {
            if (r != rank && ((rows[r] >> bit) & 1)) rows[r] ^= rows[rank];
        }
        pivots[rank++] = bit;
    }
    uint32_t value = 0;
    for (int r = 0; r < rank; ++r) {
        if ((rows[r] >> 32) & 1) value |= 1u << pivots[r];
    }
    crcWith(value);
    return data;
}

}  // namespace testenv
