#pragma once
// One tournament as the client sees it: identity, schedule and state,
// prices, prizes, who may see or join it, the own player's progress, every
// known player with name, chips and results, and the live standings. The
// lobby's tournament business fills one per tournament (most members come
// straight from the replies of "APPMODTournament.GetAvailableTournaments"
// and "APPMODTournament.GetTournamentInfo", whose keys the comments name);
// the views and the game modules read copies. Copies are deep and
// independent. Used on the main thread; no lock.
//
// Times are 32-bit seconds since 1970 (they end in January 2038); they are
// compared with the 64-bit time of the installed clock.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "common/export.h"

// The state of a tournament. GetSoftTournamentState derives 0, 1, 2, 5 and
// 6 from the clock; 3, 4 and -1 only the server sets.
enum TournamentState : long {
    TOURNAMENT_UNKNOWN = -1,
    TOURNAMENT_ANNOUNCED = 0,            // registration not open yet
    TOURNAMENT_REGISTRATION_CLOSED = 1,  // registration over, not started
    TOURNAMENT_RUNNING = 2,
    TOURNAMENT_SERVER_STATE = 3,  // meaning defined by the server
    TOURNAMENT_CANCELLED = 4,
    TOURNAMENT_REGISTRATION_OPEN = 5,
    TOURNAMENT_PAST = 6,  // after its end time
};

enum TournamentCancelledInfo : long {
    TOURNAMENT_NOT_CANCELLED = 0,
    TOURNAMENT_CANCELLED_DEFAULT = 1,
    TOURNAMENT_CANCELLED_REFUNDED = 2,
    TOURNAMENT_CANCELLED_DISTRIBUTED = 3,
};

// The prize for the final places startPos to endPos.
struct COMMON_API TournamentPrize {
    long startPos = 0;     // "startpos"
    long endPos = 0;       // "endpos"
    xmoney prizeEuro;      // "prize_euro"
    xmoney prizeLocal;     // "prize_local"
    xmoney prizeShare;     // "prize_share"
};

struct COMMON_API TournamentPlayerEntry {
    long id = 0;
    std::string name;  // empty until known
    xmoney chips;
    xmoney winAmount;
    xmoney winAmount2;  // the second win amount of the results
    int roundsPlayed = 0;
    long finalPosition = -1;  // -1 until known
};

class COMMON_API TournamentInfo {
public:
    // ---- flags and simple values ----
    bool IsQualified() const { return qualified; }
    bool IsGameLinkCreated() const { return gameLinkCreated; }
    bool HaveTournamentDetails() const { return haveDetails; }
    bool IsDirty() const { return dirty; }
    bool HasFinalResults() const { return finalResults; }
    bool NeedToSetPlayersToFinished() const { return needToSetPlayersToFinished; }
    bool IsUpdateStandingsNeeded() const { return standingsUpdateNeeded; }
    void SetDirty() { dirty = true; }
    void ClearDirty() { dirty = false; }
    void SetFinalResults() { finalResults = true; }
    void SetCreateGameLink() { gameLinkCreated = true; }
    void SetNeedToSetPlayersToFinished() { needToSetPlayersToFinished = true; }
    void ClearSetPlayersToFinished() { needToSetPlayersToFinished = false; }
    void StandingsUpdated() { standingsUpdateNeeded = false; }
    bool IsSitNGo() const { return featureFlag == 1; }
    long GetFinalPosition() const { return finalPosition; }
    void SetFinalPosition(long position) { finalPosition = position; }
    bool IsUpdatedAfterCancel() const { return cancelledInfo != TOURNAMENT_NOT_CANCELLED; }
    void SetUpdatedAfterCancel(TournamentCancelledInfo info) { cancelledInfo = info; }
    bool IsCancelledDefault() const { return cancelledInfo == TOURNAMENT_CANCELLED_DEFAULT; }
    bool IsCancelledRefunded() const { return cancelledInfo == TOURNAMENT_CANCELLED_REFUNDED; }
    bool IsCancelledDistributed() const { return cancelledInfo == TOURNAMENT_CANCELLED_DISTRIBUTED; }

    // ---- admission: who may join; unrestricted while all three are empty ----
    void AddProduct(long product) { products.insert(product); }
    bool IsValidProduct(long product) const { return products.count(product) != 0; }
    void AddCampaign(const std::string& campaign) { campaigns.insert(campaign); }
    bool IsValidCampaign(const std::string& campaign) const { return campaigns.count(campaign) != 0; }
    void AddFPL(const std::string& level) { fpls.insert(level); }
    bool IsValidFPL(const std::string& level) const { return fpls.count(level) != 0; }
    bool NeedCheck() const { return !products.empty() || !fpls.empty() || !campaigns.empty(); }

    // ---- players, by tournament player id ----
    // Adds an unknown player (no name yet, awaiting one); a known one stays.
    void AddPlayer(long id, const xmoney& chips, int rounds);
    void AddPlayer(long id) { AddPlayer(id, xmoney(0), 0); }
    // Names a known player; the id no longer awaits a name either way.
    void SetPlayerName(long id, const std::string& name);
    std::string GetPlayerName(long id) const;  // empty for an unknown id
    void SetPlayerChips(long id, const xmoney& chips);
    // Rounds 0 keeps the known player's rounds.
    void SetPlayerChipsAndRounds(long id, const xmoney& chips, int rounds);
    void GetPlayerChips(long id, xmoney& out) const;  // 0 for an unknown id
    void SetPlayerWinAmount(long id, const xmoney& win, const xmoney& win2);
    // The second amount when second is set; out stays for an unknown id.
    void GetPlayerWinAmount(long id, xmoney& out, bool second) const;
    void GetPlayerRoundsPlayed(long id, int& out) const;  // out stays for an unknown id
    void SetPlayerRoundsPlayed(long id, int rounds);
    long GetPlayerFinalPosition(long id) const;  // -1 for an unknown id
    void SetPlayerFinalPosition(long id, long position);
    // Removes the player and his place in the standings.
    void RemovePlayer(long id);

