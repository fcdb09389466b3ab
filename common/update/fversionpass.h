#pragma once
// One pass of a validation run (fversion.h): reads both lists, checks the
// modules' files against the server map and the disk, repairs the local
// filemap and, in the first pass of an online run, downloads and unpacks
// what is wrong or missing (fversiondownload.cpp). The driver's own
// header; callers use FVersion_ValidateFiles.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/containers/blist.h"
#include "basekit/foundation/formats/ndrx.h"
#include "common/update/gamedescriptor.h"
#include "common/update/installedfiles.h"
#include "common/update/modulehandler.h"
#include "common/export.h"

// What the passes of one run share.
struct COMMON_API FVersionRun {
    bool online = false;
    int listedOnly = 0;
    int downloadAll = 0;
    int wpkDefault = 1;
    BList<GamestxtCFVModule>* games = nullptr;
    // Restart files unpacked by the first pass (case-sensitive names).
    std::vector<std::string> justDownloadedRestartFiles;
    long workPending = 0;
    long fullRestart = 0;
};

class COMMON_API FVersionPass {
public:
    FVersionPass(FVersionRun& run, CNDRX& serverContainer, CNDRX& localContainer, bool pass1);
    FVersionPass(const FVersionPass&) = delete;
    FVersionPass& operator=(const FVersionPass&) = delete;
    ~FVersionPass();

    // 1, or 0 after one Error (the local container then stays unwritten).
    long Run();

private:
    struct GameState {
        long status;
        long newStatus;
        bool usesFile;
    };
    using ItemList = std::vector<std::unique_ptr<SFVersionDownloadItem>>;

    // The server map's normal or indirect modules, in list order.
    std::vector<CFVModule*> ServerModules(bool indirect);
    long ReadLists();
    long AddMissingModules();
    long ModuleLoop();
    long CheckModules(bool indirect, int total, int& checked);
    long CheckModule(CFVModule& module, bool indirect, bool& needsDownload);
    long CheckFile(CFVModule& module, CFVNormFile& server, bool indirect, bool& needsDownload);
    // The file's CRC on disk (0 for an empty file); false when it cannot be read.
    bool RealCrc(const std::string& name, unsigned long& crc) const;
    bool FileUsedByGames(const char* name, long& fileForced);
    void MarkUsersDirty();
    void MarkGameDirty(const char* name);
    // The local entries of the module being checked, by lower-case name.
    void IndexLocalEntries(const char* module);
    CFVNormFile* LocalEntry(const char* name) const;
    long RemoveLocalEntry(const char* module, const char* name);
    long AddLocalEntry(const char* module, const char* name, unsigned long crc, unsigned long size);
    void RemoveIndirectReferences(const char* name);
    long AddIndirectReferences(const char* name);
    long AddDownloadItem(const CFVNormFile& server);
    void StoreStatuses();

    // fversiondownload.cpp
    long DownloadAndUnpack();
    bool DownloadAttempt(long& error);
    long UnpackAll();
    long UnpackItem(SFVersionDownloadItem& item, const std::string& workingDirectory, bool& restartUnpacked);
    long WrongUnpackedFile(const std::string& unpacked, bool packedRight);
    bool InCacheList(const SFVersionDownloadItem* item) const;

    FVersionRun& run_;
    CNDRX& serverContainer_;
    CNDRX& localContainer_;
    bool pass1_;
    CFVModuleHandler serverMap_;
    CFVModuleHandler localMap_;
    InstalledFileSizes installedFileSizes_;
    std::map<std::string, CFVNormFile*> localIndex_;
    std::map<std::string, GameState> gameStates_;
    ItemList downloadList_;
    std::vector<SFVersionDownloadItem*> cacheList_;
};
