#pragma once
// A scripted XMPP server for one client connection on 127.0.0.1, in a
// thread of its own: STARTTLS with a certificate of tlspeers.h's set, the
// log-in features the test chooses, the client's <auth> kept byte for byte,
// then success (or failure), resource binding and an empty roster. After
// that it sends what the test hands it and keeps everything the client
// sends.
//
//     xmppscript::Server server;
//     server.options.mechanisms = {"PLAIN", "QX-TOKEN"};
//     ASSERT_TRUE(server.Start());              // certificates in the current folder
//     ... the client connects to localhost:server.Port() ...
//     ASSERT_TRUE(server.WaitFor("<presence"));
//     server.Auth();                            // "<auth xmlns=... mechanism='PLAIN'>...</auth>"
//     server.Send("<message from='support@localhost/desk' ...>");
//
// Every wait is bounded (10 s); the destructor ends the thread.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xmppscript {

struct Options {
    std::string certificate = "good.pem";  // with server.key beside it
    bool offerTls = true;
    std::vector<std::string> mechanisms = {"PLAIN"};
    bool offerNonSasl = false;
    bool acceptAuth = true;
    std::string boundJid = "bob@localhost/Duruvi";
};

class Server {
public:
    Options options;

    Server() = default;
    ~Server() { Stop(); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on 127.0.0.1 and starts the thread; false when it cannot.
    bool Start() {
        // A client that leaves mid-write ends the write, not the tests.
        signal(SIGPIPE, SIG_IGN);
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return false;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) close(listener_);
        listener_ = -1;
    }
    uint16_t Port() const { return port_; }

    // What the client sent after TLS (and before it, for a server without
    // TLS), as text.
    std::string Received() {
        std::lock_guard<std::mutex> lock(lock_);
        return received_;
    }
    // The client's <auth> element; empty when none came.
    std::string Auth() {
        std::lock_guard<std::mutex> lock(lock_);
        return auth_;
    }
    // Whether the client closed the connection.
    bool Closed() const { return closed_.load(); }
    // Sent to the client once the session is up (in the order given).
    void Send(const std::string& xml) {
        std::lock_guard<std::mutex> lock(lock_);
        outgoing_.push_back(xml);
    }
    // Ends the stream as a server does: "</stream:stream>", then the
    // connection is closed.
    void CloseStream() { Send(kCloseMark); }

