#pragma once
// CFVModuleHandler: one whole module list in memory (the server map or the
// local filemap): normal and indirect modules with their files, and the side
// lists of restart files, download mirrors and delta patches. It reads and
// writes the list's container (modulelistfile.cpp), checks the rules that
// bind normal and indirect modules, and offers cursors, lookups, additions
// and removals. Searches and cursors only run forward.
#include <memory>
#include <string>
#include <vector>

#include "common/update/fvmodule.h"
#include "common/export.h"

class CNDRX;

enum EPatchFileType : long {
    PATCHFILE_NONE = 0,
    PATCHFILE_BSDIFF40 = 1,
};

class COMMON_API CFVModuleHandler {
public:
    CFVModuleHandler() = default;
    CFVModuleHandler(const CFVModuleHandler&) = delete;
    CFVModuleHandler& operator=(const CFVModuleHandler&) = delete;
    virtual ~CFVModuleHandler();

    // Replaces the whole content with the list in the container (full or
    // short form); any failure logs, empties the handler and returns 0.
    long ReadModuleList(CNDRX& container, long fullFormat, int wpkDefault);
    // Clears the container and writes the whole list into it; any failure
    // logs, empties the handler and returns 0.
    long WriteModuleList(CNDRX& container, long fullFormat);

    void KillAll();
    void RemoveRestartFiles();
    void RemoveFtpSites();
    void RemovePatchFiles();

    long GetNumModules() const;
    long GetNumNormalFiles() const;
    long GetNumIndirectFiles() const;

    // Cursors.
    long FirstNormalModule();
    long ExistsNormalModule() const;
    long NextNormalModule();
    long FetchNormalModule();
    long FirstIndirectModule();
    long ExistsIndirectModule() const;
    long NextIndirectModule();
    long FetchIndirectModule();
    long NormalFile_First();
    long NormalFile_Exists() const;
    long NormalFile_Next();
    long NormalFile_Fetch();
    long IndirectFile_First();
    long IndirectFile_Exists() const;
    long IndirectFile_Next();
    long IndirectFile_Fetch();
    long IndirectFile_Delete();

    long FirstFtpSite();
    long ExistsFtpSite() const;
    long NextFtpSite();
    long FetchFtpSite();
    const char* FtpSite_GetSiteName() const;
    const char* FtpSite_GetLoginName() const;
    const char* FtpSite_GetPassword() const;
    const char* FtpSite_GetSubDir() const;
    long FtpSite_GetConnectTimeout() const;
    long FtpSite_GetDataTimeout() const;

    long FirstRestartFile();
    long ExistsRestartFile() const;
    long NextRestartFile();
    long FetchRestartFile();
    const char* RestartFile_GetFileName() const;
    const char* RestartFile_GetUnpackName() const;
    long RestartFile_GetFullRestartFlag() const;

    long FirstPatchFile();
    long ExistsPatchFile() const;
    long NextPatchFile();
    long FetchPatchFile();
    EPatchFileType PatchFile_GetPatchFileType() const;
    const char* PatchFile_GetSrcFileName() const;
    unsigned long PatchFile_GetSrcCRC() const;
    const char* PatchFile_GetSrcMD5Hex() const;
    const char* PatchFile_GetPatchFileName() const;
    unsigned long PatchFile_GetPatchCRC() const;
    unsigned long PatchFile_GetPatchSize() const;

    // The current module.
    const char* CurrModule_GetName() const;
    const char* CurrModule_GetDesc() const;
    const char* CurrModule_GetClassName() const;
    const char* CurrModule_GetPackedFileName() const;
    long CurrModule_GetMode() const;
    long CurrModule_GetForceDownload() const;
    long CurrModule_GetValidState() const;
    long CurrModule_GetPackedFileSize() const;
    unsigned long CurrModule_GetPackedFileCRC() const;
    long CurrModule_SetName(const char* text);
    long CurrModule_SetDesc(const char* text);
    long CurrModule_SetClassName(const char* text);
    long CurrModule_SetPackedFileName(const char* text);
    long CurrModule_SetMode(long value);
    long CurrModule_SetForceDownload(long value);
    long CurrModule_SetValidState(long value);
    long CurrModule_SetPackedFileSize(long value);
    long CurrModule_SetPackedFileCRC(unsigned long value);
    long CurrModule_SetNewGameUntil(const char* text);
    CFVModule* CurrModule() const { return currModule; }

