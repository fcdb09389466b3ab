// The TLS bridge end to end: a local client on one side, openssl s_server
// (answering each line reversed) on the other, both on 127.0.0.1, with
// certificates of a test authority that SSL_CERT_FILE makes trusted.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "membernote/logger.h"
#include "membernote/sslbridge.h"
#include "tests/support/loopback.h"
#include "tests/support/testenv.h"
#include "tests/support/tlspeers.h"

namespace {

using membernote::SSLBridge;

const std::string kFirewallRequest = "CONNECT chat.example.com:5223 HTTP/1.1\r\nHost: chat.example.com:5223\r\n\r\n";
const std::string kReply = "HTTP/1.1 200 OK\r\n\r\n";

// A plain client of the bridge; every read gives up after 20 seconds, so a
// broken bridge fails the test instead of hanging it.
class LocalClient {
public:
    explicit LocalClient(uint16_t port) : fd_(loopback::Connect(port)) {
        timeval limit{20, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~LocalClient() {
        if (fd_ >= 0) close(fd_);
    }
    LocalClient(const LocalClient&) = delete;
    LocalClient& operator=(const LocalClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& text) {
        return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // Reads until size bytes are in or the connection ends.
    std::string Read(size_t size) {
        std::string got;
        char buffer[4096];
        while (got.size() < size) {
            const ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, size - got.size()), 0);
            if (n <= 0) {
                ended_ = n == 0;
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // Everything until the bridge closes the connection; Ended() tells
    // whether it did.
    std::string ReadToEnd() { return Read(std::string::npos); }
    bool Ended() const { return ended_; }
    // Whether anything arrives within waitMs.
    bool Readable(int waitMs) {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, waitMs) == 1;
    }

private:
    int fd_ = -1;
    bool ended_ = false;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class SSLBridgeTest : public TempDirTest {
protected:
    // One set of certificates for the suite, trusted through SSL_CERT_FILE.
    static void SetUpTestSuite() {
        std::string folder = std::filesystem::temp_directory_path().string() + "/membernote-tls-XXXXXX";
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        certificates_ = folder;
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        const bool made = testtls::WriteCertificates();
        std::filesystem::current_path(here);
        ASSERT_TRUE(made);
        setenv("SSL_CERT_FILE", Certificate("ca.pem").c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("SSL_CERT_FILE");
        std::error_code error;
        std::filesystem::remove_all(certificates_, error);
    }
    void SetUp() override {
        TempDirTest::SetUp();
        membernote::Logger::Instance().SetLogging(true, Dir() + "/bridge.log");
    }
    void TearDown() override {
        membernote::Logger::Instance().SetLogging(false, "");
        TempDirTest::TearDown();
    }
    static std::string Certificate(const std::string& name) { return certificates_ + "/" + name; }
    std::string Log() { return testenv::ReadFile(Dir() + "/bridge.log"); }

    // openssl s_server with the certificate for naccept connections, and
    // the bridge started for it.
    void Start(SSLBridge& bridge, const std::string& certificate = "good.pem", const std::string& host = "127.0.0.1",
               int naccept = 1) {
        serverPort_ = testtls::StartServer(server_, Certificate(certificate), naccept);
        ASSERT_NE(serverPort_, 0);
        ASSERT_TRUE(bridge.Start(host, serverPort_));
        ASSERT_NE(bridge.GetPort(), 0);
    }
    // The tunnel request and a first line in one write: the bridge's
    // answer comes back, then the server's.
    static void ExpectRelayed(LocalClient& client) {
        ASSERT_TRUE(client.Send(kFirewallRequest + "hello\n"));
        EXPECT_EQ(client.Read(kReply.size() + 6), kReply + "olleh\n");
    }

    static std::string certificates_;
    std::unique_ptr<testtls::Child> server_;
    uint16_t serverPort_ = 0;
};

std::string SSLBridgeTest::certificates_;

TEST_F(SSLBridgeTest, RelaysToAServerCheckedByAddressOrName) {
    const std::string line(3000, 'x');
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        SSLBridge bridge;
        ASSERT_NO_FATAL_FAILURE(Start(bridge, "good.pem", host));
        LocalClient client(bridge.GetPort());
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.Send(kFirewallRequest));
        // The request is answered by the bridge and never reaches the server.
        EXPECT_EQ(client.Read(kReply.size()), kReply);
        ASSERT_TRUE(client.Send("hello\n"));
        EXPECT_EQ(client.Read(6), "olleh\n");
        // More than a block each way.
        ASSERT_TRUE(client.Send(line + "yz\n"));
        EXPECT_EQ(client.Read(line.size() + 3), "zy" + line + "\n");
    }
    const std::string log = Log();
    EXPECT_EQ(Count(log, "\tSSLBridge::OutgoingThread: Fake Firewall request: " + kFirewallRequest + "\n"), 2u);
    EXPECT_EQ(Count(log, "\tSSLBridge::OutgoingThread: Fake Firewall reply: " + kReply + "\n"), 2u);
    EXPECT_EQ(Count(log, "\tStarting listening thread\n\n"), 2u);
    EXPECT_EQ(Count(log, "\tStarting outgoing thread\n\n"), 2u);
    EXPECT_EQ(Count(log, "\tStarting incoming thread\n\n"), 2u);
}

TEST_F(SSLBridgeTest, ServerFailingTheChecksClosesTheClientWithoutData) {
    struct Case {
        const char* certificate;
        const char* host;
        const char* reason;
    };
    const Case cases[] = {
        {"self.pem", "127.0.0.1", "self-signed certificate"},  // an unknown authority
        {"expired.pem", "127.0.0.1", "certificate has expired"},
        {"wrong.pem", "127.0.0.1", "IP address mismatch"},
        {"wrong.pem", "localhost", "hostname mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.certificate + std::string(" for ") + c.host);
        SSLBridge bridge;
        ASSERT_NO_FATAL_FAILURE(Start(bridge, c.certificate, c.host));
        LocalClient client(bridge.GetPort());
        ASSERT_TRUE(client.Send(kFirewallRequest + "hello\n"));
        EXPECT_EQ(client.ReadToEnd(), "");
        EXPECT_TRUE(client.Ended());
        const std::string failed = "\tSSLBridge::InitSsl: TLS handshake with " + std::string(c.host) + ":" +
                                   std::to_string(serverPort_) + " failed. (error:0A000086:SSL routines::certificate " +
                                   "verify failed (" + c.reason + "))\n";
        EXPECT_NE(Log().find(failed), std::string::npos) << Log();
    }
    EXPECT_EQ(Log().find("Fake Firewall"), std::string::npos);
}

TEST_F(SSLBridgeTest, RelaysConnectionsOneAfterAnotherWithFreshTls) {
    SSLBridge bridge;
    ASSERT_NO_FATAL_FAILURE(Start(bridge, "good.pem", "127.0.0.1", 2));
    {
        // The request split over two writes: no answer before its end.
        LocalClient client(bridge.GetPort());
        ASSERT_TRUE(client.Send(kFirewallRequest.substr(0, 30)));
        EXPECT_FALSE(client.Readable(100));
        ASSERT_TRUE(client.Send(kFirewallRequest.substr(30)));
        EXPECT_EQ(client.Read(kReply.size()), kReply);
        ASSERT_TRUE(client.Send("abc\n"));
        EXPECT_EQ(client.Read(4), "cba\n");
        // The server closes: so does the bridge's side of the client.
        ASSERT_TRUE(client.Send("CLOSE\n"));
        EXPECT_EQ(client.ReadToEnd(), "");
        EXPECT_TRUE(client.Ended());
    }
    {
        // The request and the first stanza in one write.
        LocalClient client(bridge.GetPort());
        ExpectRelayed(client);
    }
    // Two connections, each with its own handshake.
    EXPECT_TRUE(server_->WaitFor("CONNECTION CLOSED"));
    EXPECT_EQ(Count(server_->Output(500), "CONNECTION ESTABLISHED"), 2u);
    bridge.Stop();
    const std::string log = Log();
    EXPECT_NE(log.find("\tSSLBridge::RecvRemote: Encrypted connection closed (SSL_read).\n"), std::string::npos);
    EXPECT_EQ(Count(log, "\tEnding incoming thread\n\n"), 2u);
    EXPECT_EQ(Count(log, "\tEnding outgoing thread\n\n"), 2u);
}

TEST_F(SSLBridgeTest, OverlongRequestIsClosedUnanswered) {
    SSLBridge bridge;
    ASSERT_NO_FATAL_FAILURE(Start(bridge));
    LocalClient client(bridge.GetPort());
    ASSERT_TRUE(client.Send("CONNECT " + std::string(2040, 'h') + "\r\n\r\n"));
    EXPECT_EQ(client.ReadToEnd(), "");
    EXPECT_TRUE(client.Ended());
    bridge.Stop();
    EXPECT_NE(Log().find("\tSSLBridge::OutgoingThread: Fake Firewall request has no end within 2048 bytes.\n"),
              std::string::npos);
}

TEST_F(SSLBridgeTest, ClientOfAnotherUserIsRefused) {
    // Connecting as another user takes root; the test machine runs the tests as root.
    ASSERT_EQ(geteuid(), 0u) << "needs root to connect as another user";
    SSLBridge bridge;
    ASSERT_NO_FATAL_FAILURE(Start(bridge));
    const uint16_t bridgePort = bridge.GetPort();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 0: closed without a byte.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        LocalClient stranger(bridgePort);
        if (!stranger.Connected() || !stranger.Send(kFirewallRequest + "hello\n")) _exit(3);
        _exit(stranger.ReadToEnd().empty() && stranger.Ended() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The bridge goes on listening for its own user.
    LocalClient client(bridgePort);
    ExpectRelayed(client);
    EXPECT_NE(Log().find("\tSSLBridge::ListeningThread: Refused a connection of another user.\n"), std::string::npos);
}

TEST_F(SSLBridgeTest, StopEndsTheRelayAndTheBridge) {
    SSLBridge idle;
    EXPECT_TRUE(idle.Stop());
    EXPECT_EQ(idle.GetPort(), 0);

    SSLBridge bridge;
    ASSERT_NO_FATAL_FAILURE(Start(bridge));
    LocalClient client(bridge.GetPort());
    ExpectRelayed(client);

    EXPECT_TRUE(bridge.Stop());
    EXPECT_EQ(bridge.GetPort(), 0);
    EXPECT_EQ(client.ReadToEnd(), "");
    EXPECT_TRUE(client.Ended());
    EXPECT_TRUE(bridge.Stop());
    const std::string log = Log();
    for (const char* line :
         {"\tEnding outgoing thread\n\n", "\tEnding incoming thread\n\n", "\tEnding listening thread\n\n"}) {
        EXPECT_EQ(Count(log, line), 1u) << line;
    }
}

TEST_F(SSLBridgeTest, UnreachableServerClosesTheClient) {
    const uint16_t closed = loopback::FreePort();
    struct Case {
        const char* host;
        std::string failure;
    };
    // A dotted address is taken as it is, the broadcast address too.
    const Case cases[] = {
        {"127.0.0.1", "WSAECONNREFUSED: Connection refused"},
        {"255.255.255.255", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        SSLBridge bridge;
        ASSERT_TRUE(bridge.Start(c.host, closed));
        LocalClient client(bridge.GetPort());
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.Send(kFirewallRequest));
        EXPECT_EQ(client.ReadToEnd(), "");
        EXPECT_TRUE(client.Ended());
        bridge.Stop();
        const std::string line = "\tSSLBridge::ConnectRemote: Failed to connect to " + std::string(c.host) + ":" +
                                 std::to_string(closed) + ": " + c.failure;
        EXPECT_NE(Log().find(line), std::string::npos) << Log();
    }
}

} // namespace
