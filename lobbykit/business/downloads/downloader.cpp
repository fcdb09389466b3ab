// common::Downloader: requests, the state machine and the file check.
// (See downloader.h.)
#include "lobbykit/business/downloads/downloader.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <tuple>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/logging/exception.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/process/sysservices.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/resources/virtualfilemanager.h"
#include "common/update/fversion.h"
#include "common/update/fversioncallbacks.h"
#include "common/update/games.h"
#include "common/update/modstatus.h"
#include "common/update/modulehandler.h"
#include "lobbykit/business/downloads/binstaller.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/languagefiles.h"

namespace common {

namespace {

ZR_MODULE_LOG(Logger, "common.downloader")

constexpr const char* kServerMap = "srvmap.lst";
constexpr const char* kLocalMap = "filemap.lst";
constexpr uint64_t kSpareBytes = 10485760;  // kept free beside the download

std::atomic<Downloader::FreeSpaceFunction> g_freeSpace{&xGetFreeDiskSpace};

bool ForceDownloadGames() { return ConfigMainXrs::Instance().ForceDownloadGames(); }

} // namespace

// These are static because the FVersion check calls back through plain functions without an
// object. They are atomic because the check runs on the worker thread, while the progress timer
// and GetValidationProgress read s_progress from elsewhere.
std::atomic<int32_t> Downloader::s_moduleCount{0};
std::atomic<int32_t> Downloader::s_modulesDone{0};
std::atomic<int32_t> Downloader::s_fileCount{0};
std::atomic<int32_t> Downloader::s_filesDone{0};
std::atomic<float> Downloader::s_progress{0.0f};

// ---- DownloadUnit

Downloader::DownloadUnit::DownloadUnit(GamestxtCFVModule* module) : m_module(module) {
    // A null module is only logged here. RemoveFile copes with it, but HandOver, MoveUnit and the
    // sorting in SetupDownloadUnits dereference GetModule() unchecked, so a unit put into m_units
    // must have a module.
    if (!module) Logger().Error("DownloadUnit: no module (business\\downloader)");
}

void Downloader::DownloadUnit::AddDownloadFile(SFVersionDownloadItem* item) {
    // Duplicates are recognised by pointer, not by file name: two items naming the same file both
    // stay in the list. The unit only refers to the items and does not own them.
    if (!item || std::find(m_files.begin(), m_files.end(), item) != m_files.end()) return;
    m_files.push_back(item);
}

// Drops the first item whose normal file name equals name exactly, including case. EndDownload
// uses it so that a file which came with the module just finished is not fetched again for a later
// unit. The method returns straight after the erase because the erase invalidates the iterator.
void Downloader::DownloadUnit::RemoveFile(const std::string& name) {
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        if (name != (*it)->GetNormalFileName()) continue;
        m_files.erase(it);
        Logger().Info("DownloadUnit::RemoveFile(): Removed duplicate download: module(%s), file(%s), num files left(%d).",
                      m_module ? m_module->GetModName() : "", name.c_str(), static_cast<int>(m_files.size()));
        return;
    }
}

// ---- Life

Downloader& Downloader::Instance() {
    static Downloader instance;
    return instance;
}

Downloader::Downloader() : m_coordinator(msgcoord::Coordinator::Instance()) {
    unsigned long status = 0;
    m_lock.Create(nullptr, status);
    m_progressTimer.SetNotify(this, &Downloader::ValidationProgress, "Downloader::ValidationProgress");
    m_subscriptions = std::make_unique<msgcoord::SubscriptionHookup<Downloader>>(this);
    m_subscriptions->Subscribe("FilemapClient.Success", &Downloader::OnFilemapSuccess);
    m_subscriptions->Subscribe("FilemapClient.Failed", &Downloader::OnFilemapFailed);
    m_subscriptions->Subscribe("GameExecuter.GameLoading", &Downloader::OnGameLoading);
    m_subscriptions->Subscribe("GameExecuter.GameLoadFailed", &Downloader::OnGameEnded);
    m_subscriptions->Subscribe("GameExecuter.GameExited", &Downloader::OnGameEnded);
}

Downloader::~Downloader() {
    // Exit runs first, while the message subscriptions, the module records and the timer still
    // exist: it stops a running check and the installer, which use members of this object.
    Exit();
    m_moduleInfos.clear();
    m_subscriptions.reset();
    m_progressTimer.Stop();
}

bool Downloader::Init() {
    // The state machine is set up only when it has no owner yet. The states are registered before
    // SetState selects Idle, the state in which the ticks do nothing.
    if (!m_states.GetOwner() && !m_states.Init(this)) return Logger().Error("Init(): Failed to init state machine");
    m_states.AddState(&Downloader::Idle);
    m_states.AddState(&Downloader::WaitingForFilemap);
    m_states.AddState(&Downloader::WaitingForFileValidation);
    m_states.AddState(&Downloader::Downloading);
    if (!m_states.SetState(&Downloader::Idle)) return Logger().Error("Init(): Failed to put downloader in idle state");

    FVersion_SetCallBack_LoadStart(&Callback_LoadStart);
    FVersion_SetCallBack_LoadEnd(&Callback_LoadEnd);
    FVersion_SetCallBack_SaveStart(&Callback_SaveStart);
    FVersion_SetCallBack_SaveEnd(&Callback_SaveEnd);
    FVersion_SetCallBack_MissingCriticalFiles(&CallBack_MissingCriticalFiles);
    FVersion_SetCallBack_Download(&Callback_Download);
    FVersion_SetCallBack_CheckEnd(&Callback_CheckEnd);
    FVersion_SetCallBack_UnpackStart(&Callback_UnpackStart);
    FVersion_SetCallBack_UnpackProgress(&Callback_UnpackProgress);
    FVersion_SetCallBack_UnpackEnd(&Callback_UnpackEnd);
    FVersion_SetCallBack_Restart(&CallBack_Restart);
    FVersion_SetCallBack_DownloadComplete(&CallBack_DownloadComplete);
    FVersion_SetCallBack_CheckStartModules(&Downloader::CheckStartModules);
    FVersion_SetCallBack_CheckStartFiles(&Downloader::CheckStartFiles);
    FVersion_SetCallBack_CheckProgressModuleDone(&Downloader::CheckModuleDone);
    FVersion_SetCallBack_CheckProgressFileDone(&Downloader::CheckFileDone);
    return true;
}

