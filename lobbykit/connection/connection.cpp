// common::Connection: the singleton, its state machine and messages, the
// accessors, practice play and the release of everything at the end.
#include "lobbykit/connection/connection.h"

#include <new>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/practice/appserveremulator.h"
#include "lobbykit/practice/upserver.h"
#include "platform/clock.h"
#include "wirekit/appserver/appserverrequest.h"
#include "wirekit/comm/commnode.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/sockets/socketticker.h"

namespace common {
namespace {

// Owns the client's links and drives them through one state machine, both for play over the
// network and for practice inside the process. A message starts an attempt: its handler first has
// Release drop the links made before, then new ones are built. Tick runs the current state's
// function once per call and turns a false result into a message and the Error state. Once a link
// is up, Idle keeps pumping whatever objects exist, and Release takes down what is left, users
// before the objects they point to.
ZR_MODULE_LOG(Logger, "common.connection")

}  // namespace

void Connection::Announce(const char* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

Connection& Connection::Instance() {
    static Connection connection;
    return connection;
}

// The states are registered and Idle is set before the two subscriptions, so a handler that runs
// finds a machine able to take SetState.
Connection::Connection() : m_hookup(new msgcoord::SubscriptionHookup<Connection>(this)) {
    m_states.Init(this);
    m_states.AddState(&Connection::Idle);
    m_states.AddState(&Connection::ChooseClusterNode);
    m_states.AddState(&Connection::ConnectToMainServer);
    m_states.AddState(&Connection::ConnectToMainServerPoll);
    m_states.AddState(&Connection::GetUserProcessPoll);
    m_states.AddState(&Connection::ConnectToProcessPoll);
    m_states.AddState(&Connection::ConnectToUserhandler);
    m_states.AddState(&Connection::ConnectToUserhandlerPoll);
    m_states.AddState(&Connection::Error);
    m_states.SetState(&Connection::Idle);
    m_hookup->Subscribe("Connection.ConnectRemote", &Connection::OnConnectRemote);
    m_hookup->Subscribe("Connection.ConnectLocal", &Connection::OnConnectLocal);
}

// The subscriptions end first; the owned objects follow in their own order,
// without waiting for the peer.
Connection::~Connection() {
    m_hookup.reset();
    Release(false);
}

bool Connection::Tick() {
    const auto state = m_states.GetCurrentState();
    if (state && !(this->*state)()) {
        Announce(m_connectedToUserProcess ? "Disconnected" : "UnableToConnect");
        // This comes after the state function has returned, so it overrides a state the failing
        // function set itself: ChooseClusterNode switches to Idle before it returns false, yet the
        // connection ends in Error.
        m_states.SetState(&Connection::Error);
    }
    return true;
}

// Succeeds so that Tick announces a failure once and not again on each later call.
bool Connection::Error() { return true; }

// Pumps what an attempt left behind: the comm object of network play, or the emulator and the user
// process of practice. With none of them it succeeds and does nothing.
bool Connection::Idle() {
    if (m_comm && !m_comm->Handler()) return Logger().Error("Connection::Idle(): Connection error!");
    if (m_emulator && !m_emulator->Tick()) return false;
    if (m_localServer) return m_localServer->Ticker() != 0;
    return true;
}

AppServerRequest& Connection::GetAppServerRequest() {
    // Release destroys this object and ChooseNode replaces it, so a reference handed out here must
    // not be kept across either.
    if (!m_appServerRequest) m_appServerRequest = std::make_unique<AppServerRequest>();
    return *m_appServerRequest;
}

bool Connection::PeekInfoNodeItem(const char* keyword) {
    if (!m_infoNode || !keyword || !m_infoNode->SnoopIsDataAvailable()) return false;
    if (!m_infoNode->SnoopRecvNDRXPacket()) {
        // A packet at the head that does not read would hold back every
        // reply behind it for good.
        if (m_infoNode->SnoopDeletePacket()) {
            Logger().Error("Connection::PeekInfoNodeItem(): Dropped a packet on the info node that cannot be read");
        }
        return false;
    }
    const bool found = m_infoNode->recvNDRX.FindItem(keyword) != 0;
    m_infoNode->SnoopFreeNDRX();
    return found;
}

// ---- messages ----

void Connection::OnConnectRemote(const msgcoord::Message::ArgumentList&) {
    // ChooseNode reads this flag later, from a tick; without it the attempt would stop in Idle
    // once a node is chosen. Success is not announced here because the first test has only just
    // been sent.
    m_connectToMainServer = true;
    const InitParams& params = InitParams::Instance();
    if (!InitRemote(params.mainServerHosts, static_cast<int>(params.mainServerPort), params.appServerHosts,
                    static_cast<int>(params.appServerPort), params.proxyConfig)) {
        Logger().Error("CasinoBusiness::InitConnection: Unable to create connection");
        Announce("Connection.Failed");
    }
}

void Connection::OnConnectLocal(const msgcoord::Message::ArgumentList&) {
    ConfigMainXrs& config = ConfigMainXrs::Instance();
    if (!InitLocal(config.GetInitialForFunMoney(), config.GetMinimumForFunMoney())) {
        Logger().Error("CasinoBusiness::InitForFunMode: Unable to create connection.");
        Announce("Connection.Failed");
        return;
    }
    Announce("Connection.Done");
}

// ---- practice play ----

bool Connection::InitLocal(xmoney initialMoney, xmoney minimumMoney) {
    Release(true);
    // Practice play runs in Idle: an attempt to reach the casino that was
    // under way ends with the links it made.
    m_states.SetState(&Connection::Idle);
    m_localServer = std::make_unique<UPServer>();
    m_emulator = std::make_unique<AppServerEmulator>();
    m_appServerRequest = std::make_unique<AppServerRequest>();
    if (!m_emulator->Init(*m_appServerRequest)) {
        return Logger().Error("Connection::InitLocal: Failed to init application server emulator.");
    }
    // The request is handed a raw pointer to the emulator, so the emulator has to outlive it;
    // Release exits and deletes the request first.
    if (!m_appServerRequest->RegisterLoopBack(m_emulator.get())) {
        return Logger().Error("Connection::InitLocal: Failed to setup loop back.");
    }
    m_localServer->SetForFunCash(initialMoney);
    m_localServer->SetMinForFunCash(minimumMoney);
    if (!m_localServer->StartUp(kPracticeServerNumber, kPracticeNodeId)) {
        return Logger().Error("Connection::InitLocal: Failed to start up local user-process");
    }
    m_infoNode = std::make_unique<CCommNode>(false, "InfoNode");
    m_infoNode->SetId(kPracticeNodeId);
    m_infoNode->SetObjName("ClientInfoNode");
    if (!m_infoNode->InitCommNode(CNODE_CLIENT)) return false;
    m_infoNode->recvNDRX.RestartMode(1);
    Announce("Connection.ConnectedToAppServer");
    Announce("Connection.ConnectedToUserProcess");
    m_connectedToUserProcess = true;
    m_connectedToAppServer = true;
    return true;
}

// ---- the end ----

void Connection::Exit() { Release(true); }

void Connection::Release(bool drain) {
    // Counts once per call, even when both links go, and also for an idle request that
    // GetAppServerRequest made on demand.
    if (m_appServerRequest || m_infoNode) ++m_droppedLinks;
    if (m_appServerRequest) {
        if (!m_appServerRequest->Exit()) Logger().Error("Connection::Exit(): Failed to exit request object.");
        m_appServerRequest.reset();
    }
    if (m_emulator && !m_emulator->Exit()) Logger().Error("Connection::Exit(): Failed to exit emulator.");
    if (m_comm) {
        if (drain) DrainCommObject();
        m_comm->Disconnect();
        m_comm.reset();
        // Connect answers CONNECT_OK as long as this is set, so a stale true would make the next
        // comm object pass as connected at once.
        m_connected = false;
    }
    if (m_localServer) m_localServer->ShutDown();
    m_localServer.reset();
    m_emulator.reset();
    m_infoNode.reset();
    m_clusterNodes.clear();
}

// A peer that stops reading would keep the queue full for good: what is not
// sent within kExitDrainMs of the clock is dropped with the connection.
void Connection::DrainCommObject() {
    const ::Tick start(true);
    for (;;) {
        // The result is not looked at: on a broken link the loop ends through IsFlushed or the
        // clock.
        m_comm->Handler();
        SocketTicker(0, *m_comm);
        char* data = nullptr;
        unsigned long size = 0;
        while (m_comm->RecvRawData(data, size)) delete[] data;
        // Checked before the clock, so a queue that empties in the last pass ends without the
        // warning.
        if (m_comm->IsFlushed()) return;
        if (start.Elapsed() >= kExitDrainMs) {
            Logger().Warning("Connection::Exit(): Data still unsent after %lu ms, closing the connection.",
                             static_cast<unsigned long>(kExitDrainMs));
            return;
        }
        platform::Sleep(1);
    }
}

}  // namespace common
