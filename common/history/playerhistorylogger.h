#pragma once
// Writes what happens to each player at a table (entering, leaving,
// crashing, new rounds, the order of bet clicks) into the database's player
// history. With the game's history flag 0 (the file database) every call
// succeeds without effect.
#include <list>
#include <string>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/formats/xmoney.h"
#include "common/export.h"

class CDBConn;

struct COMMON_API SPlayerSessionPair {
    long custId;
    long playerSessionId;
};

class COMMON_API CPlayerHistoryLogger {
public:
    static constexpr long kMaxBetClicks = 100;

    CPlayerHistoryLogger();
    CPlayerHistoryLogger(const CPlayerHistoryLogger&) = delete;
    CPlayerHistoryLogger& operator=(const CPlayerHistoryLogger&) = delete;
    virtual ~CPlayerHistoryLogger() = default;

    long Init(CDBConn* db, const CGameLink& link, long seats);
    // Ends the table session; 0 without logging.
    long Exit();
    long LogEnterGame(long custId, long seat);
    long LogExitGame(long custId, long seat);
    long LogUserCrashed(long custId, long seat);
    long LogNewRound(long custId, long seat);
    long LogBetClicks(long custId, long seat);
    long LogData(long custId, long seat, long type, const std::string& text);
    long BetClick(long seat, xmoney amount, long unused = 0);
    void ClearBetClicks(long seat);
    void IncRound() { ++round_; }
    void SetPlayerMayRejoin(long custId, bool mayRejoin);
    bool IsLogging() const { return logging_ != 0; }
    int IsLoggingPlayer(long custId) const;

private:
    struct BetClicks {
        std::vector<std::pair<xmoney, long>> clicks;  // amount and seat
    };
    bool ValidSeat(long seat) const { return seat >= 0 && seat < seatCount_; }
    SPlayerSessionPair* FindPair(long custId);
    bool MayRejoin(long custId) const;
    void RemoveMayRejoin(long custId);
    void RemoveSession(long custId);
    long LogLeave(long custId, long seat, long type, bool crashed);
    // Logs prefix + the first queued database error, or the other line.
    long DbFailure(const char* prefix, const char* withoutError);
    // Drops the database and the players; answers result.
    long Forget(long result);

    CDBConn* db_ = nullptr;
    long tableSessionId_ = 0;
    std::list<SPlayerSessionPair> sessions_;
    long logging_ = 0;
    long round_ = 0;
    CGameLink link_;
    std::vector<long> seatPlayers_;
    std::vector<BetClicks> betClicks_;
    long seatCount_ = 0;
    std::vector<long> mayRejoin_;
};
