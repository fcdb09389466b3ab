// Scrambled-file reader: marker test and unscrambling of outside bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "basekit/foundation/files/fileutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<unsigned char> buf(data, data + size);
    long crypt = xIsCrypt(buf.data(), buf.size());
    if (std::memcmp(buf.data(), data, size) != 0) std::abort();  // the test leaves the buffer alone
    if (crypt) {
        unsigned long content = buf.size() - kScrambleMarkerLength;
        xDecrypt(buf.data(), content);
        xEncrypt(buf.data(), content);
        if (std::memcmp(buf.data(), data, size) != 0) std::abort();
    }
    return 0;
}
