#pragma once
// Answers the player-history requests that arrive on a table's history
// request node. The file database keeps no history, so its answers are
// empty lists.
#include "basekit/foundation/formats/ndrx.h"
#include "common/export.h"

class CCommNode;
class CDBConn;

class COMMON_API CPlayerHistoryServer {
public:
    CPlayerHistoryServer() = default;
    CPlayerHistoryServer(const CPlayerHistoryServer&) = delete;
    CPlayerHistoryServer& operator=(const CPlayerHistoryServer&) = delete;
    virtual ~CPlayerHistoryServer() = default;

    long Init(CDBConn* db, CCommNode* node);
    // One request item (its values: command, customer id when custId is -1,
    // parameters); 0 when a value is missing or the answer fails.
    long HandleCmd(CNDRX* request, long custId);

private:
    long SendSessions(long custId);
    long FetchSendSessionData(long custId, unsigned long sessionId);
    // Opens the private "PlayerHistory" block of the answer for custId.
    bool OpenAnswer(long custId);

    CDBConn* db_ = nullptr;
    CCommNode* node_ = nullptr;
};