    // The current normal file.
    // Each value of the current normal file has four accessors:
    // NormalFile_Have<Name>, NormalFile_Get<Name>, NormalFile_Set<Name> and
    // NormalFile_Set<Name>State.
#define NORMAL_FILE_VALUE(Name, Type) \
    long NormalFile_Have##Name() const; \
    Type NormalFile_Get##Name() const; \
    long NormalFile_Set##Name(Type value); \
    long NormalFile_Set##Name##State(long state);
    NORMAL_FILE_VALUE(NormalName, const char*)
    NORMAL_FILE_VALUE(NormalCRC, unsigned long)
    NORMAL_FILE_VALUE(NormalFileSize, unsigned long)
    NORMAL_FILE_VALUE(PackedName, const char*)
    NORMAL_FILE_VALUE(PackedCRC, unsigned long)
    NORMAL_FILE_VALUE(PackedFileSize, unsigned long)
#undef NORMAL_FILE_VALUE
    long NormalFile_RealFile_GetNormCRC(unsigned long& crc) const;
    long NormalFile_Realfile_ExistsPackedName() const;
    long NormalFile_RealFile_GetPackedCRC(unsigned long& crc) const;
    long NormalFile_RealFile_GetPackedFileSize(unsigned long& size) const;

    // The current indirect file.
    const char* IndirectFile_GetName() const;
    long IndirectFile_SetName(const char* name);

    long FindModule(const char* name);
    long FindFile(const char* name);

    long AddModule(const char* name, const char* description, const char* className, const char* packedFileName,
                   long packedSize, long packedCRC, long mode, long forced);
    long AddNormalFile(const char* module, long haveNormName, const char* normName, long haveNormCRC,
                       unsigned long normCRC, long haveNormFileSize, unsigned long normFileSize,
                       long havePackedName, const char* packedName, long havePackedCRC, unsigned long packedCRC,
                       long havePackedFileSize, unsigned long packedFileSize);
    long AddIndirectFile(const char* module, const char* fileName);
    long AddRestartFile(const char* fileName, const char* unpackName, long fullRestart);
    long AddFtpSite(const char* site, const char* login, const char* password, const char* subDir,
                    long connectTimeout, long dataTimeout);
    long AddPatchFile(EPatchFileType type, const char* srcName, unsigned long srcCRC, const char* srcMD5,
                      const char* patchName, unsigned long patchCRC, unsigned long patchSize);

    long RemoveModule(const char* name, long mode, long forced);
    long RemoveNormalFile(const char* module, long haveNormName, const char* normName, long havePackedName,
                          const char* packedName);
    long RemoveIndirectFile(const char* module, const char* fileName);

    long DoRestartFileExists(const char* fileName, std::string& unpackName, long& fullRestart) const;
    // 1 with found 0 or 1; 0 only when the installed file's MD5 cannot be computed.
    long FindDeltaPatch(const char* fileName, unsigned long installedCRC, SFVersionDownloadItem* item, int& found);
    // 0 (with one logged list) when a normal name occurs in more than one file entry.
    long CheckConsistency();

    virtual long ValidateModuleList();
    virtual long ValidateIndirectModule_CheckFilesUsed();
    virtual long ValidateNormalModule_CheckIndirectFilesExists();
    virtual long WriteModuleList_ModuleInternal(CNDRX& container, long fullFormat);

private:
    struct RestartEntry {
        std::string fileName;
        std::string unpackName;
        long fullRestart;
    };
    struct FtpSite {
        std::string site;
        std::string login;
        std::string password;
        std::string subDir;
        long connectTimeout;
        long dataTimeout;
    };
    struct PatchEntry {
        EPatchFileType type;
        std::string srcName;
        unsigned long srcCRC;
        std::string srcMD5;
        std::string patchName;
        unsigned long patchCRC;
        unsigned long patchSize;
    };
    using ModuleList = std::vector<std::unique_ptr<CFVModule>>;

    long ReadList(CNDRX& container, long fullFormat, int wpkDefault);
    long ReadRestartFiles(CNDRX& container);
    long ReadFtpSites(CNDRX& container);
    long ReadPatches(CNDRX& container);
    long ReadModules(CNDRX& container, long fullFormat, int wpkDefault);
    long ReadModuleFiles(CNDRX& container, long fullFormat);
    long ReadFullFile(CNDRX& container, const std::string& module);
    long WriteList(CNDRX& container, long fullFormat);
    long WriteSideLists(CNDRX& container);

    // Modules of that name (case-insensitive) in both lists.
    std::vector<CFVModule*> ModulesNamed(const char* name) const;
    bool NoCurrentModule(const char* operation) const;
    bool NoCurrentNormFile(const char* operation) const;

    ModuleList normalModules;
    ModuleList indirectModules;
    CFVModule* currModule = nullptr;
    CFVNormFile* currNormFile = nullptr;
    CFVIndFile* currIndFile = nullptr;
    std::vector<std::unique_ptr<RestartEntry>> restartFile;
    std::vector<std::unique_ptr<FtpSite>> ftpSites;
    std::vector<std::unique_ptr<PatchEntry>> patchFiles;
    const FtpSite* currFtpSite = nullptr;
    const RestartEntry* currRestartFile = nullptr;
    const PatchEntry* currPatchFile = nullptr;

    // Cursors (an index past the end is "no item").
    size_t normalModuleCursor = 0;
    size_t indirectModuleCursor = 0;
    size_t normFileCursor = 0;
    size_t indFileCursor = 0;
    size_t ftpCursor = 0;
    size_t restartCursor = 0;
    size_t patchCursor = 0;
};