bool Downloader::Tick() {
    if (RunState()) return true;
    return Logger().Error("Tick(): Ticking state machine failed");
}

// Runs the method of the current state once. Having no current state counts as success, so ticks
// before Init do no harm.
bool Downloader::RunState() {
    auto state = m_states.GetCurrentState();
    return !state || (this->*state)();
}

bool Downloader::EnterState(zr2::common::StateMachine<Downloader>::State state) { return m_states.SetState(state); }

// The order matters. StopDownload ends the check and empties m_units, and m_toValidate is cleared
// next, because both hold plain pointers to modules owned by m_games. The installer goes before
// the module handler it was given, which it does not own. The requested names and the request's
// flags survive, and WaitingForFilemap relies on that when it calls Exit in the middle of a
// request.
void Downloader::Exit() {
    StopDownload(false);
    m_toValidate.clear();
    m_installer.reset();
    m_games.reset();
    m_modules.reset();
}

std::unique_ptr<BInstaller> Downloader::MakeInstaller(CFVModuleHandler* modules) {
    return std::make_unique<BInstaller>(modules, 0);
}

void Downloader::SetFreeSpaceFunction(FreeSpaceFunction function) {
    // A null function restores the system's own query. The pointer is atomic, so it can be
    // replaced while another thread loads it.
    g_freeSpace = function ? function : &xGetFreeDiskSpace;
}

void Downloader::Send(const msgcoord::Message& message) { m_coordinator.SendAsync(message); }

// ---- Requests

bool Downloader::StartRequest(const Request& request) {
    // The request's settings are members that the later states read, so a second request must not
    // overwrite them while one is in progress. A refused request changes nothing.
    if (Busy()) return false;
    m_requested = request.names;
    m_allMandatory = request.allMandatory;
    m_allOptional = request.allOptional;
    m_installMissing = request.installMissing;
    m_catalogueOrder = request.catalogueOrder;
    m_singleUnit = request.singleUnit;
    ValidateFiles(BeforeDownload);
    return true;
}

bool Downloader::InstallAndUpdateAllModules(bool singleUnit) {
    return StartRequest({{}, true, true, false, true, singleUnit});
}

bool Downloader::InstallAndUpdateAllMandatoryModules(bool singleUnit) {
    return StartRequest({{}, true, false, false, true, singleUnit});
}

bool Downloader::InstallAndUpdateAllNonMandatoryModules(bool singleUnit) {
    return StartRequest({{}, false, true, false, true, singleUnit});
}

bool Downloader::InstallAndUpdateModules(const std::vector<std::string>& names, bool singleUnit) {
    return StartRequest({names, false, false, true, true, singleUnit});
}

bool Downloader::InstallQueuedModules(bool singleUnit) {
    // Busy is tested before the swap: StartRequest would refuse a busy downloader as well, but by
    // then the names would have left m_queued and be lost. The modules are taken in the order they
    // were queued, not in catalogue order.
    if (Busy()) return false;
    std::vector<std::string> names;
    names.swap(m_queued);
    return StartRequest({names, false, false, true, false, singleUnit});
}

bool Downloader::QueueModule(const std::string& name) {
    // False does not always mean that the name was dropped. With forced game downloads nothing is
    // queued, but on a busy downloader the name stays in m_queued, and EndDownload starts it once
    // the units of a single-unit run are done. True means that a request was started at once. A
    // name already waiting is not added a second time.
    if (ForceDownloadGames()) return false;
    if (std::find(m_queued.begin(), m_queued.end(), name) == m_queued.end()) {
        m_queued.push_back(name);
        SetModuleInfoStatus(name, ModuleInfo::Queued);
    }
    if (Busy()) return false;
    InstallQueuedModules(true);
    return true;
}

bool Downloader::InstallModule(const std::string& name, bool now) {
    if (CNDRXModStatus::Instance().GetFlagForThisModule(name.c_str()) != GAME_UNINSTALLED) {
        SyncModuleStatus(name);
        return false;
    }
    if (now) InstallAndUpdateAllModules(true);
    return true;
}

bool Downloader::ValidateFiles(ValidationType kind) {
    m_validationType = kind;
    // A check before a download needs the server map first, so it passes through
    // WaitingForFilemap, which loads the map and then starts the check. A check after a download
    // uses the modules already loaded. Either way the new state runs once immediately instead of
    // waiting for the next tick.
    if (kind == BeforeDownload) {
        m_waitingForFilemap = true;
        EnterState(&Downloader::WaitingForFilemap);
    } else {
        BeginFileValidation();
    }
    return RunState();
}