    // ---- standings and results ----
    // One line of a results or standings reply, called best first.
    void AddResult(long id, const xmoney& amount, int rounds);
    // The own player's chips changed: moves him in the standings (behind
    // everyone with as many chips) and returns his place.
    long MovePlayerInStandings(const xmoney& chips);
    // The index of the first amount of standingChips not below chips, or
    // -1 when all are below.
    long CalcPosition(const xmoney& chips) const;
    // Empties the standings; players and everything else stay.
    void ClearResults();

    // ---- game settings: "key=value" pairs separated by ";" ----
    // The value of the first "key=" in the text (a plain substring search),
    // up to the next ";"; empty when there is none.
    std::string GetSettingsValue(const std::string& key) const;
    bool HasBetLimits() const;
    long GetMinBet() const;   // 1 when absent or 0
    long GetMaxBet() const;   // 1000 when absent or 0
    long GetTimeout() const;  // 120 when absent or 0
    // out[i] becomes the amount of "Den<i>" (0 when absent) for i below
    // count; returns how many are above 0.
    long GetDenomination(xmoney* out, int count) const;

    // ---- time ----
    TournamentState GetSoftTournamentState(int64_t now) const;
    // True at most once a minute while the final results are wanted and
    // not yet there.
    bool IsTimeToGetResult();

    // Refreshes the tournament's list fields from another record (a newer
    // list entry) and keeps everything else: details, players, standings,
    // the own player's fields and the admission sets.
    TournamentInfo& UpdateTournament(const TournamentInfo& other);

    bool standingsUpdateNeeded = false;
    bool resultsWanted = false;
    bool haveDetails = false;
    bool dirty = false;
    bool spareFlag = false;  // stored and copied; nothing here reads it
    bool finalResults = false;
    long tournamentId = 0;                 // "tournament_id"
    std::string tournamentName;            // "tournament_name"
    std::string gameShortName;             // "game_short_name"
    int32_t regStart = 0;                  // "reg_start"
    int32_t regEnd = 0;                    // "reg_end"
    int32_t tournamentStart = 0;           // "tournament_start"
    int32_t tournamentEnd = 0;             // "tournament_end"
    long tournamentStatus = TOURNAMENT_UNKNOWN;  // "tournament_status"
    long playerStatus = -1;                // "player_status"
    long playerId = 0;                     // "player_id": the own player
    bool visibleOnlyForQualified = false;  // "visible_only_for_qualified"
    bool hasQualifyingTournament = false;  // "has_qualifying_tournament"
    std::vector<long> playersPINs;         // "players_PINs"
    long isQualifyingFor = 0;              // "is_qualifying_for"
    xmoney startChips;                     // "startchips"
    long minRounds = 0;                    // "minrounds": rounds needed to be ranked
    long maxRounds = 0;                    // "maxrounds"
    long registeredPlayers = 0;            // "registeredplayers"
    long minPlayers = 0;                   // "minplayers"
    long maxPlayers = 0;                   // "maxplayers"
    xmoney buyinEuro;                      // "buyin_euro"
    xmoney feeEuro;                        // "fee_euro"
    xmoney buyinLocal;                     // "buyin_local"
    xmoney feeLocal;                       // "fee_local"
    long maxRebuy = 0;                     // "maxrebuy"
    xmoney rebuyBuyinEuro;                 // "rebuy_buyin_euro"
    xmoney rebuyFeeEuro;                   // "rebuy_fee_euro"
    xmoney rebuyBuyinLocal;                // "rebuy_buyin_local"
    xmoney rebuyFeeLocal;                  // "rebuy_fee_local"
    xmoney rebuyChips;                     // "rebuy_chips"
    long rebuyRounds = 0;                  // "rebuy_rounds"
    std::string settings;                  // "settings"
    xmoney totalPrizesEuro;                // "totalprizes_euro"
    xmoney totalPrizesLocal;               // "totalprizes_local"
    long prizeType = 0;                    // "prizetype"
    long rebuyCount = 0;                   // "rebuycount"
    std::string description;               // "description"
    long finalPosition = -1;
    long featureFlag = 0;  // "feature_flag": 1 is a sit-and-go
    std::vector<TournamentPrize> prizes;
    std::map<long, TournamentPlayerEntry> players;
    std::vector<long> standingIds;      // best first
    std::vector<xmoney> standingChips;  // the same players' chips, lowest first
    long ownPosition = 0;               // 1 is best; 0 and -1: none
    long roundsPlayed = 0;              // "roundsplayed"
    long roundsLeft = -1;               // "roundsleft"
    xmoney chipStack{-1};               // "chip_stack"
    bool qualified = false;
    bool gameLinkCreated = false;
    bool needToSetPlayersToFinished = false;
    int64_t nextResultTime = 0;
    std::set<long> products;
    std::set<long> playersAwaitingNames;
    std::set<std::string> fpls;
    std::set<std::string> campaigns;
    long cancelledInfo = TOURNAMENT_NOT_CANCELLED;  // "cancelled_info"
};
