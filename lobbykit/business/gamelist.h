#pragma once
// common::GameList: the games the client can start, from the game catalogue
// of the installed modules: the modules that carry a game id, ordered by
// their game index, and for table games the offline limits that practice
// play applies (minimum bet, maximum bet, time limit), read from each
// game's limit file.
//
// The lobby initialises it with the limits (Init(true)), the installer
// without (Init(false)); the player's game requests, free games and the
// tournaments look games up in it by id. Main thread only.
#include <map>
#include <string>
#include <vector>

#include "common/update/games.h"
#include "lobbykit/export.h"

class CResData;

namespace common {

class LOBBYKIT_API GameList {
public:
    // The offline limits of one table game, as its limit file names them.
    struct OfflineLimit {
        long minBet = 0;
        long maxBet = 0;
        long timeLimit = 0;
    };
    // Used when a limit file is missing or incomplete.
    static constexpr long kDefaultMinBet = 1;
    static constexpr long kDefaultMaxBet = 1000;
    static constexpr long kDefaultTimeLimit = 5400;

    // The list of the process, made on first use.
    static GameList& Instance();

    // The catalogue in the current language (LanguageIsoXrs).
    GameList();
    // The list points into its own catalogue, which nothing copies.
    GameList(const GameList&) = delete;
    GameList& operator=(const GameList&) = delete;
    virtual ~GameList();

    // Load; then, with readOfflineLimits, the limit files (which never
    // fail). False only when the catalogue cannot be read.
    bool Init(bool readOfflineLimits);
    // Reads the catalogue again and rebuilds the list.
    bool Load();
    // Sorts the list by game index again. Always true.
    bool SortGameList();

    // The games in display order (not owned).
    const std::vector<GamestxtCFVModule*>& GetGames() const { return m_games; }
    // The first game in list order with that id (0 never matches); null
    // when none.
    const GamestxtCFVModule* GetModule(int gameId) const;
    // The first game whose library name is name; null when none.
    const GamestxtCFVModule* GetModule(std::string name) const;
    // The game's limits; for a game without an entry, a record of zeros.
    const OfflineLimit& GetOfflineLimits(int gameId) const;

private:
    friend class GameListTestPeer;

    bool readOfflineLimitFiles();
    bool ReadOfflineLimits(CResData* file, long& timeLimit, long& minBet, long& maxBet);

    CGames m_catalogue;
    std::vector<GamestxtCFVModule*> m_games;
    std::map<int, OfflineLimit> m_offlineLimits;
};

}  // namespace common
