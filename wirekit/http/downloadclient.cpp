/*
 * Downloads files over HTTP/1.1 with a state machine that takes one step per call of Update.
 * RetrieveFile queues a request; StateDispatch picks the front one, StateSendRequest sends it,
 * StateGetHeader feeds received bytes to the header reader, and StateGetData passes the body to
 * the local file, through the chunk decoder if the answer is chunked. Header and body share one
 * receive buffer, so bytes one step leaves over are input for the next. The pending queue owns a
 * request until it is finished, then the finished list does; GetDownloadedNote hands out results
 * in order of completion.
 */
#include "wirekit/http/downloadclient.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "basekit/foundation/codecs/base64.h"
#include "basekit/foundation/files/containedpath.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "wirekit/sockets/compressedsocket.h"

namespace {

ZR_MODULE_LOG(Logger, "com.http")

const char* SourceFileName() {
    const char* name = __FILE__;
    const char* slash = std::strrchr(name, '/');
    return slash ? slash + 1 : name;
}

// Callers return the result as their own code, so reporting and returning an error take one
// statement. The place named in the report is this source file with its directories cut off.
long Fail(long code, const char* where, int line, const char* text = nullptr) {
    return HTTPErrorResolver::DoHTTPError(static_cast<int>(code), text, where, SourceFileName(), line);
}

// The codes after which the client tries the connection again.
bool StartsReconnect(long code) {
    return code == HTTP_ERROR_CONNECT || code == HTTP_ERROR_DISCONNECTED || code == HTTP_ERROR_CONNECT_TIMEOUT ||
           code == HTTP_ERROR_NETWORK_TIMEOUT;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A port as "%hu" reads it, refusing values beyond 16 bits: 0 when there
// is none.
unsigned short ReadPort(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    // The range is checked after each digit, so a long row of digits cannot overflow the sum:
    // "65535" is accepted, "65536" gives 0 at its last digit. Reading stops at the first other
    // character, so "8080/x" gives 8080.
    unsigned long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<unsigned long>(*text - '0');
        if (value > 65535) return 0;
    }
    return static_cast<unsigned short>(value);
}

} // namespace

// ---------------------------------------------------------------------------
// CHTTPHeaderReader

void CHTTPHeaderReader::Reset(CHTTPResponse* response) {
    // The reader keeps this pointer without owning it, so each new response object needs a Reset
    // before the next Feed.
    m_response = response;
    m_length = 0;
    m_carriageReturn = false;
    m_done = false;
}

// Takes input in pieces of any size, because the unfinished line and the carriage return flag
// survive between calls. It stops right behind the blank line that ends the header; used then
// tells the caller where the body starts in the data.
int CHTTPHeaderReader::Feed(const char* data, uint32_t size, uint32_t& used) {
    used = 0;
    if (!m_response) return Fail(HTTP_ERROR_PARSE, "CHTTPClient::StateGetHeader", __LINE__);
    while (used < size && !m_done) {
        const char c = data[used++];
        // Only a carriage return directly followed by a line feed ends a line. The line feed is
        // not stored but the carriage return is, hence the one taken off the length. A line feed
        // on its own is kept as an ordinary character.
        if (m_carriageReturn && c == '\n') {
            const uint32_t length = m_length - 1;  // without the carriage return
            m_line[length] = '\0';
            m_length = 0;
            m_carriageReturn = false;
            if (length == 0) {
                m_done = true;
                break;
            }
            // ParseLine gets a plain C string, so a zero byte would hide the rest of the line from
            // it.
            if (std::memchr(m_line, '\0', length)) {
                return Fail(HTTP_ERROR_PARSE, "CHTTPClient::StateGetHeader", __LINE__, "NUL in header line");
            }
            const int rc = m_response->ParseLine(m_line);
            if (rc != HTTP_ERROR_NONE) return rc;
            continue;
        }
        // The stored carriage return counts here, so the text of a line can have at most
        // kMaxHeaderLine - 2 characters.
        if (m_length + 1 >= kMaxHeaderLine) {
            return Fail(HTTP_ERROR_PARSE, "CHTTPClient::StateGetHeader", __LINE__, "Header line too long");
        }
        m_line[m_length++] = c;
        m_carriageReturn = c == '\r';
    }
    return HTTP_ERROR_NONE;
}

// ---------------------------------------------------------------------------
// CHTTPChunkDecoder

void CHTTPChunkDecoder::Reset() { *this = CHTTPChunkDecoder(); }

