/*
 * Runs sockets against each other over the loopback interface and checks how they work with
 * SocketTicker. Connect only starts a connection; ticker passes then note events in the socket's
 * record, and Accept, Recv, Send and DoIO act on them. Byte counts are passed by reference and
 * keep running, so repeated calls resume a transfer. Records belong to a per-thread context and
 * are handed on to later sockets after Close. Details that a return value cannot show are read
 * from the log or the record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>
#include <sys/socket.h>
#include <thread>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "tests/wirekit/testhttp.h"
#include "tests/wirekit/testsocket.h"
#include "wirekit/comm/commmisc.h"

namespace {

using testsocket::Owned;
using SocketBaseTest = testsocket::SocketTest;

// The same seed gives the same bytes, and different seeds make swapped directions visible. The
// arithmetic wraps at 32 bits, and the top byte is used because the low bits of such a generator
// repeat quickly. Seed 1 gives 0x41C67EA6 first, hence the byte 0x41.
std::string Pattern(size_t size, unsigned seed) {
    std::string data(size, '\0');
    uint32_t x = seed;
    for (char& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

TEST(SocketAddress, ConvertsBetweenTextAndNumber) {
    // The first part of the text is the top byte of the number. The parts are combined with a
    // bitwise or: 300 is 0x12C, and 0x300 | 0x12C = 0x32C, where adding would give 0x42C.
    struct Case {
        const char* text;
        bool ok;
        unsigned long address;
    } toAddress[] = {
        {"127.0.0.1", true, 0x7F000001ul},
        {"10.1.2.3", true, 0x0A010203ul},
        {"1.2.3", false, 0},
        {"a.b.c.d", false, 0},
        {"1.2.3.300", true, 0x0102032Cul},  // no range checks: 300 spills into the next byte
    };
    for (const Case& c : toAddress) {
        unsigned long address = 0;
        EXPECT_EQ(SocketBase::IPToAddress(c.text, address), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address, c.address) << c.text;
        }
    }
    EXPECT_EQ(SocketBase::AddressToIP(0x7F000001ul), "127.0.0.1");
    EXPECT_EQ(SocketBase::AddressToIP(0xFFFFFFFFul), "255.255.255.255");
}

TEST_F(SocketBaseTest, GetAddressOfTextsAndOfThisMachine) {
    unsigned long address = 0;
    // All bits set is also the error value of inet_addr, so this address has to be told apart from
    // a failure.
    ASSERT_TRUE(SocketBase::GetAddress("255.255.255.255", address));
    EXPECT_EQ(address, 0xFFFFFFFFul);
    ASSERT_TRUE(SocketBase::GetAddress("10.1.2.3", address));
    EXPECT_EQ(address, 0x0A010203ul);
    ASSERT_TRUE(SocketBase::GetAddress("localhost", address));
    EXPECT_EQ(address, 0x7F000001ul);
    EXPECT_FALSE(SocketBase::GetAddress("", address));
    EXPECT_TRUE(Logged("SocketBase::GetAddress: gethostbyname failed for '' ('WSAHOST_NOT_FOUND: No such host is known.')."));

    // The machine's own address depends on its network setup, so only a found one is checked, by
    // parsing it back.
    std::string ip;
    if (SocketBase::GetAddress(ip)) {
        unsigned long back = 0;
        EXPECT_TRUE(SocketBase::IPToAddress(ip, back));
    }
}

TEST(WinSockError, TextsOfCodes) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {10035, "WSAEWOULDBLOCK: A non-blocking socket operation could not be completed immediately."},
        {10054, "WSAECONNRESET: An existing connection was forcibly closed by the remote host."},
        {10061, "WSAECONNREFUSED: No connection could be made because the target machine actively refused it."},
        {10024, "WSAEMFILE: Too many open sockets."},
        {11001, "WSAHOST_NOT_FOUND: No such host is known."},
        {11006, "Unknown error"},
        {0, "Unknown error"},
        {5, "Unknown error"},
    };
    for (const Case& c : cases) EXPECT_EQ(WinSockGetError(c.code), c.text) << c.code;
    // rfind with position 0 tests for a prefix; the rest of the text is left open.
    EXPECT_EQ(WinSockGetError(11031).rfind("WSA_QOS_RESERVED_PETYPE: ", 0), 0u);
}

TEST_F(SocketBaseTest, ConnectRefusesInvalidParameters) {
    Owned s(new Socket);
    EXPECT_FALSE(s->Connect("", 80));
    EXPECT_FALSE(s->Connect("127.0.0.1", 0));
    EXPECT_TRUE(Logged("SocketBase::Connect: Invalid parameters (:80)."));
    EXPECT_TRUE(Logged("SocketBase::Connect: Invalid parameters (127.0.0.1:0)."));
    EXPECT_EQ(s.Mux().m_socket, INVALID_SOCKET);
}

TEST_F(SocketBaseTest, RefusedConnectIsReportedWithinOneTickerPass) {
    Owned closed;
    // Listening first and then closing yields a port number nobody listens on, so the connect
    // below is refused.
    const unsigned short port = Listen(closed);
    closed->Close(true);  // the port has no listener any more

    Owned client(new Socket);
    // True means only that the attempt has started. The refusal arrives with the ticker pass,
    // which sets the error event and ends the connecting state.
    ASSERT_TRUE(client->Connect("127.0.0.1", port));
    EXPECT_TRUE(client->Connecting());
    EXPECT_FALSE(client->Connected());
    SocketTicker(2000);
    EXPECT_TRUE(client.Mux().m_errorEvent);
    EXPECT_FALSE(client->Connecting());
    EXPECT_FALSE(client->Connected());
    EXPECT_TRUE(Logged("com.winsocket - ERROR SocketTicker: Error in socket " +
                       std::to_string(client.Mux().m_socket) + "."));

    char buf[8];
    unsigned long n = 0;
    EXPECT_FALSE(client->Recv(buf, n, sizeof buf));
    EXPECT_TRUE(Logged("SocketBase::Recv: Not connected."));
}

// A listener binds every address of the machine unless it was given one;
// a text that is not an IPv4 address is refused and the address stays.
TEST_F(SocketBaseTest, ListenBindsTheAddressGivenOrEveryAddress) {
    struct Step {
        const char* bind;  // null: none given
        bool taken;
        const char* local;  // the listener's address after Listen
    } steps[] = {
        {nullptr, true, "0.0.0.0"},
        {"127.0.0.1", true, "127.0.0.1"},
        {"localhost", false, "127.0.0.1"},
        {"127.0.0.256", false, "127.0.0.1"},
        {"1.2.3", false, "127.0.0.1"},
        {"::1", false, "127.0.0.1"},
        {"", true, "0.0.0.0"},
    };
    Owned listener(new Socket);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.bind ? step.bind : "(none)");
        if (step.bind) {
            EXPECT_EQ(listener->SetBindAddress(step.bind), step.taken);
        }
        if (!step.taken) {
            EXPECT_TRUE(Logged("SocketBase::SetBindAddress: '" + std::string(step.bind) +
                               "' is not an IPv4 address."));
        }
        // Port 0 lets the system choose a port, which is then read back from the local end.
        ASSERT_TRUE(listener->Listen(0, true, 4));
        unsigned long address = 0;
        unsigned short port = 0;
        ASSERT_TRUE(listener->GetAddressPort(address, port, true));
        EXPECT_EQ(SocketBase::AddressToIP(address), step.local);
        // 127.0.0.2 is this machine too, but not the address bound.
        EXPECT_TRUE(testsocket::Reaches("127.0.0.1", port));
        EXPECT_EQ(testsocket::Reaches("127.0.0.2", port), std::string(step.local) == "0.0.0.0");
    }
}

TEST_F(SocketBaseTest, AcceptWithoutPendingConnectionAndOnAConnectingSocket) {
    Owned listener;
    const unsigned short port = Listen(listener);
    // A non-null start value shows that Accept clears the output. A true result with a null socket
    // means that there is no connection to hand out yet, so callers test both.
    SocketBase* out = reinterpret_cast<SocketBase*>(1);
    EXPECT_TRUE(listener->Accept(out));  // no event reported yet
    EXPECT_EQ(out, nullptr);

    Owned client(new Socket);
    ASSERT_TRUE(client->Connect("127.0.0.1", port));
    ASSERT_TRUE(client->Connecting());
    EXPECT_FALSE(client->Accept(out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(Logged("SocketBase::Accept: Not connected."));
}

// Runs in a child process: the listener meets "too many open files" with
// connections pending, pauses, and accepts again once descriptors are free.
// Returns the number of the step that failed, 0 when all held.
int AcceptThroughDescriptorShortage(platform::ManualClock& clock, const std::function<std::string()>& log) {
    Owned listener(new Socket);
    unsigned long address = 0;
    unsigned short port = 0;
    if (!listener->Listen(0, true, 16) || !listener->GetAddressPort(address, port, true)) return 9;
    std::vector<int> peers, fillers;
    // The peers connect before the limit drops, since each needs a descriptor in this process as
    // well. Until accepted they wait in the listener's backlog.
    for (int i = 0; i < 3; ++i) peers.push_back(testhttp::ConnectLoopback(port));
    // The undefined-behaviour sanitizer checks each dynamic type the first
    // time with a pipe: the error path is taken once while that still works.
    zr::log::Log("test.socketbase").Error("before running out of descriptors");
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    // dup returns the lowest free descriptor number. The limit is one above the highest number
    // allowed: with next = 10 it becomes 14, which leaves at most 10 to 13 for the fillers.
    const int next = dup(0);
    close(next);
    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(next + 4);
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) return 1;
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(fd);

    SocketBase* accepted = nullptr;
    // Gives up after 200 passes and still answers true, so a true result says only that Accept
    // reported no error; accepted has to be tested separately.
    auto pumpAccept = [&] {
        for (int i = 0; i < 200 && !accepted; ++i) {
            SocketTicker(5);
            if (!listener->Accept(accepted)) return false;
        }
        return true;
    };
    // The shortage is neither an error of Accept nor the end of the listener.
    if (!pumpAccept() || accepted || !listener->Connected()) return 2;
    // Paused: the listener is not waited on, later passes do not retry.
    if (listener.Mux().m_readPausedUntil == 0 || listener->GetReadEvent()) return 4;
    // The pause runs on the manual clock, so it is stepped over and not waited for.
    clock.Advance(SocketBase::kAcceptBackOffMs);
    if (!pumpAccept() || accepted) return 5;  // still short: paused again

    close(fillers.back());
    fillers.pop_back();
    close(fillers.back());
    fillers.pop_back();
    clock.Advance(SocketBase::kAcceptBackOffMs);
    if (!pumpAccept() || !accepted) return 6;
    SocketBase::Close(accepted, true);
    for (int fd : fillers) close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    // One line for the episode, written although no descriptor was free.
    const std::string text = log();
    const std::string line = "accept function failed (10024";
    if (text.find(line) == std::string::npos) return 3;
    // Equal first and last positions mean a single occurrence, although accepting fell short in
    // two rounds.
    if (text.find(line) != text.rfind(line)) return 7;
    if (text.find("SocketBase::Accept: accepting connections again.") == std::string::npos) return 8;
    for (int fd : peers) close(fd);
    return 0;
}

// The lowered descriptor limit applies to a whole process, so the scenario runs in a child. Its
// return value becomes the exit code, and a failed step shows up as its number.
TEST_F(SocketBaseTest, ListenerOutOfDescriptorsPausesAndAcceptsAgain) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";  // a fresh process
    // _exit: the child leaves without tearing down the process's globals.
    EXPECT_EXIT(_exit(AcceptThroughDescriptorShortage(clock, [] { return Log(); })), ::testing::ExitedWithCode(0), "");
}

TEST_F(SocketBaseTest, ConnectedPairMovesDataOnlyAfterTheTickerReportedIt) {
    Owned listener, client, server;
    ConnectPair(listener, client, server);
    EXPECT_TRUE(server->GetReadWait());
    EXPECT_TRUE(client->GetReadWait());

    unsigned long peerAddress = 0, localAddress = 0;
    unsigned short peerPort = 0, localPort = 0;
    ASSERT_TRUE(client->GetAddressPort(localAddress, localPort, true));
    ASSERT_TRUE(server->GetAddressPort(peerAddress, peerPort, false));
    EXPECT_EQ(peerAddress, 0x7F000001ul);
    EXPECT_EQ(peerPort, localPort);

    unsigned long sent = 0;
    ASSERT_TRUE(client->Send("hello", sent, 5));
    EXPECT_EQ(sent, 5u);

    char buf[16] = {};
    unsigned long got = 0;
    if (!server->GetReadEvent()) {
        ASSERT_TRUE(server->Recv(buf, got, sizeof buf));  // nothing reported: nothing read
        EXPECT_EQ(got, 0u);
    }
    // Calls that have nothing to do change nothing.
    struct Case {
        char* buf;
        unsigned long len;
        unsigned long max;
    } idle[] = {{buf, 3, 3}, {buf, 4, 3}, {buf, 0, 0}, {nullptr, 0, 16}};
    // A count equal to or above the maximum, a maximum of 0 and a null buffer each make the call
    // succeed without touching the count.
    for (const Case& c : idle) {
        unsigned long len = c.len;
        EXPECT_TRUE(server->Recv(c.buf, len, c.max));
        EXPECT_EQ(len, c.len);
        EXPECT_TRUE(client->Send(c.buf, len, c.max));
        EXPECT_EQ(len, c.len);
    }

    // The count keeps its value between passes, so the five bytes may arrive in several pieces.
    ASSERT_TRUE(Pump([&] {
        EXPECT_TRUE(server->Recv(buf, got, 5));
        return got == 5;
    }));
    EXPECT_EQ(std::string(buf, 5), "hello");
}

TEST_F(SocketBaseTest, OneMebibyteBothWaysThroughTheTickerOnly) {
    Owned listener, client, server;
    ConnectPair(listener, client, server);

    const size_t size = 1u << 20;
    const std::string up = Pattern(size, 1), down = Pattern(size, 2);
    std::string atServer(size, '\0'), atClient(size, '\0');
    unsigned long upSent = 0, upGot = 0, downSent = 0, downGot = 0;
    // Both ends send and receive in each round. With a mebibyte each way, an end that only sent
    // could fill the buffers between them and stall.
    ASSERT_TRUE(Pump(
        [&] {
            EXPECT_TRUE(client->DoIO(&atClient[0], downGot, size, up.data(), upSent, size));
            EXPECT_TRUE(server->DoIO(&atServer[0], upGot, size, down.data(), downSent, size));
            return upGot == size && downGot == size;
        },
        200000));
    EXPECT_EQ(upSent, size);
    EXPECT_EQ(downSent, size);
    // Compared as a truth value so that a failure does not print a mebibyte of data.
    EXPECT_TRUE(atServer == up);
    EXPECT_TRUE(atClient == down);
}

TEST_F(SocketBaseTest, PeerCloseIsAGracefulDisconnect) {
    Owned listener, client, server;
    ConnectPair(listener, client, server);
    SocketBase::Close(server.s, true);
    EXPECT_EQ(server.s, nullptr);

    char buf[8];
    unsigned long got = 0;
    // The peer's close is no error: Recv answers true, leaves the count at 0 and closes its own
    // handle, so a caller has to look at Connected to notice the end.
    ASSERT_TRUE(Pump([&] {
        EXPECT_TRUE(client->Recv(buf, got, sizeof buf));
        return !client->Connected();
    }));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(client.Mux().m_socket, INVALID_SOCKET);
    EXPECT_TRUE(Logged("com.socketbase - DEBUG SocketBase::Recv: Graceful disconnect detected, closing socket."));
}

TEST_F(SocketBaseTest, ProxyLocationIsTheFirstDataOfTheConnection) {
    Owned listener, client, server;
    ConnectPair(listener, client, server, "10.0.0.1", 443);

    unsigned long sent = 0;
    ASSERT_TRUE(client->Send("data", sent, 4));
    // The client puts the proxy record on the wire before the caller's data, so the server reads
    // 48 + 4 = 52 bytes.
    char got[52] = {};
    unsigned long n = 0;
    ASSERT_TRUE(Pump([&] {
        EXPECT_TRUE(server->Recv(got, n, sizeof got));
        return n == sizeof got;
    }));
    const unsigned char expected[52] = {
        'P', 'L', 'O', 'C', 0, 0, 0, 0, 0, 0, 0, 0, '1', '0', '.', '0', '.', '0', '.', '1', 0, 0, 0, 0, 0, 0,
        0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0,   '4', '4', '3', 0,   0,   0,   'd', 'a', 't', 'a'};
    EXPECT_EQ(std::memcmp(got, expected, sizeof expected), 0);

    int keepAlive = 0;
    socklen_t len = sizeof keepAlive;
    ASSERT_EQ(getsockopt(client.Mux().m_socket, SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &len), 0);
    EXPECT_EQ(keepAlive, 1);
}

TEST_F(SocketBaseTest, ProxyHostTooLongFailsTheFinalization) {
    Owned listener, client, server;
    const unsigned short port = Listen(listener);
    client.s = new Socket;
    // 30 characters are one more than a proxy record can hold. Connect does not fail on that: the
    // connection comes up, and the first Recv fails when it finalizes the connection.
    client->SetProxyConnect(std::string(30, '1'), 80);
    ASSERT_TRUE(client->Connect("127.0.0.1", port));
    ASSERT_TRUE(Pump([&] { return client->Connected(); }));
    char buf[4];
    unsigned long n = 0;
    EXPECT_FALSE(client->Recv(buf, n, sizeof buf));
    EXPECT_TRUE(client.Mux().m_errorEvent);
    EXPECT_TRUE(Logged("SocketBase::FinalizeConnect: Failed to set proxy location."));
    EXPECT_TRUE(Logged("SocketBase::FinalizeConnectCheck: FinalizeConnect failed."));
    EXPECT_TRUE(Logged("SocketBase::Recv: FinalizeConnectCheck failed."));
}

TEST_F(SocketBaseTest, RecordsAreReusedUnderAFreshId) {
    xCommCtx* context = xGetContext();
    Owned first(new Socket);
    // This pointer stays usable after Close because the record goes to the free list and is not
    // deleted.
    SocketMultiplexBase* record = first->Multiplex();
    const uint32_t oldId = record->m_id;
    EXPECT_TRUE(record->m_inUse);
    ASSERT_EQ(context->m_sockets.count(oldId), 1u);
    SocketBase::Close(first.s, true);
    EXPECT_FALSE(record->m_inUse);

    Owned second(new Socket);
    EXPECT_EQ(second->Multiplex(), record);
    // The new id keeps a lookup with the old one from reaching the second socket's state.
    EXPECT_NE(record->m_id, oldId);
    ASSERT_EQ(context->m_sockets.size(), 1u);
    EXPECT_EQ(context->m_sockets.begin()->first, record->m_id);
    EXPECT_TRUE(context->m_freeRecords.empty());
}

TEST_F(SocketBaseTest, DestroyingAnOpenSocketWarnsAndClosesIt) {
    Owned listener;
    Listen(listener);
    // Saved first, since the destructor resets the handle in the record.
    const SOCKET handle = listener.Mux().m_socket;
    SocketMultiplexBase* record = listener->Multiplex();
    delete listener.s;  // not through Close
    listener.s = nullptr;
    EXPECT_TRUE(Logged("SocketBase::~SocketBase: Leak warning!! Destructor called on a socket object which is not "
                       "properly closed. The destructor can't call the virtual close method for you."));
    EXPECT_EQ(record->m_socket, INVALID_SOCKET);
    EXPECT_FALSE(record->m_inUse);
    // Sending on the saved number shows that the system handle is closed, not merely forgotten in
    // the record.
    EXPECT_EQ(platform::SendSocket(handle, "x", 1), SOCKET_ERROR);  // the handle is gone
}

TEST_F(SocketBaseTest, ListeningAgainClosesTheEarlierHandle) {
    Owned listener;
    const unsigned short first = Listen(listener);
    // The record holds a single handle, so listening again has to close the first one; otherwise
    // the old port would stay open with nothing left to close it.
    ASSERT_TRUE(listener->Listen(0, true, 4));

    Owned client(new Socket);
    ASSERT_TRUE(client->Connect("127.0.0.1", first));
    SocketTicker(2000);
    EXPECT_TRUE(client.Mux().m_errorEvent);  // refused: nobody listens on the first port
}

TEST_F(SocketBaseTest, LogStateWritesTheRecordAndTheProxy) {
    Owned s(new Socket);
    s->SetProxyConnect("10.0.0.1", 443);
    std::stringstream out;
    s->LogState(out);
    const SocketMultiplexBase& r = s.Mux();
    // No separator follows the id, so an id of 7 reads m_id:7socket:4294967295. That number is
    // INVALID_SOCKET, all 32 bits set.
    const std::string expected = "m_mux (" + std::to_string(reinterpret_cast<uintptr_t>(&r)) + "):\n" +
                                 "m_id:" + std::to_string(r.m_id) +
                                 "socket:4294967295 read wait:0 write wait:0 connect wait:0 read event:0"
                                 " write event:0 connect event:0 error event:0 m_inUse:1 callback:0"
                                 " connecting:0 connected:0\n"
                                 "m_proxyHost:10.0.0.1\nm_proxyPort:443\nm_tickRemoteClients:1\n";
    EXPECT_EQ(out.str(), expected);
}

// The static forms take a pointer that may be null, so callers need no check of their own; Close
// accepts null as well.
TEST_F(SocketBaseTest, NullSafeFormsAnswerFalse) {
    SocketBase* none = nullptr;
    char buf[4];
    unsigned long n = 0;
    EXPECT_FALSE(SocketBase::Connected(none));
    EXPECT_FALSE(SocketBase::Connecting(none));
    EXPECT_FALSE(SocketBase::GetReadWait(none));
    EXPECT_FALSE(SocketBase::GetReadEvent(none));
    EXPECT_FALSE(SocketBase::Recv(none, buf, n, 4));
    EXPECT_FALSE(SocketBase::Send(none, buf, n, 4));
    SocketBase::Close(none, true);
}

TEST_F(SocketBaseTest, SocketOnAThreadWithoutCommContextHasNoRecord) {
    // The start values are the opposite of what is expected, so the checks also prove that the
    // worker set them. Without a record Connect and Listen have to refuse and not crash.
    bool connected = true, connectOk = true, listenOk = true;
    bool hadRecord = true;
    std::thread worker([&] {
        Socket s;  // this thread never got its thread-local record
        hadRecord = s.Multiplex() != nullptr;
        connectOk = s.Connect("127.0.0.1", 9);
        listenOk = s.Listen(0, true, 1);
        connected = s.Connected();
    });
    worker.join();
    EXPECT_FALSE(hadRecord);
    EXPECT_FALSE(connectOk);
    EXPECT_FALSE(listenOk);
    EXPECT_FALSE(connected);
}

TEST_F(SocketBaseTest, SocketOutlivingItsContextKeepsAndThenFreesItsRecord) {
    Owned listener;
    Listen(listener);
    Owned gone(new Socket);
    SocketBase::Close(gone.s, true);  // a free record in the registry
    // Closing down meets both kinds of record, a free one and one still in use. The one in use
    // must outlive the registry, since the open listener keeps its state there.
    EXPECT_EQ(xCommClosedown(), 1);
    EXPECT_EQ(listener.Mux().m_holders, 0u);
    EXPECT_TRUE(listener->Connected());
    // Closing it now frees the record (the leak checker sees the rest).
}

} // namespace
