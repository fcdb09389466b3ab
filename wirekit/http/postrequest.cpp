/*
 * Posts one request over a plain or TLS socket and collects the answer until the peer closes. The
 * address parts and the body are stored first; connecting then makes a new socket, which is polled
 * until it is up, and sending and receiving run in blocking loops. Received text gathers in a
 * buffer and becomes the response only after its status line has been read as 200. One timer
 * serves connecting, sending and receiving in turn, each step restarting it.
 */
#include "wirekit/http/postrequest.h"

#include <atomic>
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <boost/xpressive/xpressive_dynamic.hpp>

#include "basekit/foundation/logging/log.h"
#include "wirekit/sockets/compressedsocket.h"
#include "wirekit/sockets/socketbase.h"
#include "wirekit/sockets/socketticker.h"
#include "wirekit/sockets/sslsocket.h"

namespace {

ZR_MODULE_LOG(Logger, "com.postrequest")

// How long the socket ticker may wait between two tries.
constexpr unsigned long kTickerWaitMs = 10;

// Shared by all PostRequest objects and read anew for each chunk stored, so a change also affects
// an answer being received.
std::atomic<unsigned long> g_maxResponseSize{16ul * 1024 * 1024};

const boost::xpressive::sregex& UrlPattern() {
    // Compiled once, on the first call. Groups 1 to 4 are scheme, host, port and path; behind the
    // scheme, h:8080/a gives h, 8080 and /a, while h alone leaves port and path empty.
    static const boost::xpressive::sregex pattern =
        boost::xpressive::sregex::compile("(https?|HTTPS?)://([^/:]*):?([^/]*)?(/.*)?");
    return pattern;
}

bool IsTls(const std::string& scheme) { return scheme == "https" || scheme == "HTTPS"; }

// Decimal digits only, at most 65535.
bool ToPort(const std::string& text, unsigned short& port) {
    // Five digits are at most 99999, so value can't overflow before the range test: 65535 passes,
    // 65536 does not. port is written only on success.
    if (text.empty() || text.size() > 5) return false;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > 65535) return false;
    port = static_cast<unsigned short>(value);
    return true;
}

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

} // namespace

PostRequest::PostRequest() = default;

void PostRequest::SetMaxResponseSize(unsigned long bytes) { g_maxResponseSize = bytes; }

unsigned long PostRequest::GetMaxResponseSize() { return g_maxResponseSize; }

PostRequest::~PostRequest() { SocketBase::Close(m_socket, true); }

void PostRequest::Request(const std::string& url, const std::string& body) {
    boost::xpressive::smatch parts;
    if (boost::xpressive::regex_match(url, parts, UrlPattern())) {
        m_scheme = parts[1].str();
        m_host = parts[2].str();
        m_port = parts[3].str();
        m_path = parts[4].str();
    }
    m_body = body;
}

void PostRequest::EncryptConnection(const Certificates& certificates) { m_certificates = certificates; }

unsigned short PostRequest::PortOrDefault() const {
    const unsigned short defaultPort = (m_scheme == "http" || m_scheme == "HTTP") ? 80 : 443;
    unsigned short port = 0;
    if (ToPort(m_port, port)) return port;
    Logger().Info("Bad port, switching to default port: %s for protocol %d", m_scheme.c_str(), defaultPort);
    return defaultPort;
}

void PostRequest::Connect() {
    // A new exchange: nothing of an earlier answer counts for this one.
    SocketBase::Close(m_socket, true);
    ClearReceived();
    // A parser that has read or refused a status line never takes another one, so each exchange
    // needs a fresh one.
    m_responseHeader = CHTTPResponse();

    const bool tls = IsTls(m_scheme);
    m_socket = SocketFactory(tls, false);
    if (!m_socket) Fail("Could not connect to socket");
    if (tls) {
        // The cast relies on SocketFactory making an SSLSocket when tls is true. The file names
        // are set before connecting, so EncryptConnection has to be called before Connect.
        auto* ssl = static_cast<SSLSocket*>(m_socket);
        ssl->SetKeyFile(m_certificates.keyFile);
        ssl->SetCertificateFile(m_certificates.certificateFile);
        ssl->SetCAVerifyFile(m_certificates.caVerifyFile);
    }
    const unsigned short port = PortOrDefault();
    if (!m_socket->Connect(m_host, port)) Fail("Could not connect to socket");
    // ConnectCompleted measures its limit from here; polling it doesn't restart the timer.
    m_timer.Update();
}

