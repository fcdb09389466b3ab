#pragma once
// CGames: the game catalogue, a sorted list of game descriptors without
// duplicates, built from the module statuses, an optional module list and
// three resource files: "games.xrs" (what each game is),
// "xrs\config_game_order.xrs" (categories, lobby order and download order)
// and "xrs\config_jackpots.xrs" (jackpots shown with a game).
//
// The lobby's downloader builds one with the server's module list; the
// lobby's game list builds one without, from the installed games. Building
// again on the same object adds to what is there.
#include <memory>
#include <string>
#include <vector>

#include "common/update/gamedescriptor.h"
#include "common/export.h"

class CFVModuleHandler;
class CResData;

class COMMON_API CGames {
public:
    using GameList = std::vector<std::unique_ptr<GamestxtCFVModule>>;

    explicit CGames(std::string language);
    // Nothing copies a catalogue: its descriptors belong to it alone.
    CGames(const CGames&) = delete;
    CGames& operator=(const CGames&) = delete;
    ~CGames();

    // Builds the catalogue; with modules, only games of that list, with
    // their files (and, with dropUnpacked, only those with a packed file).
    // Always 1.
    int ReadGames(CFVModuleHandler* modules, int dropUnpacked);
    // Reads the "Game" chunks of a games file into the descriptors; with
    // onlyKnown, chunks of games not in the list are skipped; with
    // skipModuleItems, "module", "id", "respath" and "limitpath" are not read.
    void AddGameInfo(const char* file, int onlyKnown, int skipModuleItems);
    // Categories, game index and download order; drops unlisted games.
    bool ReadGameOrder(const char* file);
    bool ReadJackpots(const char* file);

    const GameList& GetGames() const { return games; }
    const std::vector<std::string>& GetGameOrder() const { return gameOrder; }
    // The game of that module name (case-sensitive), or null.
    GamestxtCFVModule* Find(const char* name) const;

private:
    // Inserts in order, or deletes the descriptor when an equal one is
    // listed already.
    void Insert(std::unique_ptr<GamestxtCFVModule> game);
    void Resort();
    void AttachModules(CFVModuleHandler& modules, int dropUnpacked);
    void FillIndirectItems(CFVModuleHandler& modules);

    void ReadGameChunk(CResData& file, GamestxtCFVModule& game, int skipModuleItems);
    void readGameSelectionChunk(CResData& file, GamestxtCFVModule* game);
    void readGamePreviewChunk(CResData& file, GamestxtCFVModule* game);
    void readFlashChunk(CResData& file, GamestxtCFVModule* game);
    void readWebChunk(CResData& file, GamestxtCFVModule* game);

    GameList games;
    std::vector<std::string> gameOrder;
    std::string language;
};
