/*
 * Drives SocketTicker through its three forms: over the thread's socket registry, over one socket,
 * and over an explicit list kept in its own context. The fixture's clock counts slept time, so the
 * tests can tell a wait that was slept from one spent in the poll, which leaves the count alone.
 * Most cases set up loop-back sockets, clear the event flags on their records, run a pass and then
 * read the flags, the callback counts or the clock. The last ones cover how the ticker is
 * installed as the process's wait callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <arpa/inet.h>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "tests/wirekit/testhttp.h"
#include "tests/wirekit/testsocket.h"
#include "wirekit/comm/commmisc.h"

namespace {

using testsocket::Owned;
using SocketTickerTest = testsocket::SocketTest;

// Counts its calls, so a test can tell one call per pass from one call per ready socket.
struct CountingCallback : SocketMultiplexCallback {
    int calls = 0;
    bool OnSocketEvent() override {
        ++calls;
        return true;
    }
};

// A pending connection on the listener's port from a plain blocking
// socket, outside the socket registry.
int ConnectPlain(unsigned short port) {
    // The caller owns the descriptor and has to close it. A failed connect is recorded as a test
    // failure, yet the negative value is still returned.
    const int fd = testhttp::ConnectLoopback(port);
    EXPECT_GE(fd, 0);
    return fd;
}

TEST_F(SocketTickerTest, WithoutSocketsTheWholeWaitIsSlept) {
    SocketTicker(50);
    EXPECT_EQ(clock.TotalSlept(), 50u);
}

// The total stays at 40 to the end: had either one-socket wait slept its 600000 ms, ten minutes
// would have been added.
TEST_F(SocketTickerTest, SocketsWithoutInterestMakeNoSelectAndSleepTheWait) {
    Owned idle(new Socket);  // no handle
    Owned listener;
    Listen(listener);
    // With its read interest gone the listener gives the pass nothing to select, just like the
    // socket without a handle.
    listener.Mux().SetReadWait(false);
    SocketTicker(40);
    EXPECT_EQ(clock.TotalSlept(), 40u);

    // Waiting on one socket without interest returns at once, however long.
    SocketTicker(600000, *listener.s);
    SocketTicker(600000, *idle.s);
    EXPECT_EQ(clock.TotalSlept(), 40u);
}

// Connections wait at both ends of the registry, so a pass that covered just a part of the 65
// records would miss one of the two events.
TEST_F(SocketTickerTest, ManySocketsAreWaitedOnOnceWithTheWholeWait) {
    std::vector<std::unique_ptr<Owned>> listeners;
    for (int i = 0; i < 65; ++i) {
        listeners.push_back(std::make_unique<Owned>());
        Listen(*listeners.back());
    }
    // The registry is walked in id order: the first and the last record.
    const auto& registry = xGetContext()->m_sockets;
    ASSERT_EQ(registry.size(), 65u);
    SocketMultiplexBase* first = registry.begin()->second;
    SocketMultiplexBase* last = registry.rbegin()->second;
    // Finds the socket that owns a record. The record must belong to one of the listeners, because
    // the search result is dereferenced directly; the size check above ties the registry to the 65
    // listeners.
    auto byRecord = [&](SocketMultiplexBase* record) {
        return std::find_if(listeners.begin(), listeners.end(),
                            [&](const std::unique_ptr<Owned>& o) { return o->s->Multiplex() == record; })
            ->get()->s;
    };
    unsigned long address = 0;
    unsigned short firstPort = 0, lastPort = 0;
    ASSERT_TRUE(byRecord(first)->GetAddressPort(address, firstPort, true));
    ASSERT_TRUE(byRecord(last)->GetAddressPort(address, lastPort, true));

    const int a = ConnectPlain(firstPort), b = ConnectPlain(lastPort);
    // Cleared here so that the flags checked below can come only from a later pass.
    first->m_readEvent = last->m_readEvent = false;
    const uint64_t sleptBefore = clock.TotalSlept();

    SocketTicker(160);
    EXPECT_EQ(clock.TotalSlept(), sleptBefore);  // waited in the poll, never slept
    EXPECT_TRUE(first->m_readEvent);
    EXPECT_TRUE(last->m_readEvent);
    close(a);
    close(b);

    // Idle, the pass waits the whole time in the poll instead of spinning.
    Owned accepted;
    for (auto& listener : listeners) {
        // Pending connections have to be taken first: a listener that is still readable would end
        // the next poll at once and the timing below would measure nothing.
        while (listener->s->GetReadEvent()) {
            ASSERT_TRUE(listener->s->Accept(accepted.s));
            SocketBase::Close(accepted.s, true);
        }
    }
    // Time spent in the poll does not show on the fixture's clock, so a real steady clock measures
    // it. The limit of 29 for a wait of 30 leaves one millisecond of tolerance.
    const auto start = std::chrono::steady_clock::now();
    SocketTicker(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
    EXPECT_EQ(clock.TotalSlept(), sleptBefore);
}

TEST_F(SocketTickerTest, ReadableAndWritableAtOnceGetsBothEvents) {
    Owned listener, client, server;
    ConnectPair(listener, client, server);
    unsigned long sent = 0;
    ASSERT_TRUE(client->Send("ping", sent, 4));
    ASSERT_TRUE(Pump([&] { return server->GetReadEvent(); }));

    SocketMultiplexBase& r = server.Mux();
    // The four bytes are not read in this test, so the socket stays readable for both passes while
    // an idle send direction makes it writable too.
    r.m_readEvent = r.m_writeEvent = false;
    r.SetWriteWait(true);
    SocketTicker(100, *server.s);
    EXPECT_TRUE(r.m_readEvent);
    EXPECT_TRUE(r.m_writeEvent);
    EXPECT_FALSE(r.m_writeWait);

    r.m_readEvent = r.m_writeEvent = false;
    // The write interest lasts for one event: the pass before cleared m_writeWait, so it is set
    // again before the registry-wide form is tried.
    r.SetWriteWait(true);
    SocketTicker(100);
    EXPECT_TRUE(r.m_readEvent);
    EXPECT_TRUE(r.m_writeEvent);
    EXPECT_EQ(clock.TotalSlept(), 0u);
}

TEST_F(SocketTickerTest, FailedConnectIsLoggedOnceAndNeverSelectedAgain) {
    Owned closed;
    const unsigned short port = Listen(closed);
    // Closing the listener leaves a port on which nobody accepts. Connect still returns true
    // there, because the refusal arrives later and is picked up by the ticker as m_errorEvent.
    closed->Close(true);
    Owned client(new Socket);
    ASSERT_TRUE(client->Connect("127.0.0.1", port));
    SocketTicker(2000);
    ASSERT_TRUE(client.Mux().m_errorEvent);

    const std::string line = "SocketTicker: Error in socket " + std::to_string(client.Mux().m_socket) + ".";
    SocketTicker(30);
    // The total is 30 and not more, which also shows that the earlier wait of up to 2000 ms ended
    // in the poll without sleeping.
    EXPECT_EQ(clock.TotalSlept(), 30u);  // nothing left to select: the wait is slept
    const std::string log = Log();
    // Equal positions from both ends mean that the line does not occur twice.
    EXPECT_EQ(log.find(line), log.rfind(line));
}

TEST_F(SocketTickerTest, ASharedCallbackIsCalledOncePerPass) {
    Owned listener;
    const unsigned short port = Listen(listener);
    Owned c1(new Socket), c2(new Socket);
    ASSERT_TRUE(c1->Connect("127.0.0.1", port));
    ASSERT_TRUE(c2->Connect("127.0.0.1", port));
    CountingCallback shared, own;
    c1->SetCallback(&shared);
    c2->SetCallback(&shared);
    listener->SetCallback(&own);
    ASSERT_TRUE(Pump([&] { return c1->Connected() && c2->Connected(); }));
    // A lower bound, since the two connects may complete in the same pass or in different ones.
    EXPECT_GE(shared.calls, 1);
    EXPECT_GE(own.calls, 1);  // the listener's pending connections

    // Both become writable in the same pass.
    shared.calls = 0;
    c1.Mux().SetWriteWait(true);
    c2.Mux().SetWriteWait(true);
    SocketTicker(100);
    // Two sockets are ready but share one callback, so the count is 1 and not 2. It is not reset
    // afterwards, and the one-socket wait below takes it to 2.
    EXPECT_EQ(shared.calls, 1);

    // The one-socket wait calls the callback at once.
    c1.Mux().SetWriteWait(true);
    SocketTicker(100, *c1.s);
    EXPECT_EQ(shared.calls, 2);

    // A close removes the callback.
    c1->Close(true);
    EXPECT_EQ(c1.Mux().m_callback, nullptr);
}

TEST_F(SocketTickerTest, ExplicitSocketListReplacesTheRegistry) {
    xCommCtx context;
    Owned listener, other(new Socket);
    const unsigned short port = Listen(listener);
    Owned client(new Socket);
    ASSERT_TRUE(client->Connect("127.0.0.1", port));
    // The null entry must be skipped, and the socket named other is left out on purpose: the
    // context ends up with 2 records although the thread's registry knows more.
    std::vector<SocketBase*> sockets = {listener.s, client.s, nullptr};
    ASSERT_TRUE(Pump([&] {
        SocketTicker(5, context, sockets);
        return listener->GetReadEvent() && client->Connected();
    }));
    ASSERT_EQ(context.m_sockets.size(), 2u);
    EXPECT_EQ(context.m_sockets.at(listener.Mux().m_id), listener->Multiplex());
    EXPECT_EQ(context.m_sockets.at(client.Mux().m_id), client->Multiplex());
    EXPECT_EQ(listener.Mux().m_holders, 2u);  // the thread's registry and this one

    // A socket that is gone leaves this registry with the next list; its
    // record stays with the thread's registry for reuse.
    SocketMultiplexBase* gone = client->Multiplex();
    // The record's pointer was saved before this close because the socket can't be asked for it
    // afterwards. The list is replaced before the next pass, since it still holds the old socket
    // pointer.
    SocketBase::Close(client.s, true);
    sockets = {listener.s};
    SocketTicker(0, context, sockets);
    EXPECT_EQ(context.m_sockets.size(), 1u);
    // The count falls from 2 to 1 when the context lets go, leaving the thread's registry as the
    // one holder.
    EXPECT_EQ(gone->m_holders, 1u);
    Owned reused(new Socket);
    EXPECT_EQ(reused->Multiplex(), gone);
}

TEST_F(SocketTickerTest, InstalledAsTheFrameWaitCallback) {
    InstallSocketTickerAsWaitCallback(true);
    ASSERT_NE(glb->waitCallback, nullptr);
    // Called through the pointer as a frame wait would do it; without sockets the 25 ms are slept,
    // which proves that the ticker is behind it.
    glb->waitCallback(25);
    EXPECT_EQ(clock.TotalSlept(), 25u);
    InstallSocketTickerAsWaitCallback(false);
    EXPECT_EQ(glb->waitCallback, nullptr);

    void (*other)(uint32_t) = [](uint32_t) {};
    glb->waitCallback = other;
    InstallSocketTickerAsWaitCallback(false);  // not ours: left alone
    EXPECT_EQ(glb->waitCallback, other);
}

TEST_F(SocketTickerTest, TheFirstSocketOfTheProcessInstallsTheTicker) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";  // a fresh process
    // The child clears the callback first, so a pointer found after the constructor must come from
    // creating the socket. It reports the result through its exit code, 0 for installed.
    EXPECT_EXIT(
        {
            glb->waitCallback = nullptr;
            Socket s;
            std::exit(glb->waitCallback ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The mode is already off before the call, and switching it off again must leave it so.
TEST(SocketTickerModes, NoEfficientMultiplexing) {
    EXPECT_FALSE(EfficientSocketMultiplex());
    InactivateEfficientSocketMultiplex();
    EXPECT_FALSE(EfficientSocketMultiplex());
}

} // namespace
