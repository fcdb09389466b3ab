#pragma once
// One customer's play at a server table: routes his cash and jackpot moves,
// adds up what he wagered and won, tells his client every 30 s how long he
// has played, and enforces player protection (reality check, session limit,
// daily loss and wager limits).
#include "basekit/foundation/formats/xmoney.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/foundation/threads/timer.h"
#include "common/export.h"

class CDBConn;
class GameSessionTable;

class COMMON_API GameSessionBase : public CTimer {
public:
    GameSessionBase(CDBConn* db, GameSessionTable* table, unsigned long customerId, unsigned long gameId,
                    unsigned long tableId, unsigned long realityCheckMinutes, unsigned long sessionLimitMinutes,
                    bool ppEnabled);
    ~GameSessionBase() override;

    virtual bool Init();
    virtual bool Finish(bool stored);
    virtual bool StoreReconnect() { return true; }
    virtual bool RestoreReconnect() { return true; }
    virtual void DeleteReconnect() {}
    virtual void NewRound() {}
    virtual bool DecIncUserCash(const xmoney& dec, long decType, const xmoney& inc, long incType);
    virtual bool JPIncrease(unsigned long a, unsigned long b, const xmoney& amount, bool debit);
    virtual bool JPDecrease(unsigned long a, unsigned long b, const xmoney& amount, xmoney& won);
    virtual bool AddFreeGameRound(unsigned long) { return true; }
    virtual bool AddFreeGameWin(unsigned long, const xmoney& amount);
    virtual void SetSessionLimit(unsigned long minutes);
    virtual void SetRealityCheckInterval(unsigned long minutes);
    virtual void SetWaitForTransactionsDone(bool wait) { waitForTransactionsDone = wait; }
    virtual void LogStartRound() {}

    const xmoney& GetWagered() const { return wagered; }
    const xmoney& GetWon() const { return won; }
    bool IsSessionLimitExceeded() const { return sessionLimitExceeded; }

protected:
    void TimerHandler(unsigned long period, unsigned long index, bool last) override;
    virtual bool PPCheckUserLimits(bool& locked, bool lockOnly, bool third);
    virtual bool CheckGameStatus(bool& disabled);

    CDBConn* db;
    GameSessionTable* table;
    unsigned long customerId;
    unsigned long gameId;
    unsigned long tableId;
    unsigned long realityCheckInterval;  // ms; 0: none
    unsigned long sessionLimit;          // ms; 0: none
    bool sessionLimitExceeded = false;
    bool waitForTransactionsDone = false;
    bool firstRealityCheck = true;
    Tick lastRealityCheck;
    Tick sessionStart;
    xmoney wagered;
    xmoney won;
    bool ppEnabled;
};

// A session without cash limits: each round checks that the game is still
// enabled and shows the client only his balance.
class COMMON_API NonCashGameSession : public GameSessionBase {
public:
    NonCashGameSession(CDBConn* db, GameSessionTable* table, unsigned long customerId, unsigned long gameId,
                       unsigned long tableId);
    bool Init() override;
    void NewRound() override;
};

// Practice play: the money moves in the database (player protection off).
class COMMON_API ForFunGameSession : public NonCashGameSession {
public:
    using NonCashGameSession::NonCashGameSession;
    bool DecIncUserCash(const xmoney& dec, long decType, const xmoney& inc, long incType) override;
    bool JPIncrease(unsigned long a, unsigned long b, const xmoney& amount, bool debit) override;
    bool JPDecrease(unsigned long a, unsigned long b, const xmoney& amount, xmoney& won) override;
};
