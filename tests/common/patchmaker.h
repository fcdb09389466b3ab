#pragma once
// Hand-made BSDIFF40 patches for the tests: control triples, diff and extra
// bytes, each block compressed with libbz2 here.
#include <bzlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace patchmaker {

// An 8-byte offset as the format stores it (magnitude in the low bytes,
// sign in bit 7 of byte 7).
inline std::string Offset(int64_t value) {
    uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(magnitude >> (8 * i));
    if (value < 0) bytes[7] = static_cast<char>(bytes[7] | 0x80);
    return bytes;
}

inline std::string Bzip2(const std::string& data) {
    std::vector<char> out(data.size() + data.size() / 100 + 700);
    unsigned int size = static_cast<unsigned int>(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                                 static_cast<unsigned int>(data.size()), 9, 0, 0) != BZ_OK) {
        return std::string();
    }
    return std::string(out.data(), size);
}

// Deterministic bytes for fixtures.
inline std::string Pseudo(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

struct Triple {
    int64_t x, y, z;
};

// The raw (uncompressed) control block of the triples.
inline std::string Control(const std::vector<Triple>& triples) {
    std::string control;
    for (const Triple& t : triples) control += Offset(t.x) + Offset(t.y) + Offset(t.z);
    return control;
}

// A patch of three blocks given uncompressed (control as raw bytes, so a
// test can put any 8 bytes into it).
inline std::string MakeRaw(const std::string& control, const std::string& diff, const std::string& extra,
                           int64_t newSize) {
    const std::string c = Bzip2(control), d = Bzip2(diff), e = Bzip2(extra);
    return "BSDIFF40" + Offset(static_cast<int64_t>(c.size())) + Offset(static_cast<int64_t>(d.size())) +
           Offset(newSize) + c + d + e;
}

inline std::string Make(const std::vector<Triple>& triples, const std::string& diff, const std::string& extra,
                        int64_t newSize) {
    return MakeRaw(Control(triples), diff, extra, newSize);
}

}  // namespace patchmaker
