// LZSS files from outside: any file expands without harm, and what it
// expands to packs and expands again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "basekit/foundation/codecs/lzss.h"

namespace {

std::string ReadAll(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::ofstream("fuzz.lzs", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    LZSS lzss;
    if (!lzss.Expand("fuzz.lzs", "fuzz.out")) std::abort();
    const std::string plain = ReadAll("fuzz.out");
    LZSS again;
    if (!again.Compress("fuzz.out", "fuzz.again") || !again.Expand("fuzz.again", "fuzz.back")) std::abort();
    if (ReadAll("fuzz.back") != plain) std::abort();
    return 0;
}
