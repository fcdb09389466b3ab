#pragma once
// One end of the application-server channel. It turns a request (an
// AppServerCommData) into the bytes of a frame, sends them through its
// current transport, collects the answer's bytes until a whole answer is
// there and hands the answer back. A frame is bare XML or XML behind an
// HTTP-style header built from a template; either may travel inside a
// compressed frame whose LZSS stream runs on across all frames of one
// connection:
//   bytes 0-3  big-endian frame length (8 + LZSS data), top bit set as mark
//   bytes 4-7  big-endian length before compression
//   bytes 8..  the LZSS data, compressed without resetting the coder
// The channel talks through the embedded socket transport or a loop-back
// transport to an in-process peer (RegisterLoopBack); a server end serving
// requests that arrive through the loop-back overrides LoopBackCallBack.
// Nothing blocks longer than the transport's own waits.
#include <cstdint>
#include <memory>
#include <vector>

#include "wirekit/appserver/appservercommdata.h"
#include "wirekit/appserver/appservercomtransport.h"
#include "wirekit/export.h"

class LZSS;

class WIREKIT_API AppServerComm {
public:
    static constexpr uint32_t kBufferSize = 20480;
    static constexpr uint32_t kBufferStep = 10240;
    // The receive buffer stops growing once it holds this many bytes.
    static constexpr uint32_t kDefaultMaxReceiveSize = 512000;
    // The largest answer a compressed frame may expand to (LZSS expands up
    // to about 8:1, so every frame that fits the receive buffer passes).
    static constexpr uint32_t kDefaultMaxExpandedSize = 8 * kDefaultMaxReceiveSize;
    // Results of the completeness checks.
    enum { PACKET_ERROR = 0, PACKET_INCOMPLETE = 1, PACKET_COMPLETE = 2 };

    AppServerComm();
    // A copy is a new, empty channel: nothing is copied.
    AppServerComm(const AppServerComm& other);
    AppServerComm& operator=(const AppServerComm& other);
    virtual ~AppServerComm();

    // Called on the peer of a loop-back transport whenever the other end
    // receives: the peer's chance to read what was sent to it and answer.
    virtual bool LoopBackCallBack() { return true; }

    // The header template is filled printf-style with the character set,
    // the content length and the connection word ("keep-alive" or
    // "close"), and, when it begins with "POST", the SOAP action.
    bool Init(const char* headerTemplate, const char* startIdentifier, const char* endIdentifier, bool runtimeInfo);
    bool Exit();
    // With a peer, the channel talks to that in-process peer from now on;
    // with null, it returns to the socket transport.
    bool RegisterLoopBack(AppServerComm* peer);

    bool Connect(AppServerConnectInfo& info, bool block);
    APP_CONNECT_HANDLER_RESULT_TYPE ConnectHandler(const AppServerConnectInfo& info);
    bool Attach(SocketBase*& socket);
    bool IsConnected();
    // Resets the three coders (the stream belongs to the connection), then
    // disconnects the transport.
    bool Disconnect();

    bool PrepareBuffers(bool resetSend);
    // Consumes a complete answer and keeps the bytes that followed it (the
    // start of the next answer); drops an incomplete one.
    bool PrepareReceiveBuffer();
    // reset false keeps the frame, to be sent again from its start.
    bool PrepareSendBuffer(bool reset);
    bool PrepareTempBuffer();

    bool SetSendData(const AppServerCommData& data, bool sendHTTP, bool keepAlive, bool compress);
    bool SendData(bool& complete, bool block);
    // A frame compressed as part of an old connection's stream, compressed
    // again from fresh coders for a new connection.
    bool ReCompressSendBuffer();
    bool ReceiveData(unsigned long waitMs, bool& complete, bool wait);
    bool ReceiveDataComplete();
    // The XML (and binary part) of the complete answer, pointing into the
    // receive buffer until it is prepared again.
    bool GetReceiveData(AppServerCommData& data);
    bool IsReceiveDataHTTP();
    bool IsReceiveDataKeepAlive();
    bool IsReceiveDataCompressed();
    // The root element's name of the answer being received.
    const char* GetService() const { return m_szService; }

    // Caps on what a peer can make the channel hold: received bytes (an
    // HTTP answer announcing more fails) and the expanded length of a
    // compressed frame (more fails the expansion).
    void SetMaxReceiveSize(unsigned long size) { m_ulMaxReceiveSize = static_cast<uint32_t>(size); }
    unsigned long GetMaxReceiveSize() const { return m_ulMaxReceiveSize; }
    void SetMaxExpandedSize(unsigned long size) { m_ulMaxExpandedSize = static_cast<uint32_t>(size); }
    unsigned long GetMaxExpandedSize() const { return m_ulMaxExpandedSize; }