// Removes the chunk framing and reports at most one stretch of body bytes per call, as a position
// and length within data; the caller goes on from used until kDone. For "5", CR LF, "hello", CR
// LF, "0", CR LF, CR LF the first call gives start 3, length 5 and used 8; the second takes the
// other 7 bytes and returns kDone with length 0. State is kept between calls, so the input may be
// split anywhere.
CHTTPChunkDecoder::Result CHTTPChunkDecoder::Decode(const char* data, uint32_t size, uint32_t& used,
                                                    uint32_t& bodyStart, uint32_t& bodyLength) {
    used = 0;
    bodyStart = 0;
    bodyLength = 0;
    while (used < size) {
        const char c = data[used];
        switch (m_state) {
        case kSize: {
            const int digit = HexDigit(c);
            if (digit >= 0) {
                // "0001A" counts two digits and gives 26. Eight counted digits fill 32 bits, and a
                // ninth is refused.
                if (m_chunkLeft != 0 || digit != 0) ++m_digits;  // leading zeros do not count
                if (m_digits > 8) return kError;                 // a chunk beyond 32 bits
                m_chunkLeft = m_chunkLeft * 16 + static_cast<unsigned>(digit);
                ++m_lineLength;
            } else if (m_lineLength == 0) {
                // A size line must begin with at least one digit.
                return kError;
            } else if (c == ';' || c == ' ' || c == '\t') {
                m_state = kExtension;
            } else if (c == '\r') {
                m_state = kSizeLineFeed;
            } else {
                return kError;
            }
            // Zeros in front do not raise m_digits, so this limit is what ends an endless row of
            // them.
            if (m_state == kSize && m_lineLength > kMaxLine) return kError;
            ++used;
            break;
        }
        case kExtension:
            if (c == '\r') {
                // The extension text is skipped; its length is added to that of the size digits,
                // so one limit covers the whole line.
                m_state = kSizeLineFeed;
            } else if (c == '\n' || ++m_lineLength > kMaxLine) {
                return kError;
            }
            ++used;
            break;
        case kSizeLineFeed:
            if (c != '\n') return kError;
            ++used;
            m_lineLength = 0;
            m_digits = 0;
            // A chunk of size zero carries no data and marks the end of the body; what follows are
            // trailer lines up to a blank one.
            m_state = m_chunkLeft == 0 ? kTrailer : kData;
            break;
        case kData: {
            // Takes what is left of the chunk or what is left of the input, whichever is smaller,
            // so a chunk may span many calls.
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(m_chunkLeft, size - used));
            // The total over all chunks has to fit 32 bits as well, not just each chunk.
            if (n > UINT32_MAX - m_bodyBytes) return kError;
            bodyStart = used;
            bodyLength = n;
            used += n;
            m_chunkLeft -= n;
            m_bodyBytes += n;
            if (m_chunkLeft == 0) m_state = kDataCarriageReturn;
            return kMore;
        }
        case kDataCarriageReturn:
            if (c != '\r') return kError;
            ++used;
            m_state = kDataLineFeed;
            break;
        case kDataLineFeed:
            if (c != '\n') return kError;
            ++used;
            m_state = kSize;
            break;
        case kTrailer:
            ++used;
            if (m_carriageReturn) {
                if (c != '\n') return kError;
                m_carriageReturn = false;
                // A line of length zero is the blank line that ends the message. Other trailer
                // lines are counted against the limit and dropped.
                if (m_lineLength == 0) {
                    m_state = kFinished;
                    return kDone;
                }
                m_lineLength = 0;
            } else if (c == '\r') {
                m_carriageReturn = true;
            } else if (++m_lineLength > kMaxLine) {
                return kError;
            }
            break;
        case kFinished:
            // Nothing is consumed here: bytes behind the end belong to the next answer on the
            // connection.
            return kDone;
        }
    }
    return m_state == kFinished ? kDone : kMore;
}

// ---------------------------------------------------------------------------
// CDownloadClient

CDownloadClient* CDownloadClient::New(const char* url) {
    if (url && xStrnicmp(url, "http://", 7) == 0) return New(kHTTP);
    if (url && xStrnicmp(url, "https://", 8) == 0) return New(kHTTPS);
    LogString("Unknown protocol encountered");
    return nullptr;
}

CDownloadClient* CDownloadClient::New(int type) {
    if (type != kHTTP && type != kHTTPS) {
        LogString("Unknown protocol encountered");
        return nullptr;
    }
    LogString("Creating new CHTTPClient");
    return new CHTTPClient(type == kHTTPS);
}

void CDownloadClient::SetTimeouts(long connectSeconds, long dataSeconds) {
    auto toMs = [](long seconds) -> int32_t {
        if (seconds < 0) return 20000;
        // The clamp comes before the multiplication, so the product fits 32 bits: the longest
        // timeout is 2147483 seconds, stored as 2147483000 milliseconds. A negative value selects
        // 20 seconds, while 0 stays 0.
        return static_cast<int32_t>(std::min<long>(seconds, INT32_MAX / 1000) * 1000);
    };
    m_connectTimeout = toMs(connectSeconds);
    m_dataTimeout = toMs(dataSeconds);
    LogString("Setting Timeouts: connect=%ld, data=%ld", static_cast<long>(m_connectTimeout),
              static_cast<long>(m_dataTimeout));
}