bool Downloader::PrioritizeModuleDownload(const std::string& name, bool restart) {
    ModuleInfo* info = GetModuleInfo(name);
    // A module without a record, or with an unknown status, cannot be prioritised. One that is
    // installed or already in work needs no move, which counts as success.
    if (!info || info->m_status == ModuleInfo::Unknown) return false;
    if (info->m_status == ModuleInfo::Installed || info->m_status == ModuleInfo::Installing ||
        info->m_status == ModuleInfo::Updating) {
        return true;
    }
    auto named = [&name](const DownloadUnit& unit) { return name == unit.GetModule()->GetModName(); };
    if (std::none_of(m_units.begin(), m_units.end(), named)) QueueModule(name);
    if (restart && m_installer) m_installer->Reset();
    if (!MoveUnit(name, restart)) return false;
    if (!InitiateDownload()) EnterState(&Downloader::Idle);
    return true;
}

bool Downloader::MoveUnit(const std::string& name, bool restart) {
    // The lock keeps the check worker from walking m_units in ThreadCallback while the order
    // changes.
    m_lock.Wait(~0ul, false);
    auto it = std::find_if(m_units.begin(), m_units.end(),
                           [&name](const DownloadUnit& unit) { return name == unit.GetModule()->GetModName(); });
    bool found = it != m_units.end();
    if (found) {
        // The unit is copied because the erase destroys the original. While a download runs and no
        // restart is wanted, the first place belongs to the unit in work, so the moved one goes
        // second: with A, B, C and C wanted, the result is A, C, B. With a restart it goes first,
        // giving C, A, B. The size is taken after the erase, so a list that held only this unit
        // yields place 0.
        DownloadUnit unit = *it;
        m_units.erase(it);
        size_t place = (!restart && m_downloading) ? std::min<size_t>(1, m_units.size()) : 0;
        m_units.insert(m_units.begin() + static_cast<std::ptrdiff_t>(place), unit);
    }
    m_lock.Release();
    return found;
}

// The common way out of each phase, also usable when nothing runs. It ends a check, empties the
// units and resets the installer, which waits for the unpack worker, so the call can block. The
// installer object, the loaded modules and m_queued are kept. Callers that send a more exact
// message of their own pass false, so that the host does not get the general error as well.
bool Downloader::StopDownload(bool reportError) {
    if (Running() || m_validating) StopValidation();
    m_progressTimer.Stop();
    m_validationResult = false;
    m_downloading = false;
    m_waitingForFilemap = false;
    m_units.clear();
    if (m_installer) m_installer->Reset();
    EnterState(&Downloader::Idle);
    if (reportError) Send("Downloader.DownloadError");
    return true;
}

void Downloader::StopValidation() {
    Stop();
    m_progressTimer.Stop();
    Send("Downloader.ValidatingEnd");
    m_validating = false;
}

// ---- States

bool Downloader::Idle() { return true; }

bool Downloader::WaitingForFilemap() {
    // Success outranks failure: the failure flag is looked at only while no server map has been
    // received. Neither flag is cleared here. When the message has come but the file is not on
    // disk yet, the state simply tries again on the next tick, without an error.
    if (!m_filemapReceived) {
        if (m_filemapFailed) {
            Logger().Info("Filemap failed");
            m_waitingForFilemap = false;
            msgcoord::Message error("Downloader.DownloadError");
            if (!m_errorText.empty()) error.AddArgument(m_errorText);
            Send(error);
            EnterState(&Downloader::Idle);
        }
        return true;
    }
    if (!xFileExists(kServerMap)) return true;
    Logger().Info("Filemap done");
    // Everything from the previous map has to go before the new one is loaded. That includes the
    // old installer, since the constructor of BInstaller throws while another instance exists.
    // Exit also sets the state to Idle and clears m_waitingForFilemap; BeginFileValidation below
    // enters the next state.
    Exit();
    CNDRX container;
    if (!container.Load(kServerMap)) return FilemapUnusable("WaitingForFilemap(): Failed to load filemap");
    m_modules = std::make_unique<CFVModuleHandler>();
    if (!m_modules->ReadModuleList(container, 1, 1)) {
        m_modules.reset();
        return FilemapUnusable("WaitingForFilemap(): Could not read filemap modules");
    }
    // The games are read with the help of the module handler, so the module list has to be read
    // first. The modules that are checked and downloaded later are the entries of this game list.
    m_games = std::make_unique<CGames>(LanguageIsoXrs::Instance().GetLanguageIso());
    if (!m_games->ReadGames(m_modules.get(), 1)) {
        m_games.reset();
        return FilemapUnusable("WaitingForFilemap(): Could not read games");
    }
    try {
        // The installer reports errors by throwing CException pointers, and whoever catches one
        // deletes it.
        m_installer = MakeInstaller(m_modules.get());
    } catch (CException* error) {
        delete error;
        return FilemapUnusable("Init(): Failed to create installer object");
    }
    OrderModulesToValidate();
    m_waitingForFilemap = false;
    BeginFileValidation();
    return true;
}

// A request that cannot go on without the server map fails like any other
// download: its error reaches the host and the installer, and the ticks go
// on (the downloader is idle after Exit).
bool Downloader::FilemapUnusable(const char* text) {
    Logger().Error("%s", text);
    m_modules.reset();
    m_games.reset();
    Send("Downloader.DownloadError");
    EnterState(&Downloader::Idle);
    return true;
}

