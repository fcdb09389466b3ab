// BInstaller: the unpack worker (its own thread, one pass per batch) with
// its threads that extract the module archives side by side, the archive
// progress reports with their sleep, and slow mode.
#include <algorithm>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/sysservices.h"
#include "basekit/foundation/codecs/zzlib.h"
#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/files/containedpath.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/files/xdirs.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "common/update/unpackfile.h"
#include "lobbykit/business/downloads/binstaller.h"
#include "platform/thread.h"

namespace {

ZR_MODULE_LOG(Logger, "common.installer")

std::atomic<bool> g_slowMode{false};

constexpr unsigned long kSlowSleepMs = 250;
constexpr unsigned long kSleepMs = 50;
constexpr unsigned long kArchiveReportPeriod = 100;

// The archive bytes reported by the extraction on this thread so far.
thread_local uint32_t t_reported = 0;

unsigned long Low32(long value) { return static_cast<unsigned long>(value) & 0xFFFFFFFFul; }

// Size and CRC-32 of a whole file; an empty file has the CRC of no data.
bool SizeAndCrc(const std::string& path, unsigned long& size, unsigned long& crc) {
    crc = 0;
    if (!xFileSize(path.c_str(), &size)) return false;
    return size == 0 || xCalcFileCrc(path.c_str(), crc, kCrc32Polynomial);
}

// Names from the server map stay inside the working folder.
bool IsContained(const std::string& name) {
    std::string path;
    return xContainedPath(nullptr, name, path);
}

// Whether the disk of folder has less room than needed; free gets its free
// bytes.
bool DiskFull(const char* folder, unsigned long needed, unsigned long long& free) {
    return xGetFreeDiskSpace(folder, free) && free < needed;
}

void RemoveFile(const std::string& path) {
    if (path.empty()) return;
    xRemoveReadOnly(path.c_str());
    xFileDelete(path.c_str());
}

} // namespace

void BInstaller::SetSlowMode(bool slow) { g_slowMode = slow; }

bool BInstaller::IsSlowMode() { return g_slowMode.load(); }

// Each report of the archive reader throttles the unpacking, most while a
// game runs, then counts the archive bytes done.
void BInstaller::ArchiveProgress(unsigned long done, unsigned long /*total*/, bool /*newItem*/) {
    const bool slow = g_slowMode.load();
    Logger().Info(slow ? "Sleep(250)\n" : "Sleep(50)\n");
    xSleep(slow ? kSlowSleepMs : kSleepMs);
    s_unpackedBytes += static_cast<uint32_t>(done);
    t_reported += static_cast<uint32_t>(done);
}

// One pass: the archives handed over during the download are extracted
// while the worker waits for its end; then the single files, then the
// modules not handed over yet, side by side with what still runs.
int BInstaller::ThreadCallback(void* /*thread*/) {
    m_unpackResult = 1;
    size_t archives = 0;
    {
        CSLock lock(m_modulesLock);
        for (const GamestxtCFVModule* module : m_modules) archives += *module->GetModPackedFileName() ? 1 : 0;
    }
    const size_t processors = platform::UsableProcessors();
    // The block-sort working memory goes from one archive to the next.
    const ZzKeepWorkMemory keepWorkMemory;
    std::vector<std::thread> extractors;
    try {
        while (extractors.size() < std::min(processors, archives)) extractors.emplace_back([this] { ExtractModules(); });
    } catch (const std::system_error&) {
        // Fewer threads: those there are take every archive.
    }
    bool goOn = AwaitDownload();
    if (goOn) goOn = UnpackItems();
    {
        std::lock_guard<std::mutex> lock(m_extractLock);
        if (goOn) {
            CSLock modulesLock(m_modulesLock);
            for (const GamestxtCFVModule* module : m_modules) HandOver(module);
        }
        CloseHandOver(!goOn);
    }
    m_extractChanged.notify_all();
    if (goOn && extractors.empty()) ExtractModules();  // no thread could be had
    for (std::thread& extractor : extractors) extractor.join();

    bool stopped = false, quit = false;
    {
        std::lock_guard<std::mutex> lock(m_extractLock);
        stopped = m_stopping;
        quit = m_quit;
        m_ready.clear();
        m_handedOver.clear();
    }
    m_items.RemoveAll();
    EmptyModules();
    if (!goOn) return 0;  // the single files ended the pass, and logged it
    if (stopped || !Running()) {
        Logger().Info("ThreadCallback() UnpackFile thread ended (premature).\n");
    } else {
        if (quit) m_stage = INTERNAL_CANCELED;
        Logger().Info("ThreadCallback() UnpackFile thread ended.\n");
    }
    return 0;
}