long CDownloadClient::Connect(const char* url) {
    if (!url) return Connect(static_cast<const char*>(nullptr), 0);
    const char* host = std::strstr(url, "://");
    host = host ? host + 3 : url;
    const char* colon = std::strchr(host, ':');
    if (!colon) return Connect(host, DefaultPort());
    const std::string name(host, static_cast<size_t>(colon - host));
    return Connect(name.c_str(), ReadPort(colon + 1));
}

void CDownloadClient::LogString(const char* format, ...) {
    if (!HTTPErrorResolver::iLoggingEnabled || !format) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    HTTPErrorResolver::LogStringDo(text);
}

// ---------------------------------------------------------------------------
// CHTTPClient: set-up and queries

CHTTPClient::CHTTPClient(bool tls) : m_tls(tls) {
    LogString("[CHTTPClient::CHTTPClient] --- New HTTP client created");
}

CHTTPClient::~CHTTPClient() {
    if (m_fileOpen) m_localFile.Close();
    CloseSocket(false);
}

void CHTTPClient::CloseSocket(bool graceful) {
    SocketBase::Close(m_socket, graceful);
    // Unread bytes belong to the closed connection and must not be taken for the start of an
    // answer on the next one.
    m_bufferPos = m_bufferEnd = 0;
}

long CHTTPClient::Startup() {
    m_state = kDisconnected;
    return 1;
}

long CHTTPClient::Closedown() {
    m_state = kDisconnected;
    return 1;
}

// Each call removes one note, oldest first. With none left it returns 0 and leaves the output
// arguments as they were. Skipped files get no note and so do not show up here.
long CHTTPClient::GetDownloadedNote(unsigned long& time, long& flag, unsigned long& size, std::string& localFile,
                                    std::string& remotePath) {
    if (m_notes.empty()) {
        Fail(HTTP_ERROR_NONE, "CHTTPClient::GetDownloadedNote", __LINE__, "No downloaded notes exists");
        return 0;
    }
    // The note is a plain pointer to a request that m_finished owns, so it stays readable after
    // leaving the list.
    const CHTTPFileRequest* note = m_notes.front();
    m_notes.pop_front();
    time = note->m_downloadTime;
    flag = 1;
    size = note->m_totalSize;
    localFile = note->m_localFile;
    remotePath = note->m_remotePath;
    return 1;
}

// Only stores the target and sets the state; the socket is opened by a later Update through
// StateConnect.
long CHTTPClient::Connect(const char* host, unsigned short port) {
    if (!host || !*host) return 0;
    m_host = host;
    m_port = port;
    m_state = kConnect;
    return 1;
}

bool CHTTPClient::Reconnect() {
    m_state = kReconnect;
    StateConnect();
    return true;
}

long CHTTPClient::Disconnect() {
    CloseSocket(true);
    m_state = kDisconnected;
    return 0;
}

bool CHTTPClient::IsDownloading() {
    // Queued files count as well, even while no connection exists yet.
    return m_state == kSendRequest || m_state == kGetHeader || m_state == kGetData || !m_pending.empty();
}

// Returns 0 on success and an error code otherwise, unlike the setters, which return 1. The check
// that leaves a running transfer alone compares state numbers, so the states from kSendRequest to
// kFileDone have to stay one unbroken range in the enum.
long CHTTPClient::RetrieveFile(const char* localFile, const char* remotePath) {
    if (!localFile || !*localFile || !remotePath || !*remotePath) {
        return Fail(HTTP_ERROR_BAD_PARAMETERS, "CHTTPClient::RetrieveFile", __LINE__);
    }
    // The path goes into the request line: control characters would end it.
    for (const char* p = remotePath; *p; ++p) {
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) {
            return Fail(HTTP_ERROR_BAD_PARAMETERS, "CHTTPClient::RetrieveFile", __LINE__,
                        "Control character in remote path");
        }
    }
    std::string target;
    if (!xContainedPath(m_baseFolder.c_str(), localFile, target)) {
        return Fail(HTTP_ERROR_BAD_PARAMETERS, "CHTTPClient::RetrieveFile", __LINE__,
                    "Local file name leaves the download folder");
    }
    // The request keeps the local name as given, for reports, next to the resolved path that is
    // opened on disk.
    m_pending.push_back(std::make_unique<CHTTPFileRequest>(remotePath, localFile, m_nextStartPosition, m_nextSize));
    m_pending.back()->m_targetFile = target;
    // Start position and size apply to one request only; without this the next file would inherit
    // them.
    m_nextStartPosition = 0;
    m_nextSize = 0;
    // A request queued while a file is in transit waits until that file is
    // done (state 11 dispatches the next one); sending it at once would
    // restart the current request while its body still arrives.
    if (m_state < kSendRequest || m_state > kFileDone) m_state = kDispatch;
    return 0;
}

