#pragma once
// common::Downloader keeps the installed client and game modules current.
// On request it waits for the server map ("srvmap.lst", written by the
// filemap client), checks the chosen modules' installed files on a worker
// thread, works out per module what must be fetched (whole modules, single
// files, delta patches, pending files for files in use), checks the disk
// space, hands the work to the installer pipeline (BInstaller), follows its
// progress, checks again what was installed and keeps one status record per
// module for the installer wizard and the lobby. Every request ends with
// "Downloader.ValidatingEnded" (restart-needed flag) or an error message.
//
// Main thread only, driven by Tick() once per frame; the only other thread
// is the file check, which shares the check counters (atomics) with the
// main thread and, during a check after a download, reads the download
// units under the downloader's lock (PrioritizeModuleDownload takes it too).
// Messages always go to the coordinator of the thread that made the
// downloader. Log: "common.downloader".
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/foundation/threads/sync.h"
#include "basekit/foundation/threads/thread.h"
#include "common/update/gamedescriptor.h"
#include "lobbykit/export.h"
#include "lobbykit/tasks/statemachine.h"
#include "timer/repeatabletimer.h"

class BInstaller;
class CFVModuleHandler;
class CGames;

namespace common {

class LOBBYKIT_API Downloader : public CThread {
public:
    enum ValidationType { BeforeDownload = 0, AfterDownload = 1 };

    class LOBBYKIT_API ModuleInfo {
    public:
        enum Status { NotInstalled = 0, Installed, Installing, Updating, UpdateNeeded, Queued, Unknown };

        ModuleInfo(std::string name, Status status) : m_name(std::move(name)), m_status(status) {}
        ModuleInfo(const ModuleInfo&) = default;
        ModuleInfo& operator=(const ModuleInfo&) = default;
        ~ModuleInfo() = default;

        const std::string& GetName() const { return m_name; }
        Status GetStatus() const { return m_status; }
        double GetDownloadProgress() const { return m_progress; }

    private:
        friend class Downloader;
        std::string m_name;
        Status m_status;
        double m_progress = 0.0;
    };

    // One module's work: what is handed to the pipeline for it. The files
    // belong to the module's item lists.
    class LOBBYKIT_API DownloadUnit {
    public:
        enum Action { ActionNone = 0, ActionInstall = 1, ActionUpdate = 2 };

        explicit DownloadUnit(GamestxtCFVModule* module);
        DownloadUnit(const DownloadUnit&) = default;
        DownloadUnit& operator=(const DownloadUnit&) = default;
        virtual ~DownloadUnit() = default;

        GamestxtCFVModule* GetModule() const { return m_module; }
        Action GetAction() const { return m_action; }
        void SetAction(Action action) { m_action = action; }
        const std::vector<SFVersionDownloadItem*>& GetDownloadFiles() const { return m_files; }
        std::vector<SFVersionDownloadItem*>& GetDownloadFiles() { return m_files; }
        // Same module.
        bool operator==(const DownloadUnit& other) const { return m_module == other.m_module; }
        // Appends the item unless it is null or listed already.
        void AddDownloadFile(SFVersionDownloadItem* item);
        // Removes the first item of that normal name (logged).
        void RemoveFile(const std::string& name);

    private:
        GamestxtCFVModule* m_module;
        Action m_action = ActionNone;
        std::vector<SFVersionDownloadItem*> m_files;
    };

    // Free space of the file system of a folder; tests put their own in.
    using FreeSpaceFunction = bool (*)(const char* root, unsigned long long& bytes);

    static Downloader& Instance();

    Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;
    ~Downloader() override;

    bool Init();
    // One step of the state machine; false (logged) when the state fails.
    bool Tick();
    void Exit();

    bool InstallAndUpdateAllModules(bool singleUnit);
    bool InstallAndUpdateAllMandatoryModules(bool singleUnit);
    bool InstallAndUpdateAllNonMandatoryModules(bool singleUnit);
    bool InstallAndUpdateModules(const std::vector<std::string>& names, bool singleUnit);
    bool QueueModule(const std::string& name);
    bool InstallModule(const std::string& name, bool now);
    bool PrioritizeModuleDownload(const std::string& name, bool restart);
    bool StopDownload(bool reportError);
    bool AddInstalledModule(const std::string& name);
    bool AddNotInstalledModule(const std::string& name);
    ModuleInfo* GetModuleInfo(const std::string& name);

    bool IsDownloading() const { return m_downloading; }
    bool IsValidatingFiles() const { return m_validating; }
    bool IsWaitingForFilemap() const { return m_waitingForFilemap; }
    bool IsActive() const { return m_downloading || m_validating || m_waitingForFilemap; }
    int GetNumCompletedValidations() const { return m_completedValidations; }
    bool IsRestartNeeded() const { return m_restartNeeded; }
    const std::vector<DownloadUnit>& GetDownloadUnits() const { return m_units; }

    // The file check (worker thread): one pass.
    int ThreadCallback(void* thread) override;

    static void SetFreeSpaceFunction(FreeSpaceFunction function);
    // The overall check progress, 0 to 1.
    static float GetValidationProgress();

protected:
    // The pipeline for the server map; tests give it an engine of theirs.
    // Throws the pipeline's CException* (see BInstaller).
    virtual std::unique_ptr<BInstaller> MakeInstaller(CFVModuleHandler* modules);

private:
    friend class DownloaderTestPeer;