bool Downloader::BeginFileValidation() {
    Send("Downloader.ValidatingStart");
    m_validating = true;
    s_progress = 0.0f;
    // The worker fills this map, so it must be emptied before Start. Entries of an earlier check
    // would be keyed by items of a map that may be gone.
    m_fileCrcs.clear();
    m_progressTimer.Start(m_progressInterval, -1);
    Start(1);
    EnterState(&Downloader::WaitingForFileValidation);
    Send("Downloader.ValidatingStarted");
    return true;
}

int Downloader::ThreadCallback(void*) {
    BList<GamestxtCFVModule> modules(false);
    if (m_validationType == AfterDownload) {
        // Only while the list is built: PrioritizeModuleDownload may reorder
        // the units meanwhile.
        m_lock.Wait(~0ul, false);
        // After a download only what was just fetched is checked: the front unit in single-unit
        // mode, otherwise each unit that was installed or updated. The list takes the modules'
        // pointers; the modules themselves belong to m_games.
        for (const DownloadUnit& unit : m_units) {
            if (unit.GetAction() == DownloadUnit::ActionInstall || unit.GetAction() == DownloadUnit::ActionUpdate ||
                m_singleUnit) {
                modules.InsertLast(unit.GetModule());
            }
            if (m_singleUnit) break;
        }
        m_lock.Release();
    } else {
        for (GamestxtCFVModule* module : m_toValidate) modules.InsertLast(module);
    }
    // The check takes writable character buffers, so the constant names are copied into local
    // strings.
    std::string serverMap = kServerMap, localMap = kLocalMap;
    const bool valid = FVersion_ValidateFiles(&serverMap[0], &localMap[0], 0, 1, 0, &modules, 1) != 0;
    if (valid && m_validationType == BeforeDownload) ComputeFileCrcs();
    // The result is stored last, after the CRCs are read. The main thread looks at it only when
    // Running() has turned false.
    m_validationResult = valid;
    return 0;
}

// On the worker, after a first check: the CRC-32 of every installed file that
// SetupDownloadUnits will compare (the modules that are not installed and
// current). Ends early when the thread is stopped; what is missing is read
// on the main thread then.
void Downloader::ComputeFileCrcs() {
    CNDRXModStatus& table = CNDRXModStatus::Instance();
    for (GamestxtCFVModule* module : m_toValidate) {
        if (table.GetFlagForThisModule(module->GetModName()) == GAME_INSTALLED) continue;
        for (BList<SFVersionDownloadItem>* items : {&module->normalItems, &module->indirectItems}) {
            for (SFVersionDownloadItem* item : *items) {
                // Tested before each file, since reading large files takes time and a stop should
                // not have to wait for the rest of them.
                if (!m_run) return;
                const char* name = item ? item->GetNormalFileName() : nullptr;
                if (!name || !*name || !xFileExists(name)) continue;
                // A failed read is recorded too, with read left false, so that
                // AddDownloadFileIfDirty does not try the same file again on the main thread. A
                // missing file gets no entry; that method tests for existence itself.
                FileCrc crc{false, 0};
                crc.read = xCalcFileCrc(name, crc.crc) != 0;
                m_fileCrcs.emplace(item, crc);
            }
        }
    }
}

bool Downloader::WaitingForFileValidation() {
    if (Running()) return true;
    Stop();
    m_progressTimer.Stop();
    Send("Downloader.ValidatingEnd");
    // This has to be cleared before StartDownload is called below, which refuses to begin while a
    // check is marked as running.
    m_validating = false;
    if (!m_validationResult) {
        Logger().Error("WaitingForFileValidation(): Validation failed");
        // The disk is looked at first, so that a full one is reported with its numbers instead of
        // as a general download error. StopOnFullDisk has then already stopped the download.
        if (m_validationType == AfterDownload && StopOnFullDisk()) return true;
        Send("Downloader.DownloadError");
        EnterState(&Downloader::Idle);
        // A failed check of what was just installed ends the download too,
        // so that later requests are taken.
        if (m_validationType == AfterDownload) StopDownload(false);
        return true;
    }
    Logger().Info("WaitingForFileValidation(): Validation successful");
    if (m_downloading && m_validationType == AfterDownload) {
        EndDownload();
    } else if (m_validationType == BeforeDownload) {
        ++m_completedValidations;
        msgcoord::Message completed("Downloader.ValidatingCompleted");
        completed.AddArgument(m_completedValidations);
        Send(completed);
        StartDownload();
    } else {
        EnterState(&Downloader::Idle);
    }
    return true;
}

bool Downloader::StartDownload() {
    // The installer exists only after a server map was loaded successfully. The caller ignores the
    // result, so a refusal here leaves the state as it is.
    if (!m_installer || m_downloading || m_validating) return false;
    SetupDownloadUnits(m_toValidate);
    if (!InitiateDownload()) EnterState(&Downloader::Idle);
    return true;
}

