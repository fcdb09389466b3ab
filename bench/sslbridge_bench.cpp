// The messaging library's TLS bridge beside Debian's stunnel4 in client mode
// and socat with an OPENSSL: address, all three relaying plain local
// connections over TLS to the same echo peer (socat with a certificate of a
// test authority, EXEC:cat) on 127.0.0.1: 64 MiB throughput, round trips of
// 200-byte messages, and the time from a local connect to the first relayed
// byte. Each round measures the three in turn, so they share the machine's
// load; the counters are medians (and the 99th percentile of round trips).
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/side_by_side.h"
#include "membernote/sslbridge.h"
#include "tests/support/loopback.h"
#include "tests/support/tlspeers.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kRequest = "CONNECT chat.example.com:5223 HTTP/1.1\r\nHost: chat.example.com:5223\r\n\r\n";
const std::string kReply = "HTTP/1.1 200 OK\r\n\r\n";

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReceiveAll(int fd, char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = recv(fd, data, size, 0);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Waits (bounded) until something accepts on the port.
bool WaitListening(uint16_t port) {
    for (int i = 0; i < 500; ++i) {
        const int fd = loopback::Connect(port);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

enum Relay { kBridge, kStunnel, kSocat, kRelays };
const char* const kNames[kRelays] = {"bridge", "stunnel", "socat"};

// The echo peer and the three relays to it, made on first use in a
// temporary folder removed when the program ends.
class Relays {
public:
    static Relays& Get() {
        static Relays relays;
        return relays;
    }
    bool Ready() const { return ready_; }

    // A local connection through the relay, its tunnel open; -1 on failure.
    int Open(Relay relay) {
        const int fd = loopback::Connect(ports_[relay]);
        if (fd < 0 || relay != kBridge) return fd;
        std::string reply(kReply.size(), '\0');
        if (!SendAll(fd, kRequest.data(), kRequest.size()) || !ReceiveAll(fd, &reply[0], reply.size()) ||
            reply != kReply) {
            close(fd);
            return -1;
        }
        return fd;
    }
    // Connects and sends the tunnel request (for the bridge) and one byte in
    // one write; true once the byte came back.
    bool FirstByte(Relay relay) {
        const int fd = loopback::Connect(ports_[relay]);
        if (fd < 0) return false;
        const std::string first = (relay == kBridge ? kRequest : std::string()) + "x";
        const size_t expected = (relay == kBridge ? kReply.size() : 0) + 1;
        std::string got(expected, '\0');
        const bool ok =
            SendAll(fd, first.data(), first.size()) && ReceiveAll(fd, &got[0], got.size()) && got.back() == 'x';
        close(fd);
        return ok;
    }

    ~Relays() {
        bridge_.Stop();
        for (auto& child : children_) child.reset();
        std::error_code error;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    }

private:
    Relays() {
        std::string folder = (std::filesystem::temp_directory_path() / "casino-bridge-bench-XXXXXX").string();
        if (!mkdtemp(folder.data())) return;
        folder_ = folder;
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        const bool made = testtls::WriteCertificates();
        std::filesystem::current_path(here);
        if (!made) return;
        const std::string ca = folder_ + "/ca.pem";
        setenv("SSL_CERT_FILE", ca.c_str(), 1);

        const uint16_t echo = loopback::FreePort();
        children_.push_back(std::make_unique<testtls::Child>(std::vector<std::string>{
            "socat",
            "OPENSSL-LISTEN:" + std::to_string(echo) + ",bind=127.0.0.1,reuseaddr,fork,cert=" + folder_ +
                "/good.pem,key=" + folder_ + "/server.key,verify=0",
            "EXEC:cat"}));
        if (!WaitListening(echo)) return;

        if (!bridge_.Start("127.0.0.1", echo)) return;
        ports_[kBridge] = bridge_.GetPort();

        ports_[kStunnel] = loopback::FreePort();
        const std::string config = folder_ + "/stunnel.conf";
        std::ofstream(config) << "foreground = yes\npid =\n[relay]\nclient = yes\naccept = 127.0.0.1:"
                              << ports_[kStunnel] << "\nconnect = 127.0.0.1:" << echo
                              << "\nverifyChain = yes\nCAfile = " << ca << "\ncheckIP = 127.0.0.1\n";
        children_.push_back(std::make_unique<testtls::Child>(std::vector<std::string>{"stunnel4", config}));

        ports_[kSocat] = loopback::FreePort();
        children_.push_back(std::make_unique<testtls::Child>(std::vector<std::string>{
            "socat", "TCP-LISTEN:" + std::to_string(ports_[kSocat]) + ",bind=127.0.0.1,reuseaddr,fork",
            "OPENSSL:127.0.0.1:" + std::to_string(echo) + ",cafile=" + ca + ",verify=1"}));
        ready_ = WaitListening(ports_[kStunnel]) && WaitListening(ports_[kSocat]);
    }

    std::string folder_;
    std::vector<std::unique_ptr<testtls::Child>> children_;
    membernote::SSLBridge bridge_;
    uint16_t ports_[kRelays] = {};
    bool ready_ = false;
};

// One open connection through each relay, closed at the end.
struct Connections {
    explicit Connections(Relays& relays) {
        for (int r = 0; r < kRelays; ++r) {
            fds[r] = relays.Open(static_cast<Relay>(r));
            ok = ok && fds[r] >= 0;
        }
    }
    ~Connections() {
        for (int fd : fds) {
            if (fd >= 0) close(fd);
        }
    }
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;
    int fds[kRelays];
    bool ok = true;
};

double Percentile99(std::vector<double> values) {
    const size_t at = values.size() * 99 / 100;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

double BridgeSeconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// 64 MiB written by one thread and read back by another, on one
// connection per relay.
void BM_BridgeThroughput(benchmark::State& state) {
    constexpr size_t kBytes = 64u << 20;
    Relays& relays = Relays::Get();
    if (!relays.Ready()) return state.SkipWithError("peers not available (socat, stunnel4, openssl)");
    Connections connections(relays);
    if (!connections.ok) return state.SkipWithError("relay did not connect");
    const int* fds = connections.fds;
    const std::vector<char> out(1 << 16, 'm');
    std::vector<char> in(1 << 16);
    std::vector<double> seconds[kRelays];
    for (auto _ : state) {
        for (int r = 0; r < kRelays; ++r) {
            const auto start = Clock::now();
            std::thread writer([&] {
                for (size_t sent = 0; sent < kBytes; sent += out.size()) SendAll(fds[r], out.data(), out.size());
            });
            bool ok = true;
            for (size_t got = 0; ok && got < kBytes; got += in.size()) ok = ReceiveAll(fds[r], in.data(), in.size());
            writer.join();
            if (!ok) return state.SkipWithError("relay broke");
            seconds[r].push_back(BridgeSeconds(start));
        }
    }
    for (int r = 0; r < kRelays; ++r) {
        state.counters[std::string(kNames[r]) + "_MiB/s"] = 64.0 / bench::Median(seconds[r]);
    }
    state.counters["ratio_stunnel"] = bench::Median(seconds[kStunnel]) / bench::Median(seconds[kBridge]);
    state.counters["ratio_socat"] = bench::Median(seconds[kSocat]) / bench::Median(seconds[kBridge]);
}
BENCHMARK(BM_BridgeThroughput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Round trips of 200-byte messages, one at a time.
void BM_BridgeRoundTrip(benchmark::State& state) {
    constexpr int kMessages = 2000;
    Relays& relays = Relays::Get();
    if (!relays.Ready()) return state.SkipWithError("peers not available (socat, stunnel4, openssl)");
    Connections connections(relays);
    if (!connections.ok) return state.SkipWithError("relay did not connect");
    const int* fds = connections.fds;
    char message[200];
    std::fill(std::begin(message), std::end(message), 'r');
    char echo[200];
    std::vector<double> micros[kRelays];
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            for (int r = 0; r < kRelays; ++r) {
                const auto start = Clock::now();
                if (!SendAll(fds[r], message, sizeof message) || !ReceiveAll(fds[r], echo, sizeof echo)) {
                    return state.SkipWithError("relay broke");
                }
                micros[r].push_back(BridgeSeconds(start) * 1e6);
            }
        }
    }
    for (int r = 0; r < kRelays; ++r) {
        state.counters[std::string(kNames[r]) + "_median_us"] = bench::Median(micros[r]);
        state.counters[std::string(kNames[r]) + "_p99_us"] = Percentile99(micros[r]);
    }
}
BENCHMARK(BM_BridgeRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A new local connection each time: the relay's TLS handshake with the peer
// and the first byte there and back.
void BM_BridgeFirstByte(benchmark::State& state) {
    constexpr int kConnections = 50;
    Relays& relays = Relays::Get();
    if (!relays.Ready()) return state.SkipWithError("peers not available (socat, stunnel4, openssl)");
    std::vector<double> millis[kRelays];
    for (auto _ : state) {
        for (int i = 0; i < kConnections; ++i) {
            for (int r = 0; r < kRelays; ++r) {
                const auto start = Clock::now();
                if (!relays.FirstByte(static_cast<Relay>(r))) return state.SkipWithError("relay broke");
                millis[r].push_back(BridgeSeconds(start) * 1e3);
            }
        }
    }
    for (int r = 0; r < kRelays; ++r) state.counters[std::string(kNames[r]) + "_median_ms"] = bench::Median(millis[r]);
}
BENCHMARK(BM_BridgeFirstByte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
