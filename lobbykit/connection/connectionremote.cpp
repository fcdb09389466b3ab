// common::Connection: the comm connections of real-money play, to the main
// server, then to the user process or user handler, with the information
// node and the answers to the peer's keep-alives.
#include <cstring>

#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/connection/serveranswers.h"
#include "wirekit/comm/commnode.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/comm/packet.h"
#include "wirekit/sockets/socketbase.h"

namespace common {
namespace {

// Takes a chosen node to a working player link, one step per tick. For server type 1 the states
// connect to the main server, read the user process's address from it, drop that link and connect
// to the address; for type 2 they connect to the node itself. Both paths meet in
// ReachedUserProcess, which makes the information node and returns to Idle. The states share
// m_comm, m_connected and m_pollCounter, so a step that starts a new link or a new wait relies on
// them being reset. Failures return false to Tick and leave the objects for Release.
ZR_MODULE_LOG(Logger, "common.connection")

// The user process's keep-alive and the answer to it: "Ping" with its zero.
constexpr char kPing[] = "Ping";
// 5 bytes: four letters and the ending zero, which the comparison in PingResponder and the answer
// both include.
constexpr unsigned long kPingSize = sizeof kPing;

}  // namespace

// Builds the link to m_serverHost for both kinds of node. The connection is only begun here; the
// poll states finish it through ConnectHandler, so true does not mean connected.
bool Connection::CreateConnectionToServer(bool userHandler) {
    m_comm = std::make_unique<CCommRemoteClient>();
    m_comm->SetLogFileName("COMM.LOG");
    m_comm->SetLog(false);
    m_comm->SetRemoteLocation(m_serverHost.c_str(), m_serverPort);
    m_comm->SetInAckMode(false);
    m_comm->SetOutAckMode(false);
    m_comm->SetPacketTypes(true, userHandler);
    m_comm->SetObjName("ClientCommToServer");
    const ProxyConfig::Settings& proxy = m_proxySettings;
    if (proxy.useProxy) {
        m_comm->SetProxy(proxy.host, static_cast<unsigned short>(proxy.port), proxy.compress);
        if (proxy.secure) m_comm->SetEncryption(true);
    }
    if (!m_comm->Startup()) return Logger().Error("Connection::CreateConnectionToServer: Startup failed.");
    if (!m_comm->Connect()) return Logger().Error("Connection::CreateConnectionToServer: Connect failed.");
    const auto serverPort = static_cast<unsigned long>(m_serverPort);
    if (proxy.useProxy && proxy.secure) {
        Logger().Info("Connecting to server %s:%lu (using secure connection to proxy %s:%lu, use compression: %d)",
                      m_serverHost.c_str(), serverPort, proxy.host.c_str(), static_cast<unsigned long>(proxy.port),
                      static_cast<int>(proxy.compress));
    } else if (proxy.useProxy) {
        Logger().Info("Connecting to server %s:%lu (using proxy %s:%lu, use compression: %d)", m_serverHost.c_str(),
                      serverPort, proxy.host.c_str(), static_cast<unsigned long>(proxy.port),
                      static_cast<int>(proxy.compress));
    } else {
        Logger().Info("Connecting to server %s:%lu", m_serverHost.c_str(), serverPort);
    }
    // The main-server link is only used to learn the user process's address, so on that path the
    // warning is left to GetUserProcessPoll.
    if (userHandler) WarnIfUnencrypted();
    return true;
}

// The log-in travels on the link to the user process or user handler; the
// peer decides what it speaks, and only a secure proxy encrypts it.
void Connection::WarnIfUnencrypted() {
    if (m_proxySettings.useProxy && m_proxySettings.secure) return;
    Logger().Warning(
        "Connection: The link to the user process is not encrypted (no secure proxy is set); the "
        "log-in travels in the clear.");
}

// ConnectHandler reports through m_connected; once that is true, later calls answer from the flag.
// A missing comm object is a failure, which is how an attempt ends when Exit released the object
// between two ticks.
Connection::CONNECT_RESULT Connection::Connect() {
    if (m_connected) return CONNECT_OK;
    if (!m_comm || !m_comm->ConnectHandler(m_connected)) return CONNECT_FAILED;
    return m_connected ? CONNECT_OK : CONNECT_PENDING;
}

bool Connection::PollConnect(bool& connected, const char* timeoutText, const char* failedText) {
    connected = false;
    switch (Connect()) {
    case CONNECT_PENDING:
        // Compared before it is raised, counting from 0: a pending poll passes while the old value
        // is at most 2000 and fails when it is 2001.
        if (m_pollCounter++ <= kConnectPolls) return true;
        return Logger().Error("%s", timeoutText);
    case CONNECT_FAILED: return Logger().Error("%s", failedText);
    case CONNECT_OK: break;
    }
    connected = true;
    return true;
}

bool Connection::ConnectToMainServer() {
    if (!CreateConnectionToServer(false)) return false;
    m_pollCounter = 0;
    m_states.SetState(&Connection::ConnectToMainServerPoll);
    return true;
}

bool Connection::ConnectToMainServerPoll() {
    bool connected = false;
    if (!PollConnect(connected,
                     "Connection::ConnectToMainServerPoll: Network timeout, unable to connect to main-server.",
                     "Connection::ConnectToMainServerPoll: Network error, unable to connect to main-server.")) {
        return false;
    }
    if (!connected) return true;
    m_connectedAt = ::Tick(true);
    m_states.SetState(&Connection::GetUserProcessPoll);
    // The counter is shared by the poll states; polls spent on connecting must not shorten the
    // wait for the address.
    m_pollCounter = 0;
    return true;
}

bool Connection::GetUserProcessPoll() {
    if (!m_comm || !m_comm->IsConnected()) {
        return Logger().Error("Connection::GetUserProcessPoll(): Is not connected to main-server!");
    }
    if (!m_comm->Handler()) return Logger().Error("Connection::GetUserProcessPoll(): Connection error!");
    bool haveAddress = false;
    char* data = nullptr;
    unsigned long size = 0;
    // Takes at most one packet per tick. The received buffer is this function's to delete, and
    // host and port have been filled in by then.
    if (m_comm->RecvRawData(data, size)) {
        std::string host;
        long port = 0;
        const connection::MainServerAnswer answer = connection::ReadMainServerAnswer(data, size, host, port);
        delete[] data;
        if (answer == connection::MainServerAnswer::Refused) {
            // Set before the failure is returned, so GetErrorType tells the reason by the time
            // Tick announces it.
            SetErrorType(ERROR_CASINO_FULL);
            return Logger().Error(
                "Connection::GetUserProcessPoll(): The casino has reached its maximum number of players. Please try "
                "again later.");
        }
        if (answer == connection::MainServerAnswer::UserProcess) {
            m_userProcessHost = host;
            m_userProcessPort = port;
            haveAddress = true;
        }
    }
    if (!haveAddress) {
        // An answer that is neither a refusal nor an address counts as an empty poll too. From 0
        // the counter lets 2000 such polls pass; the next fails.
        if (m_pollCounter++ != kConnectPolls) return true;
        return Logger().Error("Connection::ConnectToMainServerPoll: Network timeout, retrieve user-process info.");
    }

    m_comm->Disconnect();
    m_comm.reset();
    // Without this, Connect would take the new link for a finished one on its first poll.
    m_connected = false;
    m_comm = std::make_unique<CCommRemoteClient>();
    // Registered before the link starts, so a "Ping" can be answered as soon as packets arrive.
    m_comm->AddPacketCallbackRecv(&Connection::PingResponder, this);
    m_comm->SetRemoteLocation(m_userProcessHost.c_str(), m_userProcessPort);
    const ProxyConfig::Settings& proxy = m_proxySettings;
    const char* host = m_userProcessHost.c_str();
    const int port = static_cast<int>(m_userProcessPort);
    const auto proxyPort = static_cast<unsigned long>(proxy.port);
    if (proxy.useProxy && proxy.secure) {
        Logger().Info("Connecting to user process IP:%s Port:%d (using secure connection to proxy %s:%lu)\n", host,
                      port, proxy.host.c_str(), proxyPort);
    } else if (proxy.useProxy) {
        Logger().Info("Connecting to user process IP:%s Port:%d (using proxy %s:%lu)\n", host, port, proxy.host.c_str(),
                      proxyPort);
    } else {
        Logger().Info("Connecting to user process IP:%s Port:%d\n", host, port);
    }
    if (proxy.useProxy) {
        Logger().Info("Userprocess is using proxy at: %s:%lu\n", proxy.host.c_str(), proxyPort);
        m_comm->SetProxy(proxy.host, static_cast<unsigned short>(proxy.port), proxy.compress);
        if (proxy.secure) m_comm->SetEncryption(true);
    }
    m_comm->SetObjName("ClientCommToUserProcess");
    m_comm->SetPacketTypes(true, true);
    if (!m_comm->Startup()) {
        return Logger().Error("Connection::GetUserProcessPoll(): (user-process connection) Unable to call Startup.");
    }
    if (!m_comm->Connect()) {
        return Logger().Error("Connection::GetUserProcessPoll(): (user-process connection) Unable to call Connect.");
    }
    WarnIfUnencrypted();
    m_pollCounter = 0;
    m_states.SetState(&Connection::ConnectToProcessPoll);
    return true;
}

bool Connection::ConnectToProcessPoll() {
    bool connected = false;
    if (!PollConnect(connected, "Connection::ConnectToProcessPoll: Network timeout, unable to connect to user-process.",
                     "Connection::ConnectToProcessPoll: Network error, unable to connect to user-process.")) {
        return false;
    }
    // Nothing more is done while the connection is pending. The false keeps the responder from
    // being added a second time: GetUserProcessPoll already registered it on this comm object.
    return !connected || ReachedUserProcess("Connection::ConnectToProcessPoll: Failed to create info-node.", false);
}

bool Connection::ConnectToUserhandler() {
    if (!CreateConnectionToServer(true)) return false;
    m_pollCounter = 0;
    m_states.SetState(&Connection::ConnectToUserhandlerPoll);
    return true;
}

bool Connection::ConnectToUserhandlerPoll() {
    bool connected = false;
    if (!PollConnect(connected,
                     "Connection::ConnectToUserhandlerPoll: Network timeout, unable to connect to userhandler.",
                     "Connection::ConnectToUserhandlerPoll: Network error, unable to connect to userhandler.")) {
        return false;
    }
    // CreateConnectionToServer adds no responder, so this path asks for it here.
    return !connected || ReachedUserProcess("ConnectToUserhandlerPoll: Failed to create info-node.", true);
}

bool Connection::ReachedUserProcess(const char* failureText, bool addPingResponder) {
    // The node comes first: without it the state stays as it is and the failure goes to Tick, with
    // no message that the user process was reached.
    if (!CreateInfoNode()) return Logger().Error("%s", failureText);
    if (addPingResponder) m_comm->AddPacketCallbackRecv(&Connection::PingResponder, this);
    m_states.SetState(&Connection::Idle);
    Announce("Connection.ConnectedToUserProcess");
    m_connectedToUserProcess = true;
    m_pollCounter = 0;
    return true;
}

bool Connection::CreateInfoNode() {
    // Kept local until InitCommNode succeeds, so GetInfoNode does not hand out a node that failed
    // to start here.
    auto node = std::make_unique<CCommNode>(false, "InfoNode");
    unsigned long id = static_cast<unsigned long>(m_userProcessPort);
    if (m_serverType == 2) {
        // A user handler tells its clients apart by a random high half and
        // the port of the client's end of the link.
        unsigned long address = 0;
        unsigned short localPort = 0;
        SocketBase* socket = m_comm ? m_comm->GetSocket() : nullptr;
        if (!socket || !socket->GetAddressPort(address, localPort, true)) {
            return Logger().Error("CreateInfoNode: error getting local socket address");
        }
        // The cast cuts the id to 32 bits, dropping what the shift pushed higher. With a random
        // 0x1234 and port 50000 (0xC350) the id is 0x1234C350.
        id = static_cast<uint32_t>((xRandForFun() << 16) | localPort);
    }
    node->SetId(id);
    node->SetObjName("ClientInfoNode");
    if (!node->InitCommNode(CNODE_CLIENT)) {
        return Logger().Error("Connection::CreateInfoNode: (casinoserver connection) InitCommNode failed.");
    }
    node->recvNDRX.RestartMode(1);
    m_infoNode = std::move(node);
    return true;
}

// Packets that do not match leave keep untouched; a match clears it after the answer. The result
// is true in both cases.
bool Connection::PingResponder(SXPacket* packet, SXPacketCNode*, bool& keep, void* context) {
    unsigned char type = 0;
    unsigned long size = 0;
    void* payload = nullptr;
    // The size is checked before memcmp, so the comparison stays within the payload and only one
    // of exactly 5 bytes can match.
    if (!packet || !packet->GetPacketType(type) || type != PACKET_TYPE_RAW || !packet->GetPacketSize(size) ||
        size != SXPacket::kHeaderSize + kPingSize || !packet->GetDataPtr(payload) ||
        std::memcmp(payload, kPing, kPingSize) != 0) {
        return true;
    }
    auto* self = static_cast<Connection*>(context);
    if (self->m_comm) self->m_comm->SendRawData(kPing, kPingSize, true, true);
    keep = false;
    return true;
}

}  // namespace common