long CHTTPClient::SetLoginName(const char* name) {
    m_loginName = name ? name : "";
    return 1;
}

long CHTTPClient::SetLoginPassword(const char* password) {
    m_password = password ? password : "";
    return 1;
}

void CHTTPClient::SetAppLogCallback(DownloadLogCallback callback, void* context) {
    m_logCallback = callback;
    m_logContext = context;
}

void CHTTPClient::LogApp(const char* format, ...) {
    if (!m_logCallback || !format) return;
    // Texts longer than the format plus about 1 KiB are cut. The buffer is gone when this method
    // returns, so the callback has to copy what it wants to keep.
    std::vector<char> text(std::strlen(format) + 1024);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    m_logCallback(text.data(), m_logContext);
}

bool CHTTPClient::GetDownloadHasFileSize() { return m_response && m_response->HasContentLength(); }

// This is the length of the answer's body: for a partial answer it covers the part being sent, not
// the whole file.
unsigned long CHTTPClient::GetDownloadFileSize() { return m_response ? m_response->ContentLength() : 0; }

std::string CHTTPClient::GetDownloadLocalFileName() {
    // Between two files there is no current request, and the name is empty.
    return m_current ? m_current->m_localFile : std::string();
}

std::string CHTTPClient::GetDownloadRemoteFileName() {
    return m_current ? m_current->m_remotePath : std::string();
}

long CHTTPClient::SetDownloadStartPosition(unsigned long position) {
    // Takes effect with the next RetrieveFile, not for requests already queued.
    m_nextStartPosition = static_cast<uint32_t>(position);
    return 1;
}

// ---------------------------------------------------------------------------
// CHTTPClient: the state machine

bool CHTTPClient::Update() {
    long rc;
    switch (m_state) {
    case kDisconnected:
        // A stored host is enough to start connecting, and Disconnect does not clear it.
        if (!m_host.empty()) m_state = kConnect;
        rc = 0;
        break;
    case kConnect:
    case kReconnect:
        rc = StateConnect();
        break;
    case kConnecting:
        rc = StateConnecting();
        break;
    case kReady:
    case kUnauthorized:
        rc = 0;
        break;
    case kDispatch:
        rc = StateDispatch();
        break;
    case kSendRequest:
        rc = StateSendRequest();
        break;
    case kGetHeader:
        rc = StateGetHeader();
        break;
    case kGetData:
        rc = StateGetData();
        break;
    case kFileDone:
        rc = StateFileDone();
        break;
    default:
        rc = HTTP_ERROR_UNKNOWN;
        break;
    }
    if (rc == HTTP_ERROR_NONE) return true;
    // The part file is closed on every error. The request stays at the front of the queue, and a
    // later attempt asks from its original start position again, not from the last byte received.
    if (m_fileOpen) {
        m_localFile.Close();
        m_fileOpen = false;
    }
    if (StartsReconnect(rc)) {
        m_state = kReconnect;
        return true;
    }
    Fail(rc, "CHTTPClient::Update", __LINE__);
    return false;
}

long CHTTPClient::StateConnect() {
    if (m_host.empty()) return Fail(HTTP_ERROR_BAD_PARAMETERS, "CHTTPClient::StateConnect", __LINE__);
    // Drops the old socket together with its unread bytes before a new one is made.
    CloseSocket(false);
    if (m_state == kConnect) {
        m_reconnectBudget = 0;
        LogString("[CHTTPClient::StateConnect] --- Connecting to: %s:%d", m_host.c_str(), m_port);
    } else {
        if (m_reconnectBudget == 0) return Fail(HTTP_ERROR_MAX_RECONNECTS, "CHTTPClient::StateConnect", __LINE__);
        --m_reconnectBudget;
        LogString("[CHTTPClient::StateConnect] --- Reconnecting to: %s:%d", m_host.c_str(), m_port);
    }
    m_socket = SocketFactory(m_tls, false);
    if (!m_socket || !m_socket->Connect(m_host, m_port)) {
        return Fail(HTTP_ERROR_CONNECT, "CHTTPClient::StateConnect", __LINE__);
    }
    m_state = kConnecting;
    m_lastActivity = Tick(true);
    return HTTP_ERROR_NONE;
}

