// Answers of web servers as the download client reads them: the first byte
// picks the size of the pieces the input arrives in; the rest is a response
// head, assembled line by line, followed by a chunked body. Piecewise
// decoding must give what decoding at once gives, and nothing is read
// outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wirekit/http/downloadclient.h"

namespace {

struct Decoded {
    int headerResult = 0;
    bool headerDone = false;
    size_t bodyAt = 0;
    CHTTPChunkDecoder::Result chunks = CHTTPChunkDecoder::kMore;
    std::string body;
    size_t end = 0;
};

Decoded Decode(const std::string& input, size_t piece) {
    Decoded d;
    CHTTPResponse response;
    CHTTPHeaderReader header;
    header.Reset(&response);
    size_t pos = 0;
    while (pos < input.size() && !header.IsDone()) {
        const uint32_t size = static_cast<uint32_t>(std::min(piece, input.size() - pos));
        uint32_t used = 0;
        d.headerResult = header.Feed(input.data() + pos, size, used);
        if (used > size) std::abort();
        pos += used;
        if (d.headerResult != 0) return d;
        if (used < size && !header.IsDone()) std::abort();
    }
    d.headerDone = header.IsDone();
    d.bodyAt = pos;
    if (!d.headerDone) return d;
    CHTTPChunkDecoder chunks;
    while (pos < input.size() && d.chunks == CHTTPChunkDecoder::kMore) {
        const uint32_t size = static_cast<uint32_t>(std::min(piece, input.size() - pos));
        uint32_t used = 0, start = 0, length = 0;
        d.chunks = chunks.Decode(input.data() + pos, size, used, start, length);
        if (used > size || start > used || length > used - start) std::abort();
        d.body.append(input, pos + start, length);
        pos += used;
    }
    if (chunks.BodyBytes() != d.body.size()) std::abort();
    d.end = pos;
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 17;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Decoded whole = Decode(input, input.size() + 1);
    const Decoded pieces = Decode(input, piece);
    if (whole.headerResult != pieces.headerResult || whole.headerDone != pieces.headerDone ||
        whole.bodyAt != pieces.bodyAt) {
        std::abort();
    }
    if (whole.chunks != pieces.chunks) std::abort();
    if (whole.chunks != CHTTPChunkDecoder::kError && (whole.body != pieces.body || whole.end != pieces.end)) {
        std::abort();
    }
    return 0;
}
