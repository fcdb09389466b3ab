#pragma once
// Helpers of the socket tests: loopback connections driven by the socket
// ticker alone, with a bound on the number of passes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tests/support/testenv.h"
#include "wirekit/sockets/socketbase.h"
#include "wirekit/sockets/socketticker.h"

namespace testsocket {

// Owns a socket and disposes of it the way every socket must go.
struct Owned {
    SocketBase* s = nullptr;
    Owned() = default;
    explicit Owned(SocketBase* socket) : s(socket) {}
    ~Owned() { SocketBase::Close(s, true); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    SocketBase* operator->() const { return s; }
    SocketMultiplexBase& Mux() const { return *s->Multiplex(); }
};

// Whether the system takes a blocking connection to the IPv4 address and
// port (a listener there, with room in its backlog).
inline bool Reaches(const char* address, unsigned short port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    const bool connected = inet_pton(AF_INET, address, &to.sin_addr) == 1 &&
                           connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    close(fd);
    return connected;
}

class SocketTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    static bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }

    // Runs ticker passes until done() holds; false when the bound is reached.
    // The passes wait for the network (a few milliseconds at most) but
    // never sleep: only sockets with interest are waited on.
    template <class Done>
    static bool Pump(Done done, int passes = 20000) {
        for (int i = 0; i < passes; ++i) {
            if (done()) return true;
            SocketTicker(5);
        }
        return done();
    }

    // A listener on an ephemeral port of 127.0.0.1.
    static unsigned short Listen(Owned& listener) {
        listener.s = new Socket;
        EXPECT_TRUE(listener->SetBindAddress("127.0.0.1"));
        EXPECT_TRUE(listener->Listen(0, true, 16));
        unsigned long address = 0;
        unsigned short port = 0;
        EXPECT_TRUE(listener->GetAddressPort(address, port, true));
        return port;
    }

    // A listener, a client connected to it on 127.0.0.1 through the ticker
    // and finalized, and the connection the listener accepted. A proxy host
    // makes the client announce it when the connection completes.
    static void ConnectPair(Owned& listener, Owned& client, Owned& server, const std::string& proxyHost = "",
                            unsigned short proxyPort = 0) {
        const unsigned short port = Listen(listener);
        client.s = new Socket;
        if (!proxyHost.empty()) client->SetProxyConnect(proxyHost, proxyPort);
        ASSERT_TRUE(client->Connect("127.0.0.1", port));
        ASSERT_TRUE(Pump([&] {
            if (!server.s) {
                EXPECT_TRUE(listener->Accept(server.s));
            }
            return server.s && client->Connected();
        }));
        char none[1];
        unsigned long n = 0;
        ASSERT_TRUE(client->Recv(none, n, sizeof none));  // finalizes the connect
        EXPECT_EQ(n, 0u);
    }
};

} // namespace testsocket
