// FVersion_ValidateFiles: one validation run of one or two passes, and the
// games list built from the server map when the caller gives none.
#include "common/update/fversion.h"

#include <memory>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/ndrx.h"
#include "common/update/fversioncallbacks.h"
#include "common/update/fversionpass.h"
#include "common/update/modstatus.h"
#include "common/update/modulehandler.h"
#include "common/update/updatelog.h"

namespace {

// The text is passed as an argument of "%s", so a percent sign in it is not read as a format.
long Fail(const char* text) { return FVersionLog().Error("%s", text); }

long LoadList(CNDRX& container, const char* fileName) {
    if (container.Load(fileName)) return 1;
    return FVersionLog().Error("FVersion_ValidateFiles Unable to load from file to ndrxPacket for (filename: %s)",
                               fileName);
}

// Interrupted installs count as not installed, interrupted updates as
// needing repair.
long NormalizeStatus(const char* name, GameStatus& status) {
    CNDRXModStatus& table = CNDRXModStatus::Instance();
    GameStatus stored = status;
    if (static_cast<int>(status) == -1) {
        FVersionLog().Info("Validate files: setting module  %s to GAME_UNINSTALLED.\n", name);
        stored = GAME_UNINSTALLED;
    } else if (status == GAME_INSTALLING) {
        stored = GAME_UNINSTALLED;
    } else if (status == GAME_UPDATING) {
        stored = GAME_DIRTY;
    }
    // The table is written only when a branch above chose another value: GAME_UPDATING is stored
    // as GAME_DIRTY, while GAME_INSTALLED passes through with no write. The caller's status
    // changes after the write, so on failure it still holds the old value.
    if (stored != status && !table.SetFlagForThisModule(name, stored)) {
        return Fail("SetFlagForThisModule function failed: Unable to change");
    }
    status = stored;
    return 1;
}

// A descriptor per module to validate, in the reverse order of the map.
long BuildGameListFromServerMap(CFVModuleHandler& serverMap, BList<GamestxtCFVModule>& games, int listedOnly) {
    std::vector<CFVModule*> modules;
    for (long more = serverMap.FirstNormalModule(); more; more = serverMap.NextNormalModule()) {
        if (serverMap.FetchNormalModule()) modules.push_back(serverMap.CurrModule());
    }
    for (CFVModule* module : modules) {
        const char* name = module->GetModName();
        GameStatus status = CNDRXModStatus::Instance().GetFlagForThisModule(name);
        if (!NormalizeStatus(name, status)) return 0;
        // An uninstalled module stays off the list unless it is forced and listedOnly is 0: with
        // force 1 and listedOnly 1 it is skipped, with force 1 and listedOnly 0 it is listed.
        if (status == GAME_UNINSTALLED && !(module->GetModForceDownload() && !listedOnly)) continue;
        auto game = std::make_unique<GamestxtCFVModule>();
        game->SetModName(name);
        game->SetModForceDownload(module->GetModForceDownload());
        for (const auto& file : module->normFiles) {
            auto item = new SFVersionDownloadItem;
            // Fields the server entry lacks keep the item's initial values here; the strict test
            // for missing fields comes later, in CheckFile of the pass.
            if (file->GetNormNameState()) item->SetNormalFileName(file->GetNormName());
            if (file->GetPackedNameState()) item->SetPackedFileName(file->GetPackedName());
            if (file->GetPackedCRCState()) item->packedCRC = static_cast<long>(file->GetPackedCRC());
            if (file->GetPackedFileSizeState()) item->packedSize = static_cast<long>(file->GetPackedFileSize());
            game->normalItems.InsertLast(item);
        }
        for (const auto& file : module->indFiles) {
            auto item = new SFVersionDownloadItem;
            item->SetNormalFileName(file->GetFileName());
            game->indirectItems.InsertLast(item);
        }
        // Inserting at the front is what reverses the order: modules A, B, C give the list C, B,
        // A. release() ends the unique_ptr's ownership, so the list holds the descriptor from here
        // on.
        games.InsertFirst(game.release());
    }
    return 1;
}

// An online run downloads, unpacks and copies through these.
long OnlineCallbacksSet() {
    // These four are not among the callbacks ValidateCallbacks tests, and the pass calls them
    // without a test of its own.
    const FVersionCallbackTable& c = FVersionCallbacks();
    const struct {
        bool set;
        const char* name;
    } needed[] = {{c.download != nullptr, "Download"},
                  {c.isInCache != nullptr, "IsInCache"},
                  {c.copyCache != nullptr, "CopyCache"},
                  {c.unpackFile != nullptr, "UnpackFile"}};
    for (const auto& callback : needed) {
        if (!callback.set) {
            return FVersionLog().Error("FVersion_ValidateFiles: online run without the %s callback", callback.name);
        }
    }
    return 1;
}

}  // namespace

long FVersion_ValidateFiles(char* serverMapFile, char* localMapFile, long online, int listedOnly, int downloadAll,
                            BList<GamestxtCFVModule>* games, int wpkDefault) {
    if (online && !OnlineCallbacksSet()) return 0;
    if (!serverMapFile || !xFileExists(serverMapFile)) return Fail("Servermap don't exist");
    CNDRX serverContainer;
    if (!LoadList(serverContainer, serverMapFile)) return 0;
    // This handler serves to test the map and to build the games list; each pass reads
    // serverContainer again into a handler of its own.
    CFVModuleHandler serverMap;
    if (!serverMap.ReadModuleList(serverContainer, 1, wpkDefault)) return Fail("Could not read Servermap");

    FVersionRun run;
    run.online = online != 0;
    run.listedOnly = listedOnly;
    run.downloadAll = downloadAll;
    run.wpkDefault = wpkDefault;
    run.games = games;
    // Declared outside the if because run.games points at it during both passes.
    BList<GamestxtCFVModule> built(true);
    if (!games) {
        if (!BuildGameListFromServerMap(serverMap, built, listedOnly)) return 0;
        run.games = &built;
    }

    CNDRX localContainer;
    // A missing local map is no error: the container stays empty and the pass adds the server's
    // modules. A file that exists but cannot be loaded ends the run, so it is not overwritten.
    if (localMapFile && xFileExists(localMapFile) && !LoadList(localContainer, localMapFile)) return 0;

    long result = 1;
    bool secondPass = true;
    if (run.online) {
        FVersionLog().Info("Validate files: Running online, running pass1 check.\n");
        // The pass resets workPending and sets it again for work it finds. With nothing found the
        // second pass is left out; with one stale file it runs, even after a failed first pass,
        // and the result then stays 0.
        if (!FVersionPass(run, serverContainer, localContainer, true).Run()) result = 0;
        secondPass = run.workPending != 0;
    }
    if (secondPass) {
        FVersionLog().Info(run.online ? "Validate files: Running online, running pass2 check.\n"
                                      : "Validate files: Running offline, running a single pass.\n");
        if (!FVersionPass(run, serverContainer, localContainer, false).Run()) result = 0;
    }
    // A failed pass leaves the file on disk as it was. An offline run saves even when nothing
    // changed, so a null localMapFile makes it fail; null is tested first and does not reach Save.
    if (result && (!run.online || run.workPending) && (!localMapFile || !localContainer.Save(localMapFile))) {
        FVersionLog().Error("FVersion_ValidateFiles  Unable to save ndrxPacket to (filename: %s)",
                            localMapFile ? localMapFile : "");
        result = 0;
    }
    return result;
}