// Waits for the end of the download; false when the worker was stopped
// first.
bool BInstaller::AwaitDownload() {
    std::unique_lock<std::mutex> lock(m_extractLock);
    m_extractChanged.wait(lock, [this] { return m_downloaded || m_stopping; });
    if (!m_stopping) return true;
    lock.unlock();
    Logger().Info("ThreadCallback() UnpackFile thread ended (premature).\n");
    return false;
}

void BInstaller::HandOver(const GamestxtCFVModule* module) {
    if (m_closed || m_quit || m_stopping || !*module->GetModPackedFileName()) return;
    if (m_handedOver.insert(module).second) m_ready.push_back(module);
}

void BInstaller::CloseHandOver(bool dropWaiting) {
    m_closed = true;
    if (dropWaiting || m_quit || m_stopping) m_ready.clear();
}

void BInstaller::ExtractModules() {
    // Logging and the rest of the foundation need the thread's record.
    if (!xThreadLocalData_LocalInit()) return;
    CArchive archive;
    archive.SetCallback(&BInstaller::ArchiveProgress, kArchiveReportPeriod);
    for (;;) {
        const GamestxtCFVModule* module = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_extractLock);
            m_extractChanged.wait(lock, [this] { return m_stopping || m_quit || m_closed || !m_ready.empty(); });
            if (m_stopping || m_quit || m_ready.empty()) break;
            if (xDoUserWantToQuit()) {
                m_quit = true;
                m_ready.clear();
                lock.unlock();
                m_extractChanged.notify_all();
                break;
            }
            module = m_ready.front();
            m_ready.pop_front();
        }
        ExtractModule(*module, archive);
    }
    xThreadLocalData_LocalExit();
}

bool BInstaller::UnpackItems() {
    if (m_items.IsEmpty()) return true;
    std::unique_ptr<char[]> workingFolder(xGetWorkingDirectory());
    if (!workingFolder) {
        Logger().Error("ThreadCallback(): The working folder is unknown: no file is unpacked");
        return true;
    }
    for (SFVersionDownloadItem* item : m_items) {
        if (!UnpackItem(*item, workingFolder.get())) return false;
        if (!Running()) {
            m_items.RemoveAll();
            Logger().Info("ThreadCallback() UnpackFile thread ended (premature).\n");
            return false;
        }
    }
    return true;
}

