#pragma once
// The demo wheel's rules and messages, shared by its server and client
// tables. A round: every seated player bets one stake on red or black; the
// server spins a wheel of 37 pockets (0 green, the odd ones red, the even
// ones black); a bet on the pocket's colour wins twice its stake.
//
// Table node, client to server: "Bet" long player, long seat, long colour,
// money stake. Server to clients: the table information "Bets", then one
// "B" long seat, long colour, money stake per bet; after "ChangeGameState"
// 1 the result "Spin" long pocket, then one "Win" long seat, money amount
// per bet. Both server messages end with the history board's
// "WinHistoryArray" (kHistoryLength pockets, newest first). The game
// description carries "Stake" money.
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/formats/xmoney.h"

class CDBConnBase;

namespace wheel {

constexpr char kGameName[] = "Wheel";
constexpr long kGameId = 31;
constexpr long kSeats = 4;
constexpr unsigned long kPockets = 37;
// The history board: the last pockets, newest first; kNoPocket (the symbol
// after the pockets) where no spin was yet.
constexpr unsigned long kHistoryLength = 10;
constexpr unsigned long kNoPocket = kPockets;
constexpr long kDefaultStake = 10;
constexpr long kDefaultBetSeconds = 15;
// How long a client shows the spin before it acknowledges the result.
constexpr unsigned long kPresentationMs = 1500;

enum Colour : long { kRed = 0, kBlack = 1, kGreen = 2 };

constexpr char kBet[] = "Bet";
constexpr char kBets[] = "Bets";
constexpr char kBetOfSeat[] = "B";
constexpr char kSpin[] = "Spin";
constexpr char kWin[] = "Win";
constexpr char kStake[] = "Stake";
constexpr char kBetSeconds[] = "BetSeconds";

// The colour of a pocket below kPockets.
inline Colour PocketColour(unsigned long pocket) {
    if (pocket == 0) return kGreen;
    return pocket % 2 ? kRed : kBlack;
}
inline bool IsBetColour(long colour) { return colour == kRed || colour == kBlack; }
// What a bet of stake on colour wins on pocket (0 when it loses).
inline xmoney Winnings(long colour, const xmoney& stake, unsigned long pocket) {
    return colour == PocketColour(pocket) ? stake * 2 : xmoney(0);
}

// The link of the wheel's table of that id.
CGameLink TableLink(long tableId);
// Stores the record of a wheel table for owner as the practice start-up
// does: all zeros, play mode 0 (or the one given: 3 and 4 are the
// casino's practice tables); false when the database refuses.
bool CreatePracticeTable(CDBConnBase& db, long tableId, unsigned long owner, long playMode = 0);

} // namespace wheel