    // States.
    bool Idle();
    bool WaitingForFilemap();
    bool WaitingForFileValidation();
    bool Downloading();
    // Steps.
    bool BeginFileValidation();
    // Logs the text, publishes the download error and goes idle; true.
    bool FilemapUnusable(const char* text);
    // After a failed download: when the disk is full, stops the download
    // and publishes "Downloader.DownloadErrorInsufficientDiskSpace"; true
    // then.
    bool StopOnFullDisk();
    // Stops the download, logs what with the free and required bytes and
    // publishes "Downloader.DownloadErrorInsufficientDiskSpace".
    void StopForDiskSpace(const char* what, uint64_t free, uint64_t required);
    bool StartDownload();
    bool InitiateDownload();
    bool EndDownload();
    bool ValidateFiles(ValidationType kind);
    bool RunState();
    bool EnterState(zr2::common::StateMachine<Downloader>::State state);

    bool Busy() const { return m_downloading || m_validating || m_waitingForFilemap; }
    // What a request checks and fetches.
    struct Request {
        std::vector<std::string> names;  // modules asked for by name
        bool allMandatory;
        bool allOptional;
        bool installMissing;
        bool catalogueOrder;
        bool singleUnit;
    };
    bool StartRequest(const Request& request);
    bool InstallQueuedModules(bool singleUnit);
    void OrderModulesToValidate();
    void SetupDownloadUnits(const std::vector<GamestxtCFVModule*>& modules);
    void AddDownloadFileIfDirty(DownloadUnit& unit, SFVersionDownloadItem* item);
    void AddIndirectFiles(DownloadUnit& unit);
    void AddUpgradeFiles(DownloadUnit& unit);
    void ComputeFileCrcs();
    bool HandOver(DownloadUnit& unit);
    void WriteUnitStatus(const DownloadUnit& unit);
    void StopValidation();
    void SyncModuleStatus(const std::string& name);
    void SyncAllModules();
    void FinishRequest();
    void SetModuleInfoStatus(const std::string& name, ModuleInfo::Status status);
    void SetModuleInfoProgress(double progress);
    void ValidationProgress();
    bool MoveUnit(const std::string& name, bool restart);

    void OnFilemapSuccess(const msgcoord::Message::ArgumentList& arguments);
    void OnFilemapFailed(const msgcoord::Message::ArgumentList& arguments);
    void OnGameLoading(const msgcoord::Message::ArgumentList& arguments);
    void OnGameEnded(const msgcoord::Message::ArgumentList& arguments);

    void Send(const msgcoord::Message& message);
    void Send(const std::string& name) { Send(msgcoord::Message(name)); }

    static long CheckStartModules(int count);
    static long CheckStartFiles(int count);
    static long CheckModuleDone(int done, int total);
    static long CheckFileDone(int done, int total);
    static void UpdateValidationProgress();

    zr2::common::StateMachine<Downloader> m_states;
    std::atomic<bool> m_validationResult{false};
    std::unique_ptr<BInstaller> m_installer;
    std::unique_ptr<CFVModuleHandler> m_modules;
    std::unique_ptr<CGames> m_games;
    ValidationType m_validationType = BeforeDownload;
    bool m_singleUnit = false;
    bool m_downloading = false;
    bool m_validating = false;
    bool m_waitingForFilemap = false;
    unsigned long m_progressInterval = 100;
    ::Tick m_lastProgress;
    std::vector<DownloadUnit> m_units;
    std::vector<std::string> m_requested;
    std::vector<std::string> m_queued;
    bool m_allMandatory = false;
    bool m_allOptional = false;
    std::vector<GamestxtCFVModule*> m_toValidate;
    // The CRC-32s of the installed files of the modules to check, read by
    // the worker after a successful first check (0 when the file could not
    // be read), so that working out the units does not read every file
    // inside one frame. Written only by the worker; read by the main thread
    // once the worker has ended.
    struct FileCrc {
        bool read;
        unsigned long crc;
    };
    std::unordered_map<const SFVersionDownloadItem*, FileCrc> m_fileCrcs;
    int m_completedValidations = 0;
    std::string m_errorText;
    std::vector<std::unique_ptr<ModuleInfo>> m_moduleInfos;
    CMutex m_lock;
    bool m_restartNeeded = false;
    // The room the download in hand asked for (InitiateDownload).
    uint64_t m_requiredSpace = 0;
    bool m_installMissing = false;
    bool m_catalogueOrder = true;
    bool m_filemapReceived = false;
    bool m_filemapFailed = false;
    msgcoord::Coordinator& m_coordinator;
    timer::RepeatableTimer m_progressTimer;
    std::unique_ptr<msgcoord::SubscriptionHookup<Downloader>> m_subscriptions;

    static std::atomic<int32_t> s_moduleCount;
    static std::atomic<int32_t> s_modulesDone;
    static std::atomic<int32_t> s_fileCount;
    static std::atomic<int32_t> s_filesDone;
    static std::atomic<float> s_progress;
};

} // namespace common
