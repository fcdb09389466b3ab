#pragma once
// common::UPServer: the user process of practice play, in the client
// itself. It serves the requests that the player session sends on the
// information node (name checks, registration, log-in, user information,
// name and password changes, log-out, the lobby's table requests) from the
// users of the local file database ("c2user.db" in the current folder).
//
// Its node "InfoNode" (object name "UserProcessInfoNode", server type)
// answers the client node of the same name and id in the same thread; the
// connection ticks it once per business tick. Passwords go to the database
// as the requests carry them (the database keeps only their hashes) and
// never reach a log line or a reply.
#include <memory>

#include "basekit/foundation/formats/xmoney.h"
#include "db/dbconn.h"
#include "db/records/c2dbuser.h"
#include "lobbykit/export.h"

class CCommNode;
class CNDRX;

namespace common {

class LOBBYKIT_API UPServer {
public:
    UPServer();
    // The node and the database belong to one server: no copies.
    UPServer(const UPServer&) = delete;
    UPServer& operator=(const UPServer&) = delete;
    virtual ~UPServer();

    // The start money that a new practice player's log-in adds to a balance
    // at or below the minimum (5000 and 0 by default; nothing above it). A
    // player is new until that log-in is stored: his record, made by a
    // registration here, says so (userrecord::StartCashOwed), also in a
    // later run when the run that made it ended first.
    void SetForFunCash(const xmoney& amount) { m_initialCash = amount; }
    void SetMinForFunCash(const xmoney& amount) { m_minimumCash = amount; }

    // Opens the node with nodeId (the first argument is not used) and
    // connects the database. Non-zero when the database connected; 0 when
    // the node or the database could not be set up.
    long StartUp(long unused, long nodeId);
    // Serves at most one waiting packet: every request it holds gets a
    // reply packet of its own. Always 1.
    long Ticker();
    // Leaves the database. Always 1.
    long ShutDown();

protected:
    // The database the server works on; a test gives its own.
    virtual std::unique_ptr<CDBConn> CreateDatabase();

private:
    void NodeProcessingPreLogin();
    void NodeProcessingPostLogin();
    // The packet on the node, taken into its receive container; false
    // (logged for caller) when there is none or it cannot be read.
    bool ReceivePacket(const char* caller);
    // Whether the received packet holds a request, searched from wherever
    // the last search left off.
    bool FindRequest(const char* keyword);

    void UsernameCheck(bool beforeLogin);
    // Before log-in.
    void PreLogin();
    void PreMachineIP();
    void PreSetUserInfo();
    void PreProductId();
    // After log-in.
    void PostGetUserInfo();
    void PostNamePassChange();
    void PostSetUserInfo();
    void AnswerSuccess(const char* request, const char* caller);
    void AnswerOne(const char* request, const char* caller);

    // A reply packet: started with its first item, then sent.
    bool StartReply(const char* keyword, const char* caller);
    void SendReply(const char* caller);
    void AddMessage(const char* text);
    void AddSuccess();
    // Logs every queued database error; the first goes into the reply as
    // its "Message".
    void SendDbError(const char* caller);

    CNDRX& Request();
    CNDRX& Reply();

    std::unique_ptr<CCommNode> m_infoNode;
    std::unique_ptr<CDBConn> m_db;
    long m_loginState = 0;  // 0 before a successful log-in, 1 after it
    unsigned long m_userId;  // -1 until a name check or a log-in sets it
    c2dbUser m_user;
    unsigned long m_productId = 0;
    xmoney m_initialCash{5000};
    xmoney m_minimumCash{0};
};

} // namespace common
