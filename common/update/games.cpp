// CGames: building the catalogue, the sorted insert and the attaching of a
// module list. The resource files are read in gamesinfo.cpp and
// gamesorder.cpp.
#include "common/update/games.h"

#include <cstring>
#include <set>
#include <utility>

#include "basekit/foundation/formats/xstring.h"
#include "common/update/modstatus.h"
#include "common/update/modulehandler.h"
#include "common/update/updatelog.h"

namespace {

// The normal file's values into a download item; absent values stay 0.
void FillItem(SFVersionDownloadItem& item, const CFVNormFile& file, bool withName) {
    // Each value has its own state query, tested before the value is taken, so a file entry
    // lacking a packed size, for instance, leaves that field of the item alone. The name is
    // skipped for indirect items, which already carry the one they were matched by.
    if (withName && file.GetNormNameState()) item.SetNormalFileName(file.GetNormName());
    if (file.GetNormCRCState()) item.normalCRC = static_cast<long>(file.GetNormCRC());
    if (file.GetNormFileSizeState()) item.normalSize = static_cast<long>(file.GetNormFileSize());
    if (file.GetPackedNameState()) item.SetPackedFileName(file.GetPackedName());
    if (file.GetPackedCRCState()) item.packedCRC = static_cast<long>(file.GetPackedCRC());
    if (file.GetPackedFileSizeState()) item.packedSize = static_cast<long>(file.GetPackedFileSize());
}

}  // namespace

// Inside the parentheses the name means the parameter, outside it the member, so the caller's text
// is moved into the catalogue.
CGames::CGames(std::string language) : language(std::move(language)) {}

CGames::~CGames() = default;

// Linear and case-sensitive, with null treated as an empty name. The pointer still belongs to the
// catalogue and dies when the game is erased or the catalogue is destroyed.
GamestxtCFVModule* CGames::Find(const char* name) const {
    for (const auto& game : games) {
        if (!std::strcmp(game->GetModName(), name ? name : "")) return game.get();
    }
    return nullptr;
}

void CGames::Insert(std::unique_ptr<GamestxtCFVModule> game) {
    auto at = games.begin();
    // The whole list is searched for an equal entry before looking for a place, because equality
    // and order are separate operators and an equal entry need not lie next to the insertion
    // point. On return the unique_ptr deletes the rejected descriptor.
    for (auto it = games.begin(); it != games.end(); ++it) {
        if (**it == *game) return;
    }
    while (at != games.end() && !(*game < **at)) ++at;
    // Placed before the first entry that the new game compares less than, or at the end if there
    // is none. The list must already be in order for this to keep it so.
    games.insert(at, std::move(game));
}

// The file readers change descriptors that are already in the list, so their places may be out of
// date. Each is moved out and inserted again with its final values; the descriptors themselves
// stay at their addresses, but one that now equals an earlier one is dropped.
void CGames::Resort() {
    GameList taken;
    taken.swap(games);
    for (auto& game : taken) Insert(std::move(game));
}