bool Downloader::Downloading() {
    try {
        m_installer->Ticker();
    } catch (CException* error) {
        delete error;
        // StopOnFullDisk sends its own message and stops the download. Only when it finds enough
        // room, or cannot read the free space, does the general error go out.
        if (!StopOnFullDisk()) StopDownload(true);
        return true;
    }
    if (m_installer->IsActive()) {
        ::Tick now(true);
        int stage = m_installer->GetState();
        // Progress is passed on at most once per interval, and only in the stages from download to
        // unpacking.
        if (now - m_lastProgress > m_progressInterval && stage >= BInstaller::INTERNAL_DOWNLOAD &&
            stage <= BInstaller::INTERNAL_UNPACK) {
            double progress = m_installer->GetProgress();
            SetModuleInfoProgress(progress);
            Logger().Debug("PROGRESS: %f\n", progress);
            m_lastProgress = now;
        }
    } else {
        Logger().Debug("INSTALLER INACTIVE\n");
        // An idle installer has finished its batch. The files are now checked again, and
        // WaitingForFileValidation decides from the result whether the download ended well.
        ValidateFiles(AfterDownload);
    }
    return true;
}

// ---- The work

void Downloader::OrderModulesToValidate() {
    m_toValidate.clear();
    if (!m_games) return;
    const CGames::GameList& games = m_games->GetGames();
    // In catalogue order the list of games is walked once, so each game is taken at most once even
    // if it is both mandatory and requested by name. In request order the names lead: the modules
    // come in the order they were asked for, and names the map does not know are passed over
    // silently.
    if (m_catalogueOrder) {
        for (const auto& game : games) {
            bool must = game->GetModForceDownload() != 0;
            const char* name = game->GetModName();
            bool requested = *name && std::find(m_requested.begin(), m_requested.end(), name) != m_requested.end();
            if ((m_allMandatory && must) || (m_allOptional && !must) || requested) m_toValidate.push_back(game.get());
        }
        return;
    }
    for (const std::string& name : m_requested) {
        if (name.empty()) continue;
        for (const auto& game : games) {
            if (name == game->GetModName()) m_toValidate.push_back(game.get());
        }
    }
}

void Downloader::SetupDownloadUnits(const std::vector<GamestxtCFVModule*>& modules) {
    CNDRXModStatus& table = CNDRXModStatus::Instance();
    std::vector<DownloadUnit> units;
    for (GamestxtCFVModule* module : modules) {
        const char* name = module->GetModName();
        GameStatus flag = table.GetFlagForThisModule(name);
        // A dirty module of which no normal file is left on disk has nothing to update. It is set
        // to uninstalled, in the status table too, so that it is fetched as a whole module or
        // reported as not installed. One file found is enough to keep it an update.
        if (flag == GAME_DIRTY) {
            bool onDisk = false;
            if (m_modules->FindModule(name) && m_modules->CurrModule()) {
                for (const auto& file : m_modules->CurrModule()->normFiles) {
                    if (file->GetNormNameState() && file->RealFile_ExistsNormName()) {
                        onDisk = true;
                        break;
                    }
                }
            }
            if (!onDisk) {
                flag = GAME_UNINSTALLED;
                table.SetFlagForThisModule(name, flag);
            }
        }
        DownloadUnit unit(module);
        switch (flag) {
        // The continue statements in this switch belong to the loop over the modules: such a
        // module gets a status but no unit, so nothing is downloaded for it.
        case GAME_INSTALLED:
            SetModuleInfoStatus(name, ModuleInfo::Installed);
            continue;
        case GAME_UNINSTALLED:
        // HandOver writes this status when a module goes to the installer. A module still marked
        // so was not finished, and is treated like one that is not installed. It is fetched only
        // when the request installs missing modules or game downloads are forced.
        case GAME_INSTALLING:
            if (!ForceDownloadGames() && !m_installMissing) {
                SetModuleInfoStatus(name, ModuleInfo::NotInstalled);
                continue;
            }
            SetModuleInfoStatus(name, ModuleInfo::Queued);
            unit.SetAction(DownloadUnit::ActionInstall);
            AddIndirectFiles(unit);
            break;
        case GAME_DIRTY:
        case GAME_UPDATING:
            SetModuleInfoStatus(name, ModuleInfo::UpdateNeeded);
            unit.SetAction(DownloadUnit::ActionUpdate);
            AddUpgradeFiles(unit);
            AddIndirectFiles(unit);
            break;
        default:
            AddIndirectFiles(unit);
            break;
        }
        units.push_back(unit);
    }
    // Updates first, then by action, then in game order. (Comparing only
    // updates against the rest would not be a strict weak order once units
    // of no action mix with installations.)
    std::stable_sort(units.begin(), units.end(), [](const DownloadUnit& a, const DownloadUnit& b) {
        // False sorts before true, so the first part of the key puts updates in front. An update
        // with order 7 therefore comes before an installation with order 2, and only units with
        // the same action are compared by their order.
        auto key = [](const DownloadUnit& unit) {
            return std::make_tuple(unit.GetAction() != DownloadUnit::ActionUpdate, static_cast<int>(unit.GetAction()),
                                   unit.GetModule()->GetOrder());
        };
        return key(a) < key(b);
    });
    // The CRCs were needed only for the comparisons above. The download is about to replace these
    // files, which would make the values stale.
    m_fileCrcs.clear();
    // The new list was built aside, so the lock is held only for the move.
    m_lock.Wait(~0ul, false);
    m_units = std::move(units);
    m_lock.Release();
}

void Downloader::AddUpgradeFiles(DownloadUnit& unit) {
    for (SFVersionDownloadItem* item : unit.GetModule()->normalItems) AddDownloadFileIfDirty(unit, item);
}

void Downloader::AddIndirectFiles(DownloadUnit& unit) {
    for (SFVersionDownloadItem* item : unit.GetModule()->indirectItems) AddDownloadFileIfDirty(unit, item);
}

