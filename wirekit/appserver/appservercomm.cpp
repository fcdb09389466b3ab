/*
 * Frames XML for an exchange with a server, with an optional HTTP header, raw bytes and
 * compression, and moves the frames over a replaceable transport. SetSendData builds a frame in
 * m_send, and SendData is called until all of it has gone out. ReceiveData collects bytes in
 * m_recv and, after each read, EntirePacketReceived expands them if packed, finds the root
 * element's name and looks for its stop tag. GetReceiveData then passes the packet on. Init comes
 * first; PrepareBuffers between two exchanges carries bytes of a following packet over, using the
 * positions that the scan recorded.
 */
#include "wirekit/appserver/appservercomm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "basekit/foundation/formats/byteorder.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/formats/xstring.h"
#include "wirekit/comm/maskpasswords.h"

namespace {

ZR_MODULE_LOG(Logger, "com.appservercom")

// Every frame sent and received, whole.
ZR_MODULE_LOG(FrameLogger, "log.appserver")

// Runtime-info dumps of frame contents are cut to this, format included.
constexpr size_t kDumpLimit = 4960;
// A compressed frame opens with two big-endian 32-bit words: the length of the whole frame, these
// 8 bytes included, and the length of the data once expanded. Packed data of 400 bytes gives 408
// in the first word.
constexpr uint32_t kHeaderSize = 8;
// Set in the first byte of a compressed frame. ASCII text such as '<' stays below 0x80, so one
// byte tells the two kinds apart; a plain frame must not begin with a higher byte. The bit is
// taken from the length word, which leaves 31 bits for the length.
constexpr unsigned char kCompressedMark = 0x80;
constexpr const char kCData[] = "<![CDATA[";
constexpr uint32_t kCDataLength = 9;
constexpr const char kCDataEnd[] = "]]>";
constexpr uint32_t kCDataEndLength = 3;
constexpr const char kContentLength[] = "Content-Length: ";
constexpr const char kConnection[] = "Connection: ";
// Content-Length digits read at most.
constexpr uint32_t kMaxLengthDigits = 10;

// For log output only: where unsigned long has 32 bits, the upper half of a 64-bit address is
// lost.
unsigned long AsNumber(const void* pointer) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer)); }

const char* OrNA(const char* text) { return text && *text ? text : "N/A"; }

// The copy includes the closing zero, length does not count it. text must not be null, which Init
// checks beforehand.
std::unique_ptr<char[]> CopyText(const char* text, uint32_t& length) {
    size_t n = std::strlen(text);
    std::unique_ptr<char[]> copy(new char[n + 1]);
    std::memcpy(copy.get(), text, n + 1);
    length = static_cast<uint32_t>(n);
    return copy;
}

// Fills the header template: every conversion ("%s", "%lu", ... with any
// flags and width) takes the next text of values, "%%" is a percent sign.
// The template comes from the caller, so it is never handed to printf.
std::string FillTemplate(const char* format, const std::string* values, size_t count) {
    std::string out;
    size_t next = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        // Passes over flags, width and length letters, so that q ends on the conversion letter:
        // for "%-5lu" that is the u. The width has no effect, as the value is added as it stands.
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0123456789.hlLqjzt", *q)) ++q;
        // The template ends inside a conversion: the rest is copied unchanged, so "100%" stays
        // "100%".
        if (!*q) {
            out.append(p);
            break;
        }
        // Conversions beyond the given values produce nothing, and what kind of conversion it is
        // does not matter: all values are ready-made text.
        if (next < count) out += values[next++];
        p = q;
    }
    return out;
}

// Logs prefix and text, the text cut so that the line with its "%s" format
// stays within the dump limit.
void LogDump(const zr::log::Log& log, const char* prefix, const std::string& text) {
    // With the 15 characters of "Received data: " this leaves 4960 - 15 - 2 = 4943 for the text.
    // The prefix has to be shorter than the limit, or the unsigned subtraction would wrap.
    const size_t room = kDumpLimit - std::strlen(prefix) - 2;
    log.Debug("%s%s", prefix, text.substr(0, room).c_str());
}

} // namespace

// ---------------------------------------------------------------------------
// Buffers

