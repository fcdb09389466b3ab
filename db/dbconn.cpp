/*
 * Answers the database calls without a database: connecting does nothing, and lookups and logging
 * give fixed replies. What really changes is the jackpot, a pool held in memory that stakes feed
 * and wins drain. Many calls answer twice, with the return value for the call itself and with
 * result for its outcome, and a caller has to look at both. Failed calls leave error objects in a
 * static list, which is emptied through GetLastDBError.
 */
#include "db/dbconn.h"

#include "db/dblog.h"

namespace db {
ZR_MODULE_LOG(Log, "db.dbconnfile")
} // namespace db

using db::Log;

// Static, so all connections share these lists: draining lError through one object takes the
// errors away from the others too.
CLList CDBConn::lError;
CLList CDBConn::lErrorInt;

// Members are initialised in the order of their declaration, so jackpotMinimum must stay declared
// ahead of jackpot, which starts from it.
CDBConn::CDBConn() : jackpotMinimum(5000), jackpot(jackpotMinimum) {}

// Between operations no file is open: a copy takes the state, not handles.
CDBConn::CDBConn(const CDBConn& other)
    : CDBConnBase(other),
      started(other.started),
      currentUser(other.currentUser),
      userIndex(other.userIndex),
      currentTable(other.currentTable),
      tableIndex(other.tableIndex),
      jackpotMinimum(other.jackpotMinimum),
      jackpot(other.jackpot),
      profitFactor(other.profitFactor) {}

// Copies the same eight fields as the copy constructor, so a new field of state has to be added in
// both places.
CDBConn& CDBConn::operator=(const CDBConn& other) {
    if (this != &other) {
        started = other.started;
        currentUser = other.currentUser;
        userIndex = other.userIndex;
        currentTable = other.currentTable;
        tableIndex = other.tableIndex;
        jackpotMinimum = other.jackpotMinimum;
        jackpot = other.jackpot;
        profitFactor = other.profitFactor;
    }
    return *this;
}

long CDBConn::Init() {
    started = 1;
    return 1;
}

// Errors that nobody fetched are still owned by the list, so they are deleted here before
// disconnecting.
long CDBConn::Exit() {
    while (c2dbError* error = GetLastDBError()) delete error;
    if (!Disconnect()) return Log().Error("CDBConn::Exit: Disconnect failed.");
    return 1;
}

long CDBConn::Connect(const char*, const char*, const char*, const char*) { return 1; }
long CDBConn::Use(const char*) { return 1; }
long CDBConn::Disconnect() { return 1; }

// Takes the entry at the list's first position and hands the object over: the caller must delete
// it. The entry has to leave the list here, because the draining loops run until null comes back
// and would otherwise delete the same object again.
c2dbError* CDBConn::GetLastDBError() {
    if (!lError.First()) return nullptr;
    c2dbError* error = static_cast<c2dbError*>(lError.Get());
    lError.Delete();
    return error;
}

// In this group the call succeeds but result is 0, meaning nothing was found. The id and language
// outputs are not written, so they must not be used without testing result.
long CDBConn::CheckUserProperty(unsigned long, char*, long& result) { result = 0; return 1; }
long CDBConn::GetUserProductId(unsigned long, unsigned long&, long& result) { result = 0; return 1; }
long CDBConn::GetProductIdLanguage(unsigned long, char*&, long& result) { result = 0; return 1; }
long CDBConn::GetUserRegisterLanguage(unsigned long, char*&, long& result) { result = 0; return 1; }

long CDBConn::GetUserBan(unsigned long, long& ban, long& result) {
    ban = 0;
    result = 1;
    return 1;
}

// These three return 0 and write neither the table id nor result; the caller's variables keep
// their earlier values.
long CDBConn::GetUserTable(unsigned long, unsigned long&, long&) { return 0; }
long CDBConn::SetUserTable(unsigned long, unsigned long, long&) { return 0; }
long CDBConn::FindUserTable(unsigned long, unsigned long&, long&) { return 0; }

long CDBConn::IsGameEnabled(unsigned long, unsigned long, bool& enabled) {
    enabled = true;
    return 1;
}

// The free games calls report success in both answers but record nothing, and no cash or round
// count changes.
long CDBConn::FreeGamesLogBet(unsigned long, unsigned long, unsigned long, long, long, const xmoney&, long, long,
                              long& result) { result = 1; return 1; }
long CDBConn::FreeGamesIncPlayerCash(unsigned long, unsigned long, unsigned long, long, long, const xmoney&, long,
                                     long, long& result) { result = 1; return 1; }
