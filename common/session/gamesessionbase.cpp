/*
 * Runs the clock and the money totals of one player's session and reports to him through the
 * table. Init starts a repeating timer, and each call of TimerHandler works out the time since
 * sessionStart, sends it, and then decides on the reality check and the session limit. The base
 * money methods only add to wagered and won, which the reality check shows. TimerHandler also sets
 * sessionLimitExceeded, which PPCheckUserLimits later turns into a lock. ForFunGameSession sends
 * the cash and jackpot moves to the database instead and leaves the totals alone.
 */
#include "common/session/gamesessionbase.h"

#include <memory>
#include <string>

#include "basekit/foundation/logging/log.h"
#include "common/session/gamesessiontable.h"
#include "db/dbconn.h"

namespace {

ZR_MODULE_LOG(SessionLog, "game.general.gamesessionhandler")

constexpr unsigned long kMinute = 60000;
constexpr unsigned long kTimerPeriod = 30000;
// The 30 s timer would otherwise skip a reality check now and then.
constexpr unsigned long kRealityCheckSlack = 20000;

} // namespace

// Both limits arrive in minutes and are kept in milliseconds, the unit of the elapsed time: 60
// becomes 3600000, and 0 stays 0 and switches the check off.
GameSessionBase::GameSessionBase(CDBConn* db, GameSessionTable* table, unsigned long customerId,
                                 unsigned long gameId, unsigned long tableId, unsigned long realityCheckMinutes,
                                 unsigned long sessionLimitMinutes, bool ppEnabled)
    : db(db),
      table(table),
      customerId(customerId),
      gameId(gameId),
      tableId(tableId),
      realityCheckInterval(realityCheckMinutes * kMinute),
      sessionLimit(sessionLimitMinutes * kMinute),
      lastRealityCheck(true),
      sessionStart(true),
      wagered(0),
      won(0),
      ppEnabled(ppEnabled) {}

// The timers are removed here, while the members that TimerHandler uses still exist; the
// destructor of CTimer runs only after they are gone.
GameSessionBase::~GameSessionBase() { RemoveAllTimers(); }

bool GameSessionBase::Init() {
    if (!table) return true;
    // Repeating, at most one call per frame.
    if (!AddTimer(kTimerPeriod, true, false)) return false;
    // Play time counts from here, not from construction. The client gets 0 minutes at once, and a
    // failure of that message does not fail Init.
    sessionStart = Tick(true);
    table->SendGameTimer(static_cast<long>(customerId), 1, 0);
    return true;
}

bool GameSessionBase::Finish(bool) { return true; }

void GameSessionBase::TimerHandler(unsigned long, unsigned long, bool) {
    const Tick now(true);
    const unsigned long elapsed = Tick::Diff(sessionStart, now);
    // Only full minutes are reported: 90000 ms gives 1. A message that fails is logged, and the
    // checks below still run.
    const unsigned long minutes = elapsed / kMinute;
    if (!table || !table->SendGameTimer(static_cast<long>(customerId), 1, minutes)) {
        SessionLog().Error("GameSessionBase::TimerHandler: Sending game timer error.");
    }
    if (!ppEnabled) return;
    // The first check waits for the full play time, later ones for the time since the last check
    // less the slack. With 60 minutes, a call 3599990 ms after the last check counts, as 3619990 >
    // 3600000; without the slack it would wait another 30 s. The call before it, at about 3570000
    // ms, gives 3590000 and is still too early.
    if (realityCheckInterval != 0 && elapsed >= realityCheckInterval &&
        (firstRealityCheck || Tick::Diff(lastRealityCheck, now) + kRealityCheckSlack > realityCheckInterval)) {
        firstRealityCheck = false;
        lastRealityCheck = now;
        if (!table || !table->SendRealityCheck(static_cast<long>(customerId), minutes, wagered, won)) {
            SessionLog().Error("GameSessionBase::TimerHandler: Failed to call SendRealityCheck.");
        }
    }
    if (!sessionLimitExceeded && sessionLimit != 0 && elapsed >= sessionLimit) {
        // Set before the send, so the message is tried once only and the lock in PPCheckUserLimits
        // applies even if it fails.
        sessionLimitExceeded = true;
        if (!table || !table->SendSessionLimitExceeded(static_cast<long>(customerId), sessionLimit / kMinute)) {
            SessionLog().Error("GameSessionBase::TimerHandler: Failed to call SendSessionLimitExceeded.");
        }
    }
}

void GameSessionBase::SetSessionLimit(unsigned long minutes) {
    sessionLimit = minutes * kMinute;
    // The handler runs at once, so a limit already passed takes effect now and not at the next
    // timer call: 60 minutes set after 75 minutes of play is exceeded immediately. The client also
    // gets an extra game timer message.
    TimerHandler(0, 0, true);
}

void GameSessionBase::SetRealityCheckInterval(unsigned long minutes) {
    realityCheckInterval = minutes * kMinute;
    // A shorter interval can bring a check right away: if the last one was 35 minutes ago, an
    // interval of 30 triggers the next here.
    TimerHandler(0, 0, true);
}

