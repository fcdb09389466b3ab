// Loopback throughput and ping-pong round trips of sockets driven by the
// socket ticker, beside a plain non-blocking TCP socket pair driven by poll
// on the same single thread.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tests/support/threadrecord.h"
#include "tests/wirekit/testhttp.h"
#include "wirekit/sockets/socketbase.h"
#include "wirekit/sockets/socketticker.h"

namespace {

// A client and the accepted server end, connected through the ticker.
struct TickerPair {
    // These three are owned by the pair and closed in its destructor, which also runs when the
    // constructor gives up early with ok still false. server stays null until Accept fills it in.
    SocketBase* listener = new Socket;
    SocketBase* client = new Socket;
    SocketBase* server = nullptr;
    bool ok = false;

    TickerPair() {
        unsigned long address = 0;
        unsigned short port = 0;
        // The listener is given port 0, so the port it really has must be read back before the
        // client can connect to it.
        if (!listener->Listen(0, true, 4) || !listener->GetAddressPort(address, port, true)) return;
        if (!client->Connect("127.0.0.1", port)) return;
        // Both ends advance on this one thread, so each turn runs the ticker and then looks again.
        // The loop ends once the server end exists and the client reports connected, or after
        // 10000 turns without that.
        for (int i = 0; i < 10000 && !(server && client->Connected()); ++i) {
            SocketTicker(10);
            if (!server) listener->Accept(server);
        }
        // A one-byte receive checks that the client end still works; nothing has been sent yet, so
        // no payload can be lost here. A missing server end makes ok false before the receive is
        // tried.
        char none[1];
        unsigned long n = 0;
        ok = server && client->Recv(none, n, 1);
    }
    ~TickerPair() {
        SocketBase::Close(server, true);
        SocketBase::Close(client, true);
        SocketBase::Close(listener, true);
    }
};

// Moves size bytes from one socket to the other through the ticker.
bool TickerTransfer(SocketBase* from, SocketBase* to, const char* data, char* into, unsigned long size) {
    // Running totals that Send and Recv advance by reference. Only got ends the loop: bytes
    // counted as sent may still be on their way.
    unsigned long sent = 0, got = 0;
    while (got < size) {
        if (!from->Send(data, sent, size) || !to->Recv(into, got, size)) return false;
        // Skipped once the last byte is in, so no ticker turn is added to the measured time after
        // the transfer is complete.
        if (got < size) SocketTicker(10);
    }
    return true;
}

// A plain non-blocking TCP pair on 127.0.0.1.
struct PlainPair {
    int a = -1;
    int b = -1;
    // Connect can finish before accept is called because the kernel completes the handshake into
    // the listen queue, so one thread can do both. The ends become non-blocking only after that,
    // and closing the listener leaves the accepted connection open.
    PlainPair() {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        const unsigned short port = testhttp::BindLoopback(listener);
        listen(listener, 1);
        a = testhttp::ConnectLoopback(port);
        b = accept(listener, nullptr, nullptr);
        close(listener);
        fcntl(a, F_SETFL, O_NONBLOCK);
        fcntl(b, F_SETFL, O_NONBLOCK);
    }
    ~PlainPair() {
        close(a);
        close(b);
    }
};

// One thread plays both sides, so neither call may block: with 1 MiB to move, a blocking send
// could fill the socket buffers and wait for a reader that never gets its turn.
bool PlainTransfer(int from, int to, const char* data, char* into, size_t size) {
    size_t sent = 0, got = 0;
    while (got < size) {
        if (sent < size) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error result instead of a
            // SIGPIPE that would end the program. A full buffer gives -1, which leaves sent as it
            // was for a later turn.
            ssize_t n = send(from, data + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<size_t>(n);
        }
        ssize_t n = recv(to, into + got, size - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
            // While bytes keep coming, poll is skipped and the space just freed is refilled at
            // once.
            continue;
        }
        // At least one byte is still wanted here, so 0 can only mean that the other end closed
        // early.
        if (n == 0) return false;
        // POLLOUT is asked for only while something is left to send; otherwise an idle writable
        // socket would wake poll at once and the loop would spin. The wait is at most 10 ms, and
        // its result is not needed because the next turn tries both calls anyway.
        pollfd fds[2] = {{to, POLLIN, 0}, {from, static_cast<short>(sent < size ? POLLOUT : 0), 0}};
        poll(fds, 2, 10);
    }
    return true;
}

void BM_TickerThroughput(benchmark::State& state) {
    EnsureThreadRecord();
    const size_t size = static_cast<size_t>(state.range(0));
    const std::string data(size, 'x');
    std::string into(size, '\0');
    TickerPair pair;
    if (!pair.ok) return state.SkipWithError("no loopback connection");
    for (auto _ : state) {
        if (!TickerTransfer(pair.client, pair.server, data.data(), &into[0], size)) {
            return state.SkipWithError("transfer failed");
        }
    }
    // Bytes count once, in one direction: 100 iterations of 1 MiB report 104857600 bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_TickerThroughput)->Arg(1 << 20);

void BM_PlainThroughput(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    const std::string data(size, 'x');
    std::string into(size, '\0');
    PlainPair pair;
    for (auto _ : state) {
        if (!PlainTransfer(pair.a, pair.b, data.data(), &into[0], size)) return state.SkipWithError("transfer failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_PlainThroughput)->Arg(1 << 20);

void BM_TickerPingPong(benchmark::State& state) {
    EnsureThreadRecord();
    // Only the first byte is set and the rest are zero. Both directions receive into the same
    // buffer, whose contents are not compared.
    char ping[64] = {'p'}, pong[64] = {'q'}, in[64];
    TickerPair pair;
    if (!pair.ok) return state.SkipWithError("no loopback connection");
    for (auto _ : state) {
        // The pong starts only after all 64 bytes of the ping have arrived, because the first
        // transfer returns true no sooner.
        if (!TickerTransfer(pair.client, pair.server, ping, in, sizeof ping) ||
            !TickerTransfer(pair.server, pair.client, pong, in, sizeof pong)) {
            return state.SkipWithError("round trip failed");
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TickerPingPong);

void BM_PlainPingPong(benchmark::State& state) {
    char ping[64] = {'p'}, pong[64] = {'q'}, in[64];
    PlainPair pair;
    for (auto _ : state) {
        if (!PlainTransfer(pair.a, pair.b, ping, in, sizeof ping) ||
            !PlainTransfer(pair.b, pair.a, pong, in, sizeof pong)) {
            return state.SkipWithError("round trip failed");
        }
    }
    // One item is a full round trip, so two transfers, as in the ticker's version.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainPingPong);

} // namespace
