#pragma once
// common::Connection: how the client reaches the casino, or the practice
// servers in its own process.
//
// Real money: InitRemote pairs every proxy with every cluster node, shuffles
// the pairs and asks each pair's application server "APPMODUser.AllowLogin"
// (one new test per tick, a further one after 3 s without an answer) until
// a node allows the log-in; that node's application-server request stays
// the connection's. When asked to (the "Connection.ConnectRemote" message),
// the connection then opens the comm connection to the node's main server,
// learns from it where the player's user process runs ("UserProcess=
// <host>:<port>"), and connects there; or, for a node that is a user handler
// itself, connects to the node directly. It opens the information node
// "ClientInfoNode" on that link and answers the peer's "Ping" keep-alives.
//
// Practice ("Connection.ConnectLocal"): the practice user process and
// application server of practice/ run in this process; the information node
// and the application-server request reach them without a network. It ends
// an attempt to reach the casino that is under way (or one that failed):
// practice play runs in Idle.
//
// Every outcome is a message ("Connection.ConnectedToAppServer",
// "Connection.ConnectedToUserProcess", "UnableToConnect", "Disconnected",
// "Connection.Done", "Connection.Failed"); the connection shows nothing. Its
// state machine runs from Tick, which the business tick calls once per frame
// right after the task manager. A failed state ends in Error until InitRemote
// (another "Connection.ConnectRemote") starts over on fresh links.
//
// Everything belongs to the main thread.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "basekit/foundation/formats/xmoney.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/foundation/threads/tick.h"
#include "lobbykit/config/proxyconfig.h"
#include "lobbykit/export.h"
#include "lobbykit/tasks/statemachine.h"

class AppServerRequest;
class CCommNode;
class CCommRemoteClient;
struct SXPacket;
struct SXPacketCNode;

namespace common {

class AppServerEmulator;
class ConnectionTestPeer;
class UPServer;

class LOBBYKIT_API Connection {
public:
    // The result of one poll of a connection being made.
    enum CONNECT_RESULT { CONNECT_PENDING = 0, CONNECT_OK = 1, CONNECT_FAILED = 2 };
    enum ERROR_TYPE {
        ERROR_NONE = 0,
        ERROR_CASINO_FULL = 1,  // the main server gave no user process ("YouMayNotGetProcess")
    };

    // The service that tests whether a node lets the player log in.
    static constexpr char kAllowLoginService[] = "APPMODUser.AllowLogin";
    // A further node is tested after this long without an answer.
    static constexpr uint32_t kRetestMs = 3000;
    // The cluster test gives up this long after the last test was sent.
    static constexpr uint32_t kAnswerTimeoutMs = 30000;
    // Polls of a connection still being made that are allowed (the next
    // fails), and empty polls while waiting for the user process's address.
    static constexpr long kConnectPolls = 2000;
    // Exit sends what is queued for at most this long.
    static constexpr uint32_t kExitDrainMs = 5000;
    // The information node of practice play and its user process.
    static constexpr long kPracticeNodeId = 1111;
    static constexpr long kPracticeServerNumber = 111111;

