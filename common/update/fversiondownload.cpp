// FVersionPass: downloading what the first pass found wrong or missing,
// unpacking and checking it, and the restart of files in use.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "basekit/foundation/process/sysservices.h"
#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/xstring.h"
#include "common/update/downloadsites.h"
#include "common/update/fetchedfiles.h"
#include "common/update/fversioncallbacks.h"
#include "common/update/fversionpass.h"
#include "common/update/modstatus.h"
#include "common/update/updatelog.h"
#include "common/update/viruscheck.h"

namespace {

constexpr int kAttempts = 3;
// A packed file that must be fetched again cannot be removed (the number
// the download engine gives the same failure).
constexpr long kErrorCannotRemove = 11;

const char* const kDownloadErrorTitle = "Error downloading the requested files";
const char* const kFirstRetryText =
    "The casino software will retry the download operation.\n\nIf the problem persists, please download the complete "
    "software installation file from the web site.\n\nThe error may be due to a temporary server problem, firewalls "
    "blocking file transfers (FTP), or other problems with your Internet connection.";
const char* const kLastRetryText = "The casino software will retry the operation one last time.\n\n";
const char* const kUpdateProblemText =
    "The casino software had problems updating itself. Please restart the casino software and if the problem "
    "persist, download the full version from our homepage";

// Shown at most once per process.
std::atomic<bool> g_updateProblemShown{false};

long Fail(const char* text) { return FVersionLog().Error("%s", text); }

// CRC-32/BZIP2 and size of a file; an empty file has the CRC of no data.
long CrcAndSize(const char* path, unsigned long& crc, unsigned long& size) {
    if (!xFileSize(path, &size)) return Fail("xFileSize returned error");
    if (size == 0) {
        crc = 0;
        return 1;
    }
    if (!xCalcFileCrc(path, crc)) return Fail("sysFunc_FileCalcCRC returned error");
    return 1;
}

// The list values are kept in signed longs, so a high CRC can be negative. Masking makes it
// comparable with a computed one at either width of long: -1 gives 0xFFFFFFFF.
unsigned long Low32(long value) { return static_cast<unsigned long>(value) & 0xFFFFFFFFul; }

// A library or a program by its extension, in any case.
bool IsCode(const char* name) {
    // The last dot decides: "a.DLL" is code, "a.dll.bak" and a name without a dot are not.
    const char* dot = std::strrchr(name, '.');
    return dot && (!xStricmp(dot, ".dll") || !xStricmp(dot, ".exe") || !xStricmp(dot, ".so"));
}

bool PackedComplete(const SFVersionDownloadItem& item) {
    const char* packed = item.GetDestinationPackedFileName();
    unsigned long size = 0, crc = 0;
    // The size is compared first, so the file is read for its CRC only when the sizes agree. An
    // empty file skips the reading and matches a listed size and CRC of 0.
    if (!xFileSize(packed, &size) || size != Low32(item.packedSize)) return false;
    if (size != 0 && !xCalcFileCrc(packed, crc)) return false;
    return crc == Low32(item.packedCRC);
}

}  // namespace

long FVersionPass::DownloadAndUnpack() {
    const FVersionCallbackTable& callbacks = FVersionCallbacks();
    long error = 0;
    bool succeeded = false;
    // A failed attempt is repeated only while error is 0; a nonzero error ends the loop at once
    // and also outweighs a successful result. The user is told before the second and the third
    // attempt, not before the first.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt == 1) ShowUpdateMessage(kDownloadErrorTitle, kFirstRetryText);
        if (attempt == 2) ShowUpdateMessage(kDownloadErrorTitle, kLastRetryText);
        succeeded = DownloadAttempt(error);
        if (error != 0 || succeeded) break;
    }
    FVersionLog().Info("FVersion returned from sysFunc_Download\n");
    // Without a complete download nothing is unpacked.
    if (error != 0 || !succeeded) return 1;
    // Reached with an empty downloadList_ too, since an attempt with nothing to fetch succeeds;
    // unpackStart then gets 0.
    callbacks.downloadComplete();
    if (!callbacks.unpackStart(static_cast<long>(downloadList_.size()))) {
        return Fail("sysFunc_UnpackStart function failed");
    }
    FVersionLog().Info("FVersion Starting to unpack\n");
    return UnpackAll();
}

