#pragma once
// The polled file-download client: one connection to one web server (plain
// or TLS, for "http://" and "https://"), GET requests for a queue of files (resumed with a byte range, optionally with
// Basic authorization), each body written into its local file, and a note
// kept for every finished file. Nothing blocks: the owner calls Update from
// its tick (one call moves at most one receive buffer) and the socket
// ticker services the connection.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "basekit/foundation/files/file.h"
#include "basekit/foundation/threads/tick.h"
#include "wirekit/http/httpmessage.h"
#include "wirekit/sockets/socketbase.h"
#include "wirekit/export.h"

// Header lines of an answer are assembled here, at most kMaxHeaderLine
// bytes with their carriage return (1,022 characters and CR LF are read,
// one character more is refused).
constexpr uint32_t kMaxHeaderLine = 1024;

// Assembles the header of one answer from the bytes received and feeds its
// lines to a response.
class WIREKIT_API CHTTPHeaderReader {
public:
    // Starts a new header for the response (not owned).
    void Reset(CHTTPResponse* response);
    // Consumes bytes up to the end of the header or of the input; used
    // tells how many. 0, or HTTP_ERROR_PARSE for a line too long or one the
    // response refused.
    int Feed(const char* data, uint32_t size, uint32_t& used);
    bool IsDone() const { return m_done; }

private:
    CHTTPResponse* m_response = nullptr;
    char m_line[kMaxHeaderLine];
    uint32_t m_length = 0;
    bool m_carriageReturn = false;
    bool m_done = false;
};

// Decodes a "Transfer-Encoding: chunked" body: chunk sizes in hex with
// optional extensions, the chunk data, the last chunk of size 0 and the
// trailer lines.
class WIREKIT_API CHTTPChunkDecoder {
public:
    enum Result { kMore, kDone, kError };
    // Framing lines (size lines, trailer lines) are refused beyond this.
    static constexpr uint32_t kMaxLine = 1024;

    void Reset();
    // Consumes framing from the input until body bytes are reached or the
    // input ends. The body bytes found are data[bodyStart, bodyStart +
    // bodyLength) and count as consumed; used is the number of input bytes
    // consumed in all. Callers call again with the rest of the input.
    Result Decode(const char* data, uint32_t size, uint32_t& used, uint32_t& bodyStart, uint32_t& bodyLength);
    // Body bytes decoded so far (capped at 32 bits: more is an error).
    uint32_t BodyBytes() const { return m_bodyBytes; }

private:
    enum State { kSize, kExtension, kSizeLineFeed, kData, kDataCarriageReturn, kDataLineFeed, kTrailer, kFinished };
    State m_state = kSize;
    uint64_t m_chunkLeft = 0;
    uint32_t m_digits = 0;
    uint32_t m_lineLength = 0;
    uint32_t m_bodyBytes = 0;
    bool m_carriageReturn = false;
};

// One file to fetch. The pending list owns a request until it finishes;
// then the finished list owns it and the notes list refers to it.
class WIREKIT_API CHTTPFileRequest {
public:
    CHTTPFileRequest(const std::string& remote, const std::string& local, uint32_t start, uint32_t size)
        : m_remotePath(remote), m_localFile(local), m_startPosition(start), m_size(size) {}
    virtual ~CHTTPFileRequest() = default;

    std::string m_remotePath;
    std::string m_localFile;
    // Where the file is written: the local name below the client's folder.
    std::string m_targetFile;
    uint32_t m_totalSize = 0;     // set when finished
    uint32_t m_downloadTime = 0;  // milliseconds, set when finished
    uint32_t m_startPosition = 0;
    uint32_t m_size = 0;
};

using DownloadLogCallback = void (*)(const char* text, void* context);

class WIREKIT_API CDownloadClient {
public:
    enum Type { kHTTP = 0, kHTTPS = 1 };

    CDownloadClient() = default;
    CDownloadClient(const CDownloadClient&) = delete;
    CDownloadClient& operator=(const CDownloadClient&) = delete;
    virtual ~CDownloadClient() = default;

    // A client for the URL's scheme ("http://" or "https://", any case);
    // none for any other scheme or a URL without one ("Unknown protocol
    // encountered").
    static CDownloadClient* New(const char* url);
    static CDownloadClient* New(int type);

    // Negative seconds become 20000 ms, others are taken times 1000.
    void SetTimeouts(long connectSeconds, long dataSeconds);
    int32_t GetConnectTimeout() const { return m_connectTimeout; }
    int32_t GetDataTimeout() const { return m_dataTimeout; }