bool PostRequest::ConnectCompleted() {
    if (SocketBase::Connected(m_socket)) return true;
    if (SocketBase::Connecting(m_socket)) {
        if (m_timer.Timeout(MAX_TIME_TO_WAIT_FOR_CONNECT)) Fail("Failed to connect because of timeout");
        return false;
    }
    Fail("Could not get the handle to connection");
}

bool PostRequest::IsConnected() const { return SocketBase::Connected(m_socket); }

bool PostRequest::SendRequest() {
    CHTTPRequestString request;
    request.SetHttpVersion(1.0f);
    // Posted as text: up to the first zero byte.
    request.AddParameter("", m_body.c_str());
    // Every request needs a target; an address without a path asks for "/".
    const char* path = m_path.empty() ? "/" : m_path.c_str();
    // CONTENT_TYPE isn't the form-encoded type and the parameter has no name, so the body text
    // goes out unchanged.
    const std::string text = request.CreatePostRequest(m_host.c_str(), path, CONTENT_TYPE, nullptr);

    m_timer.Update();
    unsigned long sent = 0;
    for (;;) {
        // sent holds the progress across calls, so each try goes on where the last one stopped.
        // The timer is not restarted in the loop, so the limit covers the whole request.
        if (!SocketBase::Send(m_socket, text.data(), sent, text.size())) Fail("Error when sending");
        if (sent >= text.size()) return true;
        SocketTicker(kTickerWaitMs);
        if (m_timer.Timeout(MAX_TIME_TO_WAIT_FOR_SEND)) Fail("Failed to send because of timeout");
    }
}

bool PostRequest::ReceiveResponse() {
    m_timer.Update();
    char chunk[READBUFFER_SIZE];
    while (m_socket) {
        unsigned long received = 0;
        if (!m_socket->Recv(chunk, received, sizeof chunk)) break;  // also once the peer has closed
        if (!m_answerEnded) {
            const void* zero = std::memchr(chunk, '\0', received);
            if (zero) {
                received = static_cast<unsigned long>(static_cast<const char*>(zero) - chunk);
                m_answerEnded = true;
            }
            // The room left is computed with min so that the subtraction can't wrap if the limit
            // was lowered below what is already held. With a limit of 100 and 90 bytes held, 20
            // more are refused.
            if (received > g_maxResponseSize - std::min<size_t>(m_receiveBuffer.size(), g_maxResponseSize)) {
                Logger().Error("PostRequest::ReceiveResponse: The answer from %s is longer than %lu bytes.",
                               m_host.c_str(), g_maxResponseSize.load());
                SocketBase::Close(m_socket, true);
                ClearReceived();
                Fail("Answer too large");
            }
            m_receiveBuffer.append(chunk, received);
        }
        SocketTicker(kTickerWaitMs);
        if (m_timer.Timeout(MAX_TIME_TO_WAIT_FOR_RECEIVE)) Fail("Network timeout");
    }
    if (m_receiveBuffer.find("\r\n") == std::string::npos) return false;
    // Only the status line counts; the rest of the buffer passes as its
    // reason phrase.
    if (m_responseHeader.ParseLine(m_receiveBuffer.c_str()) != HTTP_ERROR_NONE) {
        Fail("Failed to parse HTTPresponse");
    }
    if (m_responseHeader.StatusCode() != HTTP_STATUS_OK) Fail("Unable to get response");
    m_response = std::move(m_receiveBuffer);
    // A moved-from string has unspecified content, so the buffer is emptied explicitly.
    ClearReceived();
    return true;
}

void PostRequest::Close() {
    if (m_socket) m_socket->Close(true);
    ClearReceived();
}

void PostRequest::ClearReceived() {
    m_receiveBuffer.clear();
    m_answerEnded = false;
}