bool FVersionPass::DownloadAttempt(long& error) {
    const FVersionCallbackTable& callbacks = FVersionCallbacks();
    // Each attempt sorts the items anew, so the cache list of the previous one has to go. It holds
    // plain pointers; the items stay owned by downloadList_.
    cacheList_.clear();
    error = 0;
    std::unique_ptr<char[]> workingFolder(xGetWorkingDirectory());
    const std::string folder = workingFolder ? workingFolder.get() : "";
    std::vector<SFVersionDownloadItem*> wanted;
    for (const auto& item : downloadList_) {
        if (xFileExists(item->GetNormalFileName())) xRemoveReadOnly(item->GetNormalFileName());
        const char* packed = item->GetDestinationPackedFileName();
        if (xFileExists(packed)) {
            xRemoveReadOnly(packed);
            // Three cases for a packed file already on disk: without a record of this process it
            // is deleted and obtained again; with a record and matching size and CRC it is
            // skipped; with a record but incomplete it stays on disk and is still requested below.
            if (!FetchedOverHttps(folder, packed)) {
                // Not fetched over verified https by this process: it may be
                // forged whatever its size and CRC-32.
                FVersionLog().Info("FVersion: %s did not come over https in this run: fetched again\n", packed);
                if (!xFileDelete(packed)) {
                    FVersionLog().Error("FVersion: %s cannot be removed: the download stops", packed);
                    // The nonzero error stops the retries and the unpacking, so the file that
                    // could not be removed is not unpacked.
                    error = kErrorCannotRemove;
                    return false;
                }
            } else if (PackedComplete(*item)) {
                // A complete packed file from an earlier attempt is not
                // fetched again.
                continue;
            }
        }
        // A cached item is not requested from a site; UnpackItem later hands it to copyCache.
        if (callbacks.isInCache(item.get())) {
            cacheList_.push_back(item.get());
        } else {
            wanted.push_back(item.get());
        }
    }
    FVersionLog().Info("FVersion calls sysFunc_Download\n");
    // Nothing left to fetch is a success, even when the server map names no usable site.
    if (wanted.empty()) return true;

    // Files come only from sites that prove who they are.
    std::vector<SFVersionFtpSite> sites;
    // The callback receives all the sites and does not say which one delivered a file, so a single
    // unverified site clears the flag for the whole attempt: with two verified sites and one
    // unverified, every wanted item is noted with false.
    bool verifiedSitesOnly = true;
    for (long more = serverMap_.FirstFtpSite(); more && serverMap_.ExistsFtpSite(); more = serverMap_.NextFtpSite()) {
        serverMap_.FetchFtpSite();
        SFVersionFtpSite site;
        site.site = serverMap_.FtpSite_GetSiteName();
        if (!IsDownloadSite(site.site.c_str())) continue;
        if (!IsVerifiedSite(site.site.c_str())) verifiedSitesOnly = false;
        site.login = serverMap_.FtpSite_GetLoginName();
        site.password = serverMap_.FtpSite_GetPassword();
        site.subDir = serverMap_.FtpSite_GetSubDir();
        site.connectTimeout = serverMap_.FtpSite_GetConnectTimeout();
        site.dataTimeout = serverMap_.FtpSite_GetDataTimeout();
        sites.push_back(std::move(site));
    }
    if (sites.empty()) {
        FVersionLog().Error("FVersion_ValidateFiles: no https download site in the server map");
        return false;
    }
    // What a plain http site may write into a file takes it off the record.
    for (const SFVersionDownloadItem* item : wanted) {
        // Noted before the download starts, so a file left half written by a failed call already
        // has its record when the next attempt looks at it.
        NoteFetch(folder, item->GetDestinationPackedFileName(), verifiedSitesOnly);
    }
    // The lists borrow their elements: the items belong to downloadList_ and the sites to the
    // vector. That vector is complete before the first address is taken, since growing it would
    // move the sites.
    CLList items, siteList;
    for (SFVersionDownloadItem* item : wanted) items.InsertLast(item);
    for (SFVersionFtpSite& site : sites) siteList.InsertLast(&site);
    const long result = callbacks.download(&items, &siteList, error);
    items.KillAll();
    siteList.KillAll();
    return result != 0;
}

