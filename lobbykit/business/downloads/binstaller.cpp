// BInstaller: construction, adding work, the stages run by Ticker on the
// main thread, progress and the deletion of modules. The unpack worker is
// in binstallerunpack.cpp.
#include "lobbykit/business/downloads/binstaller.h"

#include <new>
#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/sysservices.h"
#include "basekit/foundation/files/containedpath.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/logging/exception.h"
#include "basekit/foundation/logging/log.h"
#include "common/update/modstatus.h"
#include "common/update/modulehandler.h"
#include "platform/window.h"

namespace {

ZR_MODULE_LOG(Logger, "common.installer")

// Set while a pipeline exists.
std::atomic<bool> g_instance{false};

// The local list of modules and their files, which DeleteModules() reads and writes back. The name
// is relative, so it depends on the current folder.
constexpr const char* kLocalFileMap = "filemap.lst";

// Keeps large sizes positive when they are summed: 3000000000 held as -1294967296 becomes
// 3000000000 again.
unsigned long Low32(long value) { return static_cast<unsigned long>(value) & 0xFFFFFFFFul; }

// The texts thrown for the engine's error codes; null for a code without one.
const char* EngineErrorText(int error) {
    switch (error) {
    case 1: return "Wrong internal state";
    case 2:
    case 4:
    case 7: return "Unable to connect to ftp server";
    case 3: return "Unable to logon to ftp server";
    case 5: return "Unable to set login on ftp server";
    case 6: return "Unable to set password on ftp server";
    case 8: return "Unable to get file.Downloading was aborted!";
    case 9: return "Error when downloading";
    case 10: return "Incorrect checksum when downloading";
    // The engine's codes 11 and 12 end up here. Download() then throws nothing itself and leaves
    // the canceled stage for the next step.
    default: return nullptr;
    }
}

template <class T>
void MoveAll(BList<T>& from, BList<T>& to) {
    // GetAt(0) gives null once the list is empty. The entries change lists without being copied
    // and keep their order.
    while (T* item = from.GetAt(0)) {
        from.Remove(item);
        to.InsertLast(item);
    }
}

bool Contains(const BList<GamestxtCFVModule>& list, const GamestxtCFVModule& module) {
    for (const GamestxtCFVModule* entry : list) {
        // Compares the modules themselves, not their addresses, because the lists hold copies.
        if (*entry == module) return true;
    }
    return false;
}

// Delivers the window messages that wait; true when the player asked to
// quit meanwhile.
bool PumpWindowMessages() {
    platform::MSG message;
    while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE)) {
        // The quit message has been taken off the queue by now, so the caller must act on the
        // answer.
        if (message.message == platform::WM_QUIT) return true;
        platform::TranslateMessage(&message);
        platform::DispatchMessage(&message);
    }
    return xDoUserWantToQuit() != 0;
}

} // namespace

// Atomic because progress is read while the worker runs. It is zeroed at the start of a batch and
// set to the full total at its end.
std::atomic<uint32_t> BInstaller::s_unpackedBytes{0};

// ---------------------------------------------------------------------------
// Construction

BInstaller::BInstaller(CFVModuleHandler* moduleHandler, unsigned long options) : m_options(options) {
    Claim();
    m_pDownLoad.reset(new (std::nothrow) BDownLoad(moduleHandler));
    if (!m_pDownLoad) {
        // The destructor does not run for an object whose constructor throws, so the claim must be
        // given back by hand, or no installer could be made later.
        g_instance = false;
        throw_pCException("BInstaller::SetupDownLoad Not enough memory BDownLoadPackedModule");
    }
}

BInstaller::BInstaller(std::unique_ptr<BDownLoad> engine, unsigned long options)
    : m_pDownLoad(std::move(engine)), m_options(options) {
    Claim();
}

