// Throughput of the shared-memory stream between two threads, beside a
// Unix socket pair moving the same bytes.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/threads/sharedmem.h"

namespace {

// 16 MiB, or 16777216 bytes, per iteration: 4096 writes of 4096 bytes or 256 of 65536 when each
// write is taken whole.
constexpr size_t kTransfer = 16u << 20;

void BM_SharedMemoryStream(benchmark::State& state) {
    const int chunk = static_cast<int>(state.range(0));
    // The process id keeps two runs at the same time from using one stream name.
    std::string name = "bench-" + std::to_string(getpid());
    SharedMemoryStream creator, opener;
    // Open needs the stream to exist, and || tries it only after Create has succeeded.
    if (!creator.Create(name.c_str(), 1 << 20) || !opener.Open(name.c_str())) {
        state.SkipWithError("no stream");
        return;
    }
    std::vector<char> out(static_cast<size_t>(chunk), 'x'), in(static_cast<size_t>(chunk));
    for (auto _ : state) {
        std::thread writer([&] {
            size_t sent = 0;
            while (sent < kTransfer) {
                // The last piece is cut to what remains, so no bytes are left over for the next
                // iteration's reader.
                int n = static_cast<int>(std::min<size_t>(kTransfer - sent, static_cast<size_t>(chunk)));
                sent += static_cast<size_t>(creator.Write(out.data(), n));
            }
        });
        size_t got = 0;
        while (got < kTransfer) got += static_cast<size_t>(opener.Read(in.data(), chunk));
        // The writer holds references to this iteration's locals, so it must end before they do.
        writer.join();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTransfer));
}
// Wall-clock time is used because the default CPU time covers the main thread alone, not the
// writer.
BENCHMARK(BM_SharedMemoryStream)->Arg(4096)->Arg(65536)->UseRealTime();

void BM_SocketPair(benchmark::State& state) {
    const size_t chunk = static_cast<size_t>(state.range(0));
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::vector<char> out(chunk, 'x'), in(chunk);
    for (auto _ : state) {
        // Writing needs its own thread: a blocking write stops once the socket buffer is full, and
        // only the reads below make room again.
        std::thread writer([&] {
            size_t sent = 0;
            while (sent < kTransfer) {
                // A write may take fewer bytes than offered, so the returned count, not the chunk
                // size, advances the total.
                ssize_t n = write(fds[0], out.data(), std::min(kTransfer - sent, chunk));
                if (n > 0) sent += static_cast<size_t>(n);
            }
        });
        size_t got = 0;
        while (got < kTransfer) {
            ssize_t n = read(fds[1], in.data(), chunk);
            if (n > 0) got += static_cast<size_t>(n);
        }
        writer.join();
    }
    close(fds[0]);
    close(fds[1]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTransfer));
}
BENCHMARK(BM_SocketPair)->Arg(4096)->Arg(65536)->UseRealTime();

} // namespace
