// The comm server on 127.0.0.1: how many connections it accepts per second
// (each one accepted, offered to the callback and shut), and how much of a
// core it takes while 1,000 accepted peers sit idle and every frame may
// wait 10 ms.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "tests/support/threadrecord.h"
#include "tests/wirekit/testhttp.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/sockets/socketticker.h"

namespace {

// Plays both server and peers on one thread: a test opens a loopback connection, then runs frames
// until the server has offered it to Take. The object passes itself as the callback's context, so
// it must stay at its address while the server listens. Start has to come before any frame. One
// benchmark shuts each connection at once; the other keeps them all and measures the processor
// time of idle frames.
struct LoadServer {
    CCommRemoteServer server;
    std::vector<std::unique_ptr<CCommRemoteClient>> clients;
    size_t accepted = 0;
    bool keep = false;  // whether connections are taken or shut at once

    static bool Take(CCommRemoteServerBase* listener, void* context, long) {
        auto* self = static_cast<LoadServer*>(context);
        // Counted before the decision, so refused connections and failed takeovers count as well;
        // clients.size() tells how many were really kept.
        ++self->accepted;
        if (!self->keep) return false;
        auto client = std::make_unique<CCommRemoteClient>();
        client->SetPacketTypes(true, false);
        if (!client->SetConnectFromServer(listener)) return false;
        self->clients.push_back(std::move(client));
        return true;
    }
    bool Start(bool keepConnections) {
        keep = keepConnections;
        server.SetCallbackFunction(&Take, this, 0);
        return server.StartListen();
    }
    void Frame(uint32_t waitMs) {
        server.Handler();
        SocketTicker(waitMs);
    }
    // Frames until n more connections were accepted (bounded).
    bool AwaitAccepted(size_t n) {
        // The target is relative to the count on entry: with 5 accepted and n = 1, it waits for 6.
        // Connections taken in earlier frames do not help.
        const size_t target = accepted + n;
        for (int pass = 0; pass < 100000 && accepted < target; ++pass) Frame(1);
        return accepted >= target;
    }
};

double ThreadCpuSeconds() {
    timespec t{};
    // Covers the calling thread only; work done on other threads is not included.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_ServerAcceptsConnections(benchmark::State& state) {
    EnsureThreadRecord();
    LoadServer s;
    if (!s.Start(false)) {
        state.SkipWithError("cannot listen");
        return;
    }
    const auto port = static_cast<unsigned short>(s.server.GetPort());
    for (auto _ : state) {
        // The kernel completes the handshake for a listening socket, so connecting can return
        // before the server has run a frame.
        const int fd = testhttp::ConnectLoopback(port);
        if (fd < 0 || !s.AwaitAccepted(1)) {
            if (fd >= 0) close(fd);
            state.SkipWithError("connection not accepted");
            break;
        }
        close(fd);
    }
    state.counters["accepts_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServerAcceptsConnections)->UseRealTime();

void BM_ServerWithIdlePeers(benchmark::State& state) {
    EnsureThreadRecord();
    LoadServer s;
    if (!s.Start(true)) {
        state.SkipWithError("cannot listen");
        return;
    }
    const auto port = static_cast<unsigned short>(s.server.GetPort());
    std::vector<int> peers;
    for (int64_t i = 0; i < state.range(0); ++i) {
        const int fd = testhttp::ConnectLoopback(port);
        // A failure just ends the loop; the size check below then reports it, and the peers opened
        // so far are still closed.
        if (fd < 0 || !s.AwaitAccepted(1)) {
            if (fd >= 0) close(fd);
            break;
        }
        peers.push_back(fd);
    }
    if (static_cast<int64_t>(s.clients.size()) != state.range(0)) {
        state.SkipWithError("peers not connected");
    } else {
        // Both clocks start after the peers are connected, so the setup is left out. With 0.05 s
        // of processor time over 1 s of wall time, the result is 5 percent.
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        for (auto _ : state) s.Frame(10);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        state.counters["cpu_percent"] = 100.0 * (ThreadCpuSeconds() - cpuStart) / wall;
    }
    for (int fd : peers) close(fd);
    s.clients.clear();
}
BENCHMARK(BM_ServerWithIdlePeers)->Arg(1000)->UseRealTime()->Iterations(100);

} // namespace