// The result tells whether the check worked, not whether the game may be played; that is in
// disabled. When only the message to the player fails, the result is false but disabled is already
// true.
bool GameSessionBase::CheckGameStatus(bool& disabled) {
    disabled = false;
    if (!table) return true;
    bool enabled = true;
    if (!db || !db->IsGameEnabled(customerId, gameId, enabled)) {
        return SessionLog().Error("GameSessionBase::IsGameEnabled: IsGameDisabled failed");
    }
    disabled = !enabled;
    if (disabled) {
        SessionLog().Info("GameSessionBase::CheckGameStatus: Player %ld playing locked game %ld", static_cast<long>(customerId),
                   static_cast<long>(gameId));
        if (!table->SendGameDisabled(static_cast<long>(customerId), gameId)) {
            return SessionLog().Error("GameSessionBase::CheckGameStatus: Failed to call SendGameDisabled.");
        }
    }
    return true;
}

bool GameSessionBase::PPCheckUserLimits(bool& locked, bool lockOnly, bool third) {
    locked = false;
    if (!table) return true;
    std::string until, by, reason;
    xmoney remainingLoss, remainingWager;
    if (lockOnly) {
        const long ok = db ? db->PPCheckUserLock(customerId, locked, until, by, reason) : 0;
        // The lock query yields no amounts, so they are made up here: 0 left when the player is
        // locked, otherwise -1, which stands for no limit.
        remainingLoss = remainingWager = xmoney(ok && locked ? "0" : "-1");
        if (!ok) return SessionLog().Error("GameSessionBase::PPCheckUserLimits: PPCheckUserLock failed");
    } else if (!db || !db->PPCheckDailyResult(customerId, locked, until, by, reason, remainingLoss, remainingWager,
                                              !third)) {
        return SessionLog().Error("GameSessionBase::PPCheckUserLimits: PPCheckDailyResult failed");
    }
    if (locked) {
        SessionLog().Info("GameSessionBase::PPCheckUserLimits: PPCheckDailyResult, player %ld locked til %s by %s (%s)",
                   static_cast<long>(customerId), until.c_str(), by.c_str(), reason.c_str());
    }
    // A pure lock check stays silent while the player is not locked; the full check sends the
    // remaining amounts each time.
    if ((locked || !lockOnly) &&
        !table->SendBetLimitUpdate(static_cast<long>(customerId), remainingLoss, remainingWager, locked, until, by,
                                   reason)) {
        return SessionLog().Error("GameSessionBase::PPCheckUserLimits: SendBetLimitUpdate failed for user id %ld for time %s",
                           static_cast<long>(customerId), until.c_str());
    }
    // This comes after the message, so the client hears only of the lock from the database, while
    // the caller also sees the one from the session limit. While waitForTransactionsDone is set,
    // the session limit does not lock.
    if (sessionLimitExceeded && !waitForTransactionsDone) locked = true;
    return true;
}

// No money moves here, only the totals change; an override that skips this method must keep them
// itself if they matter.
bool GameSessionBase::DecIncUserCash(const xmoney& dec, long, const xmoney& inc, long) {
    wagered += dec;
    won += inc;
    return true;
}

bool GameSessionBase::JPIncrease(unsigned long, unsigned long, const xmoney& amount, bool debit) {
    if (debit) wagered += amount;
    return true;
}

// Reads paid and does not set it, so the caller must have filled in the amount before. The
// requested amount is not counted.
bool GameSessionBase::JPDecrease(unsigned long, unsigned long, const xmoney&, xmoney& paid) {
    won += paid;
    return true;
}

bool GameSessionBase::AddFreeGameWin(unsigned long, const xmoney& amount) {
    won += amount;
    return true;
}

// Zero limits and protection switched off leave TimerHandler with only the game timer message.
NonCashGameSession::NonCashGameSession(CDBConn* db, GameSessionTable* table, unsigned long customerId,
                                       unsigned long gameId, unsigned long tableId)
    : GameSessionBase(db, table, customerId, gameId, tableId, 0, 0, false) {}

bool NonCashGameSession::Init() {
    if (!GameSessionBase::Init()) return false;
    // The first status check and balance display thus happen at the start, not only with the first
    // new round.
    NewRound();
    return true;
}

void NonCashGameSession::NewRound() {
    if (!table) return;
    bool disabled = false;
    // CheckGameStatus itself tells the player about a disabled game. A failure is only logged, and
    // the limit update still goes out.
    if (!CheckGameStatus(disabled)) SessionLog().Error("NonCashGameSession::Init: CheckGameStatus failed");
    // No limits apply: the client shows only the balance.
    if (!table->SendBetLimitUpdate(static_cast<long>(customerId), xmoney(-1), xmoney(-1), false, "", "", "")) {
        SessionLog().Error("NonCashGameSession::Init: SendBetLimitUpdate failed");
    }
}

bool ForFunGameSession::DecIncUserCash(const xmoney& dec, long decType, const xmoney& inc, long incType) {
    if (!db) return false;
    // The move counts as done only when the call succeeds and the database also sets result to
    // something other than 0.
    long result = 0;
    return db->DecIncUserCash(customerId, static_cast<long>(gameId), 0, 0, dec, decType, inc, incType, tableId,
                              nullptr, nullptr, nullptr, nullptr, result, std::string(), false) &&
           result != 0;
}

bool ForFunGameSession::JPIncrease(unsigned long a, unsigned long b, const xmoney& amount, bool debit) {
    return db && db->JPIncrease(customerId, 0, 0, a, b, amount, nullptr, nullptr, nullptr, debit ? 1 : 0, nullptr,
                                false, false);
}

bool ForFunGameSession::JPDecrease(unsigned long a, unsigned long b, const xmoney& amount, xmoney& paid) {
    return db && db->JPDecrease(customerId, 0, 0, a, b, amount, paid, nullptr, nullptr, nullptr, std::string(), false,
                                false);
}
