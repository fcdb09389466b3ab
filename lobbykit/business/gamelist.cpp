// common::GameList: the catalogue reduced to the games with an id, in game
// index order, and the offline limits of the table games.
#include "lobbykit/business/gamelist.h"

#include <algorithm>
#include <cstring>

#include "basekit/foundation/logging/log.h"
#include "basekit/resources/resdata.h"
#include "lobbykit/config/languagefiles.h"

namespace common {
namespace {

ZR_MODULE_LOG(Logger, "common.gamelist")

constexpr char kTableGames[] = "TABLEGAMES";

}  // namespace

GameList& GameList::Instance() {
    static GameList list;
    return list;
}

// The language is asked for once, here; Load reads again through the same catalogue object.
GameList::GameList() : m_catalogue(LanguageIsoXrs::Instance().GetLanguageIso()) {}

GameList::~GameList() = default;

bool GameList::Init(bool readOfflineLimits) {
    // The limits come second because readOfflineLimitFiles walks the list that Load builds.
    if (!Load()) return false;
    return readOfflineLimits ? readOfflineLimitFiles() : true;
}

bool GameList::Load() {
    if (!m_catalogue.ReadGames(nullptr, 0)) return false;
    // The list holds bare pointers to modules that the catalogue owns, so it has to be rebuilt
    // after each successful read.
    m_games.clear();
    for (const auto& game : m_catalogue.GetGames()) {
        if (game->GetGameid() != 0) m_games.push_back(game.get());
    }
    return SortGameList();
}

bool GameList::SortGameList() {
    // Games of equal index keep no particular order.
    std::sort(m_games.begin(), m_games.end(), [](const GamestxtCFVModule* a, const GamestxtCFVModule* b) {
        // Must stay a strict "less than": std::sort requires that equal elements compare false
        // both ways.
        return a->GetGameIndex() < b->GetGameIndex();
    });
    return true;
}

const GamestxtCFVModule* GameList::GetModule(int gameId) const {
    for (const GamestxtCFVModule* game : m_games) {
        if (game->GetGameid() == gameId) return game;
    }
    return nullptr;
}

const GamestxtCFVModule* GameList::GetModule(std::string name) const {
    for (const GamestxtCFVModule* game : m_games) {
        if (name == game->GetDllmodule()) return game;
    }
    return nullptr;
}

const GameList::OfflineLimit& GameList::GetOfflineLimits(int gameId) const {
    // A static record, so that a reference can be returned for an unknown id without adding an
    // entry to the map.
    static const OfflineLimit kNone;
    auto found = m_offlineLimits.find(gameId);
    return found == m_offlineLimits.end() ? kNone : found->second;
}

bool GameList::readOfflineLimitFiles() {
    m_offlineLimits.clear();
    for (const GamestxtCFVModule* game : m_games) {
        const char* path = game->GetLimitpath();
        // Games skipped here get no entry, so GetOfflineLimits gives zeros for them, not the
        // defaults 1, 1000 and 5400.
        if (std::strcmp(game->GetCategory(), kTableGames) != 0 || !*path) continue;
        CResData file;
        OfflineLimit limits;
        if (!file.Load(path) || !ReadOfflineLimits(&file, limits.timeLimit, limits.minBet, limits.maxBet)) {
            Logger().Info("readOfflineLimitFiles: Could not read limits from %s.", path);
            Logger().Info("readOfflineLimitFiles: setting to default: 1,1000,5400. (Only used in fun mode)");
            // All three are set again because a failed read may have filled some. If minBet was
            // read as 5 and maxBet is missing, the 5 is replaced by 1.
            limits.minBet = kDefaultMinBet;
            limits.maxBet = kDefaultMaxBet;
            limits.timeLimit = kDefaultTimeLimit;
        }
        // The first game of an id keeps its entry.
        m_offlineLimits.emplace(static_cast<int>(game->GetGameid()), limits);
        file.Free();
    }
    return true;
}

bool GameList::ReadOfflineLimits(CResData* file, long& timeLimit, long& minBet, long& maxBet) {
    if (!file || !file->EnterDataChunk() || !file->FindSubChunk("OfflineLimits") || !file->EnterChunk()) return false;
    // Stops at the first item that fails, so the later outputs keep what the caller put in them.
    const bool read = file->GetItem("minBet", KLONG, &minBet, KEND) && file->GetItem("maxBet", KLONG, &maxBet, KEND) &&
                      file->GetItem("timeLimit", KLONG, &timeLimit, KEND);
    // Kept apart from the reads so that the chunk is left even when an item failed; joined with &&
    // it would be skipped.
    const bool left = file->ExitChunk() != 0;
    return read && left;
}

}  // namespace common