bool AppServerComm::Buffer::Resize(uint64_t newSize) {
    // size has 32 bits and the vector holds one byte more than size, for a terminating zero;
    // larger requests are refused. Existing bytes up to the new size are kept, and a failed
    // allocation leaves the buffer as it was. Growing may move the bytes, so pointers from data()
    // have to be fetched again afterwards.
    if (newSize > UINT32_MAX - 1) return false;
    try {
        bytes.resize(static_cast<size_t>(newSize) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    size = static_cast<uint32_t>(newSize);
    bytes[size] = 0;
    return true;
}

// Clearing the vector would keep its memory; swapping it with an empty one gives the memory back.
void AppServerComm::Buffer::Free() {
    std::vector<unsigned char>().swap(bytes);
    size = 0;
}

void AppServerComm::Buffer::Swap(Buffer& other) {
    bytes.swap(other.bytes);
    std::swap(size, other.size);
}

// ---------------------------------------------------------------------------
// Life cycle and transports

AppServerComm::AppServerComm() : m_pTransport(&m_transportSocket) {}

// A copy takes nothing over and starts unconnected. m_pTransport points into its own object or at
// a loopback it owns, so copying the pointer would tie two objects to one transport.
AppServerComm::AppServerComm(const AppServerComm&) : AppServerComm() {}

AppServerComm& AppServerComm::operator=(const AppServerComm&) { return *this; }

AppServerComm::~AppServerComm() {
    if (!Exit()) Logger().Error("CAppServerComm::~CAppServerComm: Exit call failed.");
}

// Exit runs before the arguments are checked, so even a refused Init leaves the object emptied. It
// also puts the socket transport back: a loopback has to be registered after Init, not before. The
// three texts are copied, so the caller may drop them afterwards.
bool AppServerComm::Init(const char* headerTemplate, const char* startIdentifier, const char* endIdentifier,
                         bool runtimeInfo) {
    if (!Exit()) return Logger().Error("CAppServerComm::Init: Exit call failed.");
    if (!xStrHasContent(headerTemplate)) return Logger().Error("CAppServerComm::Init: No HTTP header template.");
    if (!xStrHasContent(startIdentifier)) return Logger().Error("CAppServerComm::Init: No HTTP start identifyer.");
    if (!xStrHasContent(endIdentifier)) return Logger().Error("CAppServerComm::Init: No HTTP end identifyer.");
    m_pszHTTPHeaderTemplate = CopyText(headerTemplate, m_ulHTTPHeaderTemplateLength);
    m_pszHTTPStartIdentifyer = CopyText(startIdentifier, m_ulHTTPStartIdentifyerLength);
    m_pszHTTPEndIdentifyer = CopyText(endIdentifier, m_ulHTTPEndIdentifyerLength);
    m_bRuntimeInfo = runtimeInfo;
    if (!PrepareBuffers(true)) return Logger().Error("CAppServerComm::Init: Failed to prepare buffers.");
    if (!m_pTransport) return Logger().Error("CAppServerComm::Init: No transport.");
    if (!m_pTransport->Init(runtimeInfo)) {
        return Logger().Error("CAppServerComm::Init: Failed to init transport object.");
    }
    return true;
}

// Goes on after a failure, so that buffers, texts and coders are released in any case; the result
// only reports that a transport did not exit properly.
bool AppServerComm::Exit() {
    bool ok = true;
    if (!RegisterLoopBack(nullptr)) ok = Logger().Error("CAppServerComm::Exit: Failed to switch to default transport.");
    if (!m_transportSocket.Exit()) {
        ok = Logger().Error("CAppServerComm::Exit: Failed to exit default transport object.");
    }
    m_recv.Free();
    m_ulRecvPos = 0;
    m_send.Free();
    m_ulSendPos = 0;
    m_ulBytesToSend = 0;
    m_temp.Free();
    ClearReceiveState();
    m_pszHTTPHeaderTemplate.reset();
    m_ulHTTPHeaderTemplateLength = 0;
    m_pszHTTPStartIdentifyer.reset();
    m_ulHTTPStartIdentifyerLength = 0;
    m_pszHTTPEndIdentifyer.reset();
    m_ulHTTPEndIdentifyerLength = 0;
    m_receiveCoder.reset();
    m_sendCoder.reset();
    m_sendCoderBackup.reset();
    return ok;
}

bool AppServerComm::RegisterLoopBack(AppServerComm* peer) {
    if (!m_pTransport) {
        // Only logged: the code below still installs a transport, which lets the object recover
        // from a loopback that failed to exit earlier.
        Logger().Error("CAppServerComm::RegisterLoopBack: No current transport.");
    } else if (m_pTransport->GetType() == APP_TRANSPORT_TYPE_LOOPBACK) {
        bool exited = m_pTransport->Exit();
        if (!exited) Logger().Error("CAppServerComm::RegisterLoopBack: Failed to exit previous loopback.");
        // Only a loopback is made with new; the socket transport is a member and must not be
        // deleted.
        delete m_pTransport;
        m_pTransport = nullptr;
        if (!exited) return false;
    }
    if (!peer) {
        m_pTransport = &m_transportSocket;
        return true;
    }
    m_pTransport = new AppServerCommTransportLoopBack(peer);
    if (!m_pTransport->Init(m_bRuntimeInfo)) {
        // The new loopback stays installed after this failure and is removed by the next call or
        // by Exit.
        return Logger().Error("CAppServerComm::RegisterLoopBack: Failed to init transport.");
    }
    return true;
}

bool AppServerComm::Connect(AppServerConnectInfo& info, bool block) {
    if (!m_pTransport) return Logger().Error("CAppServerComm::Connect: No transport.");
    return m_pTransport->Connect(info, block);
}

APP_CONNECT_HANDLER_RESULT_TYPE AppServerComm::ConnectHandler(const AppServerConnectInfo& info) {
    if (!m_pTransport) {
        Logger().Error("CAppServerComm::ConnectHandler: No transport.");
        return APP_CONNECT_HANDLER_RESULT_FAILED;
    }
    return m_pTransport->ConnectHandler(info);
}

bool AppServerComm::Attach(SocketBase*& socket) {
    if (!m_pTransport) return Logger().Error("CAppServerComm::Attach: No transport.");
    return m_pTransport->Attach(socket);
}

bool AppServerComm::IsConnected() {
    if (!m_pTransport) return Logger().Error("CAppServerComm::IsConnected: No transport.");
    return m_pTransport->IsConnected();
}

// The coders carry their state from one frame to the next, and both ends must agree on it. A new
// connection therefore has to begin with all of them reset, the snapshot included.
void AppServerComm::ResetCoders() {
    if (m_receiveCoder) m_receiveCoder->Reset(true);
    if (m_sendCoder) m_sendCoder->Reset(true);
    if (m_sendCoderBackup) m_sendCoderBackup->Reset(true);
}

bool AppServerComm::Disconnect() {
    // Done before the transport is looked at, so the coders are reset even if there is none.
    ResetCoders();
    if (!m_pTransport) return Logger().Error("CAppServerComm::Disconnect: No transport.");
    return m_pTransport->Disconnect();
}

// ---------------------------------------------------------------------------
// Buffers of the exchange

void AppServerComm::ClearScanState() {
    // Scan positions are offsets into m_recv, so they have to go back to 0 whenever its bytes are
    // replaced, as they are by an expansion.
    m_ulServiceScanPos = 0;
    m_ulStopScanPos = 0;
    m_bStopScanInCData = false;
}

void AppServerComm::ClearReceiveState() {
    // Prepares for a new packet but leaves m_ulRecvPos to the caller. An empty m_szService makes
    // the next check search for a root element again. PrepareReceiveBuffer still needs the old
    // positions to find the end of the last packet, so it must call this only after using them.
    m_ulPosStartTagBegin = 0;
    m_ulPosStartTagEnd = 0;
    m_ulPosStopTagEnd = 0;
    m_ulStopTagLen = 0;
    m_szStopTag[0] = '\0';
    m_eIsHTTP = STATE_UNKNOWN;
    m_eIsKeepAlive = STATE_UNKNOWN;
    m_eIsCompressed = STATE_UNKNOWN;
    m_ulHTTPPacketLength = 0;
    m_ulXMLStartPos = 0;
    m_ubRestoreValue = 0;
    m_szService[0] = '\0';
    m_bExpanded = false;
    ClearScanState();
}

// Sets the send position back to 0. With reset the frame is given up and a grown buffer returns to
// kBufferSize; without it m_ulBytesToSend stays, so that the same frame can be sent once more.
bool AppServerComm::PrepareSendBuffer(bool reset) {
    if (m_send.empty()) {
        if (!m_send.Resize(kBufferSize)) {
            return Logger().Error("CAppServerComm::PrepareBuffers: Error allocating send buffer.");
        }
        m_ulSendPos = 0;
        m_ulBytesToSend = 0;
        return true;
    }
    if (m_send.size == kBufferSize || !reset) {
        m_ulSendPos = 0;
        if (reset) m_ulBytesToSend = 0;
        return true;
    }
    if (!m_send.Resize(kBufferSize)) {
        return Logger().Error("CAppServerComm::PrepareSendBuffer: Error reallocating send buffer.");
    }
    m_ulSendPos = 0;
    m_ulBytesToSend = 0;
    return true;
}

bool AppServerComm::PrepareTempBuffer() {
    // An empty buffer stays empty: it is made by AllocTempBuffer when something is first
    // compressed or expanded.
    if (m_temp.empty() || m_temp.size == kBufferSize) return true;
    if (!m_temp.Resize(kBufferSize)) {
        return Logger().Error("CAppServerComm::PrepareSendBuffer: Error reallocating temp buffer.");
    }
    return true;
}

bool AppServerComm::AllocTempBuffer(uint64_t size) {
    if (!m_temp.empty()) {
        // Large enough already: the buffer is never shrunk here, so its size may exceed what was
        // asked for.
        if (m_temp.size >= size) return true;
        if (!m_temp.Resize(size)) return Logger().Error("CAppServerComm::AllocTempBuffer: Error reallocating buffer.");
        return true;
    }
    if (!m_temp.Resize(std::max<uint64_t>(size, kBufferSize))) {
        return Logger().Error("CAppServerComm::AllocTempBuffer: Error allocating buffer.");
    }
    return true;
}

bool AppServerComm::PrepareReceiveBuffer() {
    if (m_recv.empty()) {
        bool ok = m_recv.Resize(kBufferSize);
        m_ulRecvPos = 0;
        ClearReceiveState();
        return ok ? true : Logger().Error("CAppServerComm::PrepareReceiveBuffer: No buffer.");
    }
    // Stays 0 if the last packet was not complete; its partial bytes are then dropped.
    uint32_t leftOver = 0;
    if (ReceiveDataComplete()) {
        // The replaced byte may be the first one of the next packet, so it has to be back before
        // the rest is moved. A saved 0 needs no restoring.
        unsigned char* data = m_recv.data();
        // The byte that GetReceiveData replaced by the terminator.
        if (m_ubRestoreValue) data[m_ulPosStopTagEnd + 1] = m_ubRestoreValue;
        // An HTTP packet with a known length may have raw bytes behind its stop tag, so that
        // length counts; otherwise the packet ends with the stop tag. With 300 bytes received and
        // a packet length of 250, the last 50 move to the front.
        const uint32_t consumed =
            (m_eIsHTTP == STATE_YES && m_ulHTTPPacketLength) ? m_ulHTTPPacketLength : m_ulPosStopTagEnd + 1;
        leftOver = static_cast<uint32_t>(m_ulRecvPos - consumed);
        if (leftOver) std::memmove(data, data + consumed, leftOver);
    }
    m_ulRecvPos = leftOver;
    // Leaves at least kBufferStep bytes of room behind the bytes carried over.
    const uint32_t wanted = std::max<uint32_t>(leftOver + kBufferStep, kBufferSize);
    ClearReceiveState();
    if (wanted != m_recv.size && !m_recv.Resize(wanted)) {
        m_ulRecvPos = 0;
        return Logger().Error("CAppServerComm::PrepareReceiveBuffer: No buffer.");
    }
    return true;
}

bool AppServerComm::PrepareBuffers(bool resetSend) {
    bool ok = true;
    if (!PrepareReceiveBuffer()) {
        ok = Logger().Error("CAppServerComm::PrepareBuffers: Failed to prepare receive buffer.");
    }
    if (!PrepareSendBuffer(resetSend)) {
        ok = Logger().Error("CAppServerComm::PrepareBuffers: Failed to prepare send buffer.");
    }
    if (!PrepareTempBuffer()) ok = Logger().Error("CAppServerComm::PrepareBuffers: Failed to prepare temp buffer.");
    return ok;
}

// ---------------------------------------------------------------------------
// Sending

void AppServerComm::LogFrame(const char* direction, const unsigned char* bytes, uint32_t length) {
    // Both outputs get the masked text, and the masking is skipped if neither wants it.
    const bool frameLog = FrameLogger().IsEnabled();
    if (!frameLog && !m_bRuntimeInfo) return;
    // A log line holds at most this much, so masking more is wasted work.
    const size_t shown = std::min<size_t>(length, static_cast<size_t>(zr::log::Log::GetMaxMessageLength()));
    const std::string masked = MaskXmlSecrets(reinterpret_cast<const char*>(bytes), shown);
    if (frameLog) FrameLogger().Debug("%s:\n%.*s", direction, static_cast<int>(masked.size()), masked.c_str());
    if (m_bRuntimeInfo) {
        LogDump(Logger(), std::strcmp(direction, "SEND") == 0 ? "Data to send: " : "Received data: ", masked);
    }
}

// Lays the frame out as header, XML and, if there are raw bytes, a zero byte followed by them.
// m_ulSendPos is not touched, so PrepareSendBuffer has to set it back before a new frame is sent.
bool AppServerComm::SetSendData(const AppServerCommData& data, bool sendHTTP, bool keepAlive, bool compress) {
    if (!data.HasXML()) return Logger().Error("CAppServerComm::SetSendData: No XML data.");
    char* xml = nullptr;
    unsigned long xmlSize = 0;
    data.GetXML(xml, xmlSize);
    unsigned char* raw = nullptr;
    unsigned long rawSize = 0;
    data.GetRaw(raw, rawSize);
    const bool hasRaw = data.HasRaw();

    std::string header;
    // Raw bytes force a header even without sendHTTP: the receiving side finds them only through
    // the packet length that Content-Length gives.
    if (sendHTTP || hasRaw || data.HasSOAPAction()) {
        if (!xStrHasContent(m_pszHTTPHeaderTemplate.get())) {
            Logger().Error("CAppServerComm::SetSendData: No HTTP header template.");
            return Logger().Error("CAppServerComm::SetSendData: HTTP not OK.");
        }
        if (!data.HasHTTPCharSet()) {
            Logger().Error("CAppServerComm::SetSendData: No character set.");
            return Logger().Error("CAppServerComm::SetSendData: HTTP not OK.");
        }
        char* charSet = nullptr;
        unsigned long charSetLength = 0;
        data.GetHTTPCharSet(charSet, charSetLength);
        char* soapAction = nullptr;
        unsigned long soapActionLength = 0;
        data.GetSOAPAction(soapAction, soapActionLength);
        // The zero byte before the raw part counts too: 100 bytes of XML and 20 raw bytes give
        // 121.
        const uint64_t contentLength = uint64_t{xmlSize} + (hasRaw ? 1 + uint64_t{rawSize} : 0);
        const std::string values[] = {std::string(charSet, charSetLength), std::to_string(contentLength),
                                      keepAlive ? "keep-alive" : "close",
                                      std::string(soapAction ? soapAction : "", soapActionLength)};
        // The values fill the template in this order: character set, length, connection, SOAP
        // action. The last is offered only to a template that starts with POST; elsewhere a fourth
        // conversion would stay empty.
        const bool post = std::strncmp(m_pszHTTPHeaderTemplate.get(), "POST", 4) == 0;
        header = FillTemplate(m_pszHTTPHeaderTemplate.get(), values, post ? 4 : 3);
    }

    // Added up in 64 bits, so that an oversized frame is refused by Resize instead of wrapping to
    // a small length.
    const uint64_t frameLength = header.size() + uint64_t{xmlSize} + (hasRaw ? 1 + uint64_t{rawSize} : 0);
    if (m_send.empty()) return Logger().Error("CAppServerComm::SetSendData: No send buffer.");
    if (m_send.size < frameLength && !m_send.Resize(frameLength)) {
        return Logger().Error("CAppServerComm::SetSendData: No send buffer.");
    }
    unsigned char* out = m_send.data();
    std::memcpy(out, header.data(), header.size());
    out += header.size();
    std::memcpy(out, xml, xmlSize);
    out += xmlSize;
    if (hasRaw) {
        *out++ = 0;
        std::memcpy(out, raw, rawSize);
    }
    m_ulBytesToSend = static_cast<uint32_t>(frameLength);
    // Logged before compression, while the frame is still readable.
    LogFrame("SEND", m_send.data(), m_ulBytesToSend);

    if (compress && !Compress(m_send, m_ulBytesToSend)) {
        return Logger().Error("CAppServerComm::SetSendData: Compress failed");
    }
    return true;
}

bool AppServerComm::Compress(Buffer& buffer, uint32_t& length) {
    if (buffer.size == 0 || length == 0) return true;
    if (buffer.empty()) return Logger().Error("CAppServerComm::Compress: No buffer.");
    if (!m_sendCoder) m_sendCoder.reset(new LZSS);
    // Receives a copy of the send coder just before each frame is packed. ReCompressSendBuffer
    // needs that earlier state to unpack the frame again.
    if (!m_sendCoderBackup) m_sendCoderBackup.reset(new LZSS);
    // Packing may make data longer, hence the room: 1000 bytes get 4000, plus 8 for the header.
    const uint64_t capacity = uint64_t{length} * 4;
    if (!AllocTempBuffer(capacity + kHeaderSize)) {
        return Logger().Error("CAppServerComm::Compress: Failed to allocate temp buffer.");
    }

    *m_sendCoderBackup = *m_sendCoder;
    // Goes in as the length of the input and comes back as the length of the packed data.
    unsigned long packed = length;
    m_sendCoder->CompressBuf(buffer.data(), packed, m_temp.data() + kHeaderSize, static_cast<unsigned long>(capacity),
                             false);
    if (packed > capacity) {
        return Logger().Error(
            "CAppServerComm::Compress: Fatal error! Out buffer size given to the compressor was too "
            "small. Expected %lu bytes, but resulted in %lu.",
            static_cast<unsigned long>(capacity), packed);
    }
    if (m_bRuntimeInfo) {
        Logger().Debug("CAppServerComm::Compress: Ratio is %.2lf.",
                       static_cast<double>(packed + kHeaderSize) / static_cast<double>(length));
    }
    const uint64_t frameLength = uint64_t{packed} + kHeaderSize;
    unsigned char* head = m_temp.data();
    // If 1000 bytes were packed to 400, the words are 408 and 1000. With the mark added, the frame
    // starts with the bytes 80 00 01 98.
    StoreBE32(head, static_cast<uint32_t>(frameLength));
    StoreBE32(head + 4, length);
    // A length of 2^31 or more would already use the bit that serves as the mark.
    if (frameLength > UINT32_MAX || (head[0] & kCompressedMark)) {
        return Logger().Error("CAppServerComm::Compress: First bit already set.");
    }
    head[0] |= kCompressedMark;
    length = static_cast<uint32_t>(frameLength);
    SwapTempBuffer(buffer);
    return true;
}

// Replaces the frame at the start of buffer by its expanded data and keeps what follows it. The
// caller must have cleared the compression mark, which would otherwise be read as part of the
// length. A length of 8 or less means there is nothing to expand and counts as success. length is
// updated only when all has worked.
bool AppServerComm::Expand(std::unique_ptr<LZSS>& coder, Buffer& buffer, uint32_t& length, uint64_t maxExpanded) {
    if (buffer.size == 0 || length <= kHeaderSize) return true;
    if (buffer.empty()) return Logger().Error("CAppServerComm::Expand: No buffer.");
    if (!coder) coder.reset(new LZSS);
    const unsigned char* data = buffer.data();
    const uint32_t expanded = LoadBE32(data + 4);
    if (expanded == 0) return Logger().Error("CAppServerComm::Expand: Expanded size is zero.");
    // A peer's lengths are checked before anything is sized by them.
    if (expanded > maxExpanded) {
        return Logger().Error("CAppServerComm::Expand: Expanded size of %lu bytes is above the limit of %lu bytes.",
                              static_cast<unsigned long>(expanded), static_cast<unsigned long>(maxExpanded));
    }
    // The lower bound keeps the subtraction of the header size from wrapping, the upper one keeps
    // the reads within the bytes present.
    const uint32_t frameLength = LoadBE32(data);
    if (frameLength <= kHeaderSize || frameLength > length) {
        return Logger().Error("CAppServerComm::Expand: Frame length %lu out of bounds (%lu bytes present).",
                              static_cast<unsigned long>(frameLength), static_cast<unsigned long>(length));
    }
    // With 500 bytes present, a frame of 408 and an expanded size of 1000, 92 bytes follow the
    // frame and the new length is 1092. kBufferStep is added as room for further reads.
    const uint32_t after = length - frameLength;
    const uint64_t needed = uint64_t{after} + expanded + kBufferStep;
    if (!AllocTempBuffer(needed)) return Logger().Error("CAppServerComm::Expand: Failed to allocate temp buffer.");

    // Goes in as the expected size and comes back as the size produced; a difference between the
    // two is an error.
    unsigned long result = expanded;
    if (!coder->ExpandBuffer(data + kHeaderSize, frameLength - kHeaderSize, m_temp.data(), result, false)) {
        return Logger().Error("CAppServerComm::Expand: Failed to expand buffer.");
    }
    if (result != expanded) {
        return Logger().Error(
            "CAppServerComm::Expand: Compressed data expanded to an unexpected size. Expected %lu "
            "bytes, but resulted in %lu bytes.",
            static_cast<unsigned long>(expanded), result);
    }
    if (m_bRuntimeInfo) {
        Logger().Debug("CAppServerComm::Expand:  Ratio is %.2lf.",
                       static_cast<double>(frameLength) / static_cast<double>(expanded));
    }
    // Has to happen before the swap, while data still belongs to buffer and m_temp holds the
    // expanded bytes.
    if (after) std::memcpy(m_temp.data() + expanded, data + frameLength, after);
    SwapTempBuffer(buffer);
    length = expanded + after;
    buffer.bytes[length] = 0;
    return true;
}

bool AppServerComm::ReCompressSendBuffer() {
    bool ok = true;
    // Only a marked frame needs work; a plain one can go out again as it is.
    if (m_ulBytesToSend > kHeaderSize && !m_send.empty() && m_send.data()[0] >= kCompressedMark) {
        if (!m_sendCoder || !m_sendCoderBackup) {
            ok = Logger().Error("CAppServerComm::ReCompressSendBuffer: No LZ out object pointer.");
        } else {
            // Expand reads the first word as a plain length, so the mark has to go first.
            m_send.data()[0] &= static_cast<unsigned char>(~kCompressedMark);
            // The snapshot holds the stream's state from before this frame.
            if (!Expand(m_sendCoderBackup, m_send, m_ulBytesToSend, UINT32_MAX)) {
                ok = Logger().Error("CAppServerComm::ReCompressSendBuffer: Expand failed.");
            } else {
                // The frame is packed again as the first one of a new stream. Both coders are
                // reset before Compress, which then takes a fresh snapshot. m_ulSendPos stays as
                // it is; PrepareSendBuffer without reset moves it back and keeps the frame.
                m_sendCoder->Reset(true);
                m_sendCoderBackup->Reset(true);
                if (!Compress(m_send, m_ulBytesToSend)) {
                    ok = Logger().Error("CAppServerComm::ReCompressSendBuffer: Compress failed.");
                }
            }
        }
    } else if (m_send.empty() && m_ulBytesToSend > kHeaderSize) {
        ok = Logger().Error("CAppServerComm::ReCompressSendBuffer: No send buffer.");
    }
    // The receiving direction starts anew as well, whatever became of the send buffer.
    if (m_receiveCoder) m_receiveCoder->Reset(true);
    return ok;
}

bool AppServerComm::SendData(bool& complete, bool block) {
    // A partial send is a success with complete false: if 600 of 1000 bytes went out, m_ulSendPos
    // is 600 and the next call goes on from there. Calling again after the last byte is an error,
    // so the caller has to stop once complete is true.
    complete = false;
    if (m_send.empty() || m_send.size == 0) return Logger().Error("CAppServerComm::SendData: No send buffer.");
    if (m_ulBytesToSend == 0) return Logger().Error("CAppServerComm::SendData: Nothing to send.");
    if (m_ulBytesToSend > m_send.size) return Logger().Error("CAppServerComm::SendData: Buffer is too small.");
    if (m_ulSendPos >= m_ulBytesToSend) return Logger().Error("CAppServerComm::SendData: Nothing more to send.");
    if (!m_pTransport) return Logger().Error("CAppServerComm::SendData: No transport object.");
    if (!m_pTransport->IsConnected()) return Logger().Error("CAppServerComm::SendData: Not connected.");
    if (!m_pTransport->Send(m_send.data(), m_ulSendPos, m_ulBytesToSend, block)) {
        return Logger().Error("CAppServerComm::SendData: Send on transport object returned error (bBlock: %u).",
                              static_cast<unsigned>(block));
    }
    complete = m_ulSendPos == m_ulBytesToSend;
    return true;
}

// ---------------------------------------------------------------------------
// Receiving

bool AppServerComm::ReceiveData(unsigned long waitMs, bool& complete, bool wait) {
    complete = false;
    // Bytes carried over from the last read may already hold a whole packet. They are checked
    // first, since waiting for more could last the full time although the answer is here.
    if (m_ulRecvPos > 0) {
        int state = EntirePacketReceived();
        if (state == PACKET_COMPLETE) {
            complete = true;
            return true;
        }
        if (state == PACKET_ERROR) return Logger().Error("CAppServerComm::ReceiveData: Error parsing data.");
    }
    if (!m_pTransport) return Logger().Error("CAppServerCommTransportSocket::ReceiveData: No transport object.");
    if (!m_pTransport->IsConnected()) return Logger().Error("CAppServerComm::ReceiveData: Connection is down.");
    if (m_recv.empty() || m_ulRecvPos >= m_recv.size) {
        return Logger().Error("CAppServerComm::ReceiveData: Out of receive buffer.");
    }
    if (wait) m_pTransport->WaitForReadEvent(waitMs);

    bool received = false;
    for (;;) {
        const unsigned long before = m_ulRecvPos;
        if (!m_pTransport->Receive(m_recv.data(), m_ulRecvPos, m_recv.size)) {
            if (m_bRuntimeInfo) Logger().Info("CAppServerComm::ReceiveData: Disconnect (2).");
            // A read that fails after earlier ones in this call brought data still counts as
            // success, with complete false; if it was the first read, the call fails.
            return received;
        }
        // Nothing more to read at the moment: the caller gets true with complete false and has to
        // call again.
        if (m_ulRecvPos == before) return true;
        received = true;
        LogFrame("RECV", m_recv.data(), static_cast<uint32_t>(m_ulRecvPos));
        const int state = EntirePacketReceived();
        if (state == PACKET_COMPLETE) {
            complete = true;
            return true;
        }
        if (state == PACKET_ERROR) return Logger().Error("CAppServerComm::ReceiveData: Error parsing read data.");
        if (m_ulRecvPos < m_recv.size) continue;
        if (m_ulRecvPos >= m_ulMaxReceiveSize) {
            // A full buffer at the cap: the call ends, and the next one
            // reports the buffer as exhausted.
            Logger().Error("CAppServerComm::ReceiveData: Maximum buffer size reached.");
            return true;
        }
        // Grows by one step but not beyond the cap: a size of 100, a step of 50 and a cap of 120
        // give 120.
        const uint32_t grown = std::min<uint32_t>(m_recv.size + kBufferStep, std::max(m_ulMaxReceiveSize, m_recv.size));
        if (!m_recv.Resize(grown)) return Logger().Error("CAppServerComm::ReceiveData: Out of receive buffer.");
    }
}

int AppServerComm::EntirePacketReceived() {
    // The tag scan can read only expanded text, so it has to wait until a compressed frame is here
    // as a whole.
    const int compressed = EntireCompressedPacketReceived();
    if (compressed == PACKET_ERROR) return PACKET_ERROR;
    if (compressed == PACKET_INCOMPLETE) return PACKET_INCOMPLETE;
    return EntirePacketReceivedLevel2();
}

int AppServerComm::EntireCompressedPacketReceived() {
    if (!IsReceiveDataCompressed()) return PACKET_COMPLETE;
    // m_recv holds plain text by now, so its first bytes are no length any more. At most one frame
    // is expanded per packet.
    if (m_bExpanded) {
        Logger().Error("CAppServerComm::EntireCompressedPacketReceived: Data already expanded.");
        return PACKET_COMPLETE;
    }
    if (m_ulRecvPos < 4) return PACKET_INCOMPLETE;
    const uint32_t frameLength = LoadBE32(m_recv.data());
    if (frameLength <= kHeaderSize) {
        Logger().Error("CAppServerComm::EntireCompressedPacketReceived: Packet is empty.");
        return PACKET_ERROR;
    }
    if (m_ulRecvPos < frameLength) {
        if (m_bRuntimeInfo) {
            Logger().Debug(
                "CAppServerComm::EntireCompressedPacketReceived: Packet not yet complete (%lu bytes of %lu "
                "received).",
                m_ulRecvPos, static_cast<unsigned long>(frameLength));
        }
        return PACKET_INCOMPLETE;
    }
    // All received bytes are passed in, as some may belong to what follows the frame. m_ulRecvPos
    // then becomes the expanded size plus that rest, and the scans begin again on the new bytes.
    uint32_t length = static_cast<uint32_t>(m_ulRecvPos);
    if (!Expand(m_receiveCoder, m_recv, length, m_ulMaxExpandedSize)) {
        Logger().Error("CAppServerComm::EntireCompressedPacketReceived: Expand failed.");
        return PACKET_ERROR;
    }
    m_ulRecvPos = length;
    m_bExpanded = true;
    ClearScanState();
    return PACKET_COMPLETE;
}

bool AppServerComm::IsReceiveDataCompressed() {
    // The first byte is judged once per packet. The remembered answer is essential: the mark is
    // cleared below, so a second look at the byte would say that the data is not compressed.
    if (m_eIsCompressed != STATE_UNKNOWN) return m_eIsCompressed == STATE_YES;
    if (m_recv.empty()) return Logger().Error("CAppServerComm::IsReceiveDataCompressed: No receive buffer.");
    if (m_ulRecvPos < 1) return Logger().Error("CAppServerComm::IsReceiveDataCompressed: Not enough data.");
    unsigned char* data = m_recv.data();
    if (data[0] >= kCompressedMark) {
        // The mark is cleared in place: byte 0 is then the length's top byte.
        data[0] &= static_cast<unsigned char>(~kCompressedMark);
        m_eIsCompressed = STATE_YES;
    } else {
        m_eIsCompressed = STATE_NO;
    }
    return m_eIsCompressed == STATE_YES;
}

bool AppServerComm::IsReceiveDataHTTP() {
    if (m_eIsHTTP != STATE_UNKNOWN) return m_eIsHTTP == STATE_YES;
    if (!xStrHasContent(m_pszHTTPStartIdentifyer.get())) {
        return Logger().Error("CAppServerComm::IsReceiveDataHTTP: No HTTP identifyer.");
    }
    // Too few bytes to decide: the answer is no for now, but the state stays unknown and a later
    // call looks again.
    if (m_ulRecvPos < m_ulHTTPStartIdentifyerLength) return false;
    m_eIsHTTP = std::memcmp(m_recv.data(), m_pszHTTPStartIdentifyer.get(), m_ulHTTPStartIdentifyerLength) == 0
                    ? STATE_YES
                    : STATE_NO;
    return m_eIsHTTP == STATE_YES;
}

bool AppServerComm::IsReceiveDataKeepAlive() {
    if (m_eIsKeepAlive != STATE_UNKNOWN) return m_eIsKeepAlive == STATE_YES;
    if (!IsReceiveDataHTTP()) {
        // Data that is surely not HTTP counts as keep-alive for good; while this is still
        // undecided, the answer is not stored.
        if (m_eIsHTTP == STATE_NO) m_eIsKeepAlive = STATE_YES;
        return true;
    }
    // Until the header is complete the answer counts as keep-alive.
    if (m_ulXMLStartPos == 0 || m_ulRecvPos < m_ulXMLStartPos) return true;
    uint32_t position = 0;
    const uint32_t length = sizeof kConnection - 1;
    // Searched only up to the start of the XML, so that the same words in the document do not
    // count. Just the exact spelling "close" ends the connection; any other value, or no such
    // header line, means keep-alive.
    bool close = Find(m_ulHTTPStartIdentifyerLength, kConnection, length, m_ulXMLStartPos, position) &&
                 position + length + 5 <= m_ulRecvPos &&
                 std::memcmp(m_recv.data() + position + length, "close", 5) == 0;
    m_eIsKeepAlive = close ? STATE_NO : STATE_YES;
    return !close;
}

bool AppServerComm::Match(uint32_t position, const char* bytes, uint32_t length) {
    if (!bytes || length == 0) return Logger().Error("CAppServerComm::Match: Nothing to search for.");
    if (m_recv.empty()) return Logger().Error("CAppServerComm::Match: No receive buffer.");
    // Written as a subtraction because position + length could overflow 32 bits.
    if (position > m_ulRecvPos || m_ulRecvPos - position < length) {
        return Logger().Error("CAppServerComm::Match: Not enough room for %lu bytes.",
                              static_cast<unsigned long>(length));
    }
    return std::memcmp(m_recv.data() + position, bytes, length) == 0;
}

// limit bounds where a match may begin, not where it ends, so a hit may reach beyond it. position
// is written only on success.
bool AppServerComm::Find(uint32_t from, const char* bytes, uint32_t length, uint32_t limit, uint32_t& position) {
    if (!bytes || length == 0) return Logger().Error("CAppServerComm::Find: Nothing to search for.");
    if (m_recv.empty() || m_ulRecvPos < length) return false;
    // The last start that leaves room for a whole match: with 10 bytes received and a length of 3
    // that is 7, so end is 8. The check above keeps the subtraction from wrapping.
    const uint64_t end = std::min<uint64_t>(limit, m_ulRecvPos - length + 1);
    const unsigned char* data = m_recv.data();
    for (uint64_t p = from; p < end; ++p) {
        // Jumps to the next byte that could begin a match; only there are all bytes compared.
        const void* hit = std::memchr(data + p, bytes[0], static_cast<size_t>(end - p));
        if (!hit) return false;
        p = static_cast<uint64_t>(static_cast<const unsigned char*>(hit) - data);
        if (std::memcmp(data + p, bytes, length) == 0) {
            position = static_cast<uint32_t>(p);
            return true;
        }
    }
    return false;
}

bool AppServerComm::FindFirstOf(uint32_t from, const char* set, uint32_t count, uint32_t& position) {
    if (!set || count == 0) return Logger().Error("CAppServerComm::FindFirstOf: No byte set to search for.");
    if (m_recv.empty()) return Logger().Error("CAppServerComm::FindFirstOf: No receive buffer.");
    const unsigned char* data = m_recv.data();
    for (unsigned long p = from; p < m_ulRecvPos; ++p) {
        // The set has an explicit length, so a zero byte in the data does not match the end of the
        // string literal.
        if (std::memchr(set, data[p], count)) {
            position = static_cast<uint32_t>(p);
            return true;
        }
    }
    return false;
}

// Scans from after the root element's start tag for the stop tag, jumping
// over CDATA sections. An answer arriving in pieces is scanned once: the
// scan goes on where the previous call stopped (a stop-tag length before
// the end, or inside an open CDATA section), with the same results as a
// scan from the start.
bool AppServerComm::FindStopTag() {
    if (m_ulStopTagLen == 0 || m_recv.empty()) return false;
    const unsigned char* data = m_recv.data();
    const uint32_t received = static_cast<uint32_t>(m_ulRecvPos);
    // m_ulPosStartTagEnd is the byte that ended the element's name, so the first scan begins one
    // behind it. Later calls go on from the greater, remembered position.
    uint32_t p = std::max(m_ulStopScanPos, m_ulPosStartTagEnd + 1);
    for (;;) {
        if (m_bStopScanInCData) {
            uint32_t close = 0;
            if (!Find(p, kCDataEnd, kCDataEndLength, received, close)) {
                // "]]>" may be split across reads.
                m_ulStopScanPos = std::max(p, received >= kCDataEndLength - 1 ? received - (kCDataEndLength - 1) : 0u);
                return false;
            }
            p = close + kCDataEndLength;
            m_bStopScanInCData = false;
        }
        // Fewer bytes are left than the stop tag has. The first test protects the subtraction in
        // the second.
        if (received < m_ulStopTagLen || p > received - m_ulStopTagLen) {
            m_ulStopScanPos = p;
            return false;
        }
        if (std::memcmp(data + p, m_szStopTag, m_ulStopTagLen) == 0) {
            // Index of the tag's last byte, not one past it: a root r holding the text hi has its
            // stop tag at 5, and 5 + 4 - 1 = 8.
            m_ulPosStopTagEnd = p + m_ulStopTagLen - 1;
            m_ulStopScanPos = p;
            return true;
        }
        // Compares as many bytes as are there, so that a CDATA opening cut off by the end of the
        // data is noticed too.
        const uint32_t room = std::min(received - p, kCDataLength);
        if (std::memcmp(data + p, kCData, room) == 0) {
            if (room < kCDataLength) {
                // Perhaps the start of a CDATA section: decided by more data.
                m_ulStopScanPos = p;
                return false;
            }
            p += kCDataLength;
            m_bStopScanInCData = true;
            continue;
        }
        ++p;
    }
}

// Looks for the first '<' that opens an element and takes the element's name as the service. The
// text before it, such as an HTTP header, is passed over. m_ulServiceScanPos remembers the place
// reached, so a later call with more data does not search the same bytes again, while everything
// recorded for an earlier candidate is cleared on each round.
int AppServerComm::FindService() {
    const unsigned char* data = m_recv.data();
    static const char kNameEnd[] = " \t\r\n/>";
    for (;;) {
        m_ulPosStartTagBegin = 0;
        m_ulPosStartTagEnd = 0;
        m_ulStopTagLen = 0;
        m_szStopTag[0] = '\0';
        m_eIsHTTP = STATE_UNKNOWN;
        m_eIsKeepAlive = STATE_UNKNOWN;
        m_ulHTTPPacketLength = 0;
        m_ulXMLStartPos = 0;
        m_ulStopScanPos = 0;
        m_bStopScanInCData = false;

        const unsigned long from = m_ulServiceScanPos;
        if (from >= m_ulRecvPos) return PACKET_INCOMPLETE;
        const void* hit = std::memchr(data + from, '<', m_ulRecvPos - from);
        if (!hit) {
            m_ulServiceScanPos = static_cast<uint32_t>(m_ulRecvPos);
            return PACKET_INCOMPLETE;
        }
        const uint32_t open = static_cast<uint32_t>(static_cast<const unsigned char*>(hit) - data);
        m_ulServiceScanPos = open;
        // The shortest useful start is '<', one letter and a byte that ends the name.
        if (m_ulRecvPos - open < 3) return PACKET_INCOMPLETE;
        if (data[open + 1] == '!' || data[open + 1] == '?') {
            // A declaration, comment or processing instruction.
            m_ulServiceScanPos = open + 1;
            continue;
        }
        uint32_t nameEnd = 0;
        if (!FindFirstOf(open + 1, kNameEnd, sizeof kNameEnd - 1, nameEnd)) {
            // The end of the name is not here yet. Waiting makes sense only while the part
            // received could still fit m_szService.
            if (m_ulRecvPos - open - 1 > sizeof m_szService - 1) {
                Logger().Error("CAppServerComm::EntirePacketReceivedLevel2: Service name too long.");
                return PACKET_ERROR;
            }
            return PACKET_INCOMPLETE;
        }
        const uint32_t nameLength = nameEnd - open - 1;
        if (nameLength == 0 || std::memchr(data + open + 1, '\0', nameLength)) {
            // "<>", "< " or binary bytes: no element name here.
            m_ulServiceScanPos = open + 1;
            continue;
        }
        if (nameLength > sizeof m_szService - 1) {
            Logger().Error("CAppServerComm::EntirePacketReceivedLevel2: Service name too long.");
            return PACKET_ERROR;
        }
        // A slash right after the name means an empty element, which is over at its '>'. Otherwise
        // the stop tag is built from the name: r gives a tag of 4 characters.
        std::string stopTag =
            data[nameEnd] == '/' ? std::string(">")
                                 : "</" + std::string(reinterpret_cast<const char*>(data) + open + 1, nameLength) + ">";
        if (stopTag.size() > sizeof m_szStopTag - 1) {
            Logger().Error("CAppServerComm::EntirePacketReceivedLevel2: Stop tag too long.");
            return PACKET_ERROR;
        }
        std::memcpy(m_szService, data + open + 1, nameLength);
        m_szService[nameLength] = '\0';
        std::memcpy(m_szStopTag, stopTag.c_str(), stopTag.size() + 1);
        m_ulStopTagLen = static_cast<uint32_t>(stopTag.size());
        m_ulPosStartTagBegin = open;
        // Position of the byte behind the name, not of the '>' that ends the tag; attributes, if
        // any, lie behind it.
        m_ulPosStartTagEnd = nameEnd;
        return PACKET_COMPLETE;
    }
}

int AppServerComm::FindHTTPLengths() {
    // The header's end is searched between the start identifier and the root element, so
    // FindService must have found that element first. If there is none, this is logged and the
    // packet is judged by its stop tag alone.
    if (m_ulXMLStartPos == 0) {
        if (!xStrHasContent(m_pszHTTPEndIdentifyer.get())) {
            Logger().Error("CAppServerComm::EntirePacketReceivedLevel2: No HTTP end identifyer.");
        } else {
            uint32_t end = 0;
            if (Find(m_ulHTTPStartIdentifyerLength, m_pszHTTPEndIdentifyer.get(), m_ulHTTPEndIdentifyerLength,
                     m_ulPosStartTagBegin, end)) {
                m_ulXMLStartPos = end + m_ulHTTPEndIdentifyerLength;
            } else {
                Logger().Error("CAppServerComm::EntirePacketReceivedLevel2: Could not find HTTP end identifyer..");
            }
        }
    }
    if (m_ulXMLStartPos == 0 || m_ulHTTPPacketLength != 0) return PACKET_COMPLETE;

    const uint32_t keyLength = sizeof kContentLength - 1;
    uint32_t key = 0;
    // Without this line the packet length stays 0, which tells the caller to rely on the stop tag.
    if (!Find(m_ulHTTPStartIdentifyerLength, kContentLength, keyLength, m_ulXMLStartPos, key)) return PACKET_COMPLETE;
    uint32_t lineEnd = 0;
    if (!Find(key + keyLength, "\r\n", 2, m_ulXMLStartPos, lineEnd)) {
        Logger().Error(
            "CAppServerComm::EntirePacketReceivedLevel2: Could not find HTTP content length end identifier.");
        return PACKET_COMPLETE;
    }
    const uint32_t digits = lineEnd - key - keyLength;
    if (digits > kMaxLengthDigits) {
        Logger().Error("CAppServerComm::EntirePacketReceivedLevel2: Out of memory (packet length).");
        return PACKET_ERROR;
    }
    // Ten digits overflow 32 bits: read in 64 bits, checked against the cap.
    const unsigned char* text = m_recv.data() + key + keyLength;
    // Reading stops at the first character that is no digit. A length of 121 behind a header of 80
    // bytes gives a packet length of 201, counted from the start of the buffer.
    uint64_t contentLength = 0;
    for (uint32_t i = 0; i < digits && text[i] >= '0' && text[i] <= '9'; ++i) {
        contentLength = contentLength * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    const uint64_t packetLength = contentLength + m_ulXMLStartPos;
    // In an expanded packet the header and its body lie in expanded bytes, for which the larger of
    // the two limits applies.
    const uint64_t cap = m_bExpanded ? std::max(m_ulMaxExpandedSize, m_ulMaxReceiveSize) : m_ulMaxReceiveSize;
    if (packetLength > cap) {
        Logger().Error(
            "CAppServerComm::EntirePacketReceivedLevel2: HTTP packet length of %llu bytes is above the "
            "limit of %llu bytes.",
            static_cast<unsigned long long>(packetLength), static_cast<unsigned long long>(cap));
        return PACKET_ERROR;
    }
    m_ulHTTPPacketLength = static_cast<uint32_t>(packetLength);
    return PACKET_COMPLETE;
}

int AppServerComm::EntirePacketReceivedLevel2() {
    if (m_recv.empty()) {
        Logger().Error("CAppServerComm::EntirePacketReceivedLevel2: No receive buffer.");
        return PACKET_INCOMPLETE;
    }
    // Done once per packet: as soon as the name is known, later calls go straight on to the
    // lengths and the stop tag.
    if (m_szService[0] == '\0') {
        const int found = FindService();
        if (found != PACKET_COMPLETE) return found;
    }
    if (m_ulStopTagLen == 0) return PACKET_INCOMPLETE;
    if (IsReceiveDataHTTP() && FindHTTPLengths() == PACKET_ERROR) return PACKET_ERROR;

    // With a known length the stop tag is not enough: raw bytes may follow it, so the whole packet
    // has to be here first.
    if (m_ulHTTPPacketLength) {
        if (m_ulRecvPos < m_ulHTTPPacketLength) {
            if (m_bRuntimeInfo) {
                Logger().Debug(
                    "CAppServerComm::EntirePacketReceivedLevel2: HTTP packet not yet complete (%lu bytes of "
                    "%lu received).",
                    m_ulRecvPos, static_cast<unsigned long>(m_ulHTTPPacketLength));
            }
            return PACKET_INCOMPLETE;
        }
        if (!FindStopTag()) {
            Logger().Error(
                "CAppServerComm::EntirePacketReceivedLevel2: HTTP packet received, but no stop tag found (%lu "
                "bytes received).",
                m_ulRecvPos);
            // Not treated as an error, so the caller goes on reading although the announced length
            // has arrived.
            return PACKET_INCOMPLETE;
        }
        return PACKET_COMPLETE;
    }
    if (!FindStopTag()) {
        if (m_bRuntimeInfo) {
            Logger().Debug("CAppServerComm::EntirePacketReceivedLevel2: Packet not yet complete (%lu bytes recieved).",
                           m_ulRecvPos);
        }
        return PACKET_INCOMPLETE;
    }
    return PACKET_COMPLETE;
}

bool AppServerComm::ReceiveDataComplete() {
    // Scans nothing: it only checks that the positions recorded by the last scan fit together. A
    // cleared state fails at the start tag, as both its positions are 0, so calling this before
    // anything was received is fine.
    const char* reason = nullptr;
    if (m_recv.empty()) {
        reason = "No receive buffer";
    } else if (m_recv.size == 0) {
        reason = "Receive buffer size is zero";
    } else if (m_ulRecvPos > m_recv.size) {
        reason = "Receive position out of bounds";
    } else if (m_ulPosStartTagEnd <= m_ulPosStartTagBegin || m_ulPosStartTagEnd >= m_ulRecvPos) {
        reason = "Start tag validation failure";
    } else if (m_ulStopTagLen == 0 || m_ulPosStopTagEnd >= m_ulRecvPos || m_ulPosStopTagEnd + 1 < m_ulStopTagLen ||
               m_ulPosStopTagEnd + 1 - m_ulStopTagLen <= m_ulPosStartTagBegin) {
        // The stop tag has to begin behind the root's '<'. With its end at 8 and a length of 4 it
        // begins at 5, behind 0. The length is compared before it is subtracted, so nothing wraps.
        reason = "Stop tag validation failure";
    } else if (m_ulXMLStartPos > m_ulPosStartTagBegin || m_ulXMLStartPos >= m_ulPosStopTagEnd) {
        reason = "XML start pos validation failure";
    } else if (m_eIsHTTP == STATE_YES && m_ulHTTPPacketLength &&
               (m_ulHTTPPacketLength > m_ulRecvPos || m_ulPosStopTagEnd >= m_ulHTTPPacketLength)) {
        reason = "HTTP validation failure";
    } else if (m_szService[0] == '\0') {
        reason = "No service";
    } else if (m_szStopTag[0] == '\0') {
        reason = "No stop tag";
    }
    if (reason) {
        if (m_bRuntimeInfo) Logger().Info("CAppServerComm::ReceiveDataComplete: %s.", reason);
        return false;
    }
    return true;
}

bool AppServerComm::GetReceiveData(AppServerCommData& data) {
    if (!ReceiveDataComplete()) return Logger().Error("CAppServerComm::GetReceivedData: Receive data not complete.");
    unsigned char* bytes = m_recv.data();
    // The byte behind the XML is saved and replaced by a zero, which PrepareReceiveBuffer undoes
    // before the next packet. Call this once per packet: a second call would save its own zero and
    // lose the original byte.
    const uint32_t terminator = m_ulPosStopTagEnd + 1;
    // The buffer has one byte beyond its size for this terminator.
    m_ubRestoreValue = terminator < m_ulRecvPos ? bytes[terminator] : 0;
    bytes[terminator] = 0;
    data.SetXML(reinterpret_cast<const char*>(bytes + m_ulXMLStartPos), terminator - m_ulXMLStartPos, false);
    // With a header of 80 bytes, 100 of XML and 20 raw ones, the packet length is 201 and the stop
    // tag ends at 179. Byte 180 is the separating zero, so the raw part starts at 181 and has 201
    // - 181 = 20 bytes.
    if (m_eIsHTTP == STATE_YES && m_ulHTTPPacketLength && uint64_t{m_ulPosStopTagEnd} + 2 < m_ulHTTPPacketLength) {
        const uint32_t rawStart = m_ulPosStopTagEnd + 2;
        data.SetRaw(bytes + rawStart, m_ulHTTPPacketLength - rawStart, false);
    } else {
        data.SetRaw(nullptr, 0, false);
    }
    return true;
}

// ---------------------------------------------------------------------------

void AppServerComm::StateDump() {
    // Logs positions, sizes and addresses but not the contents of the buffers. The labels are
    // fixed texts: those for buffer pointers and sizes show the fields of m_recv, m_send and
    // m_temp.
    const zr::log::Log& log = Logger();
    log.Info("CAppServerComm::m_bRuntimeInfo: %u", static_cast<unsigned>(m_bRuntimeInfo));
    log.Info("CAppServerComm::m_pTransport: %lu", AsNumber(m_pTransport));
    log.Info("CAppServerComm::m_pubArrRecvBuf: %lu", AsNumber(m_recv.data()));
    log.Info("CAppServerComm::m_ulRecvBufSize: %lu", static_cast<unsigned long>(m_recv.size));
    log.Info("CAppServerComm::m_ulRecvPos: %lu", m_ulRecvPos);
    log.Info("CAppServerComm::m_pubArrSendBuf: %lu", AsNumber(m_send.data()));
    log.Info("CAppServerComm::m_ulSendBufSize: %lu", static_cast<unsigned long>(m_send.size));
    log.Info("CAppServerComm::m_ulSendPos: %lu", m_ulSendPos);
    log.Info("CAppServerComm::m_ulBytesToSend: %lu", static_cast<unsigned long>(m_ulBytesToSend));
    log.Info("CAppServerComm::m_pubArrTempBuf: %lu", AsNumber(m_temp.data()));
    log.Info("CAppServerComm::m_ulTempBufSize: %lu", static_cast<unsigned long>(m_temp.size));
    log.Info("CAppServerComm::m_ulPosStartTagBegin: %lu", static_cast<unsigned long>(m_ulPosStartTagBegin));
    log.Info("CAppServerComm::m_ulPosStartTagEnd: %lu", static_cast<unsigned long>(m_ulPosStartTagEnd));
    log.Info("CAppServerComm::m_ulPosStopTagEnd: %lu", static_cast<unsigned long>(m_ulPosStopTagEnd));
    log.Info("CAppServerComm::m_ulStopTagLen: %lu", static_cast<unsigned long>(m_ulStopTagLen));
    log.Info("CAppServerComm::m_eIsHTTP: %u", static_cast<unsigned>(m_eIsHTTP));
    log.Info("CAppServerComm::m_eIsKeepAlive: %u", static_cast<unsigned>(m_eIsKeepAlive));
    log.Info("CAppServerComm::m_eIsCompressed: %u", static_cast<unsigned>(m_eIsCompressed));
    log.Info("CAppServerComm::m_ulHTTPPacketLength: %lu", static_cast<unsigned long>(m_ulHTTPPacketLength));
    log.Info("CAppServerComm::m_ulXMLStartPos: %lu", static_cast<unsigned long>(m_ulXMLStartPos));
    log.Info("CAppServerComm::m_ubRestoreValue: %hu", static_cast<unsigned short>(m_ubRestoreValue));
    log.Info("CAppServerComm::m_szService: %s", m_szService);
    log.Info("CAppServerComm::m_szStopTag: %s", m_szStopTag);
    // The three texts are null before Init and after Exit, and a null must not reach "%s".
    log.Info("CAppServerComm::m_pszHTTPHeaderTemplate: %s", OrNA(m_pszHTTPHeaderTemplate.get()));
    log.Info("CAppServerComm::m_ulHTTPHeaderTemplateLength: %lu",
             static_cast<unsigned long>(m_ulHTTPHeaderTemplateLength));
    log.Info("CAppServerComm::m_pszHTTPStartIdentifyer: %s", OrNA(m_pszHTTPStartIdentifyer.get()));
    log.Info("CAppServerComm::m_ulHTTPStartIdentifyerLength: %lu",
             static_cast<unsigned long>(m_ulHTTPStartIdentifyerLength));
    log.Info("CAppServerComm::m_pszHTTPEndIdentifyer: %s", OrNA(m_pszHTTPEndIdentifyer.get()));
    log.Info("CAppServerComm::m_ulHTTPEndIdentifyerLength: %lu",
             static_cast<unsigned long>(m_ulHTTPEndIdentifyerLength));
}