long CHTTPClient::StateConnecting() {
    if (SocketBase::Connected(m_socket)) {
        LogString("[CHTTPClient::StateConnecting] --- Connected to: %s:%d", m_host.c_str(), m_port);
        if (m_reconnectBudget != 0) {
            m_state = kSendRequest;
        } else {
            m_state = m_pending.empty() ? kReady : kDispatch;
        }
        return HTTP_ERROR_NONE;
    }
    if (SocketBase::Connecting(m_socket)) {
        // m_lastActivity was set when the attempt began, so the timeout covers the whole attempt.
        // Until it runs out, returning no error means waiting for the next Update.
        if (!m_lastActivity.Timeout(static_cast<uint32_t>(m_connectTimeout))) return HTTP_ERROR_NONE;
        return Fail(HTTP_ERROR_NETWORK_TIMEOUT, "CHTTPClient::StateConnecting", __LINE__);
    }
    return Fail(HTTP_ERROR_CONNECT, "CHTTPClient::StateConnecting", __LINE__);
}

long CHTTPClient::StateDispatch() {
    if (m_pending.empty()) {
        m_current = nullptr;
        m_state = kReady;
    } else if (!SocketBase::Connected(m_socket)) {
        // A connection closed after the previous file is opened again here, once there is another
        // file to fetch.
        m_state = kConnect;
    } else {
        // The request stays in the queue while it is served; m_current only points at it and has
        // to be cleared when the request moves on.
        m_current = m_pending.front().get();
        // An empty request text tells StateSendRequest to build a new one.
        m_request.clear();
        m_state = kSendRequest;
    }
    return HTTP_ERROR_NONE;
}

std::string CHTTPClient::BuildRequest() const {
    std::string text = "GET " + m_current->m_remotePath + " HTTP/1.1\r\n";
    text += "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; .NET CLR 1.1.4322; .NET CLR "
            "2.0.50727)\r\n";
    text += "Host: " + m_host + ":" + std::to_string(m_port) + "\r\n";
    text += "Accept: */*\r\n";
    text += std::string("Connection: ") + (m_keepAlive ? "Keep-Alive" : "Close") + "\r\n";
    // Credentials are sent only when both name and password are set. Basic authentication joins
    // them with a colon and encodes the result in Base64.
    if (!m_loginName.empty() && !m_password.empty()) {
        const std::string credentials = m_loginName + ":" + m_password;
        std::string encoded;
        Base64::Encode(reinterpret_cast<const unsigned char*>(credentials.data()),
                       static_cast<unsigned>(credentials.size()), encoded);
        // The encoder breaks lines after 76 characters; a header is one line.
        encoded.erase(std::remove(encoded.begin(), encoded.end(), '\n'), encoded.end());
        text += "Authorization: Basic " + encoded + "\r\n";
    }
    // The open range asks for everything from that byte on: a start position of 500 gives
    // "bytes=500-". For position 0 the header is left out and the whole file is requested.
    if (m_current->m_startPosition != 0) {
        text += "Range: bytes=" + std::to_string(m_current->m_startPosition) + "-\r\n";
    }
    text += "\r\n";
    return text;
}

long CHTTPClient::StateSendRequest() {
    if (!m_current) return Fail(HTTP_ERROR_UNKNOWN, "CHTTPClient::StateSendRequest", __LINE__);
    // The first step only builds the text and starts the clock; the following ones send it,
    // continuing at m_bytesSent when the socket took only a part.
    if (m_request.empty()) {
        m_request = BuildRequest();
        m_bytesSent = 0;
        m_transferStart = Tick(true);
        return HTTP_ERROR_NONE;
    }
    LogString("[CHTTPClient::StateSendRequest] --- Sending request for: %s", m_current->m_remotePath.c_str());
    unsigned long sent = m_bytesSent;
    if (!SocketBase::Send(m_socket, m_request.data(), sent, m_request.size())) {
        m_state = kDisconnected;
        return Fail(HTTP_ERROR_DISCONNECTED, "CHTTPClient::StateSendRequest", __LINE__);
    }
    const bool progress = sent != m_bytesSent;
    m_bytesSent = static_cast<uint32_t>(sent);
    // The clock runs from the building of the request but is consulted only in a step that sent
    // nothing, so a slow send that still moves is not cut off.
    if (!progress && m_transferStart.Timeout(static_cast<uint32_t>(m_dataTimeout))) {
        LogString("[CHTTPClient::StateSendRequest] --- Timeout");
        return Fail(HTTP_ERROR_NETWORK_TIMEOUT, "CHTTPClient::StateSendRequest", __LINE__);
    }
    if (m_bytesSent < m_request.size()) return HTTP_ERROR_NONE;
    m_request.clear();
    InitGetHeader();
    m_state = kGetHeader;
    return HTTP_ERROR_NONE;
}

void CHTTPClient::InitGetHeader() {
    // The buffer is allocated once and reused. Its positions are left alone, because it may
    // already hold the start of this answer.
    if (!m_buffer) m_buffer.reset(new char[kReceiveBufferSize]);
    m_response = std::make_unique<CHTTPResponse>();
    LogString("[CHTTPClient::InitGetHeader] --- Getting response from server");
    m_header.Reset(m_response.get());
    m_lastActivity = Tick(true);
}

