#pragma once
// The install status of every module of the installation (main program,
// games, language packs), kept in "modstatus.lst" in the working folder.
// One process-wide table: loaded on first use (retried while the file
// cannot be read) and written back once, at process exit, when something
// changed.
#include <cstdint>
#include <string>
#include <vector>

#include "basekit/foundation/containers/barray.h"
#include "common/update/modstatusfile.h"
#include "common/export.h"

class GamestxtCFVModule;

enum GameStatus : int32_t {
    GAME_UNINSTALLED = 0,  // also the status of a module the table does not know
    GAME_INSTALLED = 1,
    GAME_DIRTY = 2,       // files must be repaired or updated
    GAME_INSTALLING = 3,  // a first installation is under way
    GAME_UPDATING = 4,    // an update is under way
};

class COMMON_API CNDRXModStatus {
public:
    static CNDRXModStatus& Instance();

    CNDRXModStatus(const CNDRXModStatus& other) = default;
    CNDRXModStatus& operator=(const CNDRXModStatus& other) = default;
    // Writes the table when it changed.
    ~CNDRXModStatus();

    // The stored status; an unknown name is stored as GAME_UNINSTALLED and
    // marks the table changed.
    GameStatus GetFlagForThisModule(const char* name);
    // Always 1.
    int SetFlagForThisModule(const char* name, GameStatus status);
    // Every module name, in the table's (byte) order.
    void GetModules(std::vector<std::string>& names);

    // Queries over a game list, walked up to its end or its first empty
    // element; every status read enters unknown games as GAME_UNINSTALLED.
    // 0 when a game with the forced-download flag is uninstalled.
    int bAllForcedModuleIsInstalled(BArray<GamestxtCFVModule>* games);
    // 0 when any game is uninstalled.
    int bAllGameIsInstalled(BArray<GamestxtCFVModule>* games);
    // 0 when a forced game is uninstalled; else 1 when some game without
    // the flag is not uninstalled.
    int bOneGameIsInstalled(BArray<GamestxtCFVModule>* games);
    // The first uninstalled game, or null.
    GamestxtCFVModule* pGetNotInstalled(BArray<GamestxtCFVModule>* games);

private:
    CNDRXModStatus() = default;
    int IsFileLoaded() const { return loaded; }
    void Load();
    void Save() const;

    int loaded = 0;
    int changed = 0;
    ModStatusTable statuses;
};
