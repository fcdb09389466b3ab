/*
 * Keeps the process-wide packet limit and checks the two sizes a block header announces before
 * CompressedSocket::DoIO takes its receive size from them. It also emits the two socket
 * instantiations and chooses among four socket kinds. The limit is atomic, so one thread can
 * change it while others check headers.
 */
#include "wirekit/sockets/compressedsocket.h"
#include "basekit/foundation/formats/byteorder.h"

#include <atomic>

namespace compressedsocket {

namespace {
std::atomic<unsigned long> g_maxPacketSize{kDefaultMaxPacketSize};

} // namespace

ZR_MODULE_LOG(Logger, "com.compressedsocket")

void SetMaxPacketSize(unsigned long size) { g_maxPacketSize = size; }

unsigned long GetMaxPacketSize() { return g_maxPacketSize; }

bool CheckHeader(const char* header, uint32_t& blockSize) {
    const auto* b = reinterpret_cast<const unsigned char*>(header);
    const bool compressed = (b[0] & 1) != 0;
    const bool longHeader = (b[0] & 2) != 0;
    const uint64_t headerLen = longHeader ? 9 : 3;
    const uint64_t block = longHeader ? LoadLE32(b + 1) : b[1];
    const uint64_t data = longHeader ? LoadLE32(b + 5) : b[2];
    const uint64_t cap = static_cast<uint64_t>(GetMaxPacketSize()) + kBlockOverhead;
    bool ok = block > kHeaderSize && block <= cap && data > 0 && data <= cap;
    if (ok) {
        // This cannot wrap: block exceeds 9, the longer header length. A stored block with the
        // 9-byte header and 100 data bytes has to announce 109.
        const uint64_t body = block - headerLen;
        ok = compressed ? body >= 9 && block <= data + 400 : body == data;
    }
    if (!ok) {
        return Logger().Error("CompressedSocket<T>::DoIO: Invalid block header (%llu, %llu), refused.",
                              static_cast<unsigned long long>(block), static_cast<unsigned long long>(data));
    }
    blockSize = static_cast<uint32_t>(block);
    return true;
}

} // namespace compressedsocket

template class CompressedSocket<Socket>;
template class CompressedSocket<SSLSocket>;

// Compressed sockets made here get server false, so they do not look for a PLOC record;
// NewInstance passes true for accepted ones.
SocketBase* SocketFactory(bool ssl, bool compressed) {
    if (ssl) {
        if (compressed) return new (std::nothrow) CompressedSocket<SSLSocket>(false);
        return new (std::nothrow) SSLSocket;
    }
    if (compressed) return new (std::nothrow) CompressedSocket<Socket>(false);
    return new (std::nothrow) Socket;
}