// Receives only when everything in the buffer has been used. False means that receiving failed;
// true with nothing available means no data yet or a closed connection, which callers tell apart
// with Connected.
bool CHTTPClient::FillBuffer() {
    if (m_bufferPos < m_bufferEnd) return true;
    m_bufferPos = m_bufferEnd = 0;
    if (!SocketBase::Connected(m_socket)) return true;  // nothing more will come
    unsigned long length = 0;
    if (!SocketBase::Recv(m_socket, m_buffer.get(), length, kReceiveBufferSize)) return false;
    m_bufferEnd = static_cast<uint32_t>(length);
    return true;
}

long CHTTPClient::StateGetHeader() {
    if (!m_response) return Fail(HTTP_ERROR_PARSE, "CHTTPClient::StateGetHeader", __LINE__);
    if (!FillBuffer()) return Fail(HTTP_ERROR_DISCONNECTED, "CHTTPClient::StateGetHeader", __LINE__);
    // Header bytes do not restart this clock, so the complete header has to arrive within the data
    // timeout.
    if (m_lastActivity.Timeout(static_cast<uint32_t>(m_dataTimeout))) {
        return Fail(HTTP_ERROR_NETWORK_TIMEOUT, "CHTTPClient::StateGetHeader", __LINE__);
    }
    if (Available() == 0) {
        if (SocketBase::Connected(m_socket)) return HTTP_ERROR_NONE;
        return Fail(HTTP_ERROR_DISCONNECTED, "CHTTPClient::StateGetHeader", __LINE__);
    }
    uint32_t used = 0;
    const int rc = m_header.Feed(m_buffer.get() + m_bufferPos, Available(), used);
    // What remains behind the header is the first part of the body, and StateGetData reads it from
    // here.
    m_bufferPos += used;
    if (rc != HTTP_ERROR_NONE) {
        // The rest of the stream cannot be read in step with the requests.
        m_response.reset();
        CloseSocket(false);
        return HTTP_ERROR_PARSE;
    }
    if (!m_header.IsDone()) return HTTP_ERROR_NONE;

    m_keepAlive = m_response->KeepAlive();
    LogString("[CHTTPClient::StateGetHeader] --- Received response: %d %s", static_cast<int>(m_response->StatusCode()),
              m_response->ReasonPhrase());
    switch (m_response->StatusCode()) {
    case HTTP_STATUS_OK:
    case HTTP_STATUS_PARTIAL_CONTENT:
        m_discardBody = false;
        // With a known length an oversized file is refused before the local file is touched. A
        // chunked answer announces no usable total, so WriteBody checks it piece by piece.
        if (m_response->HasContentLength() && !m_response->IsChunked() &&
            !FitsExpectedSize(BodyStart() + m_response->ContentLength())) {
            return RefuseOversizedAnswer();
        }
        InitGetData();
        m_state = kGetData;
        return HTTP_ERROR_NONE;
    case HTTP_STATUS_UNAUTHORIZED:
        // The request stays in the queue, and later calls of Update do nothing while this state
        // lasts.
        m_state = kUnauthorized;
        return Fail(HTTP_ERROR_UNAUTHORIZED, "CHTTPClient::StateGetHeader", __LINE__);
    case HTTP_STATUS_NOT_FOUND:
        break;
    default:
        // The code is only reported, not returned: an unexpected status costs this one file, and
        // the queue goes on.
        Fail(HTTP_ERROR_UNKNOWN, "CHTTPClient::StateGetHeader", __LINE__, "Unknown response received");
        break;
    }
    // The file is skipped. Its answer's body is read past, so that the next
    // answer on this connection starts where it should; without a length
    // the connection is closed instead.
    FinishWithoutNote();
    m_discardBody = true;
    if (m_response->IsChunked() || m_response->HasContentLength()) {
        m_chunks.Reset();
        // Chunked encoding takes precedence over a Content-Length, which is then ignored; the
        // decoder finds the end.
        m_hasLength = !m_response->IsChunked();
        m_length = m_response->ContentLength();
        m_bytesReceived = 0;
        m_lastActivity = Tick(true);
        m_state = kGetData;
    } else {
        // Makes StateFileDone close the connection.
        m_keepAlive = false;
        m_state = kFileDone;
    }
    return HTTP_ERROR_NONE;
}