bool FVersionPass::InCacheList(const SFVersionDownloadItem* item) const {
    // Compares addresses, not contents, which works because both lists refer to the same objects
    // in downloadList_.
    for (const SFVersionDownloadItem* cached : cacheList_) {
        if (cached == item) return true;
    }
    return false;
}

long FVersionPass::UnpackAll() {
    const FVersionCallbackTable& callbacks = FVersionCallbacks();
    std::unique_ptr<char[]> workingDirectory(xGetWorkingDirectory());
    if (!workingDirectory) {
        // unpackStart has already been called, so the failure paths call unpackEnd as well to
        // close the pair.
        callbacks.unpackEnd();
        return Fail("Could not get GetWorkingDirectory");
    }
    bool restartUnpacked = false;
    for (const auto& item : downloadList_) {
        // The first failing item ends the loop: items before it stay unpacked, those after it are
        // left for a later run.
        if (!UnpackItem(*item, workingDirectory.get(), restartUnpacked)) {
            callbacks.unpackEnd();
            return 0;
        }
    }
    if (!callbacks.unpackEnd()) return Fail("sysFunc_UnpackEnd function failed");
    // One restart request covers the whole list, made after the last item so that none is cut off
    // halfway.
    if (restartUnpacked) callbacks.restart(run_.fullRestart);
    xRemoveEmptyDirectory("download");
    // Without a full restart the modules count as installed at once. The second pass reads this
    // status when it starts, so a file still wrong then makes the module dirty (2) and not
    // uninstalled (0).
    if (run_.fullRestart == 0) {
        for (GamestxtCFVModule* game : *run_.games) {
            if (game->GetModForceDownload() || run_.downloadAll) {
                CNDRXModStatus::Instance().SetFlagForThisModule(game->GetModName(), GAME_INSTALLED);
            }
        }
    }
    return 1;
}

