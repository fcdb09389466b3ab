// FVersionPass: reading the lists, the module loop with its file procedure,
// and the statuses stored at the end of a pass without downloads.
#include "common/update/fversionpass.h"

#include <cctype>
#include <cstring>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/xstring.h"
#include "common/update/fversioncallbacks.h"
#include "common/update/modstatus.h"
#include "common/update/updatelog.h"

namespace {

// The files whose CRC is checked on disk: program libraries, programs and
// resource files.
bool CrcChecked(const char* name) {
    const char* dot = std::strrchr(name, '.');
    // A dot inside a folder name is no extension: for "lib.so/readme" the last dot is followed by
    // a slash, so the file is not checked.
    if (!dot || std::strpbrk(dot, "/\\")) return false;
    for (const char* extension : {"dll", "exe", "so", "xrs"}) {
        if (!xStricmp(dot + 1, extension)) return true;
    }
    return false;
}

std::string LowerCase(const char* text) {
    std::string lower = text ? text : "";
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Gives the new status of a module with a stale file: 0 when it was not installed, else 2. The
// states start at 1, so 1 at the end of a pass means that no stale file was charged to the module.
long DirtyStatus(long status) { return status == GAME_UNINSTALLED || status == GAME_INSTALLING ? 0 : 2; }

long Fail(const char* text) { return FVersionLog().Error("%s", text); }

}  // namespace

FVersionPass::FVersionPass(FVersionRun& run, CNDRX& serverContainer, CNDRX& localContainer, bool pass1)
    : run_(run), serverContainer_(serverContainer), localContainer_(localContainer), pass1_(pass1) {}

FVersionPass::~FVersionPass() = default;

long FVersionPass::Run() {
    if (!run_.games) return Fail("Games object not valid.");
    // The presence and size tests of the pass use this one scan. Each pass makes its own, so the
    // second one sees what the first has unpacked.
    ScanInstalledFiles("", installedFileSizes_);
    for (GamestxtCFVModule* game : *run_.games) {
        if (!*game->GetModName()) continue;
        gameStates_.emplace(game->GetModName(),
                            GameState{CNDRXModStatus::Instance().GetFlagForThisModule(game->GetModName()), 1, false});
    }
    // The driver reads this after each pass, so work found by an earlier pass must not carry over.
    run_.workPending = 0;
    // Has to come before ReadLists, which makes the first callback calls without testing the
    // pointers.
    if (!ValidateCallbacks()) return Fail("ValidateCallbacks failed.");
    if (!ReadLists() || !AddMissingModules()) return 0;

    const FVersionCallbackTable& callbacks = FVersionCallbacks();
    const int total = static_cast<int>(run_.games->GetCount() + ServerModules(true).size());
    if (!callbacks.checkStartModules(total)) return Fail("sysFunc_CheckStart function failed");
    // The counter runs on through both calls below: if the normal modules end at 3, the first
    // indirect module reports 4.
    int checked = 0;
    if (!CheckModules(false, total, checked)) {
        callbacks.checkEnd();
        return 0;
    }
    FVersionLog().Info("Validate files: Switching from normal modules to indirect modules.\n");
    if (!CheckModules(true, total, checked)) {
        callbacks.checkEnd();
        return 0;
    }
    if (!callbacks.checkEnd()) return Fail("sysFunc_CheckEnd function failed");

    // The first pass downloads and leaves the statuses of the check unstored; the second pass, or
    // the single offline one, stores them and does not download.
    if (pass1_) {
        if (!DownloadAndUnpack()) return 0;
    } else {
        StoreStatuses();
    }
    // A list that cannot be written must not replace the file's content.
    if (!localMap_.WriteModuleList(localContainer_, 1)) return Fail("Could not WriteModuleList for localfilemap");
    return 1;
}

long FVersionPass::ReadLists() {
    const FVersionCallbackTable& callbacks = FVersionCallbacks();
    callbacks.loadStart();
    // The failure is kept until loadEnd has been called, so that each loadStart has its loadEnd on
    // the failing paths as well.
    const char* failure = nullptr;
    if (!serverMap_.ReadModuleList(serverContainer_, 1, run_.wpkDefault)) {
        failure = "Could not ReadModuleList for servermap";
    } else if (!localMap_.ReadModuleList(localContainer_, 1, run_.wpkDefault)) {
        failure = "Could not ReadModuleList for localfilemap";
    }
    callbacks.loadEnd();
    return failure ? Fail(failure) : 1;
}

std::vector<CFVModule*> FVersionPass::ServerModules(bool indirect) {
    // The handler has one current module, which other calls move. Collecting the pointers first
    // lets callers loop over them while nested code walks the same map, as AddIndirectReferences
    // does inside CheckModules. The modules stay owned by serverMap_.
    std::vector<CFVModule*> modules;
    CFVModuleHandler& map = serverMap_;
    for (long more = indirect ? map.FirstIndirectModule() : map.FirstNormalModule(); more;
         more = indirect ? map.NextIndirectModule() : map.NextNormalModule()) {
        if (indirect ? map.FetchIndirectModule() : map.FetchNormalModule()) modules.push_back(map.CurrModule());
    }
    return modules;
}

long FVersionPass::AddMissingModules() {
    for (bool indirect : {false, true}) {
        for (CFVModule* m : ServerModules(indirect)) {
            // Modules the local map already has are left as they are. After this step every server
            // module has a local counterpart to which AddLocalEntry can add files.
            if (localMap_.FindModule(m->GetModName())) continue;
            if (!localMap_.AddModule(m->GetModName(), m->GetModDesc(), m->GetModClassName(), m->GetModPackedFileName(),
                                     indirect ? -1 : m->GetModPackedFileSize(),
                                     indirect ? 0 : static_cast<long>(m->GetModPackedFileCRC()), m->GetModMode(),
                                     m->GetModForceDownload())) {
                return Fail("localFilemap.AddModule failed.");
            }
        }
    }
    return 1;
}

long FVersionPass::CheckModules(bool indirect, int total, int& checked) {
    for (CFVModule* module : ServerModules(indirect)) {
        const char* name = module->GetModName();
        bool check = true;
        if (indirect) {
            FVersionLog().Info("Validate files: Checking module %s (indirect module).\n", name);
        } else {
            // A normal module is checked when it is forced and listedOnly is 0, or when the games
            // list names it. With listedOnly 1 a forced module outside the list is skipped and
            // marked valid.
            check = (module->GetModForceDownload() && !run_.listedOnly) || gameStates_.count(name) != 0;
            FVersionLog().Info(
                check ? "Validate files: Checking module %s.\n" : "Validate files: Skipping module %s.\n", name);
        }
        if (!check) {
            module->SetModValidState(1);
            continue;
        }
        bool needsDownload = false;
        if (!CheckModule(*module, indirect, needsDownload)) return 0;
        if (needsDownload) {
            // For an indirect module CheckFile has already marked the games that use the file,
            // through MarkUsersDirty.
            if (!indirect) MarkGameDirty(name);
            run_.workPending = 1;
            module->SetModValidState(0);
        } else {
            module->SetModValidState(1);
        }
        FVersionCallbacks().checkProgressModuleDone(++checked, total);
    }
    return 1;
}

long FVersionPass::CheckModule(CFVModule& module, bool indirect, bool& needsDownload) {
    const FVersionCallbackTable& callbacks = FVersionCallbacks();
    const int files = static_cast<int>(module.normFiles.size());
    // The index covers one module at a time, so it must be rebuilt before the first CheckFile of a
    // module.
    IndexLocalEntries(module.GetModName());
    callbacks.checkStartFiles(files);
    for (int i = 0; i < files; ++i) {
        if (!CheckFile(module, *module.normFiles[static_cast<size_t>(i)], indirect, needsDownload)) return 0;
        callbacks.checkProgressFileDone(i + 1, files);
    }
    return 1;
}

long FVersionPass::CheckFile(CFVModule& module, CFVNormFile& server, bool indirect, bool& needsDownload) {
    if (!pass1_ && server.GetNormNameState()) {
        // UnpackItem put these names on the list. Their files may change only at the restart, so
        // checking them now would report them as wrong again.
        for (const std::string& name : run_.justDownloadedRestartFiles) {
            if (name != server.GetNormName()) continue;
            FVersionLog().Info("Skipping restart file %s: we have just downloaded it.", server.GetNormName());
            return 1;
        }
    }
    // The steps below read all six values, so a server entry lacking one ends the pass rather than
    // being judged on an unset value.
    if (!server.GetNormNameState()) return Fail("Serverfilemap file doesn't have normal name");
    if (!server.GetNormCRCState()) return Fail("Serverfilemap file doesn't have normal crc");
    if (!server.GetNormFileSizeState()) return Fail("Serverfilemap file doesn't have normal filesize");
    if (!server.GetPackedNameState()) return Fail("Serverfilemap file doesn't have packed name");
    if (!server.GetPackedCRCState()) return Fail("Serverfilemap file doesn't have packed crc");
    if (!server.GetPackedFileSizeState()) return Fail("Serverfilemap file doesn't have packed filesize");
    const char* name = server.GetNormName();
    const unsigned long serverCrc = server.GetNormCRC();

    // Starts as the module's own flag; for an indirect file FileUsedByGames raises it to 1 when a
    // forced game uses the file. An indirect file no listed game uses needs no work.
    long fileForced = module.GetModForceDownload();
    if (indirect && !FileUsedByGames(name, fileForced)) return 1;

    const auto installed = installedFileSizes_.find(InstalledFileKey(name));
    const bool present = installed != installedFileSizes_.end();
    unsigned long realCrc = 0;
    bool haveRealCrc = false;
    // Stays true when there is no local entry; the CRC of the file on disk can still settle the
    // matter further down.
    bool stale = true;
    if (CFVNormFile* local = LocalEntry(name)) {
        if (!local->GetNormNameState()) return Fail("Localfilemap file doesn't have normal name");
        if (!local->GetNormCRCState()) return Fail("Localfilemap file doesn't have normal crc");
        if (!local->GetNormFileSizeState()) return Fail("Localfilemap file doesn't have normal filesize");
        if (xStricmp(local->GetNormName(), name) != 0) {
            return Fail("Impossible error, localfilename and serverfilename isn't equal");
        }
        // Compares the two lists alone. For files outside CrcChecked that are present this is the
        // whole test, and the disk is read only if the lists differ.
        stale = local->GetNormCRC() != serverCrc || local->GetNormFileSize() != server.GetNormFileSize();
        if (present && CrcChecked(name)) {
            if (!RealCrc(name, realCrc)) return Fail("localFilemap.NormalFile_RealFile_GetNormCRC returned error");
            haveRealCrc = true;
            // The local entry is corrected to what the disk holds, and the server decides anew.
            // With server 5, local 5 and disk 7 the entry becomes 7 and the file is stale; with
            // server 5, local 3 and disk 5 it becomes 5 and nothing is fetched.
            if (realCrc != local->GetNormCRC()) {
                local->SetNormCRC(realCrc);
                local->SetNormFileSize(installed->second);
                run_.workPending = 1;
                stale = realCrc != serverCrc;
            }
        } else if (!present) {
            // The entry goes with the file, so local must not be used after this call; the rebuilt
            // index no longer finds the name.
            if (!RemoveLocalEntry(module.GetModName(), name)) return Fail("Unable to remove normal file");
            stale = true;
            run_.workPending = 1;
            if (indirect) RemoveIndirectReferences(name);
        }
    }
    if (!stale) return 1;
    run_.workPending = 1;

    // A CRC read above is used again; otherwise it is computed here, for stale files only. If it
    // cannot be computed the file counts as wrong and goes on to the download branch instead of
    // failing the pass.
    if (present && (haveRealCrc || RealCrc(name, realCrc)) && realCrc == serverCrc) {
        // The disk is already right: the local entry follows it.
        if (LocalEntry(name)) {
            if (!RemoveLocalEntry(module.GetModName(), name))
                return Fail("localFilemap.RemoveNormalFile function failed");
            if (indirect) RemoveIndirectReferences(name);
        }
        if (!AddLocalEntry(module.GetModName(), name, realCrc, installed->second)) {
            return Fail("localFilemap.AddNormalFile function failed");
        }
        if (indirect && !AddIndirectReferences(name)) return Fail("localFilemap.AddIndirectFile function failed");
        return 1;
    }

    // Acts for indirect files. Normal modules are all checked before the indirect ones, when no
    // usesFile flag is set yet, and CheckModules marks them by name.
    MarkUsersDirty();
    needsDownload = true;
    // An optional file marks its module but is not queued unless downloadAll is set.
    if (!fileForced && !run_.downloadAll) return 1;
    return pass1_ ? AddDownloadItem(server) : 1;
}

bool FVersionPass::RealCrc(const std::string& name, unsigned long& crc) const {
    const auto installed = installedFileSizes_.find(InstalledFileKey(name));
    // An empty file (left by a crash) has the CRC of no data.
    if (installed != installedFileSizes_.end() && installed->second == 0) {
        crc = 0;
        return true;
    }
    return xCalcFileCrc(name.c_str(), crc) != 0;
}

bool FVersionPass::FileUsedByGames(const char* name, long& fileForced) {
    // The flags describe one file at a time and are what MarkUsersDirty reads, so those of the
    // previous file must be cleared.
    for (auto& state : gameStates_) state.second.usesFile = false;
    bool used = false;
    for (GamestxtCFVModule* game : *run_.games) {
        for (SFVersionDownloadItem* item : game->indirectItems) {
            if (xStricmp(item->GetNormalFileName(), name) != 0) continue;
            auto state = gameStates_.find(game->GetModName());
            if (state != gameStates_.end()) state->second.usesFile = true;
            if (game->GetModForceDownload()) fileForced = 1;
            used = true;
            // Leaves the item loop only: the remaining games are still searched, so that each user
            // of the file is flagged.
            break;
        }
    }
    return used;
}

void FVersionPass::MarkUsersDirty() {
    for (auto& state : gameStates_) {
        if (state.second.usesFile) state.second.newStatus = DirtyStatus(state.second.status);
    }
}

void FVersionPass::MarkGameDirty(const char* name) {
    auto state = gameStates_.find(name);
    // A forced module outside the games list has no state to mark.
    if (state == gameStates_.end()) return;
    state->second.newStatus = DirtyStatus(state->second.status);
    FVersionLog().Info("Validate files: setting module  %s to GAME_DIRTY.\n", name);
}

void FVersionPass::IndexLocalEntries(const char* module) {
    localIndex_.clear();
    // FindModule also makes the module current, which the loop relies on. Keys are in lower case,
    // so lookups ignore case; of two names differing only in case the first is kept.
    if (!localMap_.FindModule(module)) return;
    for (const auto& file : localMap_.CurrModule()->normFiles) {
        if (file->GetNormNameState()) localIndex_.emplace(LowerCase(file->GetNormName()), file.get());
    }
}

CFVNormFile* FVersionPass::LocalEntry(const char* name) const {
    const auto found = localIndex_.find(LowerCase(name));
    return found == localIndex_.end() ? nullptr : found->second;
}

long FVersionPass::RemoveLocalEntry(const char* module, const char* name) {
    if (!localMap_.RemoveNormalFile(module, 1, name, 0, nullptr)) return 0;
    // The index holds plain pointers to the entries, so it is rebuilt after a removal; the old
    // pointer would otherwise dangle.
    IndexLocalEntries(module);
    return 1;
}

// An older entry of the same name must be removed first, as CheckFile does: emplace keeps an
// existing key, and the index would go on pointing at the old entry.
long FVersionPass::AddLocalEntry(const char* module, const char* name, unsigned long crc, unsigned long size) {
    if (!localMap_.AddNormalFile(module, 1, name, 1, crc, 1, size, 0, "", 0, 0, 0, 0)) return 0;
    // The handler appends the new entry to the module's files.
    if (localMap_.FindModule(module))
        localIndex_.emplace(LowerCase(name), localMap_.CurrModule()->normFiles.back().get());
    return 1;
}

void FVersionPass::RemoveIndirectReferences(const char* name) {
    for (long more = localMap_.FirstNormalModule(); more && localMap_.ExistsNormalModule();
         more = localMap_.NextNormalModule()) {
        // This walk changes the current module of localMap_, so code that needs a certain module
        // afterwards has to find it again.
        localMap_.FetchNormalModule();
        auto& references = localMap_.CurrModule()->indFiles;
        for (size_t i = 0; i < references.size();) {
            if (!xStricmp(references[i]->GetFileName(), name)) {
                // The index stays put after an erase because the next reference moves into its
                // place: in a, b, b, erasing the first b leaves the second one at position 1.
                references.erase(references.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
}

long FVersionPass::AddIndirectReferences(const char* name) {
    // The names of the using modules come from the server map; the references are then added to
    // the local one. A user the local map lacks is passed over.
    std::vector<std::string> users;
    for (CFVModule* module : ServerModules(false)) {
        for (const auto& reference : module->indFiles) {
            if (!xStricmp(reference->GetFileName(), name)) users.push_back(module->GetModName());
        }
    }
    for (const std::string& user : users) {
        if (!localMap_.FindModule(user.c_str())) continue;
        bool has = false;
        for (const auto& reference : localMap_.CurrModule()->indFiles) {
            has = has || !xStricmp(reference->GetFileName(), name);
        }
        // Adding only when the reference is absent keeps repeated repairs from listing the same
        // file twice.
        if (!has && !localMap_.AddIndirectFile(user.c_str(), name)) return 0;
    }
    return 1;
}

long FVersionPass::AddDownloadItem(const CFVNormFile& server) {
    auto item = std::make_unique<SFVersionDownloadItem>();
    item->SetNormalFileName(server.GetNormName());
    item->SetPackedFileName(server.GetPackedName());
    item->normalCRC = static_cast<long>(server.GetNormCRC());
    item->normalSize = static_cast<long>(server.GetNormFileSize());
    item->packedCRC = static_cast<long>(server.GetPackedCRC());
    item->packedSize = static_cast<long>(server.GetPackedFileSize());
    // The same file can be reached through several modules; it is queued once, and a duplicate
    // still counts as success.
    for (const auto& listed : downloadList_) {
        if (*listed == *item) {
            FVersionLog().Info("Dupe found %s\n", item->GetDestinationPackedFileName());
            return 1;
        }
    }
    downloadList_.push_back(std::move(item));
    return 1;
}

void FVersionPass::StoreStatuses() {
    for (GamestxtCFVModule* game : *run_.games) {
        auto state = gameStates_.find(game->GetModName());
        if (state == gameStates_.end()) continue;
        // Called once per forced module that is not in order, so possibly several times in a pass,
        // and before the status is stored.
        if (state->second.newStatus != 1 && game->GetModForceDownload()) FVersionCallbacks().missingCriticalFiles();
        // Stored for each listed game with a state, changed or not: no stale file gives 1, and a
        // stale file gives 2 for an installed module or 0 for one that was not.
        CNDRXModStatus::Instance().SetFlagForThisModule(game->GetModName(),
                                                        static_cast<GameStatus>(state->second.newStatus));
    }
}