void CHTTPClient::InitGetData() {
    const CHTTPResponse& r = *m_response;
    if (r.IsPartial()) {
        LogString("[CHTTPClient::InitGetData] --- Getting partial data: %lu-%lu/%lu", r.RangeFirst(), r.RangeLast(),
                  r.TotalLength());
    } else if (r.HasContentLength() && !r.IsChunked()) {
        LogString("[CHTTPClient::InitGetData] --- Getting data. Length: %lu", r.ContentLength());
    } else {
        LogString("[CHTTPClient::InitGetData] --- Getting data. Unknown length");
    }
    // The answer decides, not the request: a partial one is written into the existing file from
    // its first byte position on, any other replaces the file from the start.
    if (r.IsPartial()) {
        m_fileOpen = m_localFile.Open(m_current->m_targetFile.c_str(), CFile::kUpdate) &&
                     m_localFile.Seek(static_cast<long>(r.RangeFirst()), CFile::kFromStart);
    } else {
        std::remove(m_current->m_targetFile.c_str());
        m_fileOpen = m_localFile.Open(m_current->m_targetFile.c_str(), CFile::kWrite | CFile::kCreateFolders);
    }
    if (!m_fileOpen) {
        // The open may have worked and only the seek failed. With m_fileOpen false nobody else
        // would close the file. The error itself is returned by WriteBody when the first body
        // bytes arrive.
        m_localFile.Close();
        Fail(HTTP_ERROR_FILE_WRITE, "CHTTPClient::InitGetData", __LINE__);
    }
    m_chunks.Reset();
    m_hasLength = r.HasContentLength() && !r.IsChunked();
    m_length = r.ContentLength();
    m_bytesReceived = 0;
    m_speed = 0;
    m_transferStart = Tick(true);
    m_lastActivity = m_transferStart;
}

// The size the request was given is the whole file: the answer may fill it
// and bring no more.
bool CHTTPClient::FitsExpectedSize(uint64_t end) const {
    // A size of 0 means that none was given, and then any length fits. With a size of 1000 an end
    // of 1000 fits and 1001 does not. The 64-bit end keeps start plus length from wrapping.
    return !m_current || m_current->m_size == 0 || end <= m_current->m_size;
}

uint64_t CHTTPClient::BodyStart() const {
    return m_response && m_response->IsPartial() ? m_response->RangeFirst() : 0;
}

// An answer longer than the file it was asked for: the transfer stops, the
// connection is dropped (the rest of the answer is not read), and the part
// file goes.
long CHTTPClient::RefuseOversizedAnswer() {
    // The file is closed before it is removed, since some platforms refuse to delete an open one.
    // The cleared flag keeps Update from closing it again.
    if (m_fileOpen) m_localFile.Close();
    m_fileOpen = false;
    if (m_current && !m_current->m_targetFile.empty()) std::remove(m_current->m_targetFile.c_str());
    const std::string text = "Answer longer than the expected " +
                             std::to_string(m_current ? m_current->m_size : 0) + " bytes of " +
                             (m_current ? m_current->m_remotePath : std::string()) + ": download stopped";
    // The download log is written only while debugging: the main log says
    // why the download failed.
    Logger().Error("CHTTPClient::StateGetData: %s (server %s)", text.c_str(), m_host.c_str());
    CloseSocket(false);
    // This code is not among those that start a reconnect, so Update returns false.
    return Fail(HTTP_ERROR_FILE_WRITE, "CHTTPClient::StateGetData", __LINE__, text.c_str());
}

long CHTTPClient::WriteBody(const char* data, uint32_t size) {
    // Written as a subtraction, because the sum of both could wrap around in 32 bits and pass the
    // test.
    if (size > UINT32_MAX - m_bytesReceived) {
        return Fail(HTTP_ERROR_FILE_WRITE, "CHTTPClient::StateGetData", __LINE__, "File larger than 4 GiB");
    }
    // The end is counted within the whole file: a part starting at 1000 with 400 bytes received
    // and 100 more ends at 1500.
    if (!m_discardBody && !FitsExpectedSize(BodyStart() + m_bytesReceived + size)) return RefuseOversizedAnswer();
    if (!m_discardBody) {
        if (!m_fileOpen || !m_localFile.Write(data, size)) {
            return Fail(HTTP_ERROR_FILE_WRITE, "CHTTPClient::StateGetData", __LINE__);
        }
    }
    // A discarded body is counted too, because StateGetData finds its end by this number.
    m_bytesReceived += size;
    const uint32_t elapsed = m_transferStart.Elapsed();
    // The time is in milliseconds: 500000 bytes in 250 ms give 2000 per millisecond and 2000000
    // per second. The test avoids a division by zero within the first millisecond.
    m_speed = elapsed ? m_bytesReceived / elapsed * 1000 : 0;
    return HTTP_ERROR_NONE;
}