void BInstaller::Claim() {
    // exchange() tests and sets in one step, so two threads cannot both get the claim. When it
    // throws, the flag stays set for the instance that holds it.
    if (g_instance.exchange(true)) throw_pCException("BInstaller::BInstaller Only one instance of this class is allowed!");
}

BInstaller::~BInstaller() {
    // The worker is stopped before the engine and the lists are destroyed, and the claim is
    // released last, when nothing of this instance is in use.
    StopWorker();
    m_pDownLoad.reset();
    EmptyLists();
    g_instance = false;
}

// ---------------------------------------------------------------------------
// Adding work

void BInstaller::AddDownloadItem(const SFVersionDownloadItem* item) {
    if (!item) return;
    SFVersionDownloadItem* copy = new (std::nothrow) SFVersionDownloadItem(*item);
    if (!copy) throw_pCException("BInstaller::AddDownloadItem Not enough memory to add item");
    const int stage = m_stage.load();
    // Before a batch is under way the item joins it. Later it waits in m_waitingItems until
    // StartBatch() moves it over, so the list being downloaded or unpacked does not change.
    if (stage == INTERNAL_IDLE || stage == INTERNAL_START) {
        Logger().Info("AddDownloadItem m_pDownLoad->AddDownloadItem %s\n", copy->GetNormalFileName());
        m_items.InsertLast(copy);
    } else {
        Logger().Info("AddDownloadItem m_pDownLoad->AddDownloadItem %s to pipeline\n", copy->GetNormalFileName());
        m_waitingItems.InsertLast(copy);
    }
}

int BInstaller::AddDownloadModule(const GamestxtCFVModule* module) {
    if (!module) return 0;
    // The lock spans the search and the insertion, so two callers cannot both add the same module.
    // A module waiting to be deleted is refused as well.
    CSLock lock(m_modulesLock);
    if (Contains(m_modules, *module) || Contains(m_PipelineDownLoadArray, *module) ||
        Contains(m_deleteModules, *module)) {
        return 0;
    }
    GamestxtCFVModule* copy = new (std::nothrow) GamestxtCFVModule(*module);
    if (!copy) throw_pCException("BInstaller::AddDownloadModule Not enough memory to add item");
    const int stage = m_stage.load();
    if (stage == INTERNAL_IDLE || stage == INTERNAL_START) {
        Logger().Info("AddDownloadModule m_pDownLoad->AddDownloadItem %s\n", copy->GetModName());
        return m_modules.InsertLast(copy);
    }
    Logger().Info("AddDownloadModule m_PipelineDownLoadArray.Add %s\n", copy->GetModName());
    // Joins the next batch, when StartBatch() empties this list into m_modules.
    return m_PipelineDownLoadArray.InsertLast(copy);
}

// ---------------------------------------------------------------------------
// The stages

int BInstaller::Ticker() {
    try {
        Step();
    } catch (...) {
        // The worker has ended by now, is ending (it canceled), or is
        // extracting what came first: stop it and wait before the lists go.
        StopWorker();
        EmptyLists();
        // With the lists empty, the next step goes from here to idle, and the installer can take
        // new work after the error.
        m_stage = INTERNAL_START;
        throw;
    }
    // Failures leave this method as exceptions, never as another return value.
    return 1;
}

// An installation runs through start, install, download setup, download, unpack setup and unpack,
// then back to start, where added work is picked up. Deletion goes from start to idle. Each call
// handles one stage.
void BInstaller::Step() {
    switch (m_stage.load()) {
    case INTERNAL_IDLE:
        if (HasWork()) m_stage = INTERNAL_START;
        break;
    case INTERNAL_START:
        StartBatch();
        break;
    case INTERNAL_INSTALLMODULE:
        Logger().Info("Ticker() INTERNAL_INSTALLMODULE\n");
        // Both counts must be zero before the download begins, because the worker can unpack
        // archives while others are still being fetched.
        m_totalUnpackSize = 0;
        s_unpackedBytes = 0;
        m_stage = INTERNAL_SETUPDOWNLOAD;
        break;
    case INTERNAL_SETUPDOWNLOAD:
        SetupDownload();
        break;
    case INTERNAL_DOWNLOAD:
        Download();
        break;
    case INTERNAL_SETUPUNPACK:
        SetupUnpack();
        break;
    case INTERNAL_UNPACK:
        Unpack();
        break;
    case INTERNAL_DELETE_MODULE:
        DeleteModules();
        break;
    // Reached when the worker canceled, or when Download() met an error code without a text.
    case INTERNAL_CANCELED:
        throw_pCException("User canceled");
    default:
        throw_pCException("Wrong internal state");
    }
}

