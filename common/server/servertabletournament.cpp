// Tournament tables: whether the tournament still runs, the players'
// rounds and tournament money, their round results, the seats of players
// whose tournament is over, and the standings sent to the clients.
#include <algorithm>
#include <vector>

#include "common/server/nodesend.h"
#include "common/server/servertablebase.h"
#include "common/server/servertablelog.h"
#include "common/table/tableprotocol.h"
#include "db/dbconn.h"
#include "platform/clock.h"

using namespace protocol;
using servertable::SendTo;

namespace {
// Keeps a tournament table in step with the database. Round results gather in tournamentResults
// until a save adds them up per seat and commits them; the counts that come back refresh the
// per-player maps of rounds played and left. When a round ends, the tournament record is read
// again, results are saved, players without a running tournament, rounds or money are removed, and
// the standings go out. That order matters, since the check for rounds reads the counts that
// saving has just stored. The constants are the reasons handed to PlayerTimeOut.
constexpr long kNotRunning = 3, kNoRoundsLeft = 4, kNoMoneyLeft = 5, kCancelled = 6;
} // namespace

bool CServerTableBase::IsTournamentRunning() const {
    // The record's times are signed 32-bit seconds; the clock's are 64-bit.
    const int64_t now = platform::UnixTime();
    // Both bounds are exclusive: with a start of 100 and an end of 200 the tournament runs from
    // 101 to 199.
    return tournamentRecord.state == 2 && now > tournamentRecord.startTime && now < tournamentRecord.endTime;
}

bool CServerTableBase::ReadTournamentRecord() {
    // The query fills a local record, so a failed one leaves the previous record in place and the
    // callers go on judging by that.
    TournamentQT record;
    if (!db || !db->TournamentGetInfo(static_cast<unsigned long>(GetTournamentId()), record)) return false;
    tournamentRecord = record;
    return true;
}

bool CServerTableBase::CheckTournamentEnd() {
    if (!IsPlayingTournament()) return false;
    ReadTournamentRecord();
    ServerTableLog().Info("Check if tournament is running %ld", GetTournamentId());
    return !IsTournamentRunning() || IsTournamentCancelled();
}

void CServerTableBase::SetTournamentPlayerDone(long player) {
    if (db) db->TournamentSetPlayerState(GetTournamentId(), player, TOURNAMENT_PLAYER_DONE);
}

// One player may hold several seats. An empty seat has playerId 0, so asking for player 0 would
// count the empty seats.
long CServerTableBase::PlayerSeats(long player) const {
    long seats = 0;
    for (long slot = 0; slot < numConnections; ++slot) seats += playerConnections[slot]->playerId == player;
    return seats;
}

void CServerTableBase::FreePlayerSeats(long player, long reason) {
    for (long slot = 0; slot < numConnections; ++slot) {
        if (playerConnections[slot]->playerId == player) PlayerTimeOut(slot, reason);
    }
}

// SavePlayerResult passes commit as true along with the amounts; plain queries pass false and
// zeros. Without a database the answer is false and both counts are 0.
bool CServerTableBase::AskRoundsLeft(long player, long& left, long& played, bool commit, const xmoney& first,
                                     const xmoney& second) {
    left = played = 0;
    return db && db->TournamentGetPlayerRoundsLeftCount(GetTournamentId(), player, left, played, commit, first, second);
}

// Tells whether the player's rounds cover the seats he holds: 2 rounds left with 2 seats give 0
// and true, 1 round with 2 seats gives -1 and false.
bool CServerTableBase::CheckRoundsLeft(long player) {
    long left = 0, played = 0;
    auto it = playerRoundsLeft.find(player);
    if (it == playerRoundsLeft.end()) {
        if (AskRoundsLeft(player, left, played, false, xmoney(0), xmoney(0))) {
            playerRoundsLeft[player] = left;
            playerRoundsPlayed[player] = played;
        }
    } else if (it->second == 0) {
        // A cached 0 is asked again, so that rounds added since then are noticed; other cached
        // counts are used as they are.
        if (AskRoundsLeft(player, left, played, false, xmoney(0), xmoney(0))) it->second = left;
    }
    auto known = playerRoundsLeft.find(player);
    long result = known == playerRoundsLeft.end() ? 0 : known->second;
    result -= PlayerSeats(player);
    ServerTableLog().Info("Player %ld has %ld rounds left", player, result);
    return result >= 0;
}

