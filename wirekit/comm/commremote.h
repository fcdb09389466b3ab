#pragma once
// The socket transport of comm objects. A CCommRemoteClient connects to a
// comm server (directly or through a forwarding proxy, plainly or over TLS;
// compressed only through a proxy that asks for it) or adopts a socket that
// a listening server accepted, and then moves PCKT packets between its
// queues and the socket without ever blocking. The socket ticker calls its
// Handler whenever its socket has something to do. A CCommRemoteServer
// listens on a port and hands each accepted connection to an application
// callback, which normally turns it into a new CCommRemoteClient.
//
// Everything belongs to the thread whose comm context it uses.
#include <string>
#include <vector>

#include "basekit/foundation/threads/tick.h"
#include "wirekit/comm/commbase.h"
#include "wirekit/sockets/proxylocation.h"
#include "wirekit/export.h"

class SocketBase;

class WIREKIT_API CCommRemoteClient : public CCommRemoteClientBase {
public:
    CCommRemoteClient();
    // Frees the transfer buffers and every queued packet and closes the
    // socket; the connection leaves the thread's set.
    ~CCommRemoteClient() override;

    bool Handler() override { return Handler(nullptr); }
    // One pass of transfer. activity becomes true when packets moved, a
    // location record completed, or received packets wait to be handed on.
    bool Handler(bool* activity);
    const char* GetClassNameA() override { return "CCommRemoteClient"; }
    CCommRemoteClient* SocketClient() override { return this; }
    // The socket is connected or still connecting.
    bool IsConnected() override;
    bool Startup() override;
    bool Closedown() override;
    // Starts an outgoing connection; poll ConnectHandler until it reports
    // the connection.
    bool Connect() override;
    void Disconnect() override;
    bool ConnectHandler(bool& connected) override;
    // Adopts the socket the server just accepted (the server's slot is
    // emptied).
    bool SetConnectFromServer(CCommRemoteServerBase* server) override;
    // Not connected, or nothing left to write.
    bool IsFlushed() override;
    void SetEncryption(bool on) override;
    // Adopts a connected socket (socket becomes null). With
    // locationFromProxy the peer first sends the real client's location.
    virtual bool SetConnectFromSocket(SocketBase*& socket, bool locationFromProxy);

    // Connect through a forwarding proxy (empty host: directly); compress
    // makes that connection a compressed one.
    void SetProxy(const std::string& host, unsigned short port, bool compress);
    // A location announced as the first bytes of every connection (empty
    // host: none); a process that relays clients passes on theirs.
    void SetForwardLocation(const std::string& host, unsigned short port);

    // A packet is partly received or being written (also inside the
    // socket), a list of the comm object is not empty, or a location record
    // is still expected.
    bool NeedProcessing() const;
    // Ends the connection: closes the socket and leaves the thread's set.
    // Queued packets stay for the next connection.
    void ConnectExit();
    // Frees every packet queued in either direction.
    void EmptyQues();

    SocketBase* GetSocket() const { return m_socket; }
    // Ports of the local end and of the peer; 0 without a socket or when
    // the lookup fails.
    long GetLocalPort();
    long GetRemotePort();

    bool GetClientLocationFromProxyFlag() const { return m_locationFromProxy; }
    // The real client's address that a trusted forwarding proxy announced;
    // false when none is expected. While the record is incomplete it runs
    // one frame and one pass to read on (host empty and port 0 until then).
    bool GetClientLocationFromProxy(std::string& host, unsigned short& port);