void Downloader::AddDownloadFileIfDirty(DownloadUnit& unit, SFVersionDownloadItem* item) {
    if (!item) return;
    const char* name = item->GetNormalFileName();
    // A missing file is taken whole, without looking for a patch, because a delta patch is chosen
    // by the CRC of the file already there.
    if (!xFileExists(name)) {
        Logger().Info("AddDownloadFileIfDirty: %s doesn't exist, downloading %s", name, item->GetRemotePackedFileName());
        unit.AddDownloadFile(item);
        return;
    }
    // Mostly read by the check worker already.
    unsigned long crc = 0;
    auto known = m_fileCrcs.find(item);
    if (known != m_fileCrcs.end()) {
        // A file that exists but could not be read is not added to the unit. The branch that reads
        // it here does the same.
        if (!known->second.read) return;
        crc = known->second.crc;
    } else if (!xCalcFileCrc(name, crc)) {
        return;
    }
    // Only the low 32 bits count. Where long has 64 bits, a CRC of 0xFFFFFFFE held as the signed
    // value -2 would widen to 0xFFFFFFFFFFFFFFFE and never equal the computed one; the masks make
    // both 0xFFFFFFFE.
    if ((crc & 0xFFFFFFFFul) == (static_cast<unsigned long>(item->normalCRC) & 0xFFFFFFFFul)) return;
    int found = 0;
    std::string normal = name;  // the patch rewrites the item
    m_modules->FindDeltaPatch(normal.c_str(), crc, item, found);
    if (found) {
        Logger().Info("AddDownloadFileIfDirty: Upgrading %s with delta patch %s", normal.c_str(),
                      item->GetRemotePackedFileName());
    } else {
        Logger().Info("AddDownloadFileIfDirty: Upgrading %s with %s", normal.c_str(), item->GetRemotePackedFileName());
    }
    unit.AddDownloadFile(item);
}

bool Downloader::HandOver(DownloadUnit& unit) {
    // The name is copied so that it does not depend on the unit. On an error StopDownload empties
    // m_units, and the unit passed in is one of its elements, so nothing may touch it after that
    // call.
    std::string name = unit.GetModule()->GetModName();
    if (unit.GetAction() == DownloadUnit::ActionInstall) {
        try {
            m_installer->AddDownloadModule(unit.GetModule());
        } catch (CException* error) {
            delete error;
            StopDownload(true);
            return Logger().Error("InitiateDownload(): Failed to add module to installer");
        }
        SetModuleInfoStatus(name, ModuleInfo::Installing);
    } else if (unit.GetAction() == DownloadUnit::ActionUpdate) {
        for (SFVersionDownloadItem* item : unit.GetDownloadFiles()) {
            std::string pending;
            long fullRestart = 0;
            // The pending name must be set before AddDownloadItem, because the installer copies
            // the item. The file is then unpacked under that name instead of over the one in use,
            // and the request remembers that a restart is needed.
            if (m_modules->DoRestartFileExists(item->GetNormalFileName(), pending, fullRestart)) {
                m_restartNeeded = true;
                if (!pending.empty()) item->SetUnpackFileName(pending.c_str());
            }
            try {
                m_installer->AddDownloadItem(item);
            } catch (CException* error) {
                delete error;
                StopDownload(true);
                return Logger().Error("InitiateDownload(): Failed to add download item to installer");
            }
        }
        SetModuleInfoStatus(name, ModuleInfo::Updating);
    }
    // The status table learns of the work only after the installer has accepted it. The check
    // after the download, or SetupDownloadUnits in a later request, starts from this entry.
    WriteUnitStatus(unit);
    return true;
}

void Downloader::WriteUnitStatus(const DownloadUnit& unit) {
    const char* name = unit.GetModule()->GetModName();
    if (unit.GetAction() == DownloadUnit::ActionInstall) {
        CNDRXModStatus::Instance().SetFlagForThisModule(name, GAME_INSTALLING);
    } else if (unit.GetAction() == DownloadUnit::ActionUpdate) {
        CNDRXModStatus::Instance().SetFlagForThisModule(name, GAME_UPDATING);
    }
}

bool Downloader::InitiateDownload() {
    // With nothing to fetch the request ends here, with the restart flag but without the
    // DownloadFinished message that FinishRequest sends.
    if (m_units.empty()) {
        StopDownload(false);
        EnterState(&Downloader::Idle);
        msgcoord::Message ended("Downloader.ValidatingEnded");
        ended.AddArgument(m_restartNeeded);
        Send(ended);
        return true;
    }
    if (!m_installer) return false;
    uint64_t required = kSpareBytes;
    for (const DownloadUnit& unit : m_units) {
        for (const SFVersionDownloadItem* item : unit.GetDownloadFiles()) {
            // The cast keeps sizes of 2 GiB and more positive: 3221225472 bytes held in a signed
            // 32-bit long read as -1073741824, and the cast turns that back into 3221225472. The
            // sum has 64 bits, so many files cannot overflow it. The units still waiting count as
            // well, even in single-unit mode.
            required += static_cast<uint32_t>(item->normalSize);
        }
    }
    m_requiredSpace = required;
    unsigned long long free = 0;
    // Unknown free space counts as none. Since the required amount is never below the spare bytes,
    // the download then stops with the disk space message.
    if (!g_freeSpace.load()(".", free)) free = 0;
    if (free < required) {
        StopForDiskSpace("InitiateDownload(): Insufficient disk space.", free, required);
        return true;
    }
    // Files in use are unpacked under their pending names in both modes.
    size_t count = m_singleUnit ? 1 : m_units.size();
    for (size_t i = 0; i < count; ++i) {
        // HandOver has already reported the error and emptied m_units, so the loop must end at
        // once: count and the index no longer fit the list. True tells the caller that the state
        // is already settled.
        if (!HandOver(m_units[i])) return true;
    }
    Send("Downloader.DownloadStarted");
    m_downloading = true;
    // The leading colons are needed because inside this class the plain name means the member
    // function Tick. Starting from now delays the first progress message by a full interval.
    m_lastProgress = ::Tick(true);
    EnterState(&Downloader::Downloading);
    return true;
}