void CServerTableBase::AddTournamentResult(long player, long seat, long number, xmoney first, xmoney second) {
    if (IsPlayingTournament()) tournamentResults.push_back({player, seat, number, second, first});
}

// Takes at most two results of this seat and player out of the list and commits their sums in one
// call, so amounts of 50 and 30 go out as 80. True means that rounds remain or that no sum was
// above zero.
bool CServerTableBase::SavePlayerResult(long seat, long player) {
    xmoney first(0), second(0);
    int taken = 0;
    for (auto it = tournamentResults.begin(); it != tournamentResults.end() && taken < 2;) {
        if (it->seat != seat || it->player != player) {
            ++it;
            continue;
        }
        first = first + it->first;
        second = second + it->second;
        it = tournamentResults.erase(it);
        ++taken;
    }
    // Results that add up to zero are dropped without a call to the database, and the cached
    // counts stay as they are.
    if (!(first > xmoney(0)) && !(second > xmoney(0))) return true;
    long left = 0, played = 0;
    if (!AskRoundsLeft(player, left, played, true, first, second)) return false;
    ServerTableLog().Info("Player %ld has played %ld rounds and have %ld rounds left", player, played, left);
    playerRoundsLeft[player] = left;
    playerRoundsPlayed[player] = played;
    return left > 0;
}

// A player id selects all of that player's results, whatever the seat. With -1 a result counts
// only if its player still sits in that seat, is in the game and has betFlag unset.
long CServerTableBase::DoSaveTournamentPlayerResults(long player) {
    if (!IsPlayingTournament()) return 1;
    // The seats are collected first because SavePlayerResult erases from tournamentResults, which
    // would invalidate the loop over it.
    std::vector<std::pair<long, long>> pending;  // seat, player
    for (const TournamentResult& r : tournamentResults) {
        if (player != -1) {
            if (r.player == player) pending.emplace_back(r.seat, r.player);
            continue;
        }
        if (r.seat < 0 || r.seat >= numConnections) continue;
        const CPlayerConnection* seat = playerConnections[r.seat];
        if (seat->playerId == r.player && seat->inGame && !seat->betFlag) pending.emplace_back(r.seat, r.player);
    }
    // unique removes only neighbouring repeats: (1,7), (1,7), (2,8), (1,7) keeps its last entry.
    // That does no harm, as the loop below then finds no results left for it.
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    for (const std::pair<long, long>& entry : pending) {
        const long seat = entry.first;
        const long who = entry.second;
        // SavePlayerResult takes two results at most, so three for one seat need two calls. Each
        // call removes at least one match, which makes the loop end.
        while (std::any_of(tournamentResults.begin(), tournamentResults.end(),
                           [&](const TournamentResult& r) { return r.seat == seat && r.player == who; }))
            SavePlayerResult(seat, who);
    }
    return 1;
}

