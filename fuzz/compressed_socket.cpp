// Feeds arbitrary bytes to the reader of a compressed socket, in chunks of
// a size the input chooses, and drains it with a room the input chooses:
// as a client-side socket (every block checked and expanded) or as a
// server-side one (which may switch to plain on a "PLOC" opening).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/memorysocket.h"
#include "wirekit/sockets/compressedsocket.h"
#include "tests/support/threadrecord.h"

namespace {

template <bool Server>
class Reader : public CompressedSocket<MemorySocket> {
public:
    Reader() : CompressedSocket<MemorySocket>(Server) {}
};

bool Setup() {
    EnsureThreadRecord();
    compressedsocket::SetMaxPacketSize(1 << 20);
    return true;
}

template <class R>
void Run(const uint8_t* data, size_t size, size_t chunk, unsigned long room) {
    R* reader = new R;
    reader->data = data;
    reader->size = size;
    reader->chunk = chunk;
    std::vector<char> out(room);
    // Every call either consumes input or delivers output; the bound only
    // guards against a reader that stalls.
    for (size_t i = 0; i < 4 * size + 64; ++i) {
        unsigned long got = 0;
        const size_t before = reader->pos;
        if (!reader->Recv(out.data(), got, room)) break;
        if (got == 0 && reader->pos == before) break;
    }
    SocketBase* s = reader;
    SocketBase::Close(s, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    if (size < 2) return 0;
    const size_t chunk = 1 + (data[0] >> 1);
    const unsigned long room = 1 + data[1] * 16ul;
    if (data[0] & 1) {
        Run<Reader<true>>(data + 2, size - 2, chunk, room);
    } else {
        Run<Reader<false>>(data + 2, size - 2, chunk, room);
    }
    return 0;
}
