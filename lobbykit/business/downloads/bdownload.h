#pragma once
// BDownLoad, the download engine of the module installer: fetches one batch
// of packed files (whole packed modules and single packed files) from the
// download sites of the server map through a download manager, resumes
// partly fetched files, checks every fetched file against its CRC-32 (when
// its note arrives and the whole batch at the end), moves on to the next
// site after a bad file, restarts a failed batch up to three times and
// keeps the byte counts the installer's progress is computed from. Main
// thread only; the owner advances it with Ticker().
//
// Files land below the working folder as "download/<remote name>", no
// longer than their packed size. Every file comes only from the "https://"
// sites of the server map (also "http://" ones when the build setting
// CASINO_ALLOW_HTTP_CODE_DOWNLOADS allows it: common/update/downloadsites.h).
// A file found there at the start of a batch is reused or resumed only
// when this process fetched it, every byte over verified https (the record
// of common/update/fetchedfiles.h, which online validation shares); any
// other is fetched again. A fetched file counts only with the
// packed size and CRC of the map, and a delta patch only when it declares
// the final size of the map.
//
// Each file of a batch is checked once: when its note comes (or, present at
// the start, when the batch starts). The check of the whole batch at its
// end and a restart pass over the files checked already, so that their
// taker (TakeCheckedFile) may unpack and remove them while the rest comes.
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "basekit/foundation/containers/blist.h"
#include "basekit/foundation/threads/tick.h"
#include "common/update/downloadsites.h"
#include "common/update/fvmodule.h"
#include "lobbykit/export.h"

class CFVModuleHandler;
namespace DownloadManager {
class CDownloadManager;
}

// One transfer-rate sample: the batch's bytes fetched so far and when.
struct LOBBYKIT_API SpeedData {
    // 0 bytes, the current time.
    SpeedData() : m_lMs(true) {}
    virtual ~SpeedData() = default;

    long m_lByte = 0;
    Tick m_lMs;
};

// The samples, oldest first; the list owns them.
class LOBBYKIT_API SpeedDataArray : public BList<SpeedData> {
public:
    SpeedDataArray() : BList<SpeedData>(true) {}
};

class LOBBYKIT_API BDownLoad {
public:
    enum State { kIdle = 0, kStart = 1, kTransfer = 4, kDone = 5, kRestart = 6 };
    // 0 none; the pipeline turns the others into its messages.
    enum Error {
        kErrorNone = 0,
        kErrorWrongState = 1,
        kErrorNoManager = 2,   // also: the server map has no site that may serve files
        kErrorUpdate = 9,      // the download manager failed
        kErrorChecksum = 10,   // a file stayed bad or missing after all sites and restarts
        kErrorResume = 11,     // a partly fetched file could not be opened (or one to fetch again removed)
        kErrorBadItem = 12,    // an item without remote name, packed CRC or packed size
    };
    static constexpr unsigned long kNoCrc = 0xFFFFFFFFul;  // packed CRC of a file that is not checked
    static constexpr long kMaxSamples = 30;
    static constexpr unsigned long kMaxRestarts = 3;

    // The module handler (the server map: sites and modules) is not owned.
    explicit BDownLoad(CFVModuleHandler* moduleHandler);
    virtual ~BDownLoad();
    BDownLoad(const BDownLoad&) = delete;
    BDownLoad& operator=(const BDownLoad&) = delete;

    // The installer calls these; a test puts a fake engine in their place.

    // Queues a copy of the item: 0 for a null item or a remote packed name
    // queued already; 0 also while a batch runs (the copy stays queued for
    // it); otherwise the engine starts a batch (state 1) and answers 1.
    virtual int AddDownloadItem(const SFVersionDownloadItem* item);
    // Queues the packed file of a module of the server map, as
    // AddDownloadItem does; 0 for an unknown module, a module without a
    // packed file, or a packed file queued already. Moves the module
    // handler's current module: never call it while the handler is walked.
    virtual int AddDownloadModule(const char* name);
    // One step of the state machine (one manager update while fetching).
    virtual void Ticker();
    // 0 without a download manager; else state 0 and Reset, 1.
    virtual int Stop();
    // State neither 0 nor 5.
    virtual bool IsBusy() const;
    // Bytes of the batch fetched and checked, plus those of the file being
    // fetched.
    virtual unsigned long GetDownloadedBytes() const;
    // Sum of the packed sizes of the batch.
    virtual unsigned long GetTotalBytes() const;
    virtual int GetErrorCode() const;
    // The remote packed name of the oldest file of the batch that was
    // fetched and checked (or found whole at the start) and not taken yet;
    // false when none waits. The file is the taker's from then on: the
    // engine neither reads it nor fetches it again in this batch.
    virtual bool TakeCheckedFile(std::string& remoteName);

    // Deletes the download manager and the items; the byte counts and the
    // restart count become 0.
    void Reset();
    // 1 when a queued item has that remote packed name; else logs and 0.
    int bFindFileInList(const char* remoteName);

    int GetState() const { return m_state; }
    const SpeedDataArray& GetSpeedData() const { return m_speedData; }

protected:
    // Appends a sample of the bytes fetched so far (the 31st reuses the
    // oldest).
    void AddSpeedSample(unsigned long bytes);
    // Whether plain http sites may serve files: the build setting, which a
    // test's engine may turn on.
    void AllowPlainHttp(bool allow) { m_allowPlainHttp = allow; }

private:
    void StartBatch();
    // Queues one item with the manager (or counts it as complete); false
    // when the step ended the batch.
    bool StartItem(const SFVersionDownloadItem& item);
    // Hands the sites that may serve files to the manager; false when
    // there is none.
    bool AddSites();
    void Transfer();
    void CheckBatch();
    // Handles one note of a finished file; false ends the note loop.
    bool TakeNote();
    // A bad or missing file: the next site, or a restart when none is left.
    // False when a restart is due.
    bool NextSite();
    void TakeSample();
    void Restart();
    bool FindRemote(const char* remoteName) const;
    SFVersionDownloadItem* FindItem(const std::string& localName) const;
    // Queues the copy; 1 when it started a batch (AddDownloadItem's steps 2
    // and 3).
    int Queue(std::unique_ptr<SFVersionDownloadItem> copy);
    void SetFailed(int error);
    // The item's file is whole and right: it counts as checked in this
    // batch and waits to be taken.
    void MarkChecked(const SFVersionDownloadItem& item);
    bool IsChecked(const SFVersionDownloadItem& item) const;

    SpeedDataArray m_speedData;
    std::unique_ptr<DownloadManager::CDownloadManager> m_manager;
    CFVModuleHandler* m_moduleHandler;
    BList<SFVersionDownloadItem> m_items{true};
    int m_state = kIdle;
    int m_error = kErrorNone;
    Tick m_sampleTime{true};
    unsigned long m_sampleInterval = 0;
    unsigned long m_currentBytes = 0;
    unsigned long m_finishedBytes = 0;
    unsigned long m_totalBytes = 0;
    unsigned long m_restarts = 0;
    bool m_allowPlainHttp = PlainHttpDownloadsAllowed();
    // Every site of the batch is an https one.
    bool m_verifiedSitesOnly = true;
    std::string m_workingFolder;
    // Remote names of the batch's files checked so far (until Reset), and
    // those not taken yet (until the next batch or Stop).
    std::set<std::string> m_checked;
    std::deque<std::string> m_checkedWaiting;
};
