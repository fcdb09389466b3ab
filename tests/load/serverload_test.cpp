// The comm server under load on 127.0.0.1: peers that come and go while
// the process has almost no descriptors left, and many peers that sit idle.
// Each test is bounded in passes and in time and stops its peers itself.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "tests/wirekit/testhttp.h"
#include "tests/wirekit/testsocket.h"
#include "wirekit/comm/commremote.h"

namespace {

using Clock = std::chrono::steady_clock;

// A server that takes every connection into a client of its own and lets
// go of the clients whose peers left.
struct Server {
    CCommRemoteServer server;
    std::vector<std::unique_ptr<CCommRemoteClient>> clients;
    size_t accepted = 0;

    static bool Take(CCommRemoteServerBase* listener, void* context, long) {
        auto* self = static_cast<Server*>(context);
        auto client = std::make_unique<CCommRemoteClient>();
        client->SetPacketTypes(true, false);
        if (!client->SetConnectFromServer(listener)) return false;
        self->clients.push_back(std::move(client));
        ++self->accepted;
        return true;
    }
    bool Start() {
        server.SetCallbackFunction(&Take, this, 0);
        return server.StartListen();
    }
    // One frame of the server's program: accept, then service the sockets.
    void Frame(uint32_t waitMs) {
        server.Handler();
        SocketTicker(waitMs);
        clients.erase(std::remove_if(clients.begin(), clients.end(),
                                     [](const std::unique_ptr<CCommRemoteClient>& c) { return !c->IsConnected(); }),
                      clients.end());
    }
};

// The peers' process: half of kPeers stay connected throughout, the other
// half come and leave in rounds; together they need more descriptors than
// the server has. Only system calls: it runs right after a fork.
constexpr int kPeers = 60;
constexpr int kRounds = 4;

[[noreturn]] void PeerProcess(unsigned short port) {
    // The peers are not short of descriptors, only the server is.
    rlimit own{};
    getrlimit(RLIMIT_NOFILE, &own);
    own.rlim_cur = own.rlim_max;
    setrlimit(RLIMIT_NOFILE, &own);
    int fds[kPeers];
    for (int& fd : fds) fd = -1;
    for (int round = 0; round < kRounds; ++round) {
        for (int& fd : fds) {
            if (fd < 0) fd = testhttp::ConnectLoopback(port, 1000);
        }
        poll(nullptr, 0, 150);
        for (int i = 0; i < kPeers; i += 2) {
            if (fds[i] >= 0) close(fds[i]);
            fds[i] = -1;
        }
        poll(nullptr, 0, 100);
    }
    for (int fd : fds) {
        if (fd >= 0) close(fd);
    }
    _exit(0);
}

// Lowers the soft descriptor limit of this process to the descriptors in
// use plus headroom, and restores it when it goes.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int headroom) {
        getrlimit(RLIMIT_NOFILE, &old_);
        const int next = dup(0);
        close(next);
        rlimit low = old_;
        low.rlim_cur = static_cast<rlim_t>(next + headroom);
        lowered_ = setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    ~DescriptorLimit() { Restore(); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    void Restore() { setrlimit(RLIMIT_NOFILE, &old_); }
    bool Lowered() const { return lowered_; }

private:
    rlimit old_{};
    bool lowered_ = false;
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

using ServerLoadTest = testsocket::SocketTest;

TEST_F(ServerLoadTest, KeepsAcceptingWhilePeersComeAndGoAtTheDescriptorLimit) {
    Server s;
    ASSERT_TRUE(s.Start());
    const auto port = static_cast<unsigned short>(s.server.GetPort());
    // The undefined-behaviour sanitizer checks each dynamic type the first
    // time with a pipe: one peer and an error line pass while that works.
    const int first = testhttp::ConnectLoopback(port, 1000);
    for (int pass = 0; pass < 2000 && s.accepted == 0; ++pass) s.Frame(1);
    close(first);
    for (int pass = 0; pass < 2000 && !s.clients.empty(); ++pass) s.Frame(1);
    zr::log::Log("test.load").Error("before running out of descriptors");
    DescriptorLimit limit(40);
    ASSERT_TRUE(limit.Lowered());

    const pid_t peers = fork();
    ASSERT_GE(peers, 0);
    if (peers == 0) PeerProcess(port);

    const auto end = Clock::now() + std::chrono::seconds(10);
    bool peersDone = false;
    for (int pass = 0; pass < 100000 && Clock::now() < end; ++pass) {
        s.Frame(5);
        clock.Advance(5);  // the pause after running out of descriptors ends
        if (!peersDone) peersDone = waitpid(peers, nullptr, WNOHANG) == peers;
        if (peersDone && s.clients.empty()) break;
    }
    if (!peersDone) {
        kill(peers, SIGKILL);
        waitpid(peers, nullptr, 0);
    }
    limit.Restore();
    EXPECT_TRUE(peersDone);
    EXPECT_TRUE(s.clients.empty());
    EXPECT_TRUE(Logged("SocketBase::Accept: accept function failed (10024")) << Log();
    // Far more connections than descriptors were served one after another.
    EXPECT_GT(s.accepted, 100u);

    // The listener still serves a newcomer (behind peers that left while
    // still queued).
    ASSERT_TRUE(s.server.RemoteServerRunning());
    const int late = testhttp::ConnectLoopback(port, 1000);
    ASSERT_GE(late, 0);
    for (int pass = 0; pass < 2000 && s.clients.empty(); ++pass) {
        s.Frame(5);
        clock.Advance(5);
    }
    EXPECT_EQ(s.clients.size(), 1u);
    close(late);
}

TEST_F(ServerLoadTest, TwoHundredIdlePeersLeaveTheServerIdle) {
    Server s;
    ASSERT_TRUE(s.Start());
    const auto port = static_cast<unsigned short>(s.server.GetPort());
    std::vector<int> peers;
    for (int i = 0; i < 200; ++i) {
        const int fd = testhttp::ConnectLoopback(port, 1000);
        ASSERT_GE(fd, 0);
        peers.push_back(fd);
        for (int pass = 0; pass < 2000 && s.accepted < peers.size(); ++pass) s.Frame(1);
    }
    ASSERT_EQ(s.clients.size(), 200u);

    // A second of frames that may each wait 20 ms: an idle server waits
    // them out instead of polling in a loop.
    const auto wallStart = Clock::now();
    const double cpuStart = ThreadCpuSeconds();
    for (int frame = 0; frame < 50; ++frame) s.Frame(20);
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    EXPECT_GE(wall, 0.9);
    EXPECT_LT(cpu, 0.25 * wall) << cpu << " s of CPU in " << wall << " s";
    EXPECT_EQ(s.clients.size(), 200u);
    for (int fd : peers) close(fd);
}

} // namespace