// A download that failed because the disk is full says so (rather than as
// a failed download): the pipeline found too little room for a file, or
// less room is left than the downloader keeps free beside a download.
bool Downloader::StopOnFullDisk() {
    // Asking also clears the installer's mark, so it is read exactly once, before anything else
    // can return. If the free space cannot be read the answer is false, and the caller reports a
    // general failure.
    const bool unpacking = m_installer && m_installer->TakeDiskFull();
    unsigned long long free = 0;
    if (!g_freeSpace.load()(".", free)) return false;
    if (!unpacking && free >= kSpareBytes) return false;
    // The required amount named in the message is at least the spare bytes, even if no download
    // has computed its need yet.
    StopForDiskSpace("Downloading(): The disk is full.", free, std::max<uint64_t>(m_requiredSpace, kSpareBytes));
    return true;
}

void Downloader::StopForDiskSpace(const char* what, uint64_t free, uint64_t required) {
    // Stopping comes first and without the general error, so that the host receives one error
    // message, with the free and the required bytes as its arguments.
    StopDownload(false);
    Logger().Error("%s DiskSpace(%" PRIu64 "), Required(%" PRIu64 ").", what, free, required);
    msgcoord::Message error("Downloader.DownloadErrorInsufficientDiskSpace");
    error.AddArgument(free);
    error.AddArgument(required);
    Send(error);
}

bool Downloader::EndDownload() {
    // Without single-unit mode all units went to the installer in one batch, so the whole request
    // is done. Otherwise only the front unit is finished; it is taken off and the next one
    // started.
    if (!m_singleUnit) {
        SyncAllModules();
        FinishRequest();
        return true;
    }
    m_downloading = false;
    GamestxtCFVModule* first = m_units.front().GetModule();
    SyncModuleStatus(first->GetModName());
    if (m_modules->FindModule(first->GetModName()) && m_modules->CurrModule()) {
        const CFVModule& fetched = *m_modules->CurrModule();
        // Modules can share files. What the finished module brought along, normal and indirect
        // files alike, is struck from the units still waiting, which start at index 1.
        for (size_t i = 1; i < m_units.size(); ++i) {
            for (const auto& file : fetched.normFiles) {
                if (file->GetNormNameState()) m_units[i].RemoveFile(file->GetNormName());
            }
            for (const auto& file : fetched.indFiles) m_units[i].RemoveFile(file->GetFileName());
        }
    }
    m_lock.Wait(~0ul, false);
    m_units.erase(m_units.begin());
    m_lock.Release();
    // The reset leaves the installer in its start stage with empty lists, so what InitiateDownload
    // adds next goes into the coming batch.
    m_installer->Reset();
    if (!m_units.empty()) {
        if (!InitiateDownload()) EnterState(&Downloader::Idle);
    } else if (!m_queued.empty()) {
        // The downloader must be idle before the queued modules are requested, since
        // InstallQueuedModules refuses while it is busy.
        StopDownload(false);
        InstallQueuedModules(true);
    } else {
        FinishRequest();
    }
    return true;
}

void Downloader::FinishRequest() {
    Send("Downloader.DownloadFinished");
    StopDownload(false);
    msgcoord::Message ended("Downloader.ValidatingEnded");
    ended.AddArgument(m_restartNeeded);
    Send(ended);
}

// ---- Module records

Downloader::ModuleInfo* Downloader::GetModuleInfo(const std::string& name) {
    for (const auto& info : m_moduleInfos) {
        // The records are held by unique_ptr, so the pointer returned stays valid when the vector
        // grows.
        if (info->m_name == name) return info.get();
    }
    return nullptr;
}

bool Downloader::AddInstalledModule(const std::string& name) {
    if (GetModuleInfo(name)) return false;
    SetModuleInfoStatus(name, ModuleInfo::Installed);
    return true;
}

bool Downloader::AddNotInstalledModule(const std::string& name) {
    if (GetModuleInfo(name)) return false;
    SetModuleInfoStatus(name, ModuleInfo::NotInstalled);
    return true;
}

void Downloader::SetModuleInfoStatus(const std::string& name, ModuleInfo::Status status) {
    ModuleInfo* info = GetModuleInfo(name);
    // Setting the same status again sends nothing, so listeners hear of real changes only. A new
    // record is announced in any case.
    if (info && info->m_status == status) return;
    if (info) {
        info->m_status = status;
    } else {
        m_moduleInfos.push_back(std::make_unique<ModuleInfo>(name, status));
    }
    msgcoord::Message changed("Downloader.StatusChanged");
    changed.AddArgument(name);
    Send(changed);
}