    // The connection of the process: made on first use, destroyed at exit.
    static Connection& Instance();
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Starts a real-money connection: the hosts of serverHosts (separated
    // by blanks or '+') are paired with the proxies of the main-server
    // record of proxyConfig and tested; the application server is asked on
    // appServerPort of every server host (appServerHosts is not used). A
    // second call first releases what the first made and forgets its error
    // type. False (logged) when no pair could be tested.
    bool InitRemote(const std::string& serverHosts, int serverPort, const std::string& appServerHosts,
                    int appServerPort, ProxyConfig proxyConfig);
    // Runs the current state; always true.
    bool Tick();
    // Releases the request, the practice servers, the comm connection (after
    // sending what is queued, for at most kExitDrainMs of the clock), the
    // information node and the nodes under test. Flags and state stay.
    void Exit();

    // The node for the player session's requests; null until the user
    // process (or the practice user process) is reached.
    CCommNode* GetInfoNode() const { return m_infoNode.get(); }
    // The comm connection to the main server, then to the user process or
    // user handler; null before and in practice play.
    CCommRemoteClient* GetCommObject() const { return m_comm.get(); }
    // The application-server request of the chosen node (the loop-back one
    // in practice play). Before there is one, an idle request that the
    // connection owns from then on.
    AppServerRequest& GetAppServerRequest();

    // Set on reaching the user process, the user handler or the practice
    // user process, and never cleared.
    bool IsConnectedToUserprocess() const { return m_connectedToUserProcess; }
    // Set when a node was chosen or practice play set up; never cleared.
    bool IsConnectedToAppServer() const { return m_connectedToAppServer; }
    // The chosen node is a user handler (server type 2).
    bool ToUserHandler() const { return m_serverType == 2; }
    // Whether the packet waiting on the information node holds an item
    // with that keyword; the packet stays queued for its reader.
    bool PeekInfoNodeItem(const char* keyword);

    // How many times the links that requests travel on (the information
    // node, the application-server request) were dropped: InitRemote and
    // InitLocal drop those of the connection before, Exit drops them. A
    // reply awaited on a dropped link never comes.
    unsigned long GetDroppedLinks() const { return m_droppedLinks; }

    ERROR_TYPE GetErrorType() const { return m_errorType; }
    // A flag for the other business objects; the connection never reads it.
    void SetOnline(bool online) { m_online = online; }
    bool IsOnline() const { return m_online; }
    bool IsOffline() const { return !m_online; }

private:
    friend class ConnectionTestPeer;

    // One (server, proxy) pair under test; the request is null until its
    // test starts.
    struct ClusterNode {
        std::string proxyHost;
        std::string serverHost;
        std::unique_ptr<AppServerRequest> request;
    };

    Connection();

    // The states, registered in this order (indices 0 to 8).
    bool Idle();
    bool ChooseClusterNode();
    bool ConnectToMainServer();
    bool ConnectToMainServerPoll();
    bool GetUserProcessPoll();
    bool ConnectToProcessPoll();
    bool ConnectToUserhandler();
    bool ConnectToUserhandlerPoll();
    bool Error();

    // Sets practice play up with these amounts for the practice user process.
    bool InitLocal(xmoney initialMoney, xmoney minimumMoney);
    // Starts the test of the first pair without one; a pair whose test cannot
    // start is dropped and the next is tried.
    void TestNextClusterNode();
    // The node whose answer allows the log-in becomes the connection's.
    bool ChooseNode(std::list<ClusterNode>::iterator chosen, int32_t serverType);
    bool CreateConnectionToServer(bool userHandler);
    CONNECT_RESULT Connect();
    // One poll of ConnectToMainServerPoll, ConnectToProcessPoll and
    // ConnectToUserhandlerPoll while the connection is made: true to poll
    // again; false (logged) on failure or after kConnectPolls pending polls.
    // connected tells whether it was made.
    bool PollConnect(bool& connected, const char* timeoutText, const char* failedText);
    // The user process or user handler is reached: the information node,
    // then Idle and the message. False (failureText logged) without a node.
    bool ReachedUserProcess(const char* failureText, bool addPingResponder);
    bool CreateInfoNode();
    void SetErrorType(ERROR_TYPE type) { m_errorType = type; }
    // Warns once per connection made that the log-in link is not encrypted.
    void WarnIfUnencrypted();
    // Drops and deletes everything Exit releases; with drain the comm
    // object first sends what is queued (DrainCommObject).
    void Release(bool drain);
    // Sends what is queued on the comm object, for at most kExitDrainMs.
    void DrainCommObject();

    // Sends the message (no arguments) to its subscribers.
    static void Announce(const char* name);
    void OnConnectRemote(const msgcoord::Message::ArgumentList& arguments);
    void OnConnectLocal(const msgcoord::Message::ArgumentList& arguments);

    // Answers the peer's "Ping" on the comm object and drops the packet.
    static bool PingResponder(SXPacket* packet, SXPacketCNode* nodePacket, bool& keep, void* context);

    std::list<ClusterNode> m_clusterNodes;
    ::Tick m_lastTestStarted{true};
    ::Tick m_lastTestSent{true};
    long m_serverType = 0;
    bool m_connectToMainServer = false;
    std::unique_ptr<AppServerRequest> m_appServerRequest;
    std::unique_ptr<CCommNode> m_infoNode;
    bool m_connected = false;
    std::unique_ptr<CCommRemoteClient> m_comm;
    std::string m_serverHost;
    long m_serverPort = 0;
    long m_appServerPort = 0;
    ProxyConfig::Settings m_proxySettings;  // of the main server
    long m_pollCounter = 0;
    std::string m_userProcessHost;
    long m_userProcessPort = 0;
    std::unique_ptr<UPServer> m_localServer;
    std::unique_ptr<AppServerEmulator> m_emulator;
    ERROR_TYPE m_errorType = ERROR_NONE;
    zr2::common::StateMachine<Connection> m_states;
    bool m_connectedToUserProcess = false;
    bool m_connectedToAppServer = false;
    bool m_online = true;
    std::unique_ptr<msgcoord::SubscriptionHookup<Connection>> m_hookup;
    ::Tick m_connectedAt{true};
    unsigned long m_droppedLinks = 0;
};

}  // namespace common
