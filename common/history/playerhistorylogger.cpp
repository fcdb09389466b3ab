/*
 * Writes the events of players at a table to a database, each under a table session and a player
 * session. Init asks whether the game is to be logged and opens the table session; when it is not,
 * the logging calls succeed without doing anything. LogEnterGame pairs a customer with a player
 * session, and LogData needs that pair for every row, so entering must come before other events.
 * Leaving removes the pair unless the customer may rejoin, and Exit ends the table session and
 * forgets the state.
 */
#include "common/history/playerhistorylogger.h"

#include <algorithm>
#include <memory>

#include "common/history/playerhistorylog.h"
#include "db/dbconn.h"

ZR_MODULE_LOG(PlayerHistoryLog, "game.general.playerhistory")

namespace {

constexpr size_t kPart = 255;

// Each of the four parts of a record text has its apostrophes doubled.
std::string Quoted(const std::string& text, size_t part) {
    std::string out;
    // The text is cut before apostrophes are doubled, so a doubled pair is never split between
    // parts, though a part may grow to 510 characters. A text of 300 characters gives parts of 255
    // and 45 and two empty ones; the four parts together hold the first 1020 characters.
    const size_t from = part * kPart;
    if (from >= text.size()) return out;
    for (char c : text.substr(from, kPart)) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

} // namespace

CPlayerHistoryLogger::CPlayerHistoryLogger() : link_(-1, 0, TABLETYPE_NONE, 0) {}

long CPlayerHistoryLogger::DbFailure(const char* prefix, const char* withoutError) {
    // The error object is owned here and freed on leaving the block. When the database offers
    // none, the fixed text is logged instead.
    if (std::unique_ptr<c2dbError> error{db_ ? db_->GetLastDBError() : nullptr}) {
        return PlayerHistoryLog().Error("%s%s", prefix, error->text.c_str());
    }
    return PlayerHistoryLog().Error("%s", withoutError);
}

long CPlayerHistoryLogger::Init(CDBConn* db, const CGameLink& link, long seats) {
    // Without a database, or with one already taken, nothing changes and the call counts as a
    // success.
    if (db_ || !db) return 1;
    db_ = db;
    link_ = link;
    unsigned long flag = 0;
    long result = 0;
    // A call can fail in two ways, by returning false or by setting result to 0; the other
    // database calls here are checked in the same way.
    if (!db_->PlayerHistoryGetFlag(link.gameId(), flag, result) || !result) {
        return DbFailure("CPlayerHistoryLogger::Init: db error: ", "CPlayerHistoryLogger::Init: db call returned false");
    }
    if (flag == 0) return 1;
    logging_ = 1;
    seatCount_ = seats > 0 ? seats : 0;
    // A 0 marks a seat without a player.
    seatPlayers_.assign(static_cast<size_t>(seatCount_), 0);
    betClicks_.assign(static_cast<size_t>(seatCount_), BetClicks());
    if (!db_->PlayerHistoryGetNewTableSession(link.tableId(), tableSessionId_, result) || !result) {
        return DbFailure("CPlayerHistoryLogger::Init: db error: ", "CPlayerHistoryLogger::Init: db call returned false");
    }
    return 1;
}

long CPlayerHistoryLogger::Exit() {
    // With no table session to end the result is 0, so a 0 from Exit does not by itself mean a
    // database error.
    if (!db_ || !logging_ || tableSessionId_ == -1) return Forget(0);
    long result = 0;
    if (!db_->PlayerHistoryEndTableSession(tableSessionId_, result) || !result) {
        return Forget(DbFailure("CPlayerHistoryLogger::Exit: db error: ",
                                "CPlayerHistoryLogger::Exit: db call returned false"));
    }
    return Forget(1);
}

long CPlayerHistoryLogger::Forget(long result) {
    // The database goes with the table: a later Init starts over.
    db_ = nullptr;
    logging_ = 0;
    sessions_.clear();
    seatPlayers_.clear();
    betClicks_.clear();
    mayRejoin_.clear();
    seatCount_ = 0;
    return result;
}

SPlayerSessionPair* CPlayerHistoryLogger::FindPair(long custId) {
    for (SPlayerSessionPair& pair : sessions_) {
        if (pair.custId == custId) return &pair;
    }
    return nullptr;
}

bool CPlayerHistoryLogger::MayRejoin(long custId) const {
    return std::find(mayRejoin_.begin(), mayRejoin_.end(), custId) != mayRejoin_.end();
}

void CPlayerHistoryLogger::RemoveMayRejoin(long custId) {
    mayRejoin_.erase(std::remove(mayRejoin_.begin(), mayRejoin_.end(), custId), mayRejoin_.end());
}

void CPlayerHistoryLogger::SetPlayerMayRejoin(long custId, bool mayRejoin) {
    if (!mayRejoin) {
        RemoveMayRejoin(custId);
    } else if (!MayRejoin(custId)) {
        mayRejoin_.push_back(custId);
    }
}

// Looks at the seats and not at the sessions: a customer who entered without a valid seat has a
// session but gives 0 here.
int CPlayerHistoryLogger::IsLoggingPlayer(long custId) const {
    return std::find(seatPlayers_.begin(), seatPlayers_.end(), custId) != seatPlayers_.end() ? 1 : 0;
}

long CPlayerHistoryLogger::LogData(long custId, long seat, long type, const std::string& text) {
    // Customer 0 stands for nobody, so there is nothing to write and the call succeeds.
    if (!logging_ || custId == 0) return 1;
    if (!db_) return PlayerHistoryLog().Error("CPlayerHistoryLogger::LogPlayerHistory: No db object!");
    // The seat prefix is part of the record and uses up some of its 1020 characters. Seat 3 with
    // an empty text gives SEAT=3; and an invalid seat leaves the text alone.
    const std::string record = ValidSeat(seat) ? "SEAT=" + std::to_string(seat) + ";" + text : text;
    const std::string parts[4] = {Quoted(record, 0), Quoted(record, 1), Quoted(record, 2), Quoted(record, 3)};
    const SPlayerSessionPair* pair = FindPair(custId);
    if (!pair) {
        return PlayerHistoryLog().Error(
            "CPlayerHistoryLogger::LogData: Unable to find playersession id for cust id! (cust_id == %ld)", custId);
    }
    PlayerHistoryLog().Info("PLAYERHISTORY: Got a playersession id : %ld", pair->playerSessionId);
    long result = 0;
    if (!db_->PlayerHistoryInsert(pair->playerSessionId, tableSessionId_, static_cast<int>(round_),
                                  static_cast<int>(type), parts[0].c_str(), parts[1].c_str(), parts[2].c_str(),
                                  parts[3].c_str(), result) ||
        !result) {
        return DbFailure("LogPlayerHistory: db call returned error:", "LogPlayerHistory: db call returned FALSE");
    }
    return 1;
}

long CPlayerHistoryLogger::LogEnterGame(long custId, long seat) {
    if (!logging_) return 1;
    if (ValidSeat(seat)) {
        // Clicks left by the seat's previous player must not be logged for the new one.
        ClearBetClicks(seat);
        seatPlayers_[static_cast<size_t>(seat)] = custId;
    }
    if (MayRejoin(custId)) {
        // The permission is good for one return. RemoveSession kept the customer's pair while it
        // was set, so LogData below finds the old session.
        RemoveMayRejoin(custId);  // the open player session goes on
    } else {
        long sessionId = 0, result = 0;
        // db_ needs no check here: Init sets logging_ only after db_, and Forget clears both.
        if (!db_->PlayerHistoryGetNewPlayerSession(custId, link_.tableId(), sessionId, result) || !result) {
            return DbFailure("CPlayerHistoryLogger::LogEnterGame: db error: ",
                             "CPlayerHistoryLogger::LogEnterGame: db call returned false");
        }
        if (FindPair(custId)) {
            return PlayerHistoryLog().Error(
                "CPlayerHistoryLogger::LogEnterGame: Cust id already exists in playersession id list!");
        }
        sessions_.push_back({custId, sessionId});
        PlayerHistoryLog().Info(
            "PLAYERHISTORY: Added a SPlayerSessionPair with values nCustId = %ld, nPlayerSessionId  = %ld.", custId,
            sessionId);
    }
    return LogData(custId, seat, 1, "");
}

void CPlayerHistoryLogger::RemoveSession(long custId) {
    // Any seat still holding the customer gets -1, which differs from the 0 of a seat cleared by
    // LogLeave.
    std::replace(seatPlayers_.begin(), seatPlayers_.end(), custId, -1L);
    if (MayRejoin(custId)) return;  // the pair stays for the rejoin
    sessions_.remove_if([custId](const SPlayerSessionPair& p) { return p.custId == custId; });
}

long CPlayerHistoryLogger::LogLeave(long custId, long seat, long type, bool crashed) {
    if (ValidSeat(seat)) {
        ClearBetClicks(seat);
        seatPlayers_[static_cast<size_t>(seat)] = 0;
    }
    // Must come before RemoveSession, because LogData looks up the pair that is removed there. If
    // the write fails, the pair stays.
    if (!LogData(custId, seat, type, "")) {
        if (crashed) {
            return PlayerHistoryLog().Error(
                "CPlayerHistoryLogger::LogUserCrashed: Failed to log user crashed event for user %ld seat %ld!",
                custId, seat);
        }
        return PlayerHistoryLog().Error(
            "CPlayerHistoryLogger::LogExitGame: Failed to log exit event for user %ld, nSeat %ld!", custId, seat);
    }
    // A crash cancels the permission to rejoin first, so that RemoveSession really deletes the
    // pair. After a normal exit with the permission set, the pair stays for the return.
    if (crashed) RemoveMayRejoin(custId);
    RemoveSession(custId);
    return 1;
}

// The event types written in this file are 0 for a new round, 1 for entering, 2 for leaving, 3 for
// a crash and 4 for bet clicks.
long CPlayerHistoryLogger::LogExitGame(long custId, long seat) { return LogLeave(custId, seat, 2, false); }
long CPlayerHistoryLogger::LogUserCrashed(long custId, long seat) { return LogLeave(custId, seat, 3, true); }
long CPlayerHistoryLogger::LogNewRound(long custId, long seat) { return LogData(custId, seat, 0, ""); }

void CPlayerHistoryLogger::ClearBetClicks(long seat) {
    if (ValidSeat(seat)) betClicks_[static_cast<size_t>(seat)].clicks.clear();
}

long CPlayerHistoryLogger::BetClick(long seat, xmoney amount, long) {
    if (!logging_) return 1;
    if (!ValidSeat(seat)) return 0;
    auto& clicks = betClicks_[static_cast<size_t>(seat)].clicks;
    // Clicks beyond the limit are dropped without an error, so the record keeps the earliest ones.
    if (static_cast<long>(clicks.size()) >= kMaxBetClicks) return 1;
    clicks.emplace_back(amount, seat);
    return 1;
}

long CPlayerHistoryLogger::LogBetClicks(long custId, long seat) {
    if (!logging_) return 1;
    PlayerHistoryLog().Info("CPlayerHistoryLogger::LogBetClicks: nCustId = %ld, nSeat = %ld", custId, seat);
    if (!ValidSeat(seat)) return 0;
    auto& clicks = betClicks_[static_cast<size_t>(seat)].clicks;
    if (clicks.empty()) return 1;
    std::string text = "BETORDER=";
    for (const auto& [amount, clickSeat] : clicks) {
        // Every pair starts with a comma, the first one too. Amounts that print as 5 and 10 on
        // seat 3 give BETORDER=,5,3,10,3; and LogData puts SEAT=3; in front.
        text += "," + amount.ToString(-1, -1, xmoney::ROUND_NONE) + "," + std::to_string(clickSeat);
    }
    text += ";";
    // The text already holds everything, so the list can be emptied for the next round of clicks.
    clicks.clear();
    LogData(custId, seat, 4, text);
    return 1;
}
