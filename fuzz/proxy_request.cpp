// The tunnel request a local client sends the messaging library's TLS
// bridge, read as the bridge reads it: in pieces no larger than the room
// left (the first byte picks the piece size). Whatever the bytes, the
// request ends at the first blank line within 2048 bytes, and request and
// rest together are exactly what was read.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "membernote/proxyrequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    using membernote::ProxyRequest;
    const size_t piece = 1 + data[0] * 9u;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    ProxyRequest request;
    size_t taken = 0;
    while (taken < length && request.GetState() == ProxyRequest::State::kIncomplete) {
        const size_t n = std::min({piece, length - taken, request.Room()});
        if (n == 0) std::abort();
        request.Add(bytes + taken, n);
        taken += n;
    }
    const std::string read(bytes, taken);
    const size_t blank = read.find("\r\n\r\n");
    switch (request.GetState()) {
    case ProxyRequest::State::kComplete:
        if (blank + 4 != request.Text().size() || request.Text().size() > ProxyRequest::kMaxSize ||
            request.Text() + request.Rest() != read) {
            std::abort();
        }
        break;
    case ProxyRequest::State::kTooLong:
        if (taken != ProxyRequest::kMaxSize || (blank != std::string::npos && blank + 4 <= ProxyRequest::kMaxSize)) {
            std::abort();
        }
        break;
    case ProxyRequest::State::kIncomplete:
        if (taken != length || blank != std::string::npos) std::abort();
        break;
    }
    return 0;
}