// The file is unpacked beside the name it takes (its pending name, or its
// final name), checked, and only then renamed to that name. A packed file
// whose content is refused is removed with it.
bool BInstaller::UnpackItem(SFVersionDownloadItem& item, const char* workingFolder) {
    const std::string finalName = item.GetNormalFileName();
    std::string target = item.GetUnpackFileName();
    if (target.empty()) target = finalName;
    const bool pending = xStricmp(target.c_str(), finalName.c_str()) != 0;
    std::string packed = item.GetDestinationPackedFileName();
    std::string temporary;
    bool expanded = false;
    if (!IsContained(target) || !IsContained(packed)) {
        Logger().Error("ThreadCallback(): Refused %s: the name leaves the installation folder", target.c_str());
    } else {
        temporary = target + ".tmp";
        RemoveFile(temporary);
        xCreateDirsForFile(temporary);  // a file may come with a new folder
        std::string folder = workingFolder;
        std::string written = temporary;
        expanded = UnpackFileOfSize(&folder[0], &folder[0], &packed[0], written, finalName.c_str(),
                                    static_cast<long long>(Low32(item.normalSize))) != 0;
    }
    if (expanded) {
        bool refused = false;
        const unsigned long expectedSize = Low32(item.normalSize), expectedCrc = Low32(item.normalCRC);
        unsigned long size = 0, crc = 0;
        if (!SizeAndCrc(temporary, size, crc)) {
            Logger().Error("ThreadCallback(): Corrupt download! Could not get size/crc for unpacked file %s",
                           target.c_str());
            expanded = false;
        } else if (size != expectedSize || crc != expectedCrc) {
            Logger().Error("ThreadCallback(): Corrupt download! Unpacked file %s size %lu crc %lu != srvmap size %lu "
                           "crc %lu",
                           target.c_str(), size, crc, expectedSize, expectedCrc);
            expanded = false;
            refused = true;
        } else {
            expanded = xReplaceFile(target.c_str(), temporary.c_str()) != 0;
        }
        if (!expanded && pending) return GiveUp(temporary, refused ? packed : std::string());
    }
    if (!expanded) {
        unsigned long long free = 0;
        // A full disk fails the batch: nothing after this file would fit.
        const bool full = DiskFull(workingFolder, Low32(item.normalSize), free);
        if (full) {
            Logger().Error("ThreadCallback(): Could not expand %s to %s: the disk is full (%llu bytes free, %lu "
                           "needed)",
                           packed.c_str(), target.c_str(), free, Low32(item.normalSize));
            m_diskFull = true;
        } else {
            Logger().Error("ThreadCallback(): Corrupt download! Could not expand %s to %s", packed.c_str(),
                           target.c_str());
        }
        RemoveFile(temporary);
        // On a full disk the packed file is not at fault: it stays.
        if (pending || full) return GiveUp(temporary, full ? std::string() : packed);
        // The installed file keeps what it held; the check after the
        // download finds it.
    }
    if (IsContained(packed)) xFileDelete(packed.c_str());
    Logger().Info("ThreadCallback(): Expanded %s to %s\n", packed.c_str(), target.c_str());
    item.SetUnpackFileName(target.c_str());
    s_unpackedBytes += static_cast<uint32_t>(Low32(item.normalSize));
    return true;
}

bool BInstaller::GiveUp(const std::string& written, const std::string& refusedPacked) {
    m_unpackResult = 0;
    Logger().Error("ThreadCallback(): giving up unpacking");
    RemoveFile(written);
    // Refused content goes at once: no later batch may take it as fetched.
    if (IsContained(refusedPacked)) RemoveFile(refusedPacked);
    m_items.RemoveAll();
    return false;
}

void BInstaller::ExtractModule(const GamestxtCFVModule& module, CArchive& archive) {
    const char* name = module.GetModName();
    const char* packed = module.GetModPackedFileName();
    t_reported = 0;
    // The engine fetched it to "download/<packed name>".
    std::string path;
    if (!xContainedPath("download", packed, path)) {
        Logger().Error("ThreadCallback(): Refused module file %s: the name leaves the download folder", packed);
    } else if (xFileExists(path.c_str())) {
        if (archive.ExtractArchive(path.c_str(), nullptr, 1, 0, 0)) {
            Logger().Info("Ticker() %s was installed\n", name);
        } else {
            Logger().Info("Ticker() Error when unpacking module %s\n", name);
            unsigned long long free = 0;
            if (DiskFull(".", Low32(module.GetModPackedFileSize()), free)) {
                Logger().Error("ThreadCallback(): Module %s could not be unpacked: the disk is full "
                               "(%llu bytes free)",
                               name, free);
                m_diskFull = true;
            }
        }
    }
    // The module counts with its packed size, whatever its reports came to.
    s_unpackedBytes += static_cast<uint32_t>(Low32(module.GetModPackedFileSize())) - t_reported;
}

void BInstaller::EmptyModules() {
    CSLock lock(m_modulesLock);
    m_modules.RemoveAll();
}
