#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/socket.h"
#include "tests/platform/peers.h"
#include "tests/support/loopback.h"

namespace {

// A blocking listener on 127.0.0.1 at a free port.
struct LoopbackListener {
    SOCKET handle = platform::OpenStreamSocket();
    uint16_t port = 0;
    LoopbackListener() {
        uint32_t address = 0;
        EXPECT_EQ(platform::BindIPv4(handle, 0x7F000001u, 0), 0);
        EXPECT_EQ(platform::ListenSocket(handle, 4), 0);
        EXPECT_EQ(platform::GetLocalAddress(handle, address, port), 0);
    }
    ~LoopbackListener() { platform::CloseSocket(handle); }
};

TEST(PeerIsSameUser, OwnConnectionIsTheSameUserUntilThePeerCloses) {
    LoopbackListener listener;
    const int client = loopback::Connect(listener.port);
    ASSERT_GE(client, 0);
    const SOCKET accepted = platform::AcceptSocket(listener.handle);
    ASSERT_NE(accepted, INVALID_SOCKET);
    EXPECT_TRUE(platform::PeerIsSameUser(accepted));
    // Its own end seen from the client is the listener's side: also ours.
    EXPECT_TRUE(platform::PeerIsSameUser(client));

    // A peer that has closed its socket proves no owner any more.
    close(client);
    EXPECT_FALSE(platform::PeerIsSameUser(accepted));
    EXPECT_NE(platform::WSAGetLastError(), 0);
    platform::CloseSocket(accepted);

    // Not a connection at all.
    EXPECT_FALSE(platform::PeerIsSameUser(listener.handle));
    EXPECT_NE(platform::WSAGetLastError(), 0);
}

TEST(PeerIsSameUser, ConnectionOfAnotherUserIsRefused) {
    // Connecting as another user takes root; the test machine runs the tests as root.
    ASSERT_EQ(geteuid(), 0u) << "needs root to connect as another user";
    LoopbackListener listener;
    const uint16_t port = listener.port;
    peers::Child child([port](peers::Child& self) {
        if (setgid(65534) != 0 || setuid(65534) != 0) return 2;
        const int fd = loopback::Connect(port);
        if (fd < 0) return 3;
        self.Send('c');
        self.Receive();  // stay connected until the parent has looked
        return 0;
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Receive(), 'c');
    const SOCKET accepted = platform::AcceptSocket(listener.handle);
    ASSERT_NE(accepted, INVALID_SOCKET);
    EXPECT_FALSE(platform::PeerIsSameUser(accepted));
    EXPECT_EQ(platform::WSAGetLastError(), 0);  // told apart, not unknown
    child.Send('x');
    EXPECT_EQ(child.Wait(), 0);
    platform::CloseSocket(accepted);
}

} // namespace