// While no rounds are cached for the table, a seated player's money and rounds come from the
// database and fill the maps. Later calls answer from the maps and fetch only money that is
// missing. The result is 1 even when a read fails.
long CServerTableBase::DoGetTournamentInfo(long player, long& played, long& left, xmoney& money) {
    played = left = 0;
    money = xmoney(0);
    if (playerRoundsPlayed.empty()) {
        if (!PlayerSeats(player)) return 1;
        long done = 0;
        if (!db_GetUserCash(static_cast<unsigned long>(player), money, done) || !done) {
            ServerTableLog().Error("DoGetTournamentInfo: Failed to retrieve cash.");
            money = xmoney(0);
        }
        playerTournamentMoney[player] = money;
        if (!AskRoundsLeft(player, left, played, false, xmoney(0), xmoney(0)))
            ServerTableLog().Error("DoGetTournamentInfo: Failed to retrieve rounds play/left.");
        playerRoundsLeft[player] = left;
        playerRoundsPlayed[player] = played;
        return 1;
    }
    if (auto it = playerRoundsPlayed.find(player); it != playerRoundsPlayed.end()) played = it->second;
    if (auto it = playerRoundsLeft.find(player); it != playerRoundsLeft.end()) left = it->second;
    if (auto it = playerTournamentMoney.find(player); it != playerTournamentMoney.end()) {
        money = it->second;
        return 1;
    }
    long done = 0;
    xmoney cash;
    if (!db_GetUserCash(static_cast<unsigned long>(player), cash, done) || !done) return 1;
    money = cash;
    playerTournamentMoney[player] = cash;
    // Zero is tested separately because with a minimum bet of 0 the first test, 0 < 0, would let
    // an empty account pass.
    if (checkTournamentMoney && (cash < GetMinBet() || cash == xmoney(0))) {
        SetTournamentPlayerDone(player);
        FreePlayerSeats(player, kNoMoneyLeft);
    }
    return 1;
}

void CServerTableBase::DoCheckMoneyLeft(long player) {
    xmoney cash;
    long done = 0;
    if (!db_GetUserCash(static_cast<unsigned long>(player), cash, done) || !done) return;
    playerTournamentMoney[player] = cash;
    // Outside a running tournament nobody is removed for lack of money;
    // DeallocateTournamentPlayers handles those seats with its own reasons. A failed read returns
    // above, so it costs nobody a seat.
    if ((cash < GetMinBet() || cash == xmoney(0)) && IsTournamentRunning() && !IsTournamentCancelled()) {
        SetTournamentPlayerDone(player);
        FreePlayerSeats(player, kNoMoneyLeft);
    }
}

void CServerTableBase::RemovePlayersWithNoMoneyLeft() {
    // The loop renews the amounts of seated players only. Clearing the map makes
    // DoGetTournamentInfo fetch the others again too.
    playerTournamentMoney.clear();
    for (long slot = 0; slot < numConnections; ++slot) {
        const long player = playerConnections[slot]->playerId;
        if (player) DoCheckMoneyLeft(player);
    }
}

void CServerTableBase::RemovePlayersWithNoRoundsLeft() {
    if (!IsTournamentRunning() || IsTournamentCancelled()) return;
    // Additional seats are tried before the rest, because each seat given up improves the balance.
    // With 1 round left and seats 2 and 5, 5 being additional, 1 - 2 = -1 releases seat 5; once it
    // is empty, 1 - 1 = 0 and seat 2 stays.
    for (int pass = 0; pass < 2; ++pass) {
        for (long slot = numConnections - 1; slot >= 0; --slot) {
            const CPlayerConnection* seat = playerConnections[slot];
            if (!seat->playerId || (pass == 0 && !seat->additionalSeat) || CheckRoundsLeft(seat->playerId)) continue;
            const long player = seat->playerId;
            PlayerTimeOut(slot, kNoRoundsLeft);
            bool lower = false;
            for (long s = 0; s < slot; ++s) lower = lower || playerConnections[s]->playerId == player;
            if (!lower) SetTournamentPlayerDone(player);
        }
    }
}

