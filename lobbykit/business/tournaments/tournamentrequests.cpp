// common::TournamentBusiness: the data requests (available tournaments,
// details, player names, results, the server-down time-out), their answers,
// and the readers of the "players_PINs" and "player_result" texts.
#include <algorithm>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/business/tournaments/tournamentbusiness.h"
#include "lobbykit/config/configmainxrs.h"
#include "xml/paramio.h"

namespace common {
namespace {

ZR_MODULE_LOG(Logger, "common.tournament")

// The next value of the key under the service root, from the root's cursor
// on; false (value kept) when there is none.
class Reader {
public:
    // Keeps a reference to the answer, which must outlive the reader, but its own copy of the
    // service name. The cursor belongs to the answer: what other code reads from the same answer
    // moves this reader on too.
    Reader(zr::xml::ParamIO& answer, const char* service) : answer_(answer), service_(service) {}

    // The key is looked up below the service's name, for example
    // "APPMODTournament.GetTournamentInfo:tournament_id". The ":" must be the separator the
    // ParamIO was constructed with.
    template <class T>
    bool Read(const char* key, T& value) {
        return answer_.read((service_ + ":" + key).c_str(), value);
    }
    bool Read(const char* key, std::string& value) { return answer_.read((service_ + ":" + key).c_str(), value); }
    // Amounts are read as text and converted here. A missing key leaves value as it was, like in
    // the other overloads.
    bool Read(const char* key, xmoney& value) {
        std::string text;
        if (!Read(key, text)) return false;
        value = xmoney(text);
        return true;
    }
    // Reads through a long, which selects the template above, and narrows the result to 32 bits.
    bool Read(const char* key, int32_t& value) {
        long wide = 0;
        if (!Read(key, wide)) return false;
        value = static_cast<int32_t>(wide);
        return true;
    }

private:
    zr::xml::ParamIO& answer_;
    std::string service_;
};

// The prize list's records: prizecount, then each record's keys.
void ReadPrizes(Reader& in, std::vector<TournamentPrize>& prizes) {
    // Stays 0 when the answer has no "prizecount", so no prize is read; a negative count also
    // skips the loop.
    long count = 0;
    in.Read("prizecount", count);
    count = std::min(count, TournamentBusiness::kMaxRecords);
    for (long i = 0; i < count; ++i) {
        // A new record each turn, so a key missing from one prize keeps its default and not the
        // previous prize's value.
        TournamentPrize prize;
        // A count larger than the records sent ends with the last record.
        if (!in.Read("startpos", prize.startPos)) break;
        in.Read("endpos", prize.endPos);
        in.Read("prize_local", prize.prizeLocal);
        in.Read("prize_euro", prize.prizeEuro);
        in.Read("prize_share", prize.prizeShare);
        prizes.push_back(prize);
    }
}

// Appends to pins and clears nothing; a caller that reuses a vector has to empty it first. Without
// the key the text stays empty and nothing is added.
void ReadPINs(Reader& in, std::vector<long>& pins) {
    std::string text;
    in.Read("players_PINs", text);
    ReadPlayersPINs(text, pins);
}

// The prices, the rebuy terms and the game settings, which the list and the
// details answers send in the same order.
void ReadPrices(Reader& in, TournamentInfo& info) {
    // A key that is missing leaves its field alone: in a list record that is the default, in the
    // details answer the value already stored.
    in.Read("buyin_local", info.buyinLocal);
    in.Read("fee_local", info.feeLocal);
    in.Read("buyin_euro", info.buyinEuro);
    in.Read("fee_euro", info.feeEuro);
    in.Read("maxrebuy", info.maxRebuy);
    in.Read("rebuy_buyin_local", info.rebuyBuyinLocal);
    in.Read("rebuy_fee_local", info.rebuyFeeLocal);
    in.Read("rebuy_buyin_euro", info.rebuyBuyinEuro);
    in.Read("rebuy_fee_euro", info.rebuyFeeEuro);
    in.Read("rebuy_rounds", info.rebuyRounds);
    in.Read("rebuy_chips", info.rebuyChips);
    in.Read("settings", info.settings);
}

// One record of the list answer, keys in the order the server sends them;
// false when no record is left.
bool ReadListRecord(Reader& in, TournamentInfo& info) {
    // The id doubles as the record's mark: without it there is no further record. The other keys
    // are optional and their results are not checked.
    if (!in.Read("tournament_id", info.tournamentId)) return false;
    in.Read("tournament_name", info.tournamentName);
    in.Read("game_short_name", info.gameShortName);
    in.Read("reg_start", info.regStart);
    in.Read("reg_end", info.regEnd);
    in.Read("tournament_start", info.tournamentStart);
    in.Read("tournament_end", info.tournamentEnd);
    in.Read("tournament_status", info.tournamentStatus);
    in.Read("visible_only_for_qualified", info.visibleOnlyForQualified);
    in.Read("has_qualifying_tournament", info.hasQualifyingTournament);
    // The PINs are read only when the flag just read is set, so the flag has to come first.
    if (info.hasQualifyingTournament) ReadPINs(in, info.playersPINs);
    in.Read("is_qualifying_for", info.isQualifyingFor);
    in.Read("feature_flag", info.featureFlag);
    in.Read("player_status", info.playerStatus);
    in.Read("player_id", info.playerId);
    in.Read("startchips", info.startChips);
    in.Read("minrounds", info.minRounds);
    in.Read("maxrounds", info.maxRounds);
    in.Read("registeredplayers", info.registeredPlayers);
    in.Read("minplayers", info.minPlayers);
    in.Read("maxplayers", info.maxPlayers);
    ReadPrices(in, info);
    in.Read("totalprizes_euro", info.totalPrizesEuro);
    in.Read("totalprizes_local", info.totalPrizesLocal);
    in.Read("prizetype", info.prizeType);
    // The prizes are a counted list inside the record, so they must be read here, between
    // "prizetype" and "cancelled_info".
    ReadPrizes(in, info.prizes);
    in.Read("cancelled_info", info.cancelledInfo);
    return true;
}

// The field up to the next ";", removed from text with it; false when no
// ";" is left.
bool TakeField(std::string& text, std::string& field) {
    // "12;500;" gives the field "12" and leaves "500;". An empty field, as in ";500;", still
    // counts as one and returns true. On false both strings are unchanged.
    const size_t end = text.find(';');
    if (end == std::string::npos) return false;
    field = text.substr(0, end);
    text.erase(0, end + 1);
    return true;
}

}  // namespace

// The name serves twice: Ask sends to it and Reader uses it as the root of the answer's keys. The
// timer must be the one whose callback polls this same service, else the answer is never picked
// up.
const TournamentBusiness::Service TournamentBusiness::kListService{
    "APPMODTournament.GetAvailableTournaments", kWaitingForAvailableTournaments, "Requesting available tournaments",
    "WaitingForAvailableTournaments", "TournamentBusiness.AvailableTournaments.Failed"};
const TournamentBusiness::Service TournamentBusiness::kInfoService{
    "APPMODTournament.GetTournamentInfo", kWaitingForTournamentInfo, "Requesting tournament information",
    "WaitingForTournamentInfo", "TournamentBusiness.TournamentInfo.Failed"};
const TournamentBusiness::Service TournamentBusiness::kNamesService{
    "APPMODTournament.GetPlayerNames", kWaitingForPlayerNames, "Requesting player names", "WaitingForPlayerNames",
    "TournamentBusiness.PlayerNames.Failed"};
const TournamentBusiness::Service TournamentBusiness::kResultsService{
    "APPMODTournament.GetTournamentResult", kWaitingForTournamentResults, "Requesting tournament results",
    "WaitingForTournamentResults", "TournamentBusiness.TournamentResults.Failed"};
// Has no failure message, and its answer publishes no success either; the value is fetched with
// GetServerDownTimeout.
const TournamentBusiness::Service TournamentBusiness::kTimeoutService{
    "APPMODTournament.ServerDownTimeout", kWaitingForTimeoutServerDown, "Requesting timeout server down",
    "WaitingForTimeoutServerDown", nullptr};

// Commas become blanks and the tokens between runs of blanks are converted. "12,7, 30" turns into
// "12 7  30" and appends 12, 7 and 30; the search for the third token starts at the second blank
// and skips it. A text of separators alone appends nothing.
void ReadPlayersPINs(const std::string& text, std::vector<long>& out) {
    std::string blanks = text;
    std::replace(blanks.begin(), blanks.end(), ',', ' ');
    size_t pos = 0;
    while (pos < blanks.size()) {
        const size_t start = blanks.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        size_t end = blanks.find(' ', start);
        if (end == std::string::npos) end = blanks.size();
        // strtol yields 0 for a token that does not start with a number, so such a token is still
        // appended, as 0.
        out.push_back(std::strtol(blanks.substr(start, end - start).c_str(), nullptr, 10));
        // From the token's end: a run of blanks before it must not bring
        // its last digits back.
        pos = end + 1;
    }
}

// Takes the text by value because TakeField eats it from the front. With count 2,
// "5;100;20;0;1;7;50" gives one line, for player 5: the second one takes "7" but finds no ";"
// after "50", and is dropped.
std::vector<TournamentResultLine> ReadPlayerResults(std::string text, int count) {
    std::vector<TournamentResultLine> results;
    std::string field;
    for (int i = 0; i < count; ++i) {
        TournamentResultLine line;
        if (!TakeField(text, field)) break;
        line.playerId = std::strtol(field.c_str(), nullptr, 10);
        if (!TakeField(text, field)) break;
        line.chips = xmoney(field);
        if (!TakeField(text, field)) break;
        line.winAmount = xmoney(field);
        if (!TakeField(text, field)) break;
        line.winAmount2 = xmoney(field);
        if (!TakeField(text, field)) break;
        line.finalPosition = std::strtol(field.c_str(), nullptr, 10);
        // Reached only with all five fields read, so the result never holds a half-filled line.
        results.push_back(line);
    }
    return results;
}

// ---- available tournaments ----

bool TournamentBusiness::RequestAvailableTournaments(bool quiet) {
    // While a request is outstanding the new quiet value is ignored; the running request keeps the
    // one it was started with.
    if (m_machine.timers[kWaitingForAvailableTournaments].IsActive()) return true;
    m_quietRefresh = quiet;
    Player& player = Player::Instance();
    if (!Ask(kListService, {{"cust_id", std::to_string(player.GetId())},
                            {"product_id", player.GetProductId()},
                            {"campaign", player.GetPlayerCampaign()},
                            {"frequent_player_level", player.GetFrequentPlayerLevel()}})) {
        return false;
    }
    // The game list decides which new tournaments are taken in, so a refresh is asked for with
    // each list request until it is known.
    if (!m_gameListKnown) Publish(msgcoord::Message("GameConfig.RefreshStatus"));
    return true;
}

void TournamentBusiness::WaitingForAvailableTournaments() {
    // The ":" here has to match the separator that Reader puts between service and key.
    zr::xml::ParamIO answer(":");
    if (Poll(kListService, answer) == Polled::kAnswer) OnAvailableTournamentsAnswer(answer);
}

void TournamentBusiness::OnAvailableTournamentsAnswer(zr::xml::ParamIO& answer) {
    // Only a warning: until the game list is built IsGameAvailable accepts every game, so the
    // tournaments are taken in unfiltered.
    if (!m_gameListKnown) Logger().Warning("Could not receive the list of available games");
    // Starts with every stored id; each record read strikes its own off, and what is left is
    // removed at the end. With 5 and 8 stored and 8 and 9 answered, 9 is added if its game is
    // available, 8 updated and 5 removed. An answer with no records therefore empties the map.
    std::set<long> vanished;
    for (const auto& entry : m_tournaments) vanished.insert(entry.first);
    Reader in(answer, kListService.name);
    long count = 0;
    in.Read("count", count);
    count = std::min(count, kMaxRecords);
    const bool qts = ConfigMainXrs::Instance().IsQTSClient();
    for (long i = 0; i < count; ++i) {
        TournamentInfo record;
        if (!ReadListRecord(in, record)) break;
        const long id = record.tournamentId;
        auto stored = m_tournaments.find(id);
        if (stored == m_tournaments.end()) {
            // The game filter applies to new tournaments only; one already stored is updated
            // without asking again.
            if (IsGameAvailable(record.gameShortName)) m_tournaments.emplace(id, record);
        } else {
            TournamentInfo& known = stored->second;
            // Compared before UpdateTournament gets the new record. The mark stays until a details
            // answer for this id clears it.
            if (known.tournamentStatus != record.tournamentStatus) m_changedTournaments.insert(id);
            bool copyPlayerStatus = false;
            if (qts) {
                // Only the step into status 3 or 4 counts: 2 to 3 and 3 to 4 copy the player's
                // status, 3 to 3 does not. This too needs the old status, so it is decided before
                // the update and carried out after it.
                for (long turn : {3L, 4L}) {
                    if (record.tournamentStatus == turn && known.tournamentStatus != turn) copyPlayerStatus = true;
                }
            }
            known.UpdateTournament(record);
            if (copyPlayerStatus) known.playerStatus = record.playerStatus;
        }
        vanished.erase(id);
    }
    // Walks the set and not the map, so erasing disturbs no iterator in use. Pointers and
    // references to the erased entries end here; do not keep any across a list answer.
    for (long id : vanished) m_tournaments.erase(id);
    Publish(msgcoord::Message("TournamentBusiness.AvailableTournaments.Success"));
}

void TournamentBusiness::OnAvailableTournaments(const ArgumentList&) {
    if (!m_fetchDetailsAfterList) return;
    // Cleared before the request, so one setting of the flag leads to one fetch and later list
    // refreshes do not repeat it.
    m_fetchDetailsAfterList = false;
    RequestTournamentInfo(m_currentTournamentId);
}

// ---- details ----

bool TournamentBusiness::RequestTournamentInfo(long id) {
    // True here does not mean that this id was asked for: the outstanding request may concern
    // another tournament. The answer handler therefore goes by the id in the answer.
    if (m_machine.timers[kWaitingForTournamentInfo].IsActive()) return true;
    return Ask(kInfoService,
               {{"tournament_id", std::to_string(id)}, {"cust_id", std::to_string(Player::Instance().GetId())}});
}

void TournamentBusiness::WaitingForTournamentInfo() {
    zr::xml::ParamIO answer(":");
    if (Poll(kInfoService, answer) == Polled::kAnswer) OnTournamentInfoAnswer(answer);
}

void TournamentBusiness::OnTournamentInfoAnswer(zr::xml::ParamIO& answer) {
    Reader in(answer, kInfoService.name);
    long id = 0;
    // Reads the id through the shared cursor, so the reads below continue behind it. When it
    // returns null it has already logged and published the failure, and returning is enough.
    TournamentInfo* found = AnsweredTournament(answer, kInfoService, id);
    // Done before the null check, so the mark also goes when the tournament has left the map.
    m_changedTournaments.erase(id);
    if (!found) return;
    TournamentInfo& info = *found;
    // Preset with the stored status, so an answer without the key changes nothing. The rounds
    // below are judged by this new status.
    long status = info.tournamentStatus;
    in.Read("tournament_status", status);
    in.Read("visible_only_for_qualified", info.visibleOnlyForQualified);
    in.Read("has_qualifying_tournament", info.hasQualifyingTournament);
    if (info.hasQualifyingTournament) {
        // Details come every minute while playing: a fresh list each time.
        info.playersPINs.clear();
        ReadPINs(in, info.playersPINs);
    }
    in.Read("is_qualifying_for", info.isQualifyingFor);
    in.Read("feature_flag", info.featureFlag);
    info.tournamentStatus = status;
    // Emptied first because a missing key would leave the old text standing.
    info.description.clear();
    in.Read("description", info.description);
    in.Read("player_status", info.playerStatus);
    in.Read("player_id", info.playerId);
    in.Read("rebuycount", info.rebuyCount);
    in.Read("chip_stack", info.chipStack);
    long rounds = 0;
    // Rounds played only grow: with 12 stored, 13 is taken and 11 ignored, unless the tournament
    // is cancelled, when 11 is taken too. During a game round the stored count is left alone. The
    // read comes first in the condition so that it happens whatever the other tests say.
    if (in.Read("roundsplayed", rounds) && (rounds > info.roundsPlayed || status == TOURNAMENT_CANCELLED) &&
        !Player::Instance().IsInGameRound()) {
        info.roundsPlayed = rounds;
    }
    // Rounds left only shrink: with 8 stored, 7 is taken and 9 ignored.
    if (in.Read("roundsleft", rounds) && rounds < info.roundsLeft) info.roundsLeft = rounds;
    in.Read("startchips", info.startChips);
    in.Read("minrounds", info.minRounds);
    in.Read("maxrounds", info.maxRounds);
    in.Read("minplayers", info.minPlayers);
    in.Read("maxplayers", info.maxPlayers);
    ReadPrices(in, info);
    in.Read("registeredplayers", info.registeredPlayers);
    in.Read("prizetype", info.prizeType);
    in.Read("totalprizes_euro", info.totalPrizesEuro);
    in.Read("totalprizes_local", info.totalPrizesLocal);
    // ReadPrizes appends, so without this each details answer would add the whole list again.
    info.prizes.clear();
    ReadPrizes(in, info.prizes);
    in.Read("cancelled_info", info.cancelledInfo);
    PublishWithId("TournamentBusiness.TournamentInfo.Success", id);
}

// ---- player names ----

bool TournamentBusiness::RequestPlayerNames(long id, std::list<long> playerIds) {
    if (m_machine.timers[kWaitingForPlayerNames].IsActive()) return true;
    Fields fields = {{"tournament_id", std::to_string(id)}, {"count", std::to_string(playerIds.size())}};
    // Fields holds bare pointers to the key names, so these strings must live until Ask returns.
    // All of them are built before the first c_str() is taken, since growing the vector later
    // could move them. The players 40 and 41 are sent as count 2, player_id0 40 and player_id1 41.
    std::vector<std::string> keys;
    keys.reserve(playerIds.size());
    for (size_t n = 0; n < playerIds.size(); ++n) keys.push_back("player_id" + std::to_string(n));
    size_t n = 0;
    for (long playerId : playerIds) fields.emplace_back(keys[n++].c_str(), std::to_string(playerId));
    return Ask(kNamesService, fields);
}

void TournamentBusiness::WaitingForPlayerNames() {
    zr::xml::ParamIO answer(":");
    if (Poll(kNamesService, answer) == Polled::kAnswer) OnPlayerNamesAnswer(answer);
}

void TournamentBusiness::OnPlayerNamesAnswer(zr::xml::ParamIO& answer) {
    Reader in(answer, kNamesService.name);
    long id = 0;
    TournamentInfo* found =
        AnsweredTournament(answer, kNamesService, id);
    if (!found) return;
    int count = 0;
    in.Read("count", count);
    // Capped like the other counts; the loop also ends at the first record without a player id.
    count = static_cast<int>(std::min<long>(count, kMaxRecords));
    for (int i = 0; i < count; ++i) {
        long playerId = 0;
        std::string name;
        if (!in.Read("player_id", playerId)) break;
        in.Read("player_name", name);
        found->SetPlayerName(playerId, name);
    }
    PublishWithId("TournamentBusiness.PlayerNames.Success", id);
}

// ---- results ----

bool TournamentBusiness::RequestTournamentResults(long id) {
    if (m_machine.timers[kWaitingForTournamentResults].IsActive()) return true;
    return Ask(kResultsService, {{"tournament_id", std::to_string(id)}});
}

void TournamentBusiness::WaitingForTournamentResults() {
    zr::xml::ParamIO answer(":");
    if (Poll(kResultsService, answer) == Polled::kAnswer) OnTournamentResultsAnswer(answer);
}

void TournamentBusiness::OnTournamentResultsAnswer(zr::xml::ParamIO& answer) {
    Reader in(answer, kResultsService.name);
    long id = 0;
    TournamentInfo* found = AnsweredTournament(answer, kResultsService, id);
    if (!found) return;
    TournamentInfo& info = *found;
    // The standings are rebuilt from each answer, so rows of players no longer listed do not
    // linger.
    info.ClearResults();
    // Stays 0 when the answer has no line for the player, and is compared with the chip stack in
    // that state below.
    xmoney ownChips(0L);
    int count = 0;
    std::string text;
    // Needs no cap: ReadPlayerResults stops when the text runs out, however large the count is.
    in.Read("count", count);
    in.Read("player_result", text);
    bool ownFound = false;
    // In these two states the player's own line still supplies the final position but gets no row
    // in the standings.
    const bool ownNotRanked = info.playerStatus == -1 || info.playerStatus == 3;
    for (const TournamentResultLine& line : ReadPlayerResults(text, count)) {
        // A player id of 0 means that none is known, so it must not match a line.
        if (info.playerId != 0 && info.playerId == line.playerId) {
            ownChips = line.chips;
            info.SetFinalPosition(line.finalPosition);
            ownFound = true;
            if (ownNotRanked) continue;
        }
        // The result makes the player known first: a position or win given
        // to a player not yet known would be lost.
        info.AddResult(line.playerId, line.chips, 0);
        info.SetPlayerFinalPosition(line.playerId, line.finalPosition);
        info.SetPlayerWinAmount(line.playerId, line.winAmount, line.winAmount2);
    }
    // A player in status 1 or 2 whom the answer leaves out still gets a row, with -1 as the mark
    // for unknown chips and position. The name comes from the local player.
    if (!ownFound && (info.playerStatus == 1 || info.playerStatus == 2)) {
        info.ownPosition = -1;
        info.AddResult(info.playerId, xmoney(-1L), 0);
        info.SetPlayerName(info.playerId, Player::Instance().GetNickname());
    }
    // The chip stack from the details can differ from the one in the results. With 1500 there and
    // 1200 in the line, the player is moved to the place for 1500. A stack of -1 is no amount to
    // rank by, and without an own row there is nothing to move.
    if (info.playerId != 0 && info.chipStack != ownChips && info.chipStack != xmoney(-1L) && !ownNotRanked) {
        info.MovePlayerInStandings(info.chipStack);
    }
    // Comes last, when all rows and the player's own place are settled.
    if (info.tournamentStatus == TOURNAMENT_SERVER_STATE) info.SetFinalResults();
    PublishWithId("TournamentBusiness.TournamentResults.Success", id);
}

// ---- server-down time-out ----

bool TournamentBusiness::RequestTimeoutServerDown() {
    if (m_machine.timers[kWaitingForTimeoutServerDown].IsActive()) return false;
    return Ask(kTimeoutService, {{"timeout", "0"}});
}

void TournamentBusiness::WaitingForTimeoutServerDown() {
    zr::xml::ParamIO answer(":");
    if (Poll(kTimeoutService, answer) == Polled::kAnswer) OnTimeoutServerDownAnswer(answer);
}

void TournamentBusiness::OnTimeoutServerDownAnswer(zr::xml::ParamIO& answer) {
    Reader in(answer, kTimeoutService.name);
    // A missing key leaves the earlier time-out in force.
    if (!in.Read("timeout", m_serverDownTimeout)) {
        Logger().Error("WaitingForTimeoutServerDown(): Failed to retrieve timeout.");
    }
}

}  // namespace common