bool BInstaller::HasWork() const {
    return !m_waitingItems.IsEmpty() || !m_PipelineDownLoadArray.IsEmpty() || !m_items.IsEmpty() ||
           !m_modules.IsEmpty() || !m_deleteModules.IsEmpty();
}

void BInstaller::StartBatch() {
    MoveAll(m_waitingItems, m_items);
    {
        CSLock lock(m_modulesLock);
        MoveAll(m_PipelineDownLoadArray, m_modules);
    }
    // Installing comes first; the deletion list gets its turn only when no item or module is left.
    if (!m_items.IsEmpty() || !m_modules.IsEmpty()) {
        m_stage = INTERNAL_INSTALLMODULE;
    } else if (!m_deleteModules.IsEmpty()) {
        m_stage = INTERNAL_DELETE_MODULE;
    } else {
        m_stage = INTERNAL_IDLE;
    }
}

void BInstaller::SetupDownload() {
    Logger().Info("Ticker() INTERNAL_SETUPDOWNLOAD\n");
    if (!m_pDownLoad) throw_pCException("Wrong internal state");
    // Modules are queued before single items, so an item with the same remote packed name is the
    // one the engine refuses. The answers are ignored, since 0 is also given for an entry that
    // joined a batch already begun.
    for (const GamestxtCFVModule* module : m_modules) {
        m_pDownLoad->AddDownloadModule(module->GetModName());
        Logger().Info("Ticker() We have started to download the module %s\n", module->GetModName());
    }
    for (const SFVersionDownloadItem* item : m_items) {
        m_pDownLoad->AddDownloadItem(item);
        Logger().Info("Ticker() We have started to download the module %s\n", item->GetNormalFileName());
    }
    m_stage = INTERNAL_DOWNLOAD;
}

void BInstaller::Download() {
    if (!m_pDownLoad) throw_pCException("Wrong internal state");
    m_pDownLoad->Ticker();
    // A second engine step in the same call: after the first has set up the batch this one already
    // fetches, and after a failure it clears the engine.
    m_pDownLoad->Ticker();
    // Must come before the busy test and Stop(): the engine's last step may have checked files,
    // and Stop() would drop their names.
    HandOverChecked();
    if (m_pDownLoad->IsBusy()) return;
    const int error = m_pDownLoad->GetErrorCode();
    if (error == 0) {
        m_stage = INTERNAL_SETUPUNPACK;
        Logger().Info("Ticker() A packed module was downloaded\n");
        return;
    }
    // A throw below makes Ticker() set the start stage instead. Without a text this stage remains,
    // and the next step throws "User canceled".
    m_stage = INTERNAL_CANCELED;
    m_pDownLoad->Stop();
    if (const char* text = EngineErrorText(error)) throw_pCException(text);
    Logger().Info("Ticker() Error when downloading\n");
}

// The archives checked so far go to the worker, which starts with the
// first of them.
void BInstaller::HandOverChecked() {
    std::string remote;
    while (m_pDownLoad->TakeCheckedFile(remote)) {
        for (const GamestxtCFVModule* module : m_modules) {
            // A name that matches no module, such as that of a single item, is taken from the
            // engine but not handed over here.
            if (remote != module->GetModPackedFileName()) continue;
            // Has to come before HandOver(), since StartWorker() clears the lists of archives
            // handed over.
            if (!m_workerStarted) StartWorker();
            {
                std::lock_guard<std::mutex> lock(m_extractLock);
                HandOver(module);
            }
            m_extractChanged.notify_all();
            break;
        }
    }
}