void Downloader::SyncModuleStatus(const std::string& name) {
    ModuleInfo* info = GetModuleInfo(name);
    if (!info) {
        // A new record starts as Unknown, so the comparison below sends a message exactly when the
        // status table knows something better.
        m_moduleInfos.push_back(std::make_unique<ModuleInfo>(name, ModuleInfo::Unknown));
        info = m_moduleInfos.back().get();
    }
    ModuleInfo::Status status = ModuleInfo::Unknown;
    switch (CNDRXModStatus::Instance().GetFlagForThisModule(name.c_str())) {
    case GAME_UNINSTALLED: status = ForceDownloadGames() ? ModuleInfo::Queued : ModuleInfo::NotInstalled; break;
    case GAME_INSTALLED: status = ModuleInfo::Installed; break;
    case GAME_DIRTY: status = ModuleInfo::UpdateNeeded; break;
    case GAME_INSTALLING:
    case GAME_UPDATING: status = ModuleInfo::Queued; break;
    default: break;
    }
    if (status == info->m_status) return;
    info->m_status = status;
    // A name shorter than four characters is compared as far as it goes and does not match. For
    // the module LangX and the language de the path becomes language/_de/data/LangX.wpk.
    if (name.compare(0, 4, "Lang") == 0) {
        std::string archive = "language/_" + LanguageHandler::Instance().GetLanguageIso() + "/data/" + name + ".wpk";
        VirtualFileManager::Instance().OpenArchive(archive, true);
    }
    msgcoord::Message changed("Downloader.StatusChanged");
    changed.AddArgument(name);
    Send(changed);
}

void Downloader::SyncAllModules() {
    std::vector<std::string> names;
    // The names are copied first because SyncModuleStatus can append to m_moduleInfos, which must
    // not happen while a loop walks it.
    for (const auto& info : m_moduleInfos) names.push_back(info->m_name);
    for (const std::string& name : names) SyncModuleStatus(name);
}

void Downloader::SetModuleInfoProgress(double progress) {
    for (const auto& info : m_moduleInfos) {
        if (info->m_status != ModuleInfo::Installing && info->m_status != ModuleInfo::Updating) continue;
        // The comparison is with the value last sent, so small steps add up: after 0.500, a value
        // of 0.5005 is held back and 0.502 goes out. Each module in work gets the same figure,
        // that of the whole batch.
        if (std::fabs(info->m_progress - progress) <= 0.001) continue;
        info->m_progress = progress;
        msgcoord::Message message("Downloader.DownloadProgress");
        message.AddArgument(info->m_name);
        message.AddArgument(progress);
        Send(message);
    }
}

// ---- Check progress

void Downloader::ValidationProgress() {
    msgcoord::Message message("Downloader.ValidationProgress");
    message.AddArgument(s_progress.load());
    Send(message);
}

float Downloader::GetValidationProgress() { return s_progress.load(); }

void Downloader::UpdateValidationProgress() {
    int32_t count = s_moduleCount, done = s_modulesDone, files = s_fileCount, filesDone = s_filesDone;
    // Each module has an equal share, and the files of the current one fill its share. With 4
    // modules, 1 of them done and 50 of 100 files checked, this gives 0.25 + 0.5 * 0.25 = 0.375.
    // Counts of zero are skipped, so there is no division by zero.
    double progress = count ? static_cast<double>(done) / count : 0.0;
    if (files && count) progress += (static_cast<double>(filesDone) / files) * (1.0 / count);
    s_progress = static_cast<float>(std::clamp(progress, 0.0, 1.0));
}

long Downloader::CheckStartModules(int count) {
    s_moduleCount = count;
    s_modulesDone = s_fileCount = s_filesDone = 0;
    UpdateValidationProgress();
    return 1;
}

long Downloader::CheckStartFiles(int count) {
    s_fileCount = count;
    s_filesDone = 0;
    UpdateValidationProgress();
    return 1;
}

long Downloader::CheckModuleDone(int done, int) {
    s_modulesDone = done;
    // The file counts must go back to zero, or the finished module would count twice: with 2 of 4
    // modules done and 100 of 100 files still noted, the result would be 0.75 instead of 0.5.
    s_fileCount = s_filesDone = 0;
    UpdateValidationProgress();
    return 1;
}

long Downloader::CheckFileDone(int done, int) {
    s_filesDone = done;
    UpdateValidationProgress();
    return 1;
}

// ---- Messages

void Downloader::OnFilemapSuccess(const msgcoord::Message::ArgumentList&) { m_filemapReceived = true; }

void Downloader::OnFilemapFailed(const msgcoord::Message::ArgumentList& arguments) {
    // Only noted here. The next tick in WaitingForFilemap ends the waiting request and passes the
    // stored text on with its own error message.
    m_filemapFailed = true;
    m_errorText = arguments.empty() ? std::string() : arguments[0];
    // Sent every time: the lobby learns of the failure, with an empty text
    // when the file-map client gave none.
    msgcoord::Message message("Downloader.ServerDownForUpgrade");
    message.AddArgument(m_errorText);
    Send(message);
}

void Downloader::OnGameLoading(const msgcoord::Message::ArgumentList&) {
    // Slow mode belongs to the whole process, not to this installer object. OnGameEnded takes it
    // back both when a game exits and when it fails to load.
    if (m_installer) BInstaller::SetSlowMode(true);
}

void Downloader::OnGameEnded(const msgcoord::Message::ArgumentList&) {
    if (m_installer) BInstaller::SetSlowMode(false);
}

} // namespace common
