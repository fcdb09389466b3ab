#pragma once
// BInstaller, the module installer pipeline: turns the downloader's work
// (whole modules and single files) into installed files. Its engine
// (BDownLoad) fetches their packed files; a worker thread then unpacks them
// into the working folder. The downloader advances it with Ticker() once
// per frame; work that arrives while a batch runs waits for the next one.
// Only one pipeline exists at a time. Failures are thrown as CException
// pointers (the catcher deletes them); the pipeline is then in stage 1 with
// every list empty.
//
// A batch runs through the stages 1 (start) -> 2 -> 3 (queue with the
// engine) -> 4 (download) -> 5 -> 6 (unpack) -> 1; stage 0 is idle, 7
// deletes modules (nothing fills its list), 8 is canceled (its next step
// throws "User canceled").
//
// Unpacking writes every file beside its target ("<name>.tmp") and renames
// it over the target, so that a running program or library keeps the file
// it mapped. A single file's size and CRC-32 are checked before it takes
// its name: a pending file that fails fails the batch ("Unpacking failed"),
// a file bound for its final name that fails is left out (the downloader's
// check after the download finds it). A delta patch that declares another
// size than the file's is refused before it is applied. A file that turns
// out to be a program (an ELF object or a script) but came in a batch that
// sites which may not serve program code could serve fails the batch. Module archives are extracted from
// "download/<packed name>"; a failed module never fails the batch. Each
// archive progress report sleeps 50 ms, 250 ms in slow mode (while a game
// runs), through xSleep and so the installed clock.
//
// A module's archive is extracted as soon as the engine has fetched and
// checked it, while the rest of the batch downloads: the worker starts with
// the first such archive (or when the download ends) and extracts the
// archives side by side, on up to one thread per processor the process
// may run on. The single files follow the download as before, then the
// modules not extracted yet.
// A quit request, a failed pending file or a stop lets no further archive
// begin; the archives being extracted are finished, and every thread is
// joined before the worker ends.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "basekit/foundation/containers/blist.h"
#include "basekit/foundation/threads/critsec.h"
#include "basekit/foundation/threads/thread.h"
#include "common/update/fvmodule.h"
#include "common/update/gamedescriptor.h"
#include "lobbykit/business/downloads/bdownload.h"
#include "lobbykit/export.h"

class CArchive;
class CFVModuleHandler;

class LOBBYKIT_API BInstaller : public CThread {
public:
    enum Stage {
        INTERNAL_IDLE = 0,
        INTERNAL_START = 1,
        INTERNAL_INSTALLMODULE = 2,
        INTERNAL_SETUPDOWNLOAD = 3,
        INTERNAL_DOWNLOAD = 4,
        INTERNAL_SETUPUNPACK = 5,
        INTERNAL_UNPACK = 6,
        INTERNAL_DELETE_MODULE = 7,
        INTERNAL_CANCELED = 8,
    };
    // Option bit: deleting a module keeps its files.
    static constexpr unsigned long kKeepFiles = 2;

    // Throws "BInstaller::BInstaller Only one instance of this class is
    // allowed!" while another pipeline exists. The module handler (the
    // server map) is not owned.
    BInstaller(CFVModuleHandler* moduleHandler, unsigned long options);
    // The same with an engine of the caller's.
    BInstaller(std::unique_ptr<BDownLoad> engine, unsigned long options);
    // Stops the worker (waits for it) and ends the pipeline.
    ~BInstaller() override;
    BInstaller(const BInstaller&) = delete;
    BInstaller& operator=(const BInstaller&) = delete;

    // Copies the item: into the coming batch in stages 0 and 1, else into
    // the next one. A null item is ignored.
    void AddDownloadItem(const SFVersionDownloadItem* item);
    // Copies the module as AddDownloadItem does; 0 when an equal module is
    // queued already (or null), else 1.
    int AddDownloadModule(const GamestxtCFVModule* module);
    // One step; 1. Errors are thrown (above).
    int Ticker();
    int GetState() const { return m_stage.load(); }
    bool IsActive() const { return m_stage.load() != INTERNAL_IDLE; }
    // 0.8 for the download, 0.2 for the unpacking; not clamped.
    double GetProgress() const;
    // Stops the worker (waits) and the engine, empties every list; stage 1.
    void Reset();
    // Whether a file or module could not be unpacked because the disk was
    // full (since the last call).
    bool TakeDiskFull();

    // Process-wide: slow mode (set while a game runs).
    static void SetSlowMode(bool slow);
    static bool IsSlowMode();

    // The unpack worker: one pass, then 0.
    int ThreadCallback(void* thread) override;

private:
    void Claim();
    void Step();
    bool HasWork() const;
    void StartBatch();
    void SetupDownload();
    void Download();
    void SetupUnpack();
    void Unpack();
    void DeleteModules();
    void DeleteModuleFiles(CFVModuleHandler& local, const GamestxtCFVModule& module);
    void EmptyLists();
    // Hands the archives the engine has checked to the worker (stage 4).
    void HandOverChecked();
    void StartWorker();
    // Stops the worker and its extraction threads and waits for them.
    void StopWorker();

    // The worker's parts: false when it ended the pass.
    bool AwaitDownload();
    bool UnpackItems();
    bool UnpackItem(SFVersionDownloadItem& item, const char* workingFolder);
    bool GiveUp(const std::string& written, const std::string& refusedPacked = std::string());
    // Queues the module's archive for extraction (m_extractLock held).
    void HandOver(const GamestxtCFVModule* module);
    // No further archive is handed over; with dropWaiting (or after a quit
    // request or a stop) none of those waiting begins (m_extractLock held).
    void CloseHandOver(bool dropWaiting);
    // An extraction thread: extracts the archives handed over, one by one.
    void ExtractModules();
    void ExtractModule(const GamestxtCFVModule& module, CArchive& archive);
    void EmptyModules();
    // The archive reader's progress report.
    static void ArchiveProgress(unsigned long done, unsigned long total, bool newItem);

    std::atomic<int> m_stage{INTERNAL_IDLE};
    std::unique_ptr<BDownLoad> m_pDownLoad;
    unsigned long m_totalUnpackSize = 0;
    BList<GamestxtCFVModule> m_deleteModules{true};
    BList<GamestxtCFVModule> m_modules{true};
    BList<GamestxtCFVModule> m_PipelineDownLoadArray{true};
    BList<SFVersionDownloadItem> m_items{true};
    BList<SFVersionDownloadItem> m_waitingItems{true};
    unsigned long m_options;
    std::atomic<int> m_unpackResult{0};
    std::atomic<bool> m_diskFull{false};
    // Bytes unpacked in the current batch (the worker adds to it).
    static std::atomic<uint32_t> s_unpackedBytes;
    // The modules list: the duplicate check of AddDownloadModule and the
    // worker's emptying of it.
    CCriticalSection m_modulesLock;
    // The worker has been started for the current batch (main thread).
    bool m_workerStarted = false;

    // Shared by the main thread, the worker and its extraction threads.
    std::mutex m_extractLock;
    std::condition_variable m_extractChanged;
    std::deque<const GamestxtCFVModule*> m_ready;  // archives to extract, in order
    std::set<const GamestxtCFVModule*> m_handedOver;
    bool m_downloaded = false;  // the batch's download has ended
    bool m_closed = false;      // no further archive is handed over
    bool m_stopping = false;
    bool m_quit = false;  // a quit request was seen
};