void BInstaller::StartWorker() {
    {
        std::lock_guard<std::mutex> lock(m_extractLock);
        m_ready.clear();
        m_handedOver.clear();
        // The flags of the previous run are cleared before the thread starts; a leftover
        // m_stopping would still be set for the new worker.
        m_downloaded = m_closed = m_stopping = m_quit = false;
    }
    // Unpack() reads 0 as failure, so a worker that ends without setting a result fails the batch.
    m_unpackResult = 0;
    m_workerStarted = true;
    Start(0);
}

void BInstaller::StopWorker() {
    {
        std::lock_guard<std::mutex> lock(m_extractLock);
        // Set under the lock and followed by the wake-up, so a worker waiting on m_extractChanged
        // can notice it. Without that, the join below could wait for a sleeping thread.
        m_stopping = true;
    }
    m_extractChanged.notify_all();
    CThread::Stop();
    m_workerStarted = false;
}

void BInstaller::SetupUnpack() {
    unsigned long total = 0;
    // Single items count with their final size, modules with their packed size. An item of 300
    // bytes and a module packed to 700 give 1000.
    for (const SFVersionDownloadItem* item : m_items) total += Low32(item->normalSize);
    for (const GamestxtCFVModule* module : m_modules) {
        if (*module->GetModPackedFileName()) total += Low32(module->GetModPackedFileSize());
    }
    m_totalUnpackSize = total;
    // What was extracted during the download counts already.
    if (!m_workerStarted) StartWorker();
    // The stage changes before m_downloaded is raised, so a cancel the worker sets in answer to
    // that flag is not overwritten here.
    m_stage = INTERNAL_UNPACK;
    {
        std::lock_guard<std::mutex> lock(m_extractLock);
        m_downloaded = true;
    }
    m_extractChanged.notify_all();
}

void BInstaller::Unpack() {
    // The main thread only polls: while the worker runs the step ends at once, so the join below
    // does not hold it up.
    if (Running()) return;
    CThread::Stop();  // the worker has ended: join it
    m_workerStarted = false;
    // The worker canceled the batch (a quit request): the next step throws.
    if (m_stage.load() != INTERNAL_UNPACK) return;
    if (m_unpackResult.load() == 0) {
        Logger().Error("Ticker(): Unpacking failed");
        throw_pCException("Unpacking failed");
    }
    // Brings progress to exactly 1.0, whatever the worker had counted.
    s_unpackedBytes = static_cast<uint32_t>(m_totalUnpackSize);
    Logger().Info("Ticker() Finished unpacking\n");
    m_stage = INTERNAL_START;
}

// The download fills the first 0.8 and unpacking the last 0.2. With 600 of 800 bytes fetched the
// result is 0.6; with 250 of 1000 unpacked it is 0.85.
double BInstaller::GetProgress() const {
    const int stage = m_stage.load();
    if (stage == INTERNAL_SETUPUNPACK || stage == INTERNAL_UNPACK) {
        if (m_totalUnpackSize == 0) return 0.8;
        return 0.8 + 0.2 * s_unpackedBytes.load() / static_cast<double>(m_totalUnpackSize);
    }
    // An engine without a batch has nothing to report (0, never 0/0).
    if (!m_pDownLoad || m_pDownLoad->GetTotalBytes() == 0) return 0.0;
    return 0.8 * m_pDownLoad->GetDownloadedBytes() / static_cast<double>(m_pDownLoad->GetTotalBytes());
}

// Reads and clears the flag in one step, so a full disk is reported once.
bool BInstaller::TakeDiskFull() { return m_diskFull.exchange(false); }

