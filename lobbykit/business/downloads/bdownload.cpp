/*
 * Fetches queued packed files through a download manager, one state per Ticker() call, and counts
 * a file as done only when its size and CRC fit the server map. Queue() fills the item list and
 * sets the start state, StartBatch() checks the items and hands sites and files to the manager,
 * and Transfer() polls it, checking each file as its note arrives. CheckBatch() looks at the rest
 * once the manager is done. A failed check leads to the next site or, with none left, to
 * Restart(), which keeps the items and the set of files already checked.
 */
#include "lobbykit/business/downloads/bdownload.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "basekit/foundation/process/sysservices.h"
#include "basekit/foundation/files/file.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/formats/xstring.h"
#include "common/update/bspatch.h"
#include "common/update/downloadsites.h"
#include "common/update/fetchedfiles.h"
#include "common/update/modulehandler.h"
#include "wirekit/http/downloadmanager.h"

namespace {

ZR_MODULE_LOG(Logger, "common.download")

// The last transferred byte count seen, by every engine of the process: a
// sample is only taken when it changed.
unsigned long g_lastTransferred = 0;

// Least time between two speed samples. A sample also needs a changed byte count, so a stalled
// transfer adds none.
constexpr unsigned long kSampleIntervalMs = 500;

// Sizes and CRCs of the map are signed longs. Where long has 64 bits, a CRC of -1 would widen to
// 0xFFFFFFFFFFFFFFFF; the mask makes it 0xFFFFFFFF, which compares equal to kNoCrc.
unsigned long Low32(long value) { return static_cast<unsigned long>(value) & 0xFFFFFFFFul; }
// CRCs as the log lines have always shown them: 32-bit signed.
long Signed32(unsigned long value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// Where the item's packed file lands below the working folder: its
// destination "download\<name>" with '/' separators.
std::string LocalName(const SFVersionDownloadItem& item) {
    // "download\a.pak" becomes "download/a.pak". The same form goes to the manager and is compared
    // with the names in its notes by FindItem(), so both must be built here.
    std::string name = item.GetDestinationPackedFileName();
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

bool FileCrc(const std::string& path, unsigned long& crc) {
    return xCalcFileCrc(path.c_str(), crc, kCrc32Polynomial) != 0;
}

bool IsPatch(const SFVersionDownloadItem& item) {
    // Only the last extension decides: "a.pak.bsd" is a patch, "a.bsd.pak" is not.
    const char* dot = std::strrchr(item.GetRemotePackedFileName(), '.');
    return dot && !xStricmp(dot, ".bsd");
}

enum class Packed { kRight, kWrongSize, kWrongCrc };

// A fetched packed file against the server map: its size is the packed
// size, its CRC-32 the packed CRC (unless that is not checked), and a delta
// patch declares the final file's size as its new size. crc gets the CRC
// read. A wrong size or patch is logged here.
Packed CheckPacked(const SFVersionDownloadItem& item, const std::string& local, unsigned long& crc) {
    unsigned long size = 0;
    const unsigned long expected = Low32(item.packedSize);
    // A size that cannot be read is treated like a wrong one. crc is not touched on this path, so
    // callers set it to 0 beforehand.
    if (!xFileSize(local.c_str(), &size) || size != expected) {
        Logger().Info("Ticker() File %s has %lu bytes (should be %lu.)\n", local.c_str(), size, expected);
        return Packed::kWrongSize;
    }
    if (IsPatch(item)) {
        unsigned long long newSize = 0;
        // A patch whose header cannot be read, or that would make a file of another size, is
        // reported as kWrongSize. It has been logged here, so CheckBatch() adds no checksum line
        // for it.
        if (!ReadBsdiffNewSize(local.c_str(), newSize) || newSize != Low32(item.normalSize)) {
            Logger().Info("Ticker() Patch %s makes %llu bytes (should be %lu.)\n", local.c_str(), newSize,
                          Low32(item.normalSize));
            return Packed::kWrongSize;
        }
    }
    const unsigned long expectedCrc = Low32(item.packedCRC);
    // Comes after the size tests, so a file without a CRC must still have the packed size.
    if (expectedCrc == BDownLoad::kNoCrc) return Packed::kRight;
    if (!FileCrc(local, crc) || crc != expectedCrc) return Packed::kWrongCrc;
    return Packed::kRight;
}

} // namespace

BDownLoad::BDownLoad(CFVModuleHandler* moduleHandler) : m_moduleHandler(moduleHandler) {}

BDownLoad::~BDownLoad() = default;

// ---------------------------------------------------------------------------
// Queuing

int BDownLoad::AddDownloadItem(const SFVersionDownloadItem* item) {
    if (!item || FindRemote(item->GetRemotePackedFileName())) return 0;
    std::unique_ptr<SFVersionDownloadItem> copy(new (std::nothrow) SFVersionDownloadItem(*item));
    if (!copy) return 0;
    return Queue(std::move(copy));
}

int BDownLoad::AddDownloadModule(const char* name) {
    // FindModule() has to run before the CurrModule calls: it moves the handler's current module,
    // which they read.
    if (!m_moduleHandler || !name || !m_moduleHandler->FindModule(name) || !m_moduleHandler->CurrModule()) return 0;
    const char* packed = m_moduleHandler->CurrModule_GetPackedFileName();
    if (!packed || FindRemote(packed)) return 0;
    std::unique_ptr<SFVersionDownloadItem> copy(new (std::nothrow) SFVersionDownloadItem);
    if (!copy) return 0;
    // No final size or CRC is taken from the module. The packed CRC and size set below are the
    // values StartBatch() insists on.
    copy->normalCRC = 0;
    copy->normalSize = 0;
    copy->SetPackedFileName(packed);
    copy->packedCRC = static_cast<long>(m_moduleHandler->CurrModule_GetPackedFileCRC());
    copy->packedSize = m_moduleHandler->CurrModule_GetPackedFileSize();
    // An item without a remote name is refused here, because in the list it would make
    // StartBatch() fail the whole batch with kErrorBadItem.
    if (!*copy->GetRemotePackedFileName()) return 0;
    return Queue(std::move(copy));
}

int BDownLoad::Queue(std::unique_ptr<SFVersionDownloadItem> copy) {
    // Reset() leaves the total alone, so it is zeroed with the first item of a new list. Packed
    // sizes of 300 and 500 then add up to 800.
    if (m_items.IsEmpty()) m_totalBytes = 0;
    // Names nobody took from the previous batch are dropped here. Reset() keeps them, so that they
    // can still be taken after a batch has ended.
    if (!IsBusy()) m_checkedWaiting.clear();  // a new batch
    m_totalBytes += Low32(copy->packedSize);
    m_items.InsertLast(copy.release());
    // The first item sets kStart and answers 1. Items added before the next Ticker() answer 0, yet
    // they belong to the same batch, because StartBatch() walks the whole list.
    if (IsBusy()) return 0;
    m_state = kStart;
    m_error = kErrorNone;
    return 1;
}

bool BDownLoad::FindRemote(const char* remoteName) const {
    for (const SFVersionDownloadItem* item : m_items) {
        if (!std::strcmp(item->GetRemotePackedFileName(), remoteName)) return true;
    }
    return false;
}

int BDownLoad::bFindFileInList(const char* remoteName) {
    if (remoteName && FindRemote(remoteName)) return 1;
    Logger().Info("bFindFileInList() Could not find FILE=%s in list\n", remoteName ? remoteName : "");
    return 0;
}

SFVersionDownloadItem* BDownLoad::FindItem(const std::string& localName) const {
    for (SFVersionDownloadItem* item : m_items) {
        if (LocalName(*item) == localName) return item;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The state machine

void BDownLoad::Ticker() {
    // One state is handled per call. Idle and done both clean up through Reset(), which leaves
    // m_state and m_error alone, so the owner can still read how the batch ended.
    switch (m_state) {
    case kIdle:
    case kDone:
        Reset();
        break;
    case kStart:
        StartBatch();
        break;
    case kTransfer:
        Transfer();
        break;
    case kRestart:
        Restart();
        break;
    default:
        Logger().Info("Ticker() Wrong state\n");
        m_state = kIdle;
        m_error = kErrorWrongState;
        break;
    }
}

int BDownLoad::Stop() {
    // A stopped batch is dropped whole, also before its manager was made,
    // so that its files never join the next batch.
    const int result = m_manager ? 1 : 0;
    m_state = kIdle;
    Reset();
    m_checkedWaiting.clear();
    return result;
}

// m_error, m_totalBytes and m_checkedWaiting survive on purpose of their readers: the error code
// and the files still to be taken are asked for after the batch is over.
void BDownLoad::Reset() {
    m_manager.reset();
    m_items.RemoveAll();
    m_checked.clear();
    m_currentBytes = 0;
    m_finishedBytes = 0;
    m_restarts = 0;
}

bool BDownLoad::IsBusy() const { return m_state != kIdle && m_state != kDone; }

unsigned long BDownLoad::GetDownloadedBytes() const { return m_finishedBytes + m_currentBytes; }

unsigned long BDownLoad::GetTotalBytes() const { return m_totalBytes; }

int BDownLoad::GetErrorCode() const { return m_error; }

bool BDownLoad::TakeCheckedFile(std::string& remoteName) {
    if (m_checkedWaiting.empty()) return false;
    remoteName = std::move(m_checkedWaiting.front());
    m_checkedWaiting.pop_front();
    return true;
}

void BDownLoad::MarkChecked(const SFVersionDownloadItem& item) {
    // insert() reports true only for a new name, so a file is offered to the taker once per batch,
    // even if it is found right again.
    if (m_checked.insert(item.GetRemotePackedFileName()).second) {
        m_checkedWaiting.push_back(item.GetRemotePackedFileName());
    }
}

bool BDownLoad::IsChecked(const SFVersionDownloadItem& item) const {
    return m_checked.count(item.GetRemotePackedFileName()) != 0;
}

// Only the state and the error change. The manager and the items stay until the next Ticker()
// finds kIdle and calls Reset(), unless the caller resets at once.
void BDownLoad::SetFailed(int error) {
    m_state = kIdle;
    m_error = error;
}

// ---------------------------------------------------------------------------
// Start of a batch

void BDownLoad::StartBatch() {
    // The counts start over on a restart too; StartItem() adds the sizes of the files checked
    // before it.
    m_currentBytes = 0;
    m_finishedBytes = 0;
    for (const SFVersionDownloadItem* item : m_items) {
        // The whole list is tested before a manager exists, so one bad item fails the batch with
        // nothing fetched. A CRC of 0 is refused, while kNoCrc passes.
        if (!*item->GetRemotePackedFileName() || item->packedCRC == 0 || item->packedSize == 0) {
            Logger().Info("Ticker() %s has no remote name, packed CRC or packed size\n", item->GetNormalFileName());
            SetFailed(kErrorBadItem);
            return;
        }
    }
    // After a restart this also destroys the manager of the failed pass, and its file queue with
    // it.
    m_manager.reset(new (std::nothrow) DownloadManager::CDownloadManager);
    if (!m_manager) {
        SetFailed(kErrorNoManager);
        return;
    }
    // The returned buffer is owned here and freed with delete[]. Without one the folder name is
    // empty and the manager's base folder is not set.
    std::unique_ptr<char[]> workingFolder(xGetWorkingDirectory());
    m_workingFolder = workingFolder ? workingFolder.get() : "";
    if (workingFolder) m_manager->SetBaseFolder(m_workingFolder);
    if (!AddSites()) {
        Logger().Error("Ticker() No https download site in the server map\n");
        SetFailed(kErrorNoManager);
        return;
    }
    for (const SFVersionDownloadItem* item : m_items) {
        // A false answer must end the loop at once: StartItem() may have called Reset(), which
        // deletes the items being walked. It has already set the state and the error.
        if (!StartItem(*item)) return;
    }
    m_speedData.RemoveAll();
    m_state = kTransfer;
}

// Every file comes only from sites that prove who they are (plain http
// ones too where the build allows them).
bool BDownLoad::AddSites() {
    m_verifiedSitesOnly = true;
    if (!m_moduleHandler) return false;
    bool added = false;
    CFVModuleHandler& sites = *m_moduleHandler;
    for (long more = sites.FirstFtpSite(); more && sites.ExistsFtpSite(); more = sites.NextFtpSite()) {
        sites.FetchFtpSite();
        const char* site = sites.FtpSite_GetSiteName();
        if (!IsDownloadSite(site, m_allowPlainHttp)) {
            Logger().Info("Ticker() Site %s left out: files come only over https\n", site ? site : "");
            continue;
        }
        m_manager->AddSite(site, sites.FtpSite_GetLoginName(), sites.FtpSite_GetPassword(), sites.FtpSite_GetSubDir(),
                           sites.FtpSite_GetConnectTimeout(), sites.FtpSite_GetDataTimeout());
        added = true;
        // One such site is enough to clear the flag, since it is kept for the batch and not per
        // file. Sites left out above have no influence on it.
        if (!IsVerifiedSite(site)) m_verifiedSitesOnly = false;
    }
    return added;
}

bool BDownLoad::StartItem(const SFVersionDownloadItem& item) {
    m_currentBytes = 0;
    // An interval of 0 tells TakeSample() to restart its clock instead of adding a sample.
    m_sampleInterval = 0;
    const std::string local = LocalName(item);
    const char* remote = item.GetRemotePackedFileName();
    const unsigned long packedSize = Low32(item.packedSize);
    const unsigned long packedCrc = Low32(item.packedCRC);
    if (IsChecked(item)) {
        // Checked earlier in this batch (before a restart); it may be
        // unpacked and gone by now.
        m_finishedBytes += packedSize;
        return true;
    }
    unsigned long start = 0;
    if (xFileExists(local.c_str()) && !FetchedOverHttps(m_workingFolder, local)) {
        // Not fetched over verified https in this run: it may be forged
        // whatever its size and CRC-32, so it is fetched again.
        Logger().Info("Ticker() %s did not come over https in this run: fetched again\n", local.c_str());
        xRemoveReadOnly(local.c_str());
        // A file that stays on disk must end the batch, because the code below would take it for
        // one to reuse or resume.
        if (!xFileDelete(local.c_str())) {
            SetFailed(kErrorResume);
            // Reset() deletes the item that the parameter refers to. The log line after it may use
            // local, which is a copy, but neither item nor remote.
            Reset();
            Logger().Error("Ticker() %s cannot be removed: the batch stops\n", local.c_str());
            return false;
        }
    }
    // Asked again because the file may just have been deleted above.
    if (xFileExists(local.c_str())) {
        xRemoveReadOnly(local.c_str());
        CFile file;
        unsigned long present = 0;
        // Opening for update shows that the file can be written before a resume is planned. It is
        // closed again before the checks and the deletion below.
        if (!file.Open(local.c_str(), CFile::kUpdate) || !file.GetSize(&present)) {
            SetFailed(kErrorResume);
            Reset();
            Logger().Info("Ticker() Could not resume file\n");
            return false;
        }
        file.Close();
        unsigned long crc = 0;
        // With a packed size of 1000, a file of 400 bytes is resumed at offset 400, one of 1000
        // bytes with the right CRC needs no fetch, and a wrong one of 1000 or one of 1200 bytes is
        // deleted and fetched from 0.
        if (present < packedSize) {
            m_currentBytes = present;
            start = present;
        } else if (present == packedSize && CheckPacked(item, local, crc) == Packed::kRight) {
            MarkChecked(item);
            if (packedCrc == kNoCrc) return true;
            m_finishedBytes += present;
            m_currentBytes = present;
            return true;
        } else {
            // A wrong file, or one longer than the packed file (it cannot
            // be resumed), is fetched again from the start.
            xFileDelete(local.c_str());
        }
    }
    // What a plain http site may write into the file takes it off the record.
    NoteFetch(m_workingFolder, local, m_verifiedSitesOnly);
    // The packed size is the most the answer may bring: a mirror that sends
    // more is cut off, and its part file goes.
    if (m_manager->AddFile(local.c_str(), remote, start, packedSize)) return true;
    Logger().Info("Ticker() %s cannot be fetched to %s\n", remote, local.c_str());
    SetFailed(kErrorBadItem);
    return false;
}

// ---------------------------------------------------------------------------
// Transfer

void BDownLoad::Transfer() {
    const bool updated = m_manager->Update();
    if (!updated) {
        SetFailed(kErrorUpdate);
    } else if (m_manager->IsDone()) {
        // Notes may still be waiting at this point; CheckBatch() covers them by checking each file
        // that is not marked yet.
        CheckBatch();
        return;
    }
    // The loop ends when no note waits, or when TakeNote() answers false because a note could not
    // be read or the manager moved to another site.
    while (m_manager->IsDownloadedNote() && TakeNote()) {
    }
    TakeSample();
}

void BDownLoad::CheckBatch() {
    bool failed = false;
    for (const SFVersionDownloadItem* item : m_items) {
        if (IsChecked(*item)) continue;  // checked when its note came
        const unsigned long expected = Low32(item->packedCRC);
        const std::string local = LocalName(*item);
        unsigned long crc = 0;
        if (!xFileExists(local.c_str())) {
            // A file that is not checked may also be missing without failing the batch.
            if (expected == kNoCrc) continue;
            Logger().Info("Ticker() File %s don't exist", local.c_str());
        } else {
            const Packed packed = CheckPacked(*item, local, crc);
            if (packed == Packed::kRight) continue;
            // The bad file must go, or a new pass would find it on disk and weigh it for reuse or
            // resuming.
            xFileDelete(local.c_str());
            if (packed == Packed::kWrongCrc) {
                Logger().Info("Ticker() Incorrect checksum %ld. (should be %ld.)\n", Signed32(crc),
                              Signed32(expected));
            }
        }
        // The loop goes on after a bad file, so the bad ones are all deleted before a single
        // change of site or restart.
        failed = true;
        const unsigned long size = Low32(item->packedSize);
        // Takes back the bytes of the failed file. The count is unsigned, so with 500 finished and
        // a size of 800 it stops at 0 instead of wrapping round.
        m_finishedBytes = m_finishedBytes > size ? m_finishedBytes - size : 0;
    }
    if (!failed) {
        m_state = kDone;
        // The state stays kDone while the manager and the items go. Names in m_checkedWaiting can
        // still be taken.
        Reset();
    } else if (NextSite()) {
        m_state = kTransfer;
    }
}

bool BDownLoad::TakeNote() {
    unsigned long time = 0, size = 0;
    long flag = 0;
    std::string local, remote;
    if (!m_manager->GetDownloadedNote(time, flag, size, local, remote)) return false;
    // With a flag of 0 the byte count of the last sample stays in use.
    if (flag != 0) m_currentBytes = size;
    bool goOn = true;
    // A note for a file outside the batch changes no count and does not end the loop.
    if (const SFVersionDownloadItem* item = FindItem(local)) {
        const unsigned long expected = Low32(item->packedCRC);
        unsigned long crc = 0;
        const bool exists = xFileExists(local.c_str());
        if ((exists && CheckPacked(*item, local, crc) == Packed::kRight) || (!exists && expected == kNoCrc)) {
            m_finishedBytes += m_currentBytes;
            m_manager->RemoveFinishedFile(local.c_str());
            if (exists) MarkChecked(*item);
        } else if (exists) {
            xFileDelete(local.c_str());
            if (NextSite()) {
                // The manager now works with another site, so the remaining notes are left for a
                // later step.
                goOn = false;
            } else {
                Logger().Info("Ticker() Incorrect checksum %ld. (should be %ld.)\n", Signed32(crc), Signed32(expected));
            }
        } else {
            m_state = kRestart;
            m_error = kErrorChecksum;
            Logger().Info("Ticker() File %s don't exist", local.c_str());
        }
    }
    // The bytes of a right file are in m_finishedBytes by now; keeping them here as well would
    // count them twice in GetDownloadedBytes().
    m_currentBytes = 0;
    return goOn;
}

// The manager moves on only while a site is left after the one it fetched
// from; with none left the batch is restarted.
bool BDownLoad::NextSite() {
    if (m_manager->HasNextSite() && m_manager->GotoNextSite()) return true;
    m_state = kRestart;
    // Restart() clears this error when it tries again, so it is what GetErrorCode() reports only
    // once the restarts are used up.
    m_error = kErrorChecksum;
    return false;
}

void BDownLoad::TakeSample() {
    m_currentBytes = m_manager->GetDownloadBytesTransfered();
    // The first call after a start only sets the clock. Later calls add a sample when the count
    // has changed and 500 ms have passed since the last one.
    if (m_sampleInterval == 0) {
        m_sampleTime.Update();
        m_sampleInterval = kSampleIntervalMs;
    } else if (m_currentBytes != g_lastTransferred) {
        g_lastTransferred = m_currentBytes;
        if (m_sampleTime.Timeout(static_cast<uint32_t>(m_sampleInterval))) {
            AddSpeedSample(m_finishedBytes + m_currentBytes);
            m_sampleTime.Update();
        }
    }
}

void BDownLoad::AddSpeedSample(unsigned long bytes) {
    Logger().Info("SpeedDataArray.GetItemsInContainer()=%d\n", static_cast<int>(m_speedData.GetCount()));
    SpeedData* sample = nullptr;
    if (m_speedData.GetCount() < kMaxSamples) {
        sample = new (std::nothrow) SpeedData;
    } else {
        // With 30 samples present the oldest is taken out, refilled and put at the end, so the
        // list stays at 30 and in order of time.
        sample = m_speedData.GetHead()->item;
        m_speedData.Remove(sample);
    }
    if (!sample) {
        Logger().Info("SpeedData pointer not valid!\n");
        return;
    }
    sample->m_lByte = static_cast<long>(bytes);
    sample->m_lMs.Update();
    Logger().Info("pEnd->m_lByte=%d pEnd->m_lMs=%d\n", static_cast<int>(sample->m_lByte),
                  static_cast<int>(sample->m_lMs.GetValue()));
    m_speedData.InsertLast(sample);
}

// ---------------------------------------------------------------------------
// Restart

void BDownLoad::Restart() {
    // The old value is compared: 0, 1 and 2 lead to a restart, 3 gives up. A batch thus gets at
    // most four passes.
    if (m_restarts++ < kMaxRestarts) {
        // The queued items stay: files fetched and right are found complete
        // when the batch starts again.
        m_state = kStart;
        m_error = kErrorNone;
        return;
    }
    // The error set before the restart was asked for is kept, so the owner sees an idle engine
    // with a nonzero code.
    m_state = kIdle;
    Reset();
}