// The steps depend on each other: names first, since the later readers look games up by name, then
// game settings, files, order and jackpots, and sorting last. Results of the order and jackpot
// readers are ignored, so a missing file leaves the catalogue without those values and does not
// stop the build.
int CGames::ReadGames(CFVModuleHandler* modules, int dropUnpacked) {
    CNDRXModStatus& status = CNDRXModStatus::Instance();
    std::vector<std::string> names;
    status.GetModules(names);
    if (modules) {
        const std::set<std::string> known(names.begin(), names.end());
        for (long more = modules->FirstNormalModule(); more && modules->ExistsNormalModule();
             more = modules->NextNormalModule()) {
            // The module has to be fetched before CurrModule_GetName, which speaks of the current
            // one.
            modules->FetchNormalModule();
            const char* name = modules->CurrModule_GetName();
            if (known.count(name)) continue;
            ModStatusLog().Debug("CGames::ReadGames: dirty for %s", name);
            status.SetFlagForThisModule(name, GAME_DIRTY);
        }
    }

    // Asked again because the loop above may have flagged modules that the first answer lacked.
    status.GetModules(names);
    for (const std::string& name : names) {
        auto game = std::make_unique<GamestxtCFVModule>();
        game->SetModName(name.c_str());
        Insert(std::move(game));
    }
    // Language "en" gives "Lang_en". ReadGameOrder keeps the same name, so the pack survives
    // without being listed in the order file; with a module list it must still be found there.
    const std::string languagePack = "Lang_" + language;
    if (!Find(languagePack.c_str())) {
        auto game = std::make_unique<GamestxtCFVModule>();
        game->SetModName(languagePack.c_str());
        Insert(std::move(game));
    }

    // With a module list, chunks of other games are skipped; without one, a chunk may add a game
    // that the module statuses did not name.
    AddGameInfo("games.xrs", modules != nullptr, 0);
    // Runs after the games file, so a description from the module list replaces the one read
    // there.
    if (modules) AttachModules(*modules, dropUnpacked);
    ReadGameOrder("xrs\\config_game_order.xrs");
    ReadJackpots("xrs\\config_jackpots.xrs");
    Resort();
    return 1;
}

void CGames::AttachModules(CFVModuleHandler& modules, int dropUnpacked) {
    for (size_t i = 0; i < games.size();) {
        GamestxtCFVModule& game = *games[i];
        const char* name = game.GetModName();
        // The order of the tests matters: FindModule also makes the module current, and the packed
        // file name is then read from it. "Install" is removed even when the list has it.
        if (!*name || !modules.FindModule(name) || (!*modules.CurrModule_GetPackedFileName() && dropUnpacked) ||
            !std::strcmp(name, "Install")) {
            games.erase(games.begin() + static_cast<std::ptrdiff_t>(i));
            // No step forward here: after erasing index 2 the former entry 3 sits at 2 and must be
            // looked at next.
            continue;
        }
        const CFVModule& module = *modules.CurrModule();
        game.SetModPackedFileName(module.GetModPackedFileName());
        game.SetModPackedFileSize(module.GetModPackedFileSize());
        // An empty description, or a zero force flag below, does not overwrite what the descriptor
        // already has.
        if (*module.GetModDesc()) game.SetModDesc(module.GetModDesc());
        if (module.GetModForceDownload()) game.SetModForceDownload(module.GetModForceDownload());
        for (const auto& file : module.normFiles) {
            auto item = new SFVersionDownloadItem;
            FillItem(*item, *file, true);
            game.normalItems.InsertLast(item);
        }
        for (const auto& file : module.indFiles) {
            auto item = new SFVersionDownloadItem;
            // An indirect file is known here by name alone; its other values belong to the
            // indirect module that supplies it.
            item->SetNormalFileName(file->GetFileName());
            game.indirectItems.InsertLast(item);
        }
        ++i;
    }
    // Done once after the loop, as it needs the items of all remaining games and moves the handler
    // to other modules.
    FillIndirectItems(modules);
}

// The shared files that games take from the indirect modules get the
// values of the indirect module's file (the first unfilled item of each
// game that names it).
void CGames::FillIndirectItems(CFVModuleHandler& modules) {
    for (long more = modules.FirstIndirectModule(); more && modules.ExistsIndirectModule();
         more = modules.NextIndirectModule()) {
        modules.FetchIndirectModule();
        for (const auto& file : modules.CurrModule()->normFiles) {
            if (!file->GetNormNameState()) continue;
            for (const auto& game : games) {
                for (SFVersionDownloadItem* item : game->indirectItems) {
                    // File names are compared without regard to case, unlike module names in Find.
                    if (*item || xStricmp(item->GetNormalFileName(), file->GetNormName()) != 0) continue;
                    FillItem(*item, *file, false);
                    // One file entry fills at most one item per game, so a game that names the
                    // same file twice does not get both filled by the same entry.
                    break;
                }
            }
        }
    }
}