    virtual long Startup() = 0;
    virtual long Closedown() = 0;
    virtual long IsDownloadedNote() = 0;
    virtual long GetDownloadedNote(unsigned long& time, long& flag, unsigned long& size, std::string& localFile,
                                   std::string& remotePath) = 0;
    virtual unsigned short DefaultPort() { return 21; }
    // Host after "://" (or from the start), a port after ':' (0 when none
    // can be read), else DefaultPort(); then Connect(host, port).
    virtual long Connect(const char* url);
    virtual long Connect(const char* host, unsigned short port) = 0;
    virtual bool Reconnect() = 0;
    virtual long Disconnect() = 0;
    virtual bool Update() = 0;
    virtual bool IsDownloading() = 0;
    virtual bool IsWaitingForUserCommands() = 0;
    virtual bool IsUserCommands() = 0;
    virtual long RetrieveFile(const char* localFile, const char* remotePath) = 0;
    virtual void SetNormalMode() {}
    virtual void SetPassiveMode() {}
    virtual long SetLoginName(const char* name) = 0;
    virtual long SetLoginPassword(const char* password) = 0;
    virtual void SetAppLogCallback(DownloadLogCallback callback, void* context) = 0;
    virtual bool GetDownloadHasFileSize() = 0;
    virtual unsigned long GetDownloadFileSize() = 0;
    virtual unsigned long GetDownloadBytesTransfered() = 0;
    virtual unsigned long GetDownloadSpeed() = 0;
    virtual std::string GetDownloadLocalFileName() = 0;
    virtual std::string GetDownloadRemoteFileName() = 0;
    virtual const char* GetStateString() { return nullptr; }
    virtual void LogDelete() { HTTPErrorResolver::LogDelete(); }
    virtual void LogEnable() { HTTPErrorResolver::LogEnable(); }
    virtual void LogDisable() { HTTPErrorResolver::LogDisable(); }
    virtual void SetDownloadSize(unsigned long size) = 0;
    virtual long SetDownloadStartPosition(unsigned long position) = 0;
    virtual unsigned long GetDownloadStartPosition() = 0;
    // Test hooks of other clients; without effect here.
    virtual void DebugAlwaysStopSite(const char*) {}
    virtual void DebugMessupKey(char) {}
    virtual void DebugStopConnect(long) {}
    virtual void DebugStopFileConnect(long) {}
    virtual void DebugStopFileSize(long) {}
    virtual void DebugStopLogin(long) {}
    virtual void DebugStopPassword(long) {}
    virtual void DebugStopPort(long) {}
    virtual void DebugStopRecv(long) {}
    virtual void DebugStopFileDownloadTime(long, unsigned long) {}
    virtual void DebugAlwaysStopFileSize() {}
    virtual void DebugAlwaysStopNormal() {}
    virtual void DebugAlwaysStopPassive() {}

    static void LogString(const char* format, ...) ZR_LOG_PRINTF(1, 2);

    // Local names are taken below this folder (empty: the current folder);
    // a name that would leave it is refused.
    void SetBaseFolder(const std::string& folder) { m_baseFolder = folder; }
    const std::string& GetBaseFolder() const { return m_baseFolder; }

protected:
    int32_t m_connectTimeout = 0;  // milliseconds
    int32_t m_dataTimeout = 0;     // milliseconds
    std::string m_baseFolder;
};

class WIREKIT_API CHTTPClient : public CDownloadClient {
public:
    enum State : uint32_t {
        kNone = 0,
        kDisconnected = 1,
        kUnused = 2,
        kConnect = 3,
        kConnecting = 4,
        kReady = 5,
        kDispatch = 6,
        kReconnect = 7,
        kSendRequest = 8,
        kGetHeader = 9,
        kGetData = 10,
        kFileDone = 11,
        kUnauthorized = 12,
    };
    static constexpr uint32_t kReceiveBufferSize = 16384;

    // With tls the connection runs through TLS: the server's certificate
    // chain is verified, and so is the host name unless the TLS socket
    // defaults name an expected certificate name instead.
    explicit CHTTPClient(bool tls = false);
    ~CHTTPClient() override;