    // The largest packet a connection accepts from its peer (default
    // 16 MiB); a header that announces more ends the connection. Compressed
    // connections accept blocks of this size plus 409 bytes, so they take
    // every packet a plain one does.
    static void SetMaxPacketSize(unsigned long size);
    static unsigned long GetMaxPacketSize();
    // A packet is received into a buffer that grows with the bytes that
    // came, not with the size its header announces. A connection whose
    // partial packet gains nothing for this long is ended (default 60 s).
    static void SetPartialPacketTimeout(uint32_t ms);
    static uint32_t GetPartialPacketTimeout();
    // The bytes all connections of the process may hold in partial packets
    // (default 256 MiB); a connection whose packet would pass it is ended.
    static void SetMaxPartialPacketBytes(uint64_t bytes);
    static uint64_t GetMaxPartialPacketBytes();
    // The bytes held in partial packets now.
    static uint64_t GetPartialPacketBytes();
    // IPv4 address texts of the forwarding proxies whose location records
    // are believed (default: loopback, "127.0.0.1"). An accepted connection
    // from any other peer skips the location phase: its first bytes must
    // be packets. Entries that are not address texts are logged and left
    // out.
    static void SetTrustedProxyAddresses(const std::vector<std::string>& addresses);
    static std::vector<std::string> GetTrustedProxyAddresses();
    // Whether an address (host byte order) is a trusted proxy.
    static bool IsTrustedProxy(unsigned long address);

    static constexpr long kSendIdle = 2000;
    static constexpr long kSendBusy = 2001;
    static constexpr long kRecvIdle = 1000;
    static constexpr long kRecvHeader = 1001;
    static constexpr long kRecvBody = 1002;
    // What one transfer step moves at most per direction, and the steps of
    // one pass.
    static constexpr unsigned long kStepBytes = 1024000;
    static constexpr int kStepsPerPass = 256;
    // Reads of less than this go through the read-ahead buffer.
    static constexpr unsigned long kReadAheadBytes = 16 * 1024;
    static constexpr uint32_t kLocationTimeoutMs = 15000;
    static constexpr uint32_t kForwardTimeoutMs = 30000;

private:
    bool ConnectInit();
    bool ForwardLocation();
    long Port(bool local);
    // Takes over an accepted socket; function names the caller in log lines.
    bool Adopt(SocketBase*& socket, bool encryption, bool locationExpected, const char* function);
    bool ReadLocation(bool* activity);
    // Ends the connection after a failure of the location phase.
    bool LocationFailed(const char* reason);
    bool PacketTransferHandler(bool& moved);
    // A transfer step could move nothing now: no packet is partly received
    // or being written, nothing is read ahead, queued or buffered in the
    // socket, and the connection has not reported new bytes.
    bool NothingToTransfer() const;
    // Takes the next packet of the outgoing list as the one being written,
    // dropping packets whose header does not validate; moved tells whether
    // the list changed. False on a send buffer left over.
    bool TakeNextSend(bool& moved);
    // Frees the packet being written once all of it went out.
    bool FinishSend();
    void PacketQueued() override;
    bool TakePacketAtOnce(SXPacket* packet) override;
    // The connection is idle and writable, so a new packet may go out
    // outside the passes.
    bool CanWriteAtOnce() const;
    // Writes the packet in flight and those of the outgoing list while
    // whole packets go out.
    void WriteWhileWhole();
    // Makes room for the next bytes of the packet being received.
    bool GrowRecvBuffer(unsigned long total);
    // Part of a packet is in, not all of it.
    bool PartialPacket() const;
    // The partial packet made no progress for too long.
    bool RecvStalled() const;
    bool TransferFailed();
    void DropPartialPacket();
    void FreeTransferBuffers();

    // Moves bytes read ahead into the packet being received, up to upTo.
    void TakeReadAhead(char* into, unsigned long upTo);

    SocketBase* m_socket = nullptr;
    // Small reads go through this buffer, so that one call takes a header
    // with its body, or several short packets; begin..end is not used yet.
    std::vector<char> m_readAhead;
    unsigned long m_readAheadBegin = 0;
    unsigned long m_readAheadEnd = 0;
    // The header of the packet being received, then the whole packet.
    char m_header[SXPacket::kHeaderSize];
    char* m_recvBuffer = nullptr;
    unsigned long m_recvCapacity = 0;
    // When the packet being received last gained bytes (monotonic ms).
    uint64_t m_recvProgressMs = 0;
    SXPacket* m_sendBuffer = nullptr;
    unsigned long m_recvCount = 0;
    unsigned long m_sentCount = 0;
    long m_sendState = kSendIdle;
    long m_recvState = kRecvIdle;
    bool m_encryption = false;
    std::string m_proxyHost;
    unsigned short m_proxyPort = 0;
    bool m_compressToProxy = false;
    bool m_locationFromProxy = false;
    std::string m_clientLocationHost;
    unsigned short m_clientLocationPort = 0;
    ProxyLocation m_location;
    unsigned long m_locationRead = 0;
    Tick m_locationStart{true};
    std::string m_forwardHost;
    unsigned short m_forwardPort = 0;
};

