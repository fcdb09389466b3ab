/*
 * Runs the table's rounds: bets are checked and kept per seat, then one spin settles them all
 * against the players' cash. GameHandler moves the round on in two steps, with spun_ telling them
 * apart: one call spins, the next opens a new round. The stake is not taken when a bet is accepted
 * but in Spin, so until then GetPendingCash reports it as pending. Bets, spin state, stake and
 * history can be stored and restored, which relies on both sides using the same field order.
 */
#include "demo/games/wheel/wheelserver.h"

#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/logging/log.h"
#include "common/table/tableprotocol.h"

namespace wheel {
namespace {

ZR_MODULE_LOG(Logger, "game.wheel.server")

constexpr long kSpinState = 1;

} // namespace

// The vector keeps this size. Several loops index it by seat up to numConnections without a
// further check, so numConnections must not exceed kSeats.
WheelServer::WheelServer() : bets_(static_cast<size_t>(kSeats)) {}

void WheelServer::Defaults::ReadDefaults(CNDRX* chunk) {
    xmoney stake;
    // A missing, unreadable or non-positive stake leaves the present one in force. The betting
    // time is treated alike and must lie between 1 and 600.
    if (protocol::ReadMoney(*chunk, kStake, stake) && stake > 0L) table_.stake_ = stake;
    long seconds = 0;
    if (protocol::ReadLong(*chunk, kBetSeconds, seconds) && seconds > 0 && seconds <= 600) {
        table_.betSeconds_ = seconds;
        table_.SetBetTimeout(static_cast<unsigned long>(seconds));
    }
}

long WheelServer::ServerInit() {
    // The board needs 38 symbols: the pockets 0 to 36 and kNoPocket, 37, for an empty place.
    if (!history_.Create(kHistoryLength, kNoPocket + 1)) return Logger().Error("No memory for the history board");
    SetBetTimeout(static_cast<unsigned long>(betSeconds_));
    // A player who lets three rounds pass in a row loses his seat.
    SetMaxTimeOuts(3);
    return 1;
}

long WheelServer::CreateGamePlayer(long slot, long) {
    ResetSlotData(slot);
    playerConnections[slot]->inGame = 1;
    return 1;
}

void WheelServer::ResetSlotData(long slot) {
    if (slot >= 0 && static_cast<size_t>(slot) < bets_.size()) bets_[static_cast<size_t>(slot)] = SeatBet();
}

void WheelServer::OnNewRound() {
    for (SeatBet& bet : bets_) bet = SeatBet();
    spun_ = false;
}

void WheelServer::AddGameSpecData() { ndrx::NewItem(playerNode->sendNDRX, kStake, stake_); }

// Returns 1 for a refused or unreadable bet too; a refusal shows only in that the seat's bet stays
// as it was.
long WheelServer::CheckForBets() {
    CNDRX& in = tableNode->recvNDRX;
    long player = 0, seat = -1, colour = -1;
    xmoney stake;
    if (!protocol::ReadLong(in, kBet, player, 0) || !protocol::ReadLong(in, kBet, seat, 1) ||
        !protocol::ReadLong(in, kBet, colour, 2) || !protocol::ReadMoney(in, kBet, stake, 3))
        return 1;
    // A player bets for his own seat, once a round, one stake on a colour,
    // and not more than he has.
    if (seat < 0 || seat >= numConnections || playerConnections[seat]->playerId != player || player == 0 ||
        !IsBetColour(colour) || !(stake == stake_) || HasPlayerBet(seat)) {
        Logger().Error("Bet refused: player %ld seat %ld colour %ld", player, seat, colour);
        return 1;
    }
    xmoney cash;
    long done = 0;
    // This only compares the balance with the stake; no money moves before Spin.
    if (!db_GetUserCash(static_cast<unsigned long>(player), cash, done) || !done || cash < stake) {
        Logger().Error("Bet refused: player %ld cannot pay it", player);
        return 1;
    }
    SeatBet& bet = bets_[static_cast<size_t>(seat)];
    bet.placed = true;
    bet.colour = colour;
    bet.stake = stake;
    SetBetFlag(seat, 1);
    return 1;
}

long WheelServer::SendTableInfo() {
    if (!tableNode->SendInit() || !ndrx::NewItem(tableNode->sendNDRX, kBets)) return 0;
    for (long seat = 0; seat < numConnections; ++seat) {
        const SeatBet& bet = bets_[static_cast<size_t>(seat)];
        if (bet.placed && !ndrx::NewItem(tableNode->sendNDRX, kBetOfSeat, seat, bet.colour, bet.stake)) return 0;
    }
    if (!history_.SendHistory(tableNode)) return 0;
    return tableNode->SendNDRXPacket(false) == 1 ? 1 : 0;
}

long WheelServer::GameHandler() {
    if (spun_) {
        // The players have seen the spin.
        spun_ = false;
        return BeginNewRound();
    }
    // Set before Spin books anything, so that GetPendingCash no longer counts stakes which are
    // about to be deducted.
    spun_ = true;
    bool anyBet = false;
    for (const SeatBet& bet : bets_) anyBet = anyBet || bet.placed;
    // Without a bet no pocket is drawn, so the history gains no entry.
    if (!anyBet) return BeginNewRound();
    return Spin();
}

long WheelServer::Spin() {
    int ok = 0;
    const unsigned long pocket = xRand(kPockets, &ok);
    // No cash has been touched yet, so dropping the round here needs no repayment.
    if (!ok) {
        Logger().Error("No answer of the random source: the round's bets are void");
        return BeginNewRound();
    }
    pocket_ = static_cast<long>(pocket);
    std::vector<xmoney> wins(bets_.size());
    for (long seat = 0; seat < numConnections; ++seat) {
        SeatBet& bet = bets_[static_cast<size_t>(seat)];
        if (!bet.placed) continue;
        const long player = playerConnections[seat]->playerId;
        // A stake of 10 on red wins 20 on pocket 7, a net gain of 10. Pocket 0 is green, so both
        // bet colours lose.
        wins[static_cast<size_t>(seat)] = Winnings(bet.colour, bet.stake, pocket);
        long done = 0;
        // Stake and winnings go into one booking. If it fails, clearing placed makes SendResult
        // leave the seat out, while the other seats are still settled.
        if (!db_DecIncUserCash(static_cast<unsigned long>(player), bet.stake, 1, wins[static_cast<size_t>(seat)], 2,
                               done) ||
            !done) {
            Logger().Error("The bet of player %ld on seat %ld could not be booked: it is void", player, seat);
            wins[static_cast<size_t>(seat)] = xmoney(0);
            bet.placed = false;
        }
    }
    if (!SendChangeGameState(kSpinState) || !SendResult(wins)) return 0;
    SetTablePresentationStart();
    return 1;
}

long WheelServer::SendResult(const std::vector<xmoney>& wins) {
    if (!tableNode->SendInit() || !ndrx::NewItem(tableNode->sendNDRX, kSpin, pocket_)) return 0;
    for (long seat = 0; seat < numConnections; ++seat) {
        if (!bets_[static_cast<size_t>(seat)].placed) continue;
        // A losing bet is sent as well, with amount 0; only seats without a valid bet are skipped.
        if (!ndrx::NewItem(tableNode->sendNDRX, kWin, seat, wins[static_cast<size_t>(seat)])) return 0;
    }
    // Must come after the win items and before the packet goes out, since the history is the last
    // part of the message.
    if (!history_.AddSymbolToHistory(static_cast<unsigned long>(pocket_), tableNode)) return 0;
    if (tableNode->SendNDRXPacket(false) != 1) return 0;
    // The money shown at the seats follows.
    return SendMoneyData(-1, 0);
}

long WheelServer::IsActiveGameRound(unsigned long customer) {
    for (long seat = 0; seat < numConnections; ++seat) {
        if (playerConnections[seat]->playerId == static_cast<long>(customer) && bets_[static_cast<size_t>(seat)].placed)
            return 1;
    }
    return 0;
}

xmoney WheelServer::GetPendingCash(unsigned long customer) {
    xmoney pending(0);
    if (spun_) return pending;
    for (long seat = 0; seat < numConnections; ++seat) {
        const SeatBet& bet = bets_[static_cast<size_t>(seat)];
        if (bet.placed && playerConnections[seat]->playerId == static_cast<long>(customer)) pending += bet.stake;
    }
    return pending;
}

long WheelServer::StoreGameServer() {
    SSAddLong(spun_ ? 1 : 0);
    // The pocket is -1 before the first spin; the cast stores it as unsigned, and
    // RestoreGameServer reads it back as signed.
    SSAddLong(static_cast<unsigned long>(pocket_));
    SSAddMoney(stake_);
    for (const SeatBet& bet : bets_) {
        SSAddLong(bet.placed ? 1 : 0);
        SSAddLong(static_cast<unsigned long>(bet.colour));
        SSAddMoney(bet.stake);
    }
    return history_.StoreHistory(this);
}

// Reads the fields in exactly the order StoreGameServer wrote them; a field added to one must be
// added to the other at the same place.
long WheelServer::RestoreGameServer() {
    spun_ = SSGetLong() != 0;
    pocket_ = SSGetSignedLong();
    stake_ = SSGetMoney();
    for (long seat = 0; seat < numConnections && static_cast<size_t>(seat) < bets_.size(); ++seat) {
        SeatBet& bet = bets_[static_cast<size_t>(seat)];
        // All three fields are read even for an empty seat, which is cleared only afterwards;
        // skipping them would shift every later read.
        bet.placed = SSGetLong() != 0;
        bet.colour = SSGetSignedLong();
        bet.stake = SSGetMoney();
        // The seats of the others are gone from a restored table.
        if (playerConnections[seat]->playerId == 0) bet = SeatBet();
    }
    return history_.RestoreHistory(this);
}

} // namespace wheel