void BInstaller::Reset() {
    // Stops the worker before the engine and the lists are emptied, since it may still be using
    // the modules it was handed.
    StopWorker();
    if (m_pDownLoad) m_pDownLoad->Stop();
    EmptyLists();
    m_stage = INTERNAL_START;
}

void BInstaller::EmptyLists() {
    m_waitingItems.RemoveAll();
    EmptyModules();
    m_PipelineDownLoadArray.RemoveAll();
    m_deleteModules.RemoveAll();
    m_items.RemoveAll();
}

// ---------------------------------------------------------------------------
// Deleting modules (stage 7; nothing fills the deletion list)

void BInstaller::DeleteModules() {
    Logger().Info("Ticker() INTERNAL_DELETE_MODULE\n");
    if (!xFileExists(kLocalFileMap)) throw_pCException("Filemap don't exist");
    xRemoveReadOnly(kLocalFileMap);
    Logger().Info("DeleteModuleFiles() Read file %s\n", kLocalFileMap);
    CNDRX container;
    if (!container.Load(kLocalFileMap)) throw_pCException("Cannot do NDRX.Load");
    std::unique_ptr<CFVModuleHandler> local(new (std::nothrow) CFVModuleHandler);
    if (!local) throw_pCException("BInstaller::DeleteModuleFiles() Could not create Filemap\n");
    if (!local->ReadModuleList(container, 1, 1)) throw_pCException("Could not read ModuleFiles");
    for (const GamestxtCFVModule* module : m_deleteModules) {
        if (PumpWindowMessages()) throw_pCException("Cancel");
        // FindModule() also selects the module whose files DeleteModuleFiles() walks. A module
        // missing from the local map is skipped.
        if (local->FindModule(module->GetModName())) DeleteModuleFiles(*local, *module);
    }
    Logger().Info("DeleteModuleFiles() Save file %s\n", kLocalFileMap);
    // The changed list goes into the container first, and only Save() below puts it on disk.
    if (!local->WriteModuleList(container, 1)) {
        throw_pCException("BInstaller::DeleteModuleFiles() Error when saving filemap\n");
    }
    if (!container.Save(kLocalFileMap)) {
        throw_pCException("BInstaller::DeleteModuleFiles() Unable to save ndrxPacket for local filemap\n");
    }
    // Reached only after the map was saved; on a failure the throw leads to Ticker(), which
    // empties the lists itself.
    m_deleteModules.RemoveAll();
    m_stage = INTERNAL_IDLE;
}

void BInstaller::DeleteModuleFiles(CFVModuleHandler& local, const GamestxtCFVModule& module) {
    const char* name = module.GetModName();
    Logger().Info("DeleteModuleFiles() Time to delete module %s\n", name);
    // The names are copied before anything is removed, because RemoveNormalFile() changes the very
    // list the walk runs over.
    std::vector<std::string> files;
    for (long more = local.NormalFile_First(); more && local.NormalFile_Exists(); more = local.NormalFile_Next()) {
        local.NormalFile_Fetch();
        if (const char* file = local.NormalFile_GetNormalName()) files.push_back(file);
    }
    for (const std::string& file : files) {
        // Names from the list stay inside the working folder.
        std::string path;
        // With kKeepFiles set, or for a name that leads outside the folder, the file stays on
        // disk, but its entry is still removed from the map below.
        if (!(m_options & kKeepFiles) && xContainedPath(nullptr, file, path)) {
            Logger().Info("DeleteModuleFiles() Time to delete the file %s\n", file.c_str());
            // A read-only mark could make the deletion fail, so it is taken off first.
            xRemoveReadOnly(path.c_str());
            xFileDelete(path.c_str());
        }
        local.RemoveNormalFile(name, 1, file.c_str(), 0, nullptr);
    }
    CNDRXModStatus::Instance().SetFlagForThisModule(name, GAME_UNINSTALLED);
}
