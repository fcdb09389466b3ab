// The tournament record: players, standings, settings and the state
// derived from the clock.
#include "common/tournament/tournamentinfo.h"

#include <algorithm>

#include "common/table/decimaltext.h"
#include "platform/clock.h"

namespace {

// Keeps one tournament's players, live standings and settings, and derives its state from a given
// time. Players live in a map by id; the standings are two lists in opposite order, so that the
// amounts ascend for the binary search in CalcPosition while the ids start with the best. Whatever
// changes one list has to change the other at the mirrored place. A fresh standings reply is
// loaded by ClearResults and then AddResult for each line, best first; MovePlayerInStandings
// afterwards shifts only the own player.
constexpr int64_t kResultPollSeconds = 60;

} // namespace

// ---- players ----

void TournamentInfo::AddPlayer(long id, const xmoney& chips, int rounds) {
    if (players.count(id)) return;
    TournamentPlayerEntry& entry = players[id];
    entry.id = id;
    entry.chips = chips;
    entry.roundsPlayed = rounds;
    playersAwaitingNames.insert(id);
}

// A name that arrives before its player is dropped; AddPlayer later marks the id as awaiting a
// name again.
void TournamentInfo::SetPlayerName(long id, const std::string& name) {
    auto it = players.find(id);
    if (it != players.end()) it->second.name = name;
    playersAwaitingNames.erase(id);
}

std::string TournamentInfo::GetPlayerName(long id) const {
    auto it = players.find(id);
    return it == players.end() ? std::string() : it->second.name;
}

// Changes the player's entry only; the amounts in the standings stay as they are.
void TournamentInfo::SetPlayerChips(long id, const xmoney& chips) {
    auto it = players.find(id);
    if (it == players.end()) return AddPlayer(id, chips, 0);
    it->second.chips = chips;
}

void TournamentInfo::SetPlayerChipsAndRounds(long id, const xmoney& chips, int rounds) {
    auto it = players.find(id);
    if (it == players.end()) return AddPlayer(id, chips, rounds);
    it->second.chips = chips;
    if (rounds != 0) it->second.roundsPlayed = rounds;
}

void TournamentInfo::GetPlayerChips(long id, xmoney& out) const {
    auto it = players.find(id);
    out = it == players.end() ? xmoney(0) : it->second.chips;
}

void TournamentInfo::SetPlayerWinAmount(long id, const xmoney& win, const xmoney& win2) {
    // Does nothing for a known player, whose chips stay. For a new one it also fills in the id and
    // marks the name as awaited, which players[id] alone would not do.
    AddPlayer(id);
    TournamentPlayerEntry& entry = players[id];
    entry.winAmount = win;
    entry.winAmount2 = win2;
}

void TournamentInfo::GetPlayerWinAmount(long id, xmoney& out, bool second) const {
    auto it = players.find(id);
    if (it != players.end()) out = second ? it->second.winAmount2 : it->second.winAmount;
}

void TournamentInfo::GetPlayerRoundsPlayed(long id, int& out) const {
    auto it = players.find(id);
    if (it != players.end()) out = it->second.roundsPlayed;
}

void TournamentInfo::SetPlayerRoundsPlayed(long id, int rounds) {
    auto it = players.find(id);
    if (it != players.end()) it->second.roundsPlayed = rounds;
}

long TournamentInfo::GetPlayerFinalPosition(long id) const {
    auto it = players.find(id);
    return it == players.end() ? -1 : it->second.finalPosition;
}

void TournamentInfo::SetPlayerFinalPosition(long id, long position) {
    auto it = players.find(id);
    if (it != players.end()) it->second.finalPosition = position;
}

void TournamentInfo::RemovePlayer(long id) {
    players.erase(id);
    auto it = std::find(standingIds.begin(), standingIds.end(), id);
    if (it == standingIds.end()) return;
    // With ids {7, 8, 9} and amounts {10, 20, 30}, player 7 has k = 0 and owns the last amount,
    // 30.
    const size_t k = static_cast<size_t>(it - standingIds.begin());
    standingIds.erase(it);
    // The k-th id from the front owns the k-th amount from the back.
    if (k < standingChips.size()) standingChips.erase(standingChips.end() - 1 - static_cast<long>(k));
}

// ---- standings ----