class CCommRemoteServerBase;
// Decides about a connection the server accepted; true when it took it.
typedef bool (*RemoteServerCallback)(CCommRemoteServerBase* server, void* context, long number);

class WIREKIT_API CCommRemoteServerBase : public CCommBaseServer {
public:
    CCommRemoteServerBase() = default;
    ~CCommRemoteServerBase() override = default;
    CCommRemoteServerBase(const CCommRemoteServerBase&) = delete;
    CCommRemoteServerBase& operator=(const CCommRemoteServerBase&) = delete;

    virtual const char* GetClassNameA() = 0;
    virtual bool StartListen() = 0;
    virtual void Close() = 0;
    virtual bool RemoteServerRunning() = 0;
    virtual bool Handler() = 0;
    virtual void SetEncryption(bool on, const std::string& privateKeyFile, const std::string& certificateFile) = 0;
    virtual bool GetEncryptionFlag() = 0;

    void SetPort(long port) { m_port = port; }
    long GetPort() const { return m_port; }
    // Without a callback every connection is rejected.
    void SetCallbackFunction(RemoteServerCallback callback, void* context, long number);
    bool ExecuteCallback();

protected:
    long m_port = 0;
    RemoteServerCallback m_callback = &RejectConnection;
    void* m_callbackContext = nullptr;
    long m_callbackNumber = 0;

private:
    static bool RejectConnection(CCommRemoteServerBase*, void*, long) { return false; }
};

class WIREKIT_API CCommRemoteServer : public CCommRemoteServerBase {
public:
    CCommRemoteServer() = default;
    // Closes the listening socket and a connection still in the slot.
    ~CCommRemoteServer() override;

    const char* GetClassNameA() override { return "CCommRemoteServer"; }
    // Listens on the port (0: one the system chooses, which GetPort then
    // reports), with a backlog of 50; never compressed.
    bool StartListen() override;
    void Close() override;
    // The listening socket is open.
    bool RemoteServerRunning() override;
    // Accepts up to 20 pending connections and offers each to the
    // callback; a connection the callback did not take is shut.
    bool Handler() override;
    void SetEncryption(bool on, const std::string& privateKeyFile, const std::string& certificateFile) override;
    bool GetEncryptionFlag() override { return m_encryption; }
    std::string GetPrivateKey() const { return m_privateKeyFile; }
    std::string GetCertificate() const { return m_certificateFile; }
    void SetReuseAddress(bool on) { m_reuseAddress = on; }
    // The local address that StartListen binds, a dotted IPv4 text; empty
    // (the default) for every address of the machine.
    void SetBindAddress(const std::string& ip) { m_bindAddress = ip; }
    // Accepted connections start with a location record from a forwarding
    // proxy (read only from trusted proxies).
    void SetClientLocationFromProxy(bool on) { m_clientLocationFromProxy = on; }
    bool GetClientLocationFromProxy() const { return m_clientLocationFromProxy; }
    // The connection just accepted, until the callback takes it.
    SocketBase*& GetConnectedSocket() { return m_acceptedSocket; }

    static constexpr int kConnectionsPerCall = 20;
    static constexpr int kBacklog = 50;

private:
    SocketBase* m_listenSocket = nullptr;
    SocketBase* m_acceptedSocket = nullptr;
    bool m_encryption = false;
    std::string m_privateKeyFile;
    std::string m_certificateFile;
    bool m_clientLocationFromProxy = false;
    bool m_reuseAddress = false;
    std::string m_bindAddress;
};