long CDBConn::FreeGamesDecRounds(unsigned long, unsigned long, long& result) { result = 1; return 1; }

long CDBConn::JPInit(const char*) { return 1; }
long CDBConn::SetReservedTableId(unsigned long, unsigned long&, long&) { return 0; }
long CDBConn::SetTableUser(unsigned long, unsigned long, unsigned long) { return 1; }
// Returns 1 without writing the table id or result, so what the caller put there beforehand
// decides the answer.
long CDBConn::IsPlayerSeated(unsigned long, unsigned long, unsigned long&, long&) { return 1; }

long CDBConn::PlayerHistoryInsert(long, long, int, int, const char*, const char*, const char*, const char*,
                                  long& result) { result = 1; return 1; }
long CDBConn::PlayerHistoryGetNewPlayerSession(long, long, long&, long& result) { result = 1; return 1; }
long CDBConn::PlayerHistoryGetNewTableSession(long, long&, long& result) { result = 1; return 1; }
// The history queries succeed without adding to the vector, so one passed in empty stays empty.
long CDBConn::PlayerHistoryGetPlayerSessions(long, long, long, std::vector<c2dbPlayerHistorySession*>&,
                                             long& result) { result = 1; return 1; }
long CDBConn::PlayerHistoryGetPlayerSessionData(unsigned long, std::vector<TPlayerHistoryEntry*>&, long& result) {
    result = 1;
    return 1;
}
long CDBConn::PlayerHistoryGetFlag(long, unsigned long& flag, long& result) {
    flag = 0;
    result = 1;
    return 1;
}
long CDBConn::PlayerHistoryEndTableSession(long, long& result) { result = 1; return 1; }
long CDBConn::PlayerHistoryGetPlayerGames(long, long, std::vector<unsigned long>&, long& result) {
    result = 1;
    return 1;
}

// Tournament calls are not expected on this connection: each one logs an error, and the info
// structure here is left unfilled.
long CDBConn::TournamentGetInfo(unsigned long, TournamentQT&) {
    return Log().Error("CBDConn::GetTournamentInfo(): This should not happened.");
}
long CDBConn::GetDatabaseTime(unsigned long&, long&) { return 0; }
long CDBConn::LogTransactionInit(long, const xmoney&, DBType, long&, long&) { return 0; }
long CDBConn::LogTransactionFinal(long, long, long&) { return 0; }

// result is cleared before the error is logged, so a caller that looks only at result also sees a
// failure.
long CDBConn::PracticeSetUserCash(unsigned long, const xmoney&, long& result) {
    result = 0;
    return Log().Error("CBDConn::PracticeSetUserCash(): This should not happend.");
}
long CDBConn::GetUserForPracticeCash(unsigned long, xmoney&, long& result) {
    result = 0;
    return Log().Error("CBDConn::GetUserForPracticeCash(): This should not happend.");
}
// The id is ignored: everyone sees the same pool, and JPGetAmount gives the same figure.
long CDBConn::JPPracticeGetAmount(unsigned long, xmoney& amount, long& result) {
    result = 1;
    amount = jackpot;
    return 1;
}
long CDBConn::JPGetAmount(unsigned long, xmoney& amount) {
    amount = jackpot;
    return 1;
}

// The PP calls return 0, but the two checks still set their flag to false, so locked and reached
// are defined even then. The texts and amounts are not written.
long CDBConn::PPInitDailyResult(unsigned long) { return 0; }
long CDBConn::PPCheckUserLock(unsigned long, bool& locked, std::string&, std::string&, std::string&) {
    locked = false;
    return 0;
}
long CDBConn::PPCheckDailyResult(unsigned long, bool& reached, std::string&, std::string&, std::string&, xmoney&,
                                 xmoney&, bool) {
    reached = false;
    return 0;
}

// Adds the stake, less the profit share, to the jackpot and, unless debit is 0, also takes the
// full stake from the user's cash.
long CDBConn::JPIncrease(unsigned long id, long, long, unsigned long, unsigned long, const xmoney& stake, xmoney*,
                         xmoney*, xmoney*, int debit, xmoney*, bool, bool) {
    // An invalid stake would make the jackpot invalid for good.
    if (!stake.IsValid()) return Log().Error("CDBConn::JPIncrease: Invalid stake for user %lu", id);
    // With a profitFactor of 0.1, a stake of 10 adds 9 to the jackpot.
    jackpot += stake - stake * profitFactor;
    if (debit == 0) return 1;
    long result = 0;
    // The withdrawal counts only if both the return value and result are nonzero.
    if (DecUserCash(id, 0, 0, stake, 0, result, nullptr, nullptr, nullptr, 0, std::string(), false) && result) {
        return 1;
    }
    while (c2dbError* error = GetLastDBError()) {
        Log().Error("CDBConn::JPIncrease: db call returned error: %s.", error->text.c_str());
        delete error;
    }
    return 0;
}