    void StateDump();

protected:
    enum TriState : uint32_t { STATE_UNKNOWN = 0, STATE_YES = 1, STATE_NO = 2 };

    bool m_bRuntimeInfo = false;
    AppServerCommTransportBase* m_pTransport;
    AppServerCommTransportSocket m_transportSocket;

private:
    // A loop-back transport hands its bytes to the peer's current transport.
    friend class AppServerCommTransportLoopBack;

    // A buffer of size bytes with one byte more for a terminator.
    struct Buffer {
        std::vector<unsigned char> bytes;
        uint32_t size = 0;
        unsigned char* data() { return bytes.empty() ? nullptr : bytes.data(); }
        bool empty() const { return bytes.empty(); }
        // Keeps the contents that fit; false when the memory is not there.
        bool Resize(uint64_t newSize);
        void Free();
        void Swap(Buffer& other);
    };

    bool Compress(Buffer& buffer, uint32_t& length);
    // Expands the compressed frame at the front of buffer (length bytes,
    // top bit already cleared) in place, keeping the bytes behind it.
    bool Expand(std::unique_ptr<LZSS>& coder, Buffer& buffer, uint32_t& length, uint64_t maxExpanded);
    bool AllocTempBuffer(uint64_t size);
    void SwapTempBuffer(Buffer& buffer) { m_temp.Swap(buffer); }
    bool Match(uint32_t position, const char* bytes, uint32_t length);
    bool Find(uint32_t from, const char* bytes, uint32_t length, uint32_t limit, uint32_t& position);
    bool FindFirstOf(uint32_t from, const char* set, uint32_t count, uint32_t& position);
    bool FindStopTag();
    int EntirePacketReceived();
    int EntireCompressedPacketReceived();
    int EntirePacketReceivedLevel2();
    // Finds the root element and with it the service name and stop tag.
    int FindService();
    int FindHTTPLengths();
    void ClearReceiveState();
    void ClearScanState();
    void ResetCoders();
    // The frame bytes as the logs may show them.
    void LogFrame(const char* direction, const unsigned char* bytes, uint32_t length);

    Buffer m_recv;  // m_pubArrRecvBuf, m_ulRecvBufSize
    unsigned long m_ulRecvPos = 0;
    bool m_bExpanded = false;
    Buffer m_send;  // m_pubArrSendBuf, m_ulSendBufSize
    unsigned long m_ulSendPos = 0;
    uint32_t m_ulBytesToSend = 0;
    Buffer m_temp;  // m_pubArrTempBuf, m_ulTempBufSize

    uint32_t m_ulPosStartTagBegin = 0;
    uint32_t m_ulPosStartTagEnd = 0;
    uint32_t m_ulPosStopTagEnd = 0;
    uint32_t m_ulStopTagLen = 0;
    TriState m_eIsHTTP = STATE_UNKNOWN;
    TriState m_eIsKeepAlive = STATE_UNKNOWN;
    TriState m_eIsCompressed = STATE_UNKNOWN;
    uint32_t m_ulHTTPPacketLength = 0;
    uint32_t m_ulXMLStartPos = 0;
    unsigned char m_ubRestoreValue = 0;
    char m_szService[256] = {};
    char m_szStopTag[256] = {};

    // Where the searches of an answer arriving in pieces go on: the root
    // element search, and the stop-tag scan with its CDATA state.
    uint32_t m_ulServiceScanPos = 0;
    uint32_t m_ulStopScanPos = 0;
    bool m_bStopScanInCData = false;

    std::unique_ptr<char[]> m_pszHTTPHeaderTemplate;
    uint32_t m_ulHTTPHeaderTemplateLength = 0;
    std::unique_ptr<char[]> m_pszHTTPStartIdentifyer;
    uint32_t m_ulHTTPStartIdentifyerLength = 0;
    std::unique_ptr<char[]> m_pszHTTPEndIdentifyer;
    uint32_t m_ulHTTPEndIdentifyerLength = 0;

    std::unique_ptr<LZSS> m_receiveCoder;
    std::unique_ptr<LZSS> m_sendCoder;
    std::unique_ptr<LZSS> m_sendCoderBackup;

    uint32_t m_ulMaxReceiveSize = kDefaultMaxReceiveSize;
    uint32_t m_ulMaxExpandedSize = kDefaultMaxExpandedSize;
};