long FVersionPass::UnpackItem(SFVersionDownloadItem& item, const std::string& workingDirectory, bool& restartUnpacked) {
    const FVersionCallbackTable& callbacks = FVersionCallbacks();
    const std::string normal = item.GetNormalFileName();
    FVersionLog().Info("FVersion calls DoRestartFileExists\n");
    std::string unpackName;
    long full = 0;
    // For a restart file the map supplies the name to unpack to; other files are unpacked under
    // their normal name.
    const bool restartFile = serverMap_.DoRestartFileExists(normal.c_str(), unpackName, full) != 0;
    if (restartFile) {
        // The flag is set and not cleared here, so one file asking for a full restart decides it
        // for the whole run.
        if (full == 1) run_.fullRestart = 1;
    } else {
        unpackName = normal;
    }
    // A cached item ends here: the unpack and CRC steps below are not run for it.
    if (InCacheList(&item)) {
        callbacks.copyCache(&item);
        return 1;
    }
    std::string packed = item.GetDestinationPackedFileName();
    if (!xFileExists(packed.c_str())) {
        // exchange returns the old value, so just the first caller sees false and shows the
        // message. The missing file is no failure: the remaining items are still unpacked, and the
        // second pass judges this one again.
        if (!g_updateProblemShown.exchange(true)) ShowUpdateMessage(kUpdateProblemText, "Info");
        return 1;
    }
    FVersionLog().Info("FVersion calls sysfunc_UnpackProgress\n");
    if (!callbacks.unpackProgress(&packed[0])) return Fail("sysFunc_UnpackProgress function failed");
    // CheckFile skips these names in the second pass: the new content goes to unpackName, so the
    // file under the normal name may still be the old one.
    if (restartFile) run_.justDownloadedRestartFiles.push_back(normal);
    unsigned long packedCrc = 0, packedSize = 0;
    // The packed CRC does not stop the unpacking; it serves to choose the log text if the unpacked
    // file turns out wrong.
    if (!CrcAndSize(packed.c_str(), packedCrc, packedSize)) return 0;
    FVersionLog().Info("FVersion calls sysFunc_UnpackFile\n");
    std::string folder = workingDirectory;
    if (!callbacks.unpackFile(&folder[0], &folder[0], &packed[0], unpackName, normal.c_str())) {
        return Fail("Unable to unpack file");
    }
    // unpackFile receives unpackName by reference and may change it. For an ordinary file another
    // name is an error; for a restart file a different name is expected.
    if (!restartFile && xStricmp(unpackName.c_str(), normal.c_str()) != 0) {
        return Fail("Unpacked filename is not correct (not the name specified in filemap)");
    }
    unsigned long crc = 0, size = 0;
    if (!CrcAndSize(unpackName.c_str(), crc, size)) return 0;
    if (crc != Low32(item.normalCRC)) return WrongUnpackedFile(unpackName, packedCrc == Low32(item.packedCRC));
    FVersionLog().Info("FVersion calls xFileDelete\n");
    if (!xFileDelete(packed.c_str())) FVersionLog().Info("xFileDelete function failed");
    // The record goes even when the delete failed, so that a leftover packed file no longer counts
    // as fetched by this process.
    ForgetFetch(workingDirectory, packed);
    // Set after the CRC matched, so a damaged file does not cause a restart.
    if (restartFile) restartUnpacked = true;
    return 1;
}

// The unpacked file does not match the list: the reason is logged, and the
// file goes (a damaged program library would otherwise be loaded before the
// next run repairs it); the packed file stays in "download".
long FVersionPass::WrongUnpackedFile(const std::string& unpacked, bool packedRight) {
    const char* name = unpacked.c_str();
    // A right packed CRC means the damage came after the download, so for a library or program a
    // virus is looked for. With a wrong one the download itself explains the damage.
    if (packedRight && IsCode(name)) {
        char* virus = nullptr;
        if (IsSpecificVirus(name, virus)) {
            // The name handed back by IsSpecificVirus is an array this function must free; owned
            // does so after the message has been written.
            std::unique_ptr<char[]> owned(virus);
            FVersionLog().Error(
                "Warning!\n\nThe downloaded file (%s) will not function properly. It appears as though the downloaded "
                "file has "
                "been corrupted by the pre-existing %s virus on your computer. This computer virus has not originated "
                "from, nor "
                "is it related to the Tarv corporation or its casino software products. Your computer has previously "
                "contracted "
                "the virus elsewhere, and we recommend that you use anti-virus software to remove it.",
                name, virus);
        } else {
            FVersionLog().Error(
                "Error!\n\nThe downloaded file (%s) will not function properly for one of the following reasons:\n1. "
                "Temporary "
                "problem, try again later.\n2. Your hard disc is full.\n3. Your download has been corrupted (i.e. your "
                "downloaded file does not match the original file).\n4. Your hard disc or file system is damaged.\n5. "
                "The "
                "downloaded file has been infected by a pre-existing virus on your computer.",
                name);
        }
    } else {
        FVersionLog().Error(
            "Error!\n\nThe downloaded file (%s) will not function properly for one of the following reasons:\n1. "
            "Temporary "
            "problem, try again later.\n2. Your hard disc is full.\n3. Your download has been corrupted (i.e. your "
            "downloaded file does not match the original file).\n4. Your hard disc or file system is damaged.",
            name);
    }
    xFileDelete(name);
    // The 0 makes UnpackItem fail, which ends the unpacking of the whole list.
    return 0;
}