void TournamentInfo::AddResult(long id, const xmoney& amount, int rounds) {
    if (id == playerId) {
        // With these two states the own line is ignored entirely: no place, no standing, no new
        // chips.
        if (playerStatus == -1 || playerStatus == 3) return;
        // The place is the number of lines already listed plus one, which holds only when the
        // lines come best first into emptied standings.
        ownPosition = static_cast<long>(standingIds.size()) + 1;
        // Tests the own player's roundsPlayed member, not the rounds argument of this line.
        if (roundsPlayed >= minRounds) qualified = true;
    }
    // A repeated id keeps its first place and amount here, but its player entry still takes the
    // new chips below.
    if (std::find(standingIds.begin(), standingIds.end(), id) == standingIds.end()) {
        standingIds.push_back(id);
        // Inserting at the front turns the calls 30, 20, 10 into {10, 20, 30}, the ascending order
        // CalcPosition needs.
        standingChips.insert(standingChips.begin(), amount);
    }
    SetPlayerChipsAndRounds(id, amount, rounds);
}

long TournamentInfo::CalcPosition(const xmoney& chips) const {
    // In {10, 20, 30}, 20 gives 1, 25 gives 2 and 31 gives -1; an empty list gives -1 too.
    auto it = std::lower_bound(standingChips.begin(), standingChips.end(), chips,
                               [](const xmoney& a, const xmoney& b) { return a < b; });
    return it == standingChips.end() ? -1 : static_cast<long>(it - standingChips.begin());
}

long TournamentInfo::MovePlayerInStandings(const xmoney& chips) {
    chipStack = chips;
    // An unqualified player ranks below everybody.
    xmoney amount = chips;
    // The amount of -1 is used only if qualified was already set; otherwise the next check returns
    // with the standings unchanged.
    if (roundsPlayed < minRounds) amount = xmoney(-1);
    else qualified = true;
    if (!qualified) return ownPosition;

    const long size = static_cast<long>(standingIds.size());
    // The old place is taken out before the search, so the player is not ranked against his own
    // former amount. The id is compared because ownPosition may be 0, -1 or point at somebody
    // else.
    if (ownPosition >= 1 && ownPosition <= size && standingIds[ownPosition - 1] == playerId) {
        standingIds.erase(standingIds.begin() + (ownPosition - 1));
        // Place 1 of 3 is index 2, the last and highest amount.
        const long index = static_cast<long>(standingChips.size()) - ownPosition;
        if (index >= 0 && index < static_cast<long>(standingChips.size())) {
            standingChips.erase(standingChips.begin() + index);
        }
    }
    const long p = CalcPosition(amount);
    // Above everybody, or the list is empty: first id, last amount.
    if (p == -1) {
        standingIds.insert(standingIds.begin(), playerId);
        standingChips.push_back(amount);
        ownPosition = 1;
    } else {
        // With ids {8, 9} and amounts {10, 20}, a new amount of 20 has p = 1: the id goes to index
        // 1, behind player 8 who also has 20, and the place is 3 - 1 = 2, counted after the
        // insertion.
        const long at = std::max(0L, static_cast<long>(standingIds.size()) - p);
        standingIds.insert(standingIds.begin() + at, playerId);
        standingChips.insert(standingChips.begin() + p, amount);
        ownPosition = static_cast<long>(standingChips.size()) - p;
    }
    // The entry may thus hold -1 while chipStack keeps the real chips.
    SetPlayerChips(playerId, amount);
    return ownPosition;
}

void TournamentInfo::ClearResults() {
    standingIds.clear();
    standingChips.clear();
    ownPosition = -1;
    qualified = false;
}

// ---- settings ----