// Pays a win out of the jackpot to the user's cash. The pool is reduced first and gets the win
// back if the credit fails, so paid and jackpot agree on either path.
long CDBConn::JPDecrease(unsigned long id, long, long, unsigned long, unsigned long, const xmoney& amount,
                         xmoney& paid, xmoney*, xmoney*, xmoney*, const std::string&, bool, bool) {
    if (!amount.IsValid()) {
        paid = 0;
        return Log().Error("CDBConn::JPDecrease: Invalid amount for user %lu", id);
    }
    // An amount of 0 asks for the whole jackpot, and a larger amount is capped to it, so the pool
    // cannot go below zero. With 6000 in it, 0 or 9000 pays 6000 and 2000 pays 2000.
    const xmoney win = amount == 0 || amount > jackpot ? jackpot : amount;
    jackpot -= win;
    paid = win;
    long result = 0;
    if (!IncUserCash(id, 0, 0, win, 0, result, nullptr, nullptr, nullptr, std::string(), false, false) || !result) {
        while (c2dbError* error = GetLastDBError()) {
            Log().Error("CDBConn::JPDecrease: db call returned error: %s.", error->text.c_str());
            delete error;
        }
        // Nothing reached the user, so paid returns to 0 and the pool gets back exactly what was
        // taken.
        paid = 0;
        jackpot += win;
        return 0;
    }
    // Refilled only after a successful credit, since the undo above relies on the unraised value.
    // With a minimum of 5000, a win of 2000 from 6000 leaves 4000, which is raised to 5000.
    if (jackpot < jackpotMinimum) jackpot = jackpotMinimum;
    return 1;
}

long CDBConn::BuyOutToAccounts(unsigned long, unsigned long, unsigned long&, long& result) { result = 1; return 1; }
long CDBConn::BuyInToAccountGame(unsigned long, unsigned long, const xmoney&, const xmoney&, long, unsigned long&,
                                 long& result) { result = 1; return 1; }
// result is 1 although the rate and the texts are not written, so the caller should set them
// beforehand.
long CDBConn::GetTableExchangeRate(unsigned long, long&, xmoney&, std::string&, std::string&, long& result) {
    result = 1;
    return 1;
}
long CDBConn::TournamentDecIncUserCash(unsigned long, long, const xmoney&, long, const xmoney&, long, long& result) {
    result = 0;
    return Log().Error("CBDConn::TournamentDecIncUserCash(): This should not happened.");
}
long CDBConn::JPTournamentGetAmount(unsigned long, xmoney&) {
    return Log().Error("CBDConn::JPTournamentGetAmount(): This should not happened.");
}

// Sets the floor and the pool together, so whatever stakes had added is dropped. Later payouts
// refill the jackpot to this amount.
void CDBConn::JPSetForFunMinAmount(const xmoney& amount) {
    jackpotMinimum = amount;
    jackpot = amount;
}

long CDBConn::GetGameInfo(unsigned long, std::string&, unsigned long& a, int& b) {
    a = 0;
    b = 0;
    return 1;
}

long CDBConn::TournamentGetUserCash(unsigned long, xmoney&, long& result, long) {
    result = 0;
    return Log().Error("CBDConn::GetUserTournamentCash(): This should not happened.");
}
long CDBConn::TournamentHandleTransaction() {
    return Log().Error("CBDConn::TournamentHandleTransaction(): This should not happened.");
}
long CDBConn::TournamentDeleteGameResults() {
    return Log().Error("CBDConn::TournamentDeleteGameResults(): This should not happened.");
}
// Both counts are zeroed before the error, so they are defined even for a caller that ignores the
// return value.
long CDBConn::TournamentGetPlayerRoundsLeftCount(long, long, long& left, long& played, bool, const xmoney&,
                                                 const xmoney&) {
    left = played = 0;
    return Log().Error("CBDConn::GetTournamentPlayerRoundsLeftCount(): This should not happened.");
}
long CDBConn::TournamentSetPlayerState(long, long, TournamentPlayerState) {
    return Log().Error("CBDConn::TournamentSetPlayerState(): This should not happened.");
}