long CHTTPClient::StateGetData() {
    // The end is checked before anything is received, so an empty body finishes without waiting
    // for data. Chunked bodies and those ended by the server's close get their length set below
    // and finish here in a later call.
    if (m_hasLength && m_bytesReceived >= m_length) {
        if (m_discardBody) {
            m_bytesReceived = 0;
            // The request already left the queue in FinishWithoutNote, so there is no file to
            // finish.
            m_state = kFileDone;
            return HTTP_ERROR_NONE;
        }
        return FinishFile();
    }
    if (!FillBuffer()) return Fail(HTTP_ERROR_DISCONNECTED, "CHTTPClient::StateGetData", __LINE__);
    if (Available() != 0) {
        if (m_response->IsChunked()) {
            while (Available() != 0) {
                uint32_t used = 0, start = 0, length = 0;
                const CHTTPChunkDecoder::Result result =
                    m_chunks.Decode(m_buffer.get() + m_bufferPos, Available(), used, start, length);
                if (result == CHTTPChunkDecoder::kError) {
                    CloseSocket(false);
                    return Fail(HTTP_ERROR_PARSE, "CHTTPClient::StateGetData", __LINE__, "Bad chunked encoding");
                }
                if (length != 0) {
                    // The start is relative to the bytes passed to Decode, so the buffer position
                    // may move only after the write.
                    const long rc = WriteBody(m_buffer.get() + m_bufferPos + start, length);
                    if (rc != HTTP_ERROR_NONE) return rc;
                }
                m_bufferPos += used;
                if (result == CHTTPChunkDecoder::kDone) {
                    // Turns the decoded total into a known length, so the next call finishes the
                    // file. Bytes behind the last chunk stay in the buffer for the next answer.
                    m_hasLength = true;
                    m_length = m_bytesReceived;
                    break;
                }
            }
        } else {
            uint32_t n = Available();
            // The buffer may already contain the beginning of the next answer, which must not end
            // up in this file.
            if (m_hasLength) n = std::min(n, m_length - m_bytesReceived);
            const long rc = WriteBody(m_buffer.get() + m_bufferPos, n);
            if (rc != HTTP_ERROR_NONE) return rc;
            m_bufferPos += n;
        }
        // Restarted with each piece of data, so the timeout measures silence and not the length of
        // the download.
        m_lastActivity = Tick(true);
        return HTTP_ERROR_NONE;
    }
    // Reached only with an empty buffer, so bytes already received are stored before the closed
    // connection is judged.
    if (!SocketBase::Connected(m_socket)) {
        // Without a length and without chunks the body ends where the
        // server closes the connection; with either, the close came early.
        if (!m_hasLength && !m_response->IsChunked()) {
            m_hasLength = true;
            m_length = m_bytesReceived;
            return HTTP_ERROR_NONE;
        }
        return Fail(HTTP_ERROR_DISCONNECTED, "CHTTPClient::StateGetData", __LINE__,
                    "Connection closed before the end of the body");
    }
    if (m_lastActivity.Timeout(static_cast<uint32_t>(m_dataTimeout))) {
        return Fail(HTTP_ERROR_NETWORK_TIMEOUT, "CHTTPClient::StateGetData", __LINE__);
    }
    return HTTP_ERROR_NONE;
}

long CHTTPClient::FinishFile() {
    // The file's last bytes reach the disk as it closes: a close that fails
    // (a full disk) is a failed write, and no finished file.
    const bool closed = m_localFile.Close();
    m_fileOpen = false;
    if (!closed) return Fail(HTTP_ERROR_FILE_WRITE, "CHTTPClient::StateGetData", __LINE__);
    const uint32_t elapsed = m_transferStart.Elapsed();
    // 1048576 bytes in 2000 ms are 524288 bytes per second, logged as 512.00.
    const double rate = elapsed ? static_cast<double>(m_bytesReceived) / elapsed * 1000.0 / 1024.0 : 0.0;
    LogString("[CHTTPClient::StateGetData] --- File download complete: %.2fKb/s", rate);
    std::unique_ptr<CHTTPFileRequest> request = std::move(m_pending.front());
    m_pending.pop_front();
    request->m_downloadTime = elapsed;
    // A partial answer counts from its first byte position: resumed at 1000 with a length of 500,
    // the total is 1500.
    request->m_totalSize = (m_response->IsPartial() ? static_cast<uint32_t>(m_response->RangeFirst()) : 0u) + m_length;
    // The note points at the request itself, and moving the owning pointer into m_finished does
    // not change its address.
    m_notes.push_back(request.get());
    m_finished.push_back(std::move(request));
    m_current = nullptr;
    m_bytesReceived = 0;
    m_state = kFileDone;
    return HTTP_ERROR_NONE;
}

// Takes a skipped request out of the queue, so that StateDispatch does not send it again, and adds
// no note for it.
void CHTTPClient::FinishWithoutNote() {
    if (m_pending.empty()) return;
    m_finished.push_back(std::move(m_pending.front()));
    m_pending.pop_front();
    m_current = nullptr;
}

long CHTTPClient::StateFileDone() {
    // StateDispatch then finds the socket closed and connects anew if more files are waiting; with
    // keep-alive the next request uses the same connection.
    if (!m_keepAlive) CloseSocket(true);
    m_state = kDispatch;
    return HTTP_ERROR_NONE;
}
