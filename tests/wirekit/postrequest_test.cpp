#include "wirekit/http/postrequest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/wirekit/testhttp.h"
#include "tests/wirekit/testsocket.h"
#include "tests/wirekit/testtls.h"

namespace {

using namespace std::string_literals;

// Bounds every wait of the peers, so that a broken client fails the test
// instead of hanging it.
constexpr int kPeerWaitMs = 10000;
constexpr int kPeerPollMs = 20;
// A peer that outwaits the client waits longer: the client may take many
// seconds of real time to make a request of megabytes on a loaded machine
// under a sanitizer, and the peer must not close before it has sent.
constexpr int kPeerOutwaitMs = 120000;
// More than any wait of the client may last.
constexpr uint32_t kBeyondWait = PostRequest::MAX_TIME_TO_WAIT_FOR_RECEIVE + 1;

// A one-connection HTTP peer of the test's own on 127.0.0.1, on its own
// thread with blocking sockets.
class Peer {
public:
    enum class Role {
        Answer,     // reads the request, writes each answer part, closes
        Stall,      // reads the request and never answers
        NeverRead,  // reads nothing, with the smallest receive buffer
        Reset,      // resets the connection once told to go
    };

    explicit Peer(Role role, std::vector<std::string> parts = {}, platform::ManualClock* clock = nullptr)
        : role_(role), parts_(std::move(parts)), clock_(clock) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        if (role_ == Role::NeverRead) {
            const int size = 1;  // the kernel makes it its minimum
            setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
        port_ = testhttp::BindLoopback(listener_);
        if (port_ == 0 || listen(listener_, 1) != 0) {
            ADD_FAILURE() << "peer cannot listen";
            return;
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~Peer() {
        Stop();
        close(listener_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    unsigned short Port() const { return port_; }
    std::string Url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    void Go() { go_ = true; }
    // Waits for the peer to end its part; the request bytes it read.
    const std::string& Request() {
        Stop();
        return request_;
    }

private:
    void Stop() {
        stop_ = true;
        go_ = true;
        if (thread_.joinable()) thread_.join();
    }

    static bool Readable(int fd, int waitMs, short events = POLLIN) {
        pollfd p{fd, events, 0};
        return poll(&p, 1, waitMs) > 0;
    }

    // The head and the body its Content-length announces.
    void ReadRequest(int fd) {
        size_t want = std::string::npos;
        while (request_.size() < want && Readable(fd, kPeerWaitMs)) {
            char buffer[65536];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request_.append(buffer, static_cast<size_t>(n));
            const size_t head = request_.find("\r\n\r\n");
            if (want == std::string::npos && head != std::string::npos) {
                const size_t at = request_.find("Content-length: ");
                want = head + 4 + (at < head ? std::strtoul(request_.c_str() + at + 16, nullptr, 10) : 0);
            }
        }
    }

    // Keeps moving the client's clock past every wait until the client
    // closes the connection (or the peer is stopped). The clock moves only
    // once the client is inside its blocking call.
    void OutwaitClient(int fd) {
        for (int i = 0; i < kPeerOutwaitMs / kPeerPollMs && !stop_; ++i) {
            if (Readable(fd, kPeerPollMs, POLLRDHUP)) return;
            int queued = 0;
            ioctl(fd, FIONREAD, &queued);
            if (role_ == Role::Stall || queued > 0) clock_->Advance(kBeyondWait);
        }
    }

    void Run() {
        if (!Readable(listener_, kPeerWaitMs)) return;
        const int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        switch (role_) {
        case Role::Answer:
            ReadRequest(fd);
            for (const std::string& part : parts_) send(fd, part.data(), part.size(), MSG_NOSIGNAL);
            shutdown(fd, SHUT_WR);
            break;
        case Role::Stall:
            ReadRequest(fd);
            OutwaitClient(fd);
            break;
        case Role::NeverRead: OutwaitClient(fd); break;
        case Role::Reset: {
            while (!go_) std::this_thread::yield();
            const linger reset{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            break;
        }
        }
        close(fd);
    }

    Role role_;
    std::vector<std::string> parts_;
    platform::ManualClock* clock_;
    int listener_ = -1;
    unsigned short port_ = 0;
    std::string request_;
    std::atomic<bool> go_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The message of the runtime error that f throws; empty when it throws none.
template <class F>
std::string Thrown(F f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

std::string ExpectedRequest(const std::string& path, const std::string& body) {
    return "POST " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-type: text/html\r\nConnection: close\r\n" +
           "Content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class PostRequestTest : public testsocket::SocketTest {
protected:
    // Connects, running the socket ticker between the polls as the
    // caller's frame would, and sends the request.
    static void ConnectAndSend(PostRequest& post) {
        post.Connect();
        ASSERT_TRUE(Pump([&] { return post.ConnectCompleted(); }));
        EXPECT_TRUE(post.IsConnected());
        EXPECT_TRUE(post.SendRequest());
    }
};

struct PostAnswerCase {
    const char* name;
    std::vector<std::string> parts;
    bool result;
    const char* thrown;  // "" when nothing is thrown
    std::string response;
};

TEST_F(PostRequestTest, PostsTheRequestAndChecksTheAnswer) {
    const std::string big(25000, 'x');  // more than one receive call takes
    const PostAnswerCase cases[] = {
        {"ok", {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, true, "",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
        {"split", {"HTTP/1.0 2", "00 OK\r\n\r\n", big, "end"}, true, "", "HTTP/1.0 200 OK\r\n\r\n" + big + "end"},
        {"status line only", {"HTTP/1.1 200 OK\r\n"}, true, "", "HTTP/1.1 200 OK\r\n"},
        {"zero byte", {"HTTP/1.1 200 OK\r\n\r\nab\0cd"s, big}, true, "", "HTTP/1.1 200 OK\r\n\r\nab"},
        {"not found", {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}, false, "Unable to get response", ""},
        {"server error", {"HTTP/1.1 500 Internal Server Error\r\n\r\n"}, false, "Unable to get response", ""},
        {"no status line", {"<html>hello</html>\r\n"}, false, "Failed to parse HTTPresponse", ""},
        {"zero before the line end", {"HTTP/1.1 200 OK\0\r\n\r\n"s}, false, "", ""},
        {"no complete line", {"HTTP/1.1 200 OK"}, false, "", ""},
        {"closed without answer", {}, false, "", ""},
    };
    for (const PostAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer(Peer::Role::Answer, c.parts);
        PostRequest post;
        post.Request(peer.Url("/cgi/post?x=1"), "a=1&b=2 3");
        ConnectAndSend(post);
        bool result = false;
        EXPECT_EQ(Thrown([&] { result = post.ReceiveResponse(); }), c.thrown);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(post.Response(), c.response);
        post.Close();
        EXPECT_EQ(peer.Request(), ExpectedRequest("/cgi/post?x=1", "a=1&b=2 3"));
    }
    EXPECT_FALSE(Logged("Bad port")) << Log();
}

TEST_F(PostRequestTest, AnswerLongerThanTheMaximumFails) {
    EXPECT_EQ(PostRequest::GetMaxResponseSize(), 16ul << 20);
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    PostRequest::SetMaxResponseSize(30000);
    for (size_t size : {size_t{30000}, size_t{30001}}) {
        SCOPED_TRACE(size);
        Peer peer(Peer::Role::Answer, {head + std::string(size - head.size(), 'x')});
        PostRequest post;
        post.Request(peer.Url(), "a");
        ConnectAndSend(post);
        bool result = false;
        const std::string thrown = Thrown([&] { result = post.ReceiveResponse(); });
        EXPECT_EQ(thrown, size == 30000 ? "" : "Answer too large");
        EXPECT_EQ(post.Response().size(), size == 30000 ? size : 0u);
        EXPECT_EQ(result, size == 30000);
    }
    PostRequest::SetMaxResponseSize(16ul << 20);
    EXPECT_TRUE(Logged("PostRequest::ReceiveResponse: The answer from 127.0.0.1 is longer than 30000 bytes."));
}

// The request target of an address without a path is "/"; a body is posted
// up to its first zero byte, which the length counts.
TEST_F(PostRequestTest, AddressWithoutPathPostsToRootUpToTheFirstZero) {
    Peer peer(Peer::Role::Answer, {"HTTP/1.0 200 OK\r\n\r\n"});
    PostRequest post;
    post.Request(peer.Url(), "ab\0cd"s);
    ConnectAndSend(post);
    EXPECT_TRUE(post.ReceiveResponse());
    EXPECT_EQ(peer.Request(), ExpectedRequest("/", "ab"));
}

TEST_F(PostRequestTest, AddressOfAnotherFormKeepsTheEarlierParts) {
    Peer peer(Peer::Role::Answer, {"HTTP/1.0 200 OK\r\n\r\n"});
    PostRequest post;
    post.Request(peer.Url("/first"), "one");
    post.Request("Https://other.example:1/second", "two");  // the scheme's case is all or nothing
    ConnectAndSend(post);
    EXPECT_TRUE(post.ReceiveResponse());
    EXPECT_EQ(peer.Request(), ExpectedRequest("/first", "two"));
}

// Each exchange of one object reads its own answer.
TEST_F(PostRequestTest, LaterExchangeStartsAfresh) {
    PostRequest post;
    {
        Peer peer(Peer::Role::Answer, {"HTTP/1.1 404 Not Found\r\n\r\n"});
        post.Request(peer.Url("/a"), "1");
        ConnectAndSend(post);
        EXPECT_EQ(Thrown([&] { post.ReceiveResponse(); }), "Unable to get response");
        post.Close();
    }
    Peer peer(Peer::Role::Answer, {"HTTP/1.1 200 OK\r\n\r\nsecond"});
    post.Request(peer.Url("/b"), "2");
    ConnectAndSend(post);
    EXPECT_TRUE(post.ReceiveResponse());
    EXPECT_EQ(post.Response(), "HTTP/1.1 200 OK\r\n\r\nsecond");
    EXPECT_EQ(peer.Request(), ExpectedRequest("/b", "2"));
}

TEST_F(PostRequestTest, BadPortFallsBackToTheSchemesDefault) {
    const struct {
        const char* url;
        const char* logged;
    } cases[] = {
        {"http://127.0.0.1/p", "Bad port, switching to default port: http for protocol 80"},
        {"HTTP://127.0.0.1:8x/p", "Bad port, switching to default port: HTTP for protocol 80"},
        {"https://127.0.0.1:65536/p", "Bad port, switching to default port: https for protocol 443"},
        {"HTTPS://127.0.0.1:/p", "Bad port, switching to default port: HTTPS for protocol 443"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        PostRequest post;
        post.Request(c.url, "");
        Thrown([&] { post.Connect(); });  // nothing need listen there
        EXPECT_TRUE(Logged(c.logged)) << Log();
    }
}

TEST_F(PostRequestTest, ConnectFailures) {
    PostRequest post;
    EXPECT_EQ(Thrown([&] { post.ConnectCompleted(); }), "Could not get the handle to connection");
    post.Request("http:///p", "");
    EXPECT_EQ(Thrown([&] { post.Connect(); }), "Could not connect to socket");

    // A port nobody listens on: the connect is refused.
    const unsigned short port = testhttp::FreePort();
    ASSERT_NE(port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/p";
    PostRequest refused;
    refused.Request(url, "");
    refused.Connect();
    EXPECT_EQ(Thrown([&] { Pump([&] { return refused.ConnectCompleted(); }); }),
              "Could not get the handle to connection");
}

TEST_F(PostRequestTest, ConnectTimesOutOnTheClock) {
    Peer peer(Peer::Role::Answer);
    PostRequest post;
    post.Request(peer.Url("/p"), "");
    post.Connect();
    // No ticker pass has seen the connection complete.
    clock.Advance(PostRequest::MAX_TIME_TO_WAIT_FOR_CONNECT);
    EXPECT_FALSE(post.ConnectCompleted());
    clock.Advance(1);
    EXPECT_EQ(Thrown([&] { post.ConnectCompleted(); }), "Failed to connect because of timeout");
}

TEST_F(PostRequestTest, PeerThatNeverAnswersTimesOut) {
    Peer peer(Peer::Role::Stall, {}, &clock);
    PostRequest post;
    post.Request(peer.Url("/p"), "x");
    ConnectAndSend(post);
    EXPECT_EQ(Thrown([&] { post.ReceiveResponse(); }), "Network timeout");
    post.Close();
    EXPECT_EQ(peer.Request(), ExpectedRequest("/p", "x"));
}

TEST_F(PostRequestTest, PeerThatNeverReadsTimesOut) {
    Peer peer(Peer::Role::NeverRead, {}, &clock);
    PostRequest post;
    post.Request(peer.Url("/p"), std::string(8 << 20, 'b'));  // more than the buffers on the way hold
    post.Connect();
    ASSERT_TRUE(Pump([&] { return post.ConnectCompleted(); }));
    EXPECT_EQ(Thrown([&] { post.SendRequest(); }), "Failed to send because of timeout");
}

TEST_F(PostRequestTest, ResetConnectionFailsTheSend) {
    Peer peer(Peer::Role::Reset);
    PostRequest post;
    post.Request(peer.Url("/p"), "x");
    post.Connect();
    ASSERT_TRUE(Pump([&] { return post.ConnectCompleted(); }));
    peer.Go();
    peer.Request();  // the reset has been sent
    EXPECT_EQ(Thrown([&] { post.SendRequest(); }), "Error when sending");
}

class PostRequestTlsTest : public PostRequestTest {
protected:
    void SetUp() override {
        PostRequestTest::SetUp();
        testtls::MakeCertificates();
    }

    // openssl s_server on 127.0.0.1 for one connection; what is written to
    // its input goes to the client with line feeds as CR LF, and the end of
    // its input closes the connection. Its port, 0 when it did not start.
    static unsigned short StartServer(std::unique_ptr<testtls::Child>& server, const std::string& cert,
                                      const std::vector<std::string>& more) {
        std::vector<std::string> args = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-naccept", "1",
                                         "-cert",   cert,       "-key",    "server.key",  "-crlf"};
        args.insert(args.end(), more.begin(), more.end());
        server.reset(new testtls::Child(args));
        if (!server->WaitFor("ACCEPT 127.0.0.1:")) return 0;
        const std::string& out = server->Output();
        return static_cast<unsigned short>(std::stoi(out.substr(out.find("ACCEPT 127.0.0.1:") + 17)));
    }
};

// The server asks for a client certificate: the key and certificate files
// reach the connection, and the CA file verifies the server.
TEST_F(PostRequestTlsTest, PostsOverTls) {
    std::unique_ptr<testtls::Child> server;
    const unsigned short port = StartServer(server, "good.pem", {"-Verify", "1", "-CAfile", "ca.pem"});
    ASSERT_NE(port, 0) << server->Output();
    PostRequest post;
    post.Request("https://127.0.0.1:" + std::to_string(port) + "/secure", "<a>1</a>");
    post.EncryptConnection({testtls::Abs("server.key"), testtls::Abs("good.pem"), testtls::Abs("ca.pem")});
    ConnectAndSend(post);
    const std::string request = ExpectedRequest("/secure", "<a>1</a>");
    ASSERT_TRUE(server->WaitFor(request)) << server->Output();
    ASSERT_TRUE(server->Write("HTTP/1.0 200 OK\nContent-Length: 2\n\nok"));
    server->CloseInput();
    EXPECT_TRUE(post.ReceiveResponse()) << Log();
    EXPECT_EQ(post.Response(), "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
}

TEST_F(PostRequestTlsTest, UntrustedServerFailsTheSend) {
    std::unique_ptr<testtls::Child> server;
    const unsigned short port = StartServer(server, "self.pem", {});
    ASSERT_NE(port, 0) << server->Output();
    PostRequest post;
    post.Request("https://127.0.0.1:" + std::to_string(port) + "/", "x");
    post.EncryptConnection({"", "", testtls::Abs("ca.pem")});
    post.Connect();
    ASSERT_TRUE(Pump([&] { return post.ConnectCompleted(); }));
    EXPECT_EQ(Thrown([&] { post.SendRequest(); }), "Error when sending");
    EXPECT_TRUE(Logged("certificate verify failed")) << Log();
}

} // namespace
