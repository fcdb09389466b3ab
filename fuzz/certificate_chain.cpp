// The certificate probe's chain reader on arbitrary DER: the input is a
// chain of entries, each a two-byte big-endian length and its bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/browser/certprobe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::vector<uint8_t>> chain;
    size_t at = 0;
    while (at + 2 <= size && chain.size() < 8) {
        const size_t length = std::min<size_t>(size_t(data[at]) << 8 | data[at + 1], size - at - 2);
        chain.emplace_back(data + at + 2, data + at + 2 + length);
        at += 2 + length;
    }
    platform::web::CertificateRecord record;
    platform::web::ReadCertificateChain(chain, record);
    return 0;
}