    long Startup() override;
    long Closedown() override;
    long IsDownloadedNote() override { return m_notes.empty() ? 0 : 1; }
    long GetDownloadedNote(unsigned long& time, long& flag, unsigned long& size, std::string& localFile,
                           std::string& remotePath) override;
    unsigned short DefaultPort() override { return m_tls ? 443 : 80; }
    bool IsTLS() const { return m_tls; }
    using CDownloadClient::Connect;
    long Connect(const char* host, unsigned short port) override;
    bool Reconnect() override;
    long Disconnect() override;
    // True while all is well (a time-out or a lost connection starts a
    // reconnect); false after an error it reported.
    bool Update() override;
    bool IsDownloading() override;
    bool IsWaitingForUserCommands() override { return m_state == kReady && m_pending.empty(); }
    bool IsUserCommands() override { return m_state != kReady || !m_pending.empty(); }
    // Queues the file with the next start position and size. During a
    // transfer the request waits its turn; otherwise the client dispatches.
    // A local name that would leave the base folder is refused. A size that
    // is not 0 is the whole file's: an answer that would make the file
    // longer stops the transfer with an error, and its part file is removed.
    long RetrieveFile(const char* localFile, const char* remotePath) override;
    long SetLoginName(const char* name) override;
    long SetLoginPassword(const char* password) override;
    void SetAppLogCallback(DownloadLogCallback callback, void* context) override;
    bool GetDownloadHasFileSize() override;
    unsigned long GetDownloadFileSize() override;
    unsigned long GetDownloadBytesTransfered() override { return m_bytesReceived; }
    unsigned long GetDownloadSpeed() override { return m_speed; }
    std::string GetDownloadLocalFileName() override;
    std::string GetDownloadRemoteFileName() override;
    void SetDownloadSize(unsigned long size) override { m_nextSize = static_cast<uint32_t>(size); }
    long SetDownloadStartPosition(unsigned long position) override;
    unsigned long GetDownloadStartPosition() override { return m_nextStartPosition; }

    // Formats into a text 1024 bytes longer than the format and hands it to
    // the application's log callback, when one is set.
    void LogApp(const char* format, ...) ZR_LOG_PRINTF(2, 3);

    uint32_t GetState() const { return m_state; }

private:
    long StateConnect();
    long StateConnecting();
    long StateDispatch();
    long StateSendRequest();
    long StateGetHeader();
    long StateGetData();
    long StateFileDone();
    void InitGetHeader();
    void InitGetData();
    // Makes received bytes available; false on a socket error.
    bool FillBuffer();
    uint32_t Available() const { return m_bufferEnd - m_bufferPos; }
    long WriteBody(const char* data, uint32_t size);
    bool FitsExpectedSize(uint64_t end) const;
    // Where the body starts in the file: the range's first byte of a
    // partial answer, else 0.
    uint64_t BodyStart() const;
    long RefuseOversizedAnswer();
    long FinishFile();
    void FinishWithoutNote();
    std::string BuildRequest() const;
    void CloseSocket(bool graceful);

    const bool m_tls;
    SocketBase* m_socket = nullptr;  // made for each connect
    std::unique_ptr<CHTTPResponse> m_response;
    uint32_t m_state = kNone;
    std::string m_host;
    unsigned short m_port = 0;
    std::string m_loginName;
    std::string m_password;
    std::string m_request;
    uint32_t m_bytesSent = 0;
    Tick m_transferStart{true};
    Tick m_lastActivity{true};
    uint32_t m_bytesReceived = 0;
    uint32_t m_speed = 0;
    CHTTPFileRequest* m_current = nullptr;  // the first pending request, while in transit
    CHTTPHeaderReader m_header;
    CHTTPChunkDecoder m_chunks;
    // The body's length: from the header, or known once the last chunk or
    // the server's close ended it.
    bool m_hasLength = false;
    uint32_t m_length = 0;
    // What the body of the current answer is: written to the local file,
    // or skipped (an answer that is not the file).
    bool m_discardBody = false;
    CFile m_localFile;
    bool m_fileOpen = false;
    std::unique_ptr<char[]> m_buffer;
    uint32_t m_bufferPos = 0;
    uint32_t m_bufferEnd = 0;
    bool m_keepAlive = true;
    std::deque<std::unique_ptr<CHTTPFileRequest>> m_pending;
    std::deque<CHTTPFileRequest*> m_notes;
    std::deque<std::unique_ptr<CHTTPFileRequest>> m_finished;
    uint32_t m_nextStartPosition = 0;
    uint32_t m_nextSize = 0;
    uint32_t m_reconnectBudget = 0;
    DownloadLogCallback m_logCallback = nullptr;
    void* m_logContext = nullptr;
};
