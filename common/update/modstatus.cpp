/*
 * Keeps one process-wide table of module statuses, read from a file on first use and written back
 * by the destructor if it changed. The game-list queries share one walker whose callback returns
 * false to stop early, and they read statuses through the same lookup, which inserts unknown
 * names. A query can therefore mark the table changed and cause a write at exit.
 */
#include "common/update/modstatus.h"

#include "common/update/gamedescriptor.h"
#include "common/update/modstatusfile.h"
#include "common/update/updatelog.h"

namespace {

const char* const kFileName = "modstatus.lst";

// A null list counts as an empty one: the two queries for all games then answer 1,
// bOneGameIsInstalled 0 and pGetNotInstalled null.
template <typename Visit>
void ForEachGame(BArray<GamestxtCFVModule>* games, Visit visit) {
    if (!games) return;
    for (long i = 0; GamestxtCFVModule* game = games->GetAt(i); ++i) {
        if (!visit(*game)) return;
    }
}

}  // namespace

CNDRXModStatus& CNDRXModStatus::Instance() {
    static CNDRXModStatus instance;
    // Tried on each call until a load succeeds; entries set before then stay unless the file names
    // them too.
    if (!instance.IsFileLoaded()) instance.Load();
    return instance;
}

CNDRXModStatus::~CNDRXModStatus() { Save(); }

void CNDRXModStatus::Load() {
    if (ReadModStatusFile(kFileName, statuses)) loaded = 1;
}

void CNDRXModStatus::Save() const {
    if (!changed) return;
    if (!WriteModStatusFile(kFileName, statuses)) ModStatusLog().Error("CNDRXModStatus: Unable to save %s", kFileName);
}

GameStatus CNDRXModStatus::GetFlagForThisModule(const char* name) {
    const std::string key = name ? name : "";
    auto found = statuses.find(key);
    if (found != statuses.end()) return static_cast<GameStatus>(found->second);
    statuses[key] = GAME_UNINSTALLED;
    changed = 1;
    return GAME_UNINSTALLED;
}

int CNDRXModStatus::SetFlagForThisModule(const char* name, GameStatus status) {
    statuses[name ? name : ""] = status;
    changed = 1;
    return 1;
}

void CNDRXModStatus::GetModules(std::vector<std::string>& names) {
    names.clear();
    for (const auto& entry : statuses) names.push_back(entry.first);
}

int CNDRXModStatus::bAllForcedModuleIsInstalled(BArray<GamestxtCFVModule>* games) {
    int result = 1;
    ForEachGame(games, [&](GamestxtCFVModule& game) {
        if (game.GetModForceDownload() && GetFlagForThisModule(game.GetModName()) == GAME_UNINSTALLED) result = 0;
        return result != 0;
    });
    return result;
}

int CNDRXModStatus::bAllGameIsInstalled(BArray<GamestxtCFVModule>* games) {
    int result = 1;
    ForEachGame(games, [&](GamestxtCFVModule& game) {
        if (GetFlagForThisModule(game.GetModName()) == GAME_UNINSTALLED) result = 0;
        return result != 0;
    });
    return result;
}

int CNDRXModStatus::bOneGameIsInstalled(BArray<GamestxtCFVModule>* games) {
    int oneInstalled = 0;
    bool forcedMissing = false;
    ForEachGame(games, [&](GamestxtCFVModule& game) {
        const GameStatus status = GetFlagForThisModule(game.GetModName());
        if (game.GetModForceDownload()) {
            // Plain assignment is enough, since a missing forced game stops the walk at once. With
            // A installed and not forced, then B forced and uninstalled, oneInstalled is already
            // 1, yet the result is 0.
            forcedMissing = status == GAME_UNINSTALLED;
        } else if (status != GAME_UNINSTALLED) {
            oneInstalled = 1;
        }
        return !forcedMissing;
    });
    return forcedMissing ? 0 : oneInstalled;
}

GamestxtCFVModule* CNDRXModStatus::pGetNotInstalled(BArray<GamestxtCFVModule>* games) {
    GamestxtCFVModule* found = nullptr;
    ForEachGame(games, [&](GamestxtCFVModule& game) {
        if (GetFlagForThisModule(game.GetModName()) == GAME_UNINSTALLED) found = &game;
        return found == nullptr;
    });
    return found;
}
