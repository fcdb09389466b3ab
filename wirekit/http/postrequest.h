#pragma once
// Posts one request to an "http://" or "https://" address and reads the
// whole answer. The calling thread is blocked while sending and receiving,
// at most 30 seconds each, and the thread's sockets are serviced every 10 ms
// meanwhile. Every failure is thrown as a std::runtime_error.
//
// One exchange: Request, optionally EncryptConnection, Connect,
// ConnectCompleted until true (the caller's frame runs the socket ticker
// in between), SendRequest, ReceiveResponse, Response, Close.
#include <cstdint>
#include <string>

#include "basekit/foundation/threads/tick.h"
#include "wirekit/http/httpmessage.h"
#include "wirekit/export.h"

class SocketBase;

class WIREKIT_API PostRequest {
public:
    // File names handed to a TLS connection.
    struct Certificates {
        std::string keyFile;
        std::string certificateFile;
        std::string caVerifyFile;
    };

    static constexpr const char* CONTENT_TYPE = "text/html";
    // A wait fails once more than this many milliseconds have passed.
    static constexpr uint32_t MAX_TIME_TO_WAIT_FOR_CONNECT = 30000;
    static constexpr uint32_t MAX_TIME_TO_WAIT_FOR_SEND = 30000;
    static constexpr uint32_t MAX_TIME_TO_WAIT_FOR_RECEIVE = 30000;
    // Bytes asked for per receive call.
    static constexpr unsigned long READBUFFER_SIZE = 10000;

    PostRequest();
    virtual ~PostRequest();
    // Copies would share the socket.
    PostRequest(const PostRequest&) = delete;
    PostRequest& operator=(const PostRequest&) = delete;

    // Splits the address into scheme, host, port and path (an address of
    // another form leaves them as they were) and keeps the body, of which
    // the part before the first zero byte is posted.
    void Request(const std::string& url, const std::string& body);
    void EncryptConnection(const Certificates& certificates);
    // Makes the socket (TLS for "https" and "HTTPS") and starts connecting;
    // a bad or missing port is replaced by 80 for "http" and "HTTP", else
    // 443. Throws when the connect cannot start.
    void Connect();
    // True once connected; false while connecting; throws when connecting
    // takes too long or failed.
    bool ConnectCompleted();
    bool IsConnected() const;
    // Sends the whole request; true, or throws.
    bool SendRequest();
    // Reads until the peer closes the connection, keeping the answer up to
    // its first zero byte. False when no complete line arrived; throws on a
    // time-out, an answer longer than the maximum, an unreadable status
    // line or a status other than 200.
    bool ReceiveResponse();
    // The longest answer taken, in bytes (default 16 MiB).
    static void SetMaxResponseSize(unsigned long bytes);
    static unsigned long GetMaxResponseSize();
    // The last answer accepted: status line, header lines and body.
    const std::string& Response() const { return m_response; }
    // Closes the socket and forgets what was received.
    void Close();

private:
    unsigned short PortOrDefault() const;
    void ClearReceived();

    SocketBase* m_socket = nullptr;
    Certificates m_certificates;
    std::string m_scheme;
    std::string m_host;
    std::string m_port;
    std::string m_path;
    Tick m_timer{true};
    CHTTPResponse m_responseHeader;
    std::string m_body;
    std::string m_receiveBuffer;
    // A zero byte ended the answer: what follows it is dropped.
    bool m_answerEnded = false;
    std::string m_response;
};