std::string TournamentInfo::GetSettingsValue(const std::string& key) const {
    // In "MinBet=5;MaxBet=50", "MaxBet" gives "50", but "Bet" gives "5", since it matches inside
    // "MinBet=". A key must not be the tail of an earlier one.
    const size_t at = settings.find(key + "=");
    if (at == std::string::npos) return std::string();
    const size_t start = at + key.size() + 1;
    const size_t end = settings.find(';', start);
    return settings.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool TournamentInfo::HasBetLimits() const {
    // Tests for presence, not value: "MinBet=0" counts as a limit although GetMinBet then returns
    // 1.
    return !GetSettingsValue("MinBet").empty() || !GetSettingsValue("MaxBet").empty();
}

namespace {
long ValueOr(const std::string& text, long fallback) {
    const long value = protocol::ReadDecimal(text.c_str());
    return value != 0 ? value : fallback;
}
} // namespace

long TournamentInfo::GetMinBet() const { return ValueOr(GetSettingsValue("MinBet"), 1); }
long TournamentInfo::GetMaxBet() const { return ValueOr(GetSettingsValue("MaxBet"), 1000); }
long TournamentInfo::GetTimeout() const { return ValueOr(GetSettingsValue("Timeout"), 120); }

long TournamentInfo::GetDenomination(xmoney* out, int count) const {
    long positive = 0;
    for (int i = 0; out && i < count; ++i) {
        // The "=" added by the search keeps "Den1" from matching "Den10=".
        const std::string value = GetSettingsValue("Den" + std::to_string(i));
        out[i] = value.empty() ? xmoney(0) : xmoney(value);
        // A count, not a length: the amounts 1, 0, 5 return 2 although the third slot is in use. A
        // null out returns 0.
        if (out[i] > 0) ++positive;
    }
    return positive;
}

// ---- time ----

TournamentState TournamentInfo::GetSoftTournamentState(int64_t now) const {
    // These three states override the clock; any other stored status is ignored and worked out
    // from the times.
    if (tournamentStatus == TOURNAMENT_SERVER_STATE || tournamentStatus == TOURNAMENT_CANCELLED ||
        tournamentStatus == TOURNAMENT_UNKNOWN) {
        return static_cast<TournamentState>(tournamentStatus);
    }
    // The start is tested before the registration times, so a registration period reaching past it
    // has no effect. The end second itself still counts as running.
    if (now >= tournamentStart) return now <= tournamentEnd ? TOURNAMENT_RUNNING : TOURNAMENT_PAST;
    if (now < regStart) return TOURNAMENT_ANNOUNCED;
    // With registration from 100 to 500 and the start at 1000, 99 is announced, 500 open and 501
    // closed.
    return now <= regEnd ? TOURNAMENT_REGISTRATION_OPEN : TOURNAMENT_REGISTRATION_CLOSED;
}

bool TournamentInfo::IsTimeToGetResult() {
    if (!resultsWanted || finalResults) return false;
    const int64_t now = platform::UnixTime();
    if (now <= nextResultTime) return false;
    // A true answer uses up the turn, so ask only when the request will follow. After true at
    // 1000, 1060 is still false and 1061 is true again.
    nextResultTime = now + kResultPollSeconds;
    return true;
}

TournamentInfo& TournamentInfo::UpdateTournament(const TournamentInfo& other) {
    // Without this, clearing playersPINs below would empty the very list to be copied.
    if (&other == this) return *this;
    // Fields are copied one by one, so a new list field has to be added here to be refreshed. The
    // dirty flag is not set by this.
    tournamentId = other.tournamentId;
    tournamentName = other.tournamentName;
    gameShortName = other.gameShortName;
    regStart = other.regStart;
    regEnd = other.regEnd;
    tournamentStart = other.tournamentStart;
    tournamentEnd = other.tournamentEnd;
    tournamentStatus = other.tournamentStatus;
    visibleOnlyForQualified = other.visibleOnlyForQualified;
    hasQualifyingTournament = other.hasQualifyingTournament;
    isQualifyingFor = other.isQualifyingFor;
    startChips = other.startChips;
    minRounds = other.minRounds;
    maxRounds = other.maxRounds;
    registeredPlayers = other.registeredPlayers;
    minPlayers = other.minPlayers;
    maxPlayers = other.maxPlayers;
    buyinLocal = other.buyinLocal;
    feeLocal = other.feeLocal;
    maxRebuy = other.maxRebuy;
    rebuyBuyinLocal = other.rebuyBuyinLocal;
    rebuyFeeLocal = other.rebuyFeeLocal;
    totalPrizesLocal = other.totalPrizesLocal;
    prizeType = other.prizeType;
    cancelledInfo = other.cancelledInfo;
    // Old PINs never survive: the list ends up as the other record's, or empty when that has no
    // qualifying tournament.
    playersPINs.clear();
    if (other.hasQualifyingTournament && !other.playersPINs.empty()) playersPINs = other.playersPINs;
    return *this;
}