void CServerTableBase::DeallocateTournamentPlayers() {
    const bool cancelled = IsTournamentCancelled(), running = IsTournamentRunning();
    std::vector<long> reasons(static_cast<size_t>(numConnections), 0);
    // This loop only saves results and notes reasons. PlayerTimeOut waits for the second loop, so
    // each seat is still occupied when its results are saved.
    for (long slot = 0; slot < numConnections; ++slot) {
        const long player = playerConnections[slot]->playerId;
        if (!player) continue;
        long& reason = reasons[static_cast<size_t>(slot)];
        if (cancelled) {
            ServerTableLog().Info("No, tournament is cancelled. Table=%ld", GetTableId());
            SetTournamentPlayerDone(player);
            reason = kCancelled;
        } else if (!running) {
            ServerTableLog().Info("No, tournament has ended. Table=%ld", GetTableId());
            SetTournamentPlayerDone(player);
            reason = kNotRunning;
        }
        // Results are saved after an end or a cancellation too, but a lack of rounds counts only
        // while the tournament runs.
        if (!SavePlayerResult(slot, player) && running && !cancelled) {
            SetTournamentPlayerDone(player);
            if (!reason) reason = kNoRoundsLeft;
        }
    }
    for (long slot = 0; slot < numConnections; ++slot) {
        if (reasons[static_cast<size_t>(slot)] && playerConnections[slot]->playerId)
            PlayerTimeOut(slot, reasons[static_cast<size_t>(slot)]);
    }
    if (cancelled || !running) {
        StopPacketStore();
        ErasePackets();
        serverState = SERVERTABLEIDLE;
    }
}

long CServerTableBase::EndTournamentRound() {
    if (!allowEndTournamentRound || !IsPlayingTournament()) return 1;
    ServerTableLog().Info("CServerTableBase::EndRound: Retrieving info about tournament %ld", GetTournamentId());
    ReadTournamentRecord();
    ServerTableLog().Info("Check if tournament is running %ld", GetTournamentId());
    DeallocateTournamentPlayers();
    RemovePlayersWithNoRoundsLeft();
    RemovePlayersWithNoMoneyLeft();
    SendTournamentInfo();
    return 1;
}

long CServerTableBase::EndRound() { return EndTournamentRound(); }

long CServerTableBase::SendTournamentInfo() {
    if (!IsPlayingTournament()) return 1;
    // The ids are copied first because DoGetTournamentInfo can fill the maps and free seats. Once
    // counts are cached, players are listed whether they still have a seat or not.
    std::vector<long> players;
    if (playerRoundsPlayed.empty()) {
        for (long slot = 0; slot < numConnections; ++slot) {
            const long player = playerConnections[slot]->playerId;
            if (player) players.push_back(player);
        }
    } else {
        for (const auto& [player, played] : playerRoundsPlayed) players.push_back(player);
    }
    std::vector<Standing> standings;
    for (long player : players) {
        Standing s;
        s.player = player;
        DoGetTournamentInfo(player, s.roundsPlayed, s.roundsLeft, s.money);
        standings.push_back(s);
    }
    if (SendTo(playerNode, 0, [&](CNDRX& out) { return AddTournamentInfo(out, standings); })) return 1;
    return ServerTableLog().Error("SendTournamentInfo: playerNode SendNDRXPacket failed");
}

long CServerTableBase::SendUpdatedTournamentInfo() {
    if (!IsPlayingTournament()) return 1;
    std::vector<Standing> standings;
    for (long slot = 0; slot < numConnections; ++slot) {
        const CPlayerConnection* seat = playerConnections[slot];
        if (!seat->playerId || !seat->betFlag) continue;
        Standing s;
        s.player = seat->playerId;
        xmoney money;
        DoGetTournamentInfo(s.player, s.roundsPlayed, s.roundsLeft, money);
        // The saved counts lack the current round, so 3 played and 2 left with 2 seats are sent as
        // 5 and 0.
        const long held = PlayerSeats(s.player);  // the round being played counts
        s.roundsPlayed += held;
        s.roundsLeft -= held;
        s.money = xmoney(-1);
        standings.push_back(s);
    }
    if (SendTo(playerNode, 0, [&](CNDRX& out) { return AddTournamentInfo(out, standings); })) return 1;
    return ServerTableLog().Error("SendUpdatedTournamentInfo: playerNode SendNDRXPacket failed");
}

long CServerTableBase::SendUpdatedTournamentInfoNoCheck() {
    // While the flag is 0, DoGetTournamentInfo still fetches and caches missing money but takes no
    // seat away for it.
    checkTournamentMoney = 0;
    const long result = SendUpdatedTournamentInfo();
    checkTournamentMoney = 1;
    return result;
}