    // Waits until the client's text holds part (count times), or it closed.
    bool WaitFor(const std::string& part, size_t count = 1) {
        for (int i = 0; i < 1000; ++i) {
            if (Occurrences(Received(), part) >= count) return true;
            if (closed_) return Occurrences(Received(), part) >= count;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool WaitClosed() {
        for (int i = 0; i < 1000 && !closed_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return closed_;
    }

    static size_t Occurrences(const std::string& text, const std::string& part) {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }

private:
    static constexpr const char* kCloseMark = "\x01close";

    std::string Header() const {
        return "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
               "xmlns:stream='http://etherx.jabber.org/streams' id='s" +
               std::to_string(++streams_) + "' from='localhost' version='1.0'>";
    }

    // Reads more of the client's bytes (plain or through TLS); false at the
    // end of the connection, on stop or after 10 s without any.
    bool ReadMore() {
        for (int i = 0; i < 200 && !stop_; ++i) {
            if (!ssl_ || SSL_pending(ssl_) == 0) {
                pollfd wait{fd_, POLLIN, 0};
                if (poll(&wait, 1, 50) <= 0) continue;
            }
            char buffer[4096];
            int n = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : static_cast<int>(recv(fd_, buffer, sizeof buffer, 0));
            if (n <= 0) {
                if (ssl_ && SSL_get_error(ssl_, n) == SSL_ERROR_WANT_READ) continue;
                return false;
            }
            std::lock_guard<std::mutex> lock(lock_);
            received_.append(buffer, static_cast<size_t>(n));
            return true;
        }
        return false;
    }
    // Reads until the client's text after the cursor holds part; the
    // cursor then stands after it.
    bool Expect(const std::string& part) {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(lock_);
                const size_t at = received_.find(part, cursor_);
                if (at != std::string::npos) {
                    cursor_ = at + part.size();
                    return true;
                }
            }
            if (!ReadMore()) return false;
        }
    }
    // The start tag's end after the cursor.
    bool ExpectStreamHeader() { return Expect("<stream:stream") && Expect(">"); }
    // The id of the element that the cursor stands in.
    std::string LastId() {
        std::lock_guard<std::mutex> lock(lock_);
        const size_t start = received_.rfind("<iq", cursor_);
        const size_t at = received_.find("id='", start);
        if (start == std::string::npos || at == std::string::npos) return "";
        return received_.substr(at + 4, received_.find('\'', at + 4) - at - 4);
    }
    void Write(const std::string& text) {
        if (ssl_) {
            SSL_write(ssl_, text.data(), static_cast<int>(text.size()));
        } else {
            [[maybe_unused]] ssize_t n = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
        }
    }

    void Run() {
        for (int i = 0; i < 1000 && !stop_; ++i) {
            pollfd wait{listener_, POLLIN, 0};
            if (poll(&wait, 1, 10) > 0) {
                fd_ = accept(listener_, nullptr, nullptr);
                break;
            }
        }
        if (fd_ >= 0) Converse();
        if (ssl_) SSL_free(ssl_);
        ssl_ = nullptr;
        if (context_) SSL_CTX_free(context_);
        context_ = nullptr;
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        closed_ = true;
    }

    void Converse() {
        if (!ExpectStreamHeader()) return;
        std::string features = "<stream:features>";
        if (options.offerTls) features += "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>";
        if (!options.offerTls) features += Mechanisms();
        Write(Header() + features + "</stream:features>");
        if (options.offerTls) {
            if (!Expect("<starttls") || !Expect(">")) return;
            Write("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
            if (!StartTls()) return;
            if (!ExpectStreamHeader()) return;
            Write(Header() + "<stream:features>" + Mechanisms() + "</stream:features>");
        }
        if (!Expect("<auth")) return;
        const size_t start = cursor_ - 5;
        if (!Expect(">")) return;
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (received_[cursor_ - 2] != '/') {
                const size_t end = received_.find("</auth>", cursor_);
                if (end == std::string::npos) return;
                cursor_ = end + 7;
            }
            auth_ = received_.substr(start, cursor_ - start);
        }
        if (!options.acceptAuth || auth_.find("'DIGEST-MD5'") != std::string::npos) {
            Write("<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><not-authorized/></failure>");
            Expect("</stream:stream>");
            return;
        }
        Write("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
        if (!ExpectStreamHeader()) return;
        Write(Header() + "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>");
        if (!Expect("urn:ietf:params:xml:ns:xmpp-bind")) return;
        Write("<iq type='result' id='" + LastId() + "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>" +
              options.boundJid + "</jid></bind></iq>");
        if (!Expect("jabber:iq:roster")) return;
        Write("<iq type='result' id='" + LastId() + "'><query xmlns='jabber:iq:roster'/></iq>");
        Live();
    }

    // Sends what the test queued and reads what the client sends, until the
    // client or the test ends it.
    void Live() {
        while (!stop_) {
            std::deque<std::string> sending;
            {
                std::lock_guard<std::mutex> lock(lock_);
                sending.swap(outgoing_);
            }
            for (const std::string& xml : sending) {
                if (xml == kCloseMark) {
                    Write("</stream:stream>");
                    if (ssl_) SSL_shutdown(ssl_);
                    shutdown(fd_, SHUT_WR);
                    Expect("</stream:stream>");
                    return;
                }
                Write(xml);
            }
            pollfd wait{fd_, POLLIN, 0};
            if ((ssl_ && SSL_pending(ssl_) > 0) || poll(&wait, 1, 10) > 0) {
                if (!ReadMore()) return;
            }
        }
    }

    std::string Mechanisms() const {
        std::string text;
        if (!options.mechanisms.empty()) {
            text += "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>";
            for (const std::string& name : options.mechanisms) text += "<mechanism>" + name + "</mechanism>";
            text += "</mechanisms>";
        }
        if (options.offerNonSasl) text += "<auth xmlns='http://jabber.org/features/iq-auth'/>";
        return text;
    }

    bool StartTls() {
        context_ = SSL_CTX_new(TLS_server_method());
        if (!context_ || SSL_CTX_use_certificate_chain_file(context_, options.certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context_, KeyFile().c_str(), SSL_FILETYPE_PEM) != 1) {
            return false;
        }
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        // The client's part of the handshake comes within the bounded waits.
        timeval limit{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const bool accepted = SSL_accept(ssl_) == 1;
        ERR_clear_error();
        {
            std::lock_guard<std::mutex> lock(lock_);
            cursor_ = received_.size();
        }
        return accepted;
    }

    std::string KeyFile() const {
        const size_t slash = options.certificate.rfind('/');
        return (slash == std::string::npos ? std::string() : options.certificate.substr(0, slash + 1)) + "server.key";
    }

    int listener_ = -1;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closed_{false};
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    mutable int streams_ = 0;
    std::mutex lock_;
    std::string received_;
    size_t cursor_ = 0;
    std::string auth_;
    std::deque<std::string> outgoing_;
};

}  // namespace xmppscript
