/*
 * Holds the modules of an installation with their files in two lists, one per mode, plus restart
 * files, FTP sites and patch files. The Add methods fill it, the validation methods check it, and
 * First, Exists, Next and Fetch walk it. A cursor is just an index; Fetch turns it into the
 * current object that the getters and setters use. Both module lists share one current module, and
 * the file cursors apply to whichever module that is. Names of modules and their files match
 * without regard to case, but restart and patch source names are compared exactly.
 */
#include "common/update/modulehandler.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "basekit/foundation/codecs/md5.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/xstring.h"
#include "common/update/updatelog.h"

namespace {

// A null on either side never matches, not even another null, so a lookup by a null name finds
// nothing.
bool SameName(const char* a, const char* b) { return a && b && xStricmp(a, b) == 0; }

// Puts the cursor at index 0 and reports whether an item is there. The current object is left
// alone, so a getter called before Fetch still answers for the item fetched earlier.
template <typename List>
long First(const List& list, size_t& cursor) {
    cursor = 0;
    return list.empty() ? 0 : 1;
}

template <typename List>
long Next(const List& list, size_t& cursor) {
    // The cursor stops at size(), so further calls stay there and keep returning 0. With two items
    // it goes 0, 1, 2: the first call returns 1, the second 0.
    if (cursor < list.size()) ++cursor;
    return cursor < list.size() ? 1 : 0;
}

template <typename List, typename Item>
long Fetch(const List& list, size_t cursor, Item*& current) {
    // Past the end, current keeps its old value, so the return value alone tells that nothing was
    // fetched. The list keeps ownership, and the pointer is valid just as long as the item stays
    // in it.
    if (cursor >= list.size()) return 0;
    current = list[cursor].get();
    return 1;
}

// Compares what follows the last dot, so "a.b.bsd" has the extension bsd and a plain "bsd" has
// none.
bool HasExtension(const std::string& name, const char* extension) {
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && xStricmp(name.c_str() + dot + 1, extension) == 0;
}

std::string Lower(std::string text) {
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF, which bytes above 127 become where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

CFVModuleHandler::~CFVModuleHandler() { KillAll(); }

void CFVModuleHandler::KillAll() {
    // Clearing the lists destroys the modules together with their files, so the three current
    // pointers must be reset as well, or the getters would read freed objects.
    normalModules.clear();
    indirectModules.clear();
    currModule = nullptr;
    currNormFile = nullptr;
    currIndFile = nullptr;
    RemoveRestartFiles();
    RemoveFtpSites();
    RemovePatchFiles();
    normalModuleCursor = indirectModuleCursor = normFileCursor = indFileCursor = 0;
}

void CFVModuleHandler::RemoveRestartFiles() {
    restartFile.clear();
    currRestartFile = nullptr;
    restartCursor = 0;
}

void CFVModuleHandler::RemoveFtpSites() {
    ftpSites.clear();
    currFtpSite = nullptr;
    ftpCursor = 0;
}

void CFVModuleHandler::RemovePatchFiles() {
    patchFiles.clear();
    currPatchFile = nullptr;
    patchCursor = 0;
}

long CFVModuleHandler::GetNumModules() const {
    return static_cast<long>(normalModules.size() + indirectModules.size());
}

// Counts over both lists, because modules of either mode can own normal files. GetNumIndirectFiles
// walks normalModules alone, as AddIndirectFile attaches indirect files just to those.
long CFVModuleHandler::GetNumNormalFiles() const {
    long count = 0;
    for (const ModuleList* list : {&normalModules, &indirectModules}) {
        for (const auto& module : *list) count += static_cast<long>(module->normFiles.size());
    }
    return count;
}

long CFVModuleHandler::GetNumIndirectFiles() const {
    long count = 0;
    for (const auto& module : normalModules) count += static_cast<long>(module->indFiles.size());
    return count;
}

// ---- cursors ----

long CFVModuleHandler::FirstNormalModule() { return First(normalModules, normalModuleCursor); }
// Tests the position without moving it, for loops of First, then Fetch and Next while Exists
// holds. Removing an item shifts its successors down by one without adjusting the cursor, so a
// Next straight after a removal can pass over the item that moved up.
long CFVModuleHandler::ExistsNormalModule() const { return normalModuleCursor < normalModules.size(); }
long CFVModuleHandler::NextNormalModule() { return Next(normalModules, normalModuleCursor); }
// Sets the same currModule as FetchIndirectModule, so the two module walks cannot be interleaved
// without fetching again. currNormFile and currIndFile are left alone and may still belong to the
// previous module.
long CFVModuleHandler::FetchNormalModule() { return Fetch(normalModules, normalModuleCursor, currModule); }
long CFVModuleHandler::FirstIndirectModule() { return First(indirectModules, indirectModuleCursor); }
long CFVModuleHandler::ExistsIndirectModule() const { return indirectModuleCursor < indirectModules.size(); }
long CFVModuleHandler::NextIndirectModule() { return Next(indirectModules, indirectModuleCursor); }
long CFVModuleHandler::FetchIndirectModule() { return Fetch(indirectModules, indirectModuleCursor, currModule); }

// The file cursor is an index that outlives a change of module, so a walk must begin here after
// each FetchNormalModule, FetchIndirectModule or FindModule. Otherwise a cursor of 3 left from the
// last module would start at the new module's fourth file.
long CFVModuleHandler::NormalFile_First() {
    if (NoCurrentModule("NormalFile_First")) return 0;
    return First(currModule->normFiles, normFileCursor);
}
long CFVModuleHandler::NormalFile_Exists() const {
    return currModule && normFileCursor < currModule->normFiles.size();
}
long CFVModuleHandler::NormalFile_Next() {
    if (NoCurrentModule("NormalFile_Next")) return 0;
    return Next(currModule->normFiles, normFileCursor);
}
long CFVModuleHandler::NormalFile_Fetch() {
    if (NoCurrentModule("NormalFile_Fetch")) return 0;
    return Fetch(currModule->normFiles, normFileCursor, currNormFile);
}
long CFVModuleHandler::IndirectFile_First() {
    if (NoCurrentModule("IndirectFile_First")) return 0;
    return First(currModule->indFiles, indFileCursor);
}
long CFVModuleHandler::IndirectFile_Exists() const {
    return currModule && indFileCursor < currModule->indFiles.size();
}
long CFVModuleHandler::IndirectFile_Next() {
    if (NoCurrentModule("IndirectFile_Next")) return 0;
    return Next(currModule->indFiles, indFileCursor);
}
long CFVModuleHandler::IndirectFile_Fetch() {
    if (NoCurrentModule("IndirectFile_Fetch")) return 0;
    return Fetch(currModule->indFiles, indFileCursor, currIndFile);
}
// Finds the file by the pointer last fetched and not by the cursor, so it hits the right one even
// after the cursor has moved on. The cursor itself stays: after deleting index 2 while it is 2, it
// already denotes the old index 3.
long CFVModuleHandler::IndirectFile_Delete() {
    if (NoCurrentModule("IndirectFile_Delete")) return 0;
    if (!currIndFile) return UpdateLog().Error("CFVModuleHandler::IndirectFile_Delete: currIndFile is NULL");
    auto& files = currModule->indFiles;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].get() != currIndFile) continue;
        files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
        currIndFile = nullptr;
        return 1;
    }
    // Reached, for instance, when the current module was changed after the file was fetched: the
    // pointer then belongs to another module's list and nothing is deleted.
    return 0;
}

long CFVModuleHandler::FirstFtpSite() { return First(ftpSites, ftpCursor); }
long CFVModuleHandler::ExistsFtpSite() const { return ftpCursor < ftpSites.size(); }
long CFVModuleHandler::NextFtpSite() { return Next(ftpSites, ftpCursor); }
long CFVModuleHandler::FetchFtpSite() { return Fetch(ftpSites, ftpCursor, currFtpSite); }
const char* CFVModuleHandler::FtpSite_GetSiteName() const { return currFtpSite ? currFtpSite->site.c_str() : nullptr; }
const char* CFVModuleHandler::FtpSite_GetLoginName() const {
    return currFtpSite ? currFtpSite->login.c_str() : nullptr;
}
const char* CFVModuleHandler::FtpSite_GetPassword() const {
    return currFtpSite ? currFtpSite->password.c_str() : nullptr;
}
const char* CFVModuleHandler::FtpSite_GetSubDir() const { return currFtpSite ? currFtpSite->subDir.c_str() : nullptr; }
long CFVModuleHandler::FtpSite_GetConnectTimeout() const { return currFtpSite ? currFtpSite->connectTimeout : 0; }
long CFVModuleHandler::FtpSite_GetDataTimeout() const { return currFtpSite ? currFtpSite->dataTimeout : 0; }

long CFVModuleHandler::FirstRestartFile() { return First(restartFile, restartCursor); }
long CFVModuleHandler::ExistsRestartFile() const { return restartCursor < restartFile.size(); }
long CFVModuleHandler::NextRestartFile() { return Next(restartFile, restartCursor); }
long CFVModuleHandler::FetchRestartFile() { return Fetch(restartFile, restartCursor, currRestartFile); }
const char* CFVModuleHandler::RestartFile_GetFileName() const {
    return currRestartFile ? currRestartFile->fileName.c_str() : nullptr;
}
const char* CFVModuleHandler::RestartFile_GetUnpackName() const {
    return currRestartFile ? currRestartFile->unpackName.c_str() : nullptr;
}
long CFVModuleHandler::RestartFile_GetFullRestartFlag() const {
    return currRestartFile ? currRestartFile->fullRestart : 0;
}

long CFVModuleHandler::FirstPatchFile() { return First(patchFiles, patchCursor); }
long CFVModuleHandler::ExistsPatchFile() const { return patchCursor < patchFiles.size(); }
long CFVModuleHandler::NextPatchFile() { return Next(patchFiles, patchCursor); }
long CFVModuleHandler::FetchPatchFile() { return Fetch(patchFiles, patchCursor, currPatchFile); }
EPatchFileType CFVModuleHandler::PatchFile_GetPatchFileType() const {
    return currPatchFile ? currPatchFile->type : PATCHFILE_NONE;
}
const char* CFVModuleHandler::PatchFile_GetSrcFileName() const {
    return currPatchFile ? currPatchFile->srcName.c_str() : nullptr;
}
unsigned long CFVModuleHandler::PatchFile_GetSrcCRC() const { return currPatchFile ? currPatchFile->srcCRC : 0; }
const char* CFVModuleHandler::PatchFile_GetSrcMD5Hex() const {
    return currPatchFile ? currPatchFile->srcMD5.c_str() : nullptr;
}
const char* CFVModuleHandler::PatchFile_GetPatchFileName() const {
    return currPatchFile ? currPatchFile->patchName.c_str() : nullptr;
}
unsigned long CFVModuleHandler::PatchFile_GetPatchCRC() const { return currPatchFile ? currPatchFile->patchCRC : 0; }
unsigned long CFVModuleHandler::PatchFile_GetPatchSize() const { return currPatchFile ? currPatchFile->patchSize : 0; }

// ---- current module and files ----

bool CFVModuleHandler::NoCurrentModule(const char* operation) const {
    if (currModule) return false;
    UpdateLog().Error("CFVModuleHandler::%s: currModule is NULL", operation);
    return true;
}

bool CFVModuleHandler::NoCurrentNormFile(const char* operation) const {
    if (currNormFile) return false;
    UpdateLog().Error("CFVModuleHandler::%s: currNormFile is NULL", operation);
    return true;
}

// Each use defines one getter that forwards to the current module; Name with GetModName yields
// CurrModule_GetName and the same text in the log. Without a module the result is None, so a 0
// from a numeric getter can mean either a stored 0 or no module. The setter and file macros below
// follow the same pattern and log a missing object.
#define CURR_MODULE_GET(Type, Name, Getter, None) \
    Type CFVModuleHandler::CurrModule_Get##Name() const { \
        return NoCurrentModule("CurrModule_Get" #Name) ? None : currModule->Getter(); \
    }
CURR_MODULE_GET(const char*, Name, GetModName, nullptr)
CURR_MODULE_GET(const char*, Desc, GetModDesc, nullptr)
CURR_MODULE_GET(const char*, ClassName, GetModClassName, nullptr)
CURR_MODULE_GET(const char*, PackedFileName, GetModPackedFileName, nullptr)
CURR_MODULE_GET(long, Mode, GetModMode, 0)
CURR_MODULE_GET(long, ForceDownload, GetModForceDownload, 0)
CURR_MODULE_GET(long, ValidState, GetModValidState, 0)
CURR_MODULE_GET(long, PackedFileSize, GetModPackedFileSize, 0)
CURR_MODULE_GET(unsigned long, PackedFileCRC, GetModPackedFileCRC, 0)
#undef CURR_MODULE_GET

#define CURR_MODULE_SET(Type, Name, Setter) \
    long CFVModuleHandler::CurrModule_Set##Name(Type value) { \
        if (NoCurrentModule("CurrModule_Set" #Name)) return 0; \
        currModule->Setter(value); \
        return 1; \
    }
CURR_MODULE_SET(const char*, Name, SetModName)
CURR_MODULE_SET(const char*, Desc, SetModDesc)
CURR_MODULE_SET(const char*, ClassName, SetModClassName)
CURR_MODULE_SET(const char*, PackedFileName, SetModPackedFileName)
CURR_MODULE_SET(long, Mode, SetModMode)
CURR_MODULE_SET(long, ForceDownload, SetModForceDownload)
CURR_MODULE_SET(long, ValidState, SetModValidState)
CURR_MODULE_SET(long, PackedFileSize, SetModPackedFileSize)
CURR_MODULE_SET(unsigned long, PackedFileCRC, SetModPackedFileCRC)
CURR_MODULE_SET(const char*, NewGameUntil, SetModNewGameUntil)
#undef CURR_MODULE_SET

#define NORMAL_FILE_VALUE(Name, Type, None, StateGetter, Getter, Setter, StateSetter) \
    long CFVModuleHandler::NormalFile_Have##Name() const { \
        return NoCurrentNormFile("NormalFile_Have" #Name) ? 0 : currNormFile->StateGetter(); \
    } \
    Type CFVModuleHandler::NormalFile_Get##Name() const { \
        return NoCurrentNormFile("NormalFile_Get" #Name) ? None : currNormFile->Getter(); \
    } \
    long CFVModuleHandler::NormalFile_Set##Name(Type value) { \
        return NoCurrentNormFile("NormalFile_Set" #Name) ? 0 : currNormFile->Setter(value); \
    } \
    long CFVModuleHandler::NormalFile_Set##Name##State(long state) { \
        if (NoCurrentNormFile("NormalFile_Set" #Name "State")) return 0; \
        currNormFile->StateSetter(state); \
        return 1; \
    }
NORMAL_FILE_VALUE(NormalName, const char*, nullptr, GetNormNameState, GetNormName, SetNormName, SetNormNameState)
NORMAL_FILE_VALUE(NormalCRC, unsigned long, 0, GetNormCRCState, GetNormCRC, SetNormCRC, SetNormCRCState)
NORMAL_FILE_VALUE(NormalFileSize, unsigned long, 0, GetNormFileSizeState, GetNormFileSize, SetNormFileSize,
                  SetNormFileSizeState)
NORMAL_FILE_VALUE(PackedName, const char*, nullptr, GetPackedNameState, GetPackedName, SetPackedName,
                  SetPackedNameState)
NORMAL_FILE_VALUE(PackedCRC, unsigned long, 0, GetPackedCRCState, GetPackedCRC, SetPackedCRC, SetPackedCRCState)
NORMAL_FILE_VALUE(PackedFileSize, unsigned long, 0, GetPackedFileSizeState, GetPackedFileSize, SetPackedFileSize,
                  SetPackedFileSizeState)
#undef NORMAL_FILE_VALUE

long CFVModuleHandler::NormalFile_RealFile_GetNormCRC(unsigned long& crc) const {
    // With no current file crc is not touched, so the return value must be looked at before the
    // output. The same holds for the packed CRC and size queries below.
    return NoCurrentNormFile("NormalFile_RealFile_GetNormCRC") ? 0 : currNormFile->RealFile_GetNormCRC(crc);
}
long CFVModuleHandler::NormalFile_Realfile_ExistsPackedName() const {
    return NoCurrentNormFile("NormalFile_Realfile_ExistsPackedName") ? 0 : currNormFile->Realfile_ExistsPackedName();
}
long CFVModuleHandler::NormalFile_RealFile_GetPackedCRC(unsigned long& crc) const {
    return NoCurrentNormFile("NormalFile_RealFile_GetPackedCRC") ? 0 : currNormFile->RealFile_GetPackedCRC(crc);
}
long CFVModuleHandler::NormalFile_RealFile_GetPackedFileSize(unsigned long& size) const {
    return NoCurrentNormFile("NormalFile_RealFile_GetPackedFileSize") ? 0
                                                                       : currNormFile->RealFile_GetPackedFileSize(size);
}

const char* CFVModuleHandler::IndirectFile_GetName() const {
    if (currIndFile) return currIndFile->GetFileName();
    UpdateLog().Error("CFVModuleHandler::IndirectFile_GetName: currIndFile is NULL");
    return nullptr;
}

long CFVModuleHandler::IndirectFile_SetName(const char* name) {
    if (!currIndFile) return UpdateLog().Error("CFVModuleHandler::IndirectFile_SetName: currIndFile is NULL");
    return currIndFile->SetFileName(name);
}

// ---- lookups ----

long CFVModuleHandler::FindModule(const char* name) {
    // The normal list is searched first and the first match wins. A miss leaves currModule as it
    // was, so the CurrModule getters then answer for the old module. The file pointers and cursors
    // are not reset on a hit either.
    for (const ModuleList* list : {&normalModules, &indirectModules}) {
        for (const auto& module : *list) {
            if (SameName(module->GetModName(), name)) {
                currModule = module.get();
                return 1;
            }
        }
    }
    return 0;
}

long CFVModuleHandler::FindFile(const char* name) {
    if (NoCurrentModule("FindFile")) return 0;
    for (const auto& file : currModule->normFiles) {
        // Just files whose normal name is marked as present can match; one known by its packed
        // name alone is passed over.
        if (file->GetNormNameState() == 1 && SameName(file->GetNormName(), name)) {
            currNormFile = file.get();
            return 1;
        }
    }
    return 0;
}

// Collects every match so that callers can tell none, one and several apart: AddModule needs none,
// while AddNormalFile, RemoveNormalFile and RemoveModule need exactly one. currModule is not
// touched, and the lists go on owning the modules.
std::vector<CFVModule*> CFVModuleHandler::ModulesNamed(const char* name) const {
    std::vector<CFVModule*> found;
    for (const ModuleList* list : {&normalModules, &indirectModules}) {
        for (const auto& module : *list) {
            if (SameName(module->GetModName(), name)) found.push_back(module.get());
        }
    }
    return found;
}

long CFVModuleHandler::DoRestartFileExists(const char* fileName, std::string& unpackName, long& fullRestart) const {
    if (!fileName) return 0;
    for (const auto& entry : restartFile) {
        // The comparison is case-sensitive, and the first of several equal names wins, since
        // AddRestartFile does not check for duplicates. On a miss both outputs keep the caller's
        // values.
        if (entry->fileName != fileName) continue;
        unpackName = entry->unpackName;
        fullRestart = entry->fullRestart;
        return 1;
    }
    return 0;
}

// Looks for a binary patch made for exactly the installed file. Type, CRC and name are compared
// first, then the extension, and last the MD5 digest, since that one needs the file to be read.
// Finding no patch is not an error: found is 0 and the result still 1. On a match the item gets
// the packed name, size and CRC of the patch.
long CFVModuleHandler::FindDeltaPatch(const char* fileName, unsigned long installedCRC, SFVersionDownloadItem* item,
                                      int& found) {
    found = 0;
    if (!fileName || !item) return 1;
    // AddPatchFile stores CRCs cut to 32 bits. Without the same mask here, a sign-extended
    // 0xFFFFFFFF80000000, possible where unsigned long has 64 bits, would never equal the stored
    // 0x80000000.
    installedCRC &= 0xFFFFFFFFul;
    std::string digest;
    for (const auto& patch : patchFiles) {
        if (patch->type != PATCHFILE_BSDIFF40 || patch->srcCRC != installedCRC || patch->srcName != fileName) {
            continue;
        }
        if (!HasExtension(patch->patchName, "bsd")) {
            UpdateLog().Info("Ignoring BSDIFF40 patch file with extension != .bsd: %s", patch->srcName.c_str());
            continue;
        }
        // Computed for the first candidate that gets this far and reused for later ones, so the
        // file is hashed at most once, and not at all when the cheaper tests rule out every patch.
        if (digest.empty()) {
            char hex[33] = {};
            CMD5 md5;
            if (!md5.DigestFile16(hex, fileName)) {
                return UpdateLog().Error("FindDeltaPatch: could not calculate MD5 for %s", fileName);
            }
            digest = Lower(hex);
        }
        // Both sides are lower case, the stored digest since AddPatchFile, so an exact comparison
        // is enough. A mismatch moves on to the next patch, because different files can share a
        // CRC.
        if (patch->srcMD5 != digest) continue;
        item->SetPackedFileName(patch->patchName.c_str());
        item->packedSize = static_cast<long>(patch->patchSize);
        item->packedCRC = static_cast<long>(patch->patchCRC);
        found = 1;
        break;
    }
    return 1;
}

// Looks for normal names that occur more than once across both lists, ignoring case. The result is
// 1 when each name is unique; otherwise the repeated names are logged with the modules that hold
// them.
long CFVModuleHandler::CheckConsistency() {
    // Each normal name with the modules that hold it, in first-seen order.
    std::vector<std::pair<std::string, std::vector<const char*>>> names;
    // Maps the lower-case name to its position in names. The vector keeps the first-seen order and
    // spelling, which a map sorted by key would lose. For example, "A.dll" in module X and "a.dll"
    // in module Y give one entry "A.dll" with the holders X and Y.
    std::map<std::string, size_t> index;
    for (const ModuleList* list : {&normalModules, &indirectModules}) {
        for (const auto& module : *list) {
            for (const auto& file : module->normFiles) {
                if (file->GetNormNameState() != 1) continue;
                const char* name = file->GetNormName();
                const std::string key = Lower(name);
                auto it = index.find(key);
                if (it == index.end()) {
                    // The size is taken before the push_back below, so it is the index that the
                    // new entry is about to get.
                    it = index.emplace(key, names.size()).first;
                    names.push_back({name, {}});
                }
                names[it->second].second.push_back(module->GetModName());
            }
        }
    }
    std::string text;
    long duplicates = 0;
    for (const auto& [name, holders] : names) {
        if (holders.size() < 2) continue;
        if (++duplicates > 11) continue;
        text += name;
        text += "\t\t\t(num:" + std::to_string(holders.size()) + " ";
        for (const char* holder : holders) {
            text += " ";
            text += holder;
        }
        text += ")\n";
    }
    if (duplicates == 0) return 1;
    return UpdateLog().Error("More than one instance of the following files was found:\n%s%s.", text.c_str(),
                             duplicates >= 10 ? "More..." : "");
}

// ---- adding ----

long CFVModuleHandler::AddModule(const char* name, const char* description, const char* className,
                                 const char* packedFileName, long packedSize, long packedCRC, long mode, long forced) {
    const char* shown = name ? name : "";
    // Both lists are searched, so a name is unique regardless of mode; AddNormalFile and the
    // Remove methods refuse to work on a name that is held twice.
    if (!ModulesNamed(name).empty()) {
        return UpdateLog().Error(
            "CFVModuleHandler::AddModule:Unable to add module, modulename already exists (moduleName:%s "
            "moduleMode:%ld forcedFlag:%ld)",
            shown, mode, forced);
    }
    // Mode 1 goes to normalModules and mode 2 to indirectModules, and the validation later demands
    // that list and mode agree, so other values are refused before anything is created.
    if (mode != 1 && mode != 2) {
        return UpdateLog().Error(
            "CFVModuleHandler::AddModule:Unable to add module, unknown module type (moduleName:%s moduleMode:%ld "
            "forcedFlag:%ld)",
            shown, mode, forced);
    }
    auto module = std::make_unique<CFVModule>();
    module->SetModName(name);
    module->SetModDesc(description);
    module->SetModClassName(className);
    if (packedFileName) module->SetModPackedFileName(packedFileName);
    module->SetModPackedFileSize(packedSize);
    module->SetModPackedFileCRC(static_cast<unsigned long>(packedCRC));
    module->SetModMode(mode);
    module->SetModForceDownload(forced);
    (mode == 1 ? normalModules : indirectModules).push_back(std::move(module));
    return 1;
}

// Adds one file to the module of this name, in either list. Each value comes with a flag where 1
// means present; a value whose flag is anything else is ignored. All checks come before the file
// is created, so a refused call changes nothing.
long CFVModuleHandler::AddNormalFile(const char* module, long haveNormName, const char* normName, long haveNormCRC,
                                     unsigned long normCRC, long haveNormFileSize, unsigned long normFileSize,
                                     long havePackedName, const char* packedName, long havePackedCRC,
                                     unsigned long packedCRC, long havePackedFileSize,
                                     unsigned long packedFileSize) {
    // At least one name is required because the duplicate check below and RemoveNormalFile
    // identify a file by nothing else.
    if (haveNormName != 1 && havePackedName != 1) {
        return UpdateLog().Error("CFVModuleHandler::AddNormalFile:Must specify normalname or packedname (moduleName: %s)",
                                 module ? module : "");
    }
    if (!module) return UpdateLog().Error("CFVModuleHandler::AddNormalFile:Modulename cannot be NULL");
    if (haveNormName == 1 && !normName) {
        return UpdateLog().Error("CFVModuleHandler::AddNormalFile:haveNormName is specified by normName is invalid");
    }
    if (havePackedName == 1 && !packedName) {
        return UpdateLog().Error("CFVModuleHandler::AddNormalFile:havePackedName is specified by packedName is invalid");
    }
    // Used in the log messages; the checks above ensure that the chosen name is not null in either
    // case.
    const char* shownFile = haveNormName == 1 ? normName : packedName;
    const std::vector<CFVModule*> found = ModulesNamed(module);
    if (found.empty()) {
        return UpdateLog().Error("CFVModuleHandler::AddNormalFile:No module with the name %s was found (filename: %s)",
                                 module, shownFile);
    }
    if (found.size() > 1) {
        return UpdateLog().Error(
            "CFVModuleHandler::AddNormalFile:More than one module with the name:%s was found (filename: %s)", module,
            shownFile);
    }
    CFVModule* target = found.front();
    for (const auto& file : target->normFiles) {
        // Either name alone makes a duplicate. If the module holds a.dll packed as a.lz, adding
        // b.dll packed as A.LZ is refused by the second test although the normal names differ. The
        // same normal name in another module is accepted here and left for CheckConsistency to
        // report.
        if (haveNormName == 1 && file->GetNormNameState() == 1 && SameName(file->GetNormName(), normName)) {
            return UpdateLog().Error(
                "CFVModuleHandler::AddNormalFile:File already exists (>normalname< filename: %s modulename: %s)",
                shownFile, module);
        }
        if (havePackedName == 1 && file->GetPackedNameState() == 1 && SameName(file->GetPackedName(), packedName)) {
            return UpdateLog().Error(
                "CFVModuleHandler::AddNormalFile:File already exists (>packedname< filename: %s modulename: %s)",
                shownFile, module);
        }
    }
    auto file = std::make_unique<CFVNormFile>();
    // All six flags are stored as given, but values follow just for flags equal to 1. Readers such
    // as FindFile therefore test the state before they use a name.
    file->SetNormNameState(haveNormName);
    file->SetNormCRCState(haveNormCRC);
    file->SetNormFileSizeState(haveNormFileSize);
    file->SetPackedNameState(havePackedName);
    file->SetPackedCRCState(havePackedCRC);
    file->SetPackedFileSizeState(havePackedFileSize);
    if (haveNormName == 1) file->SetNormName(normName);
    if (haveNormCRC == 1) file->SetNormCRC(normCRC);
    if (haveNormFileSize == 1) file->SetNormFileSize(normFileSize);
    if (havePackedName == 1) file->SetPackedName(packedName);
    if (havePackedCRC == 1) file->SetPackedCRC(packedCRC);
    if (havePackedFileSize == 1) file->SetPackedFileSize(packedFileSize);
    target->normFiles.push_back(std::move(file));
    return 1;
}

long CFVModuleHandler::AddIndirectFile(const char* module, const char* fileName) {
    if (!module) {
        return UpdateLog().Error("CFVModuleHandler::AddIndirectFile:Modulename cannot be NULL (modulename: %s filename: %s)",
                                 "", fileName ? fileName : "");
    }
    if (!fileName) {
        return UpdateLog().Error("CFVModuleHandler::AddIndirectFile:fileName is NULL (modulename: %s fileName: %s)",
                                 module, "");
    }
    // Searches normalModules alone instead of calling ModulesNamed, because ValidateModuleList
    // treats indirect files in an indirect module as an error. Whether an indirect module provides
    // the file is not checked here but during validation, so the indirect modules may be added
    // later.
    std::vector<CFVModule*> found;
    for (const auto& candidate : normalModules) {
        if (SameName(candidate->GetModName(), module)) found.push_back(candidate.get());
    }
    if (found.empty()) {
        return UpdateLog().Error("CFVModuleHandler::AddIndirectFile:No module with the name %s was found (filename:%s)",
                                 module, fileName);
    }
    if (found.size() > 1) {
        return UpdateLog().Error(
            "CFVModuleHandler::AddIndirectFile:More than one module with the name:%s was found (filename: %s)", module,
            fileName);
    }
    for (const auto& file : found.front()->indFiles) {
        if (SameName(file->GetFileName(), fileName)) {
            return UpdateLog().Error("CFVModuleHandler::AddIndirectFile:File already exists (modulename: %s filename: %s)",
                                     module, fileName);
        }
    }
    auto file = std::make_unique<CFVIndFile>();
    file->SetFileName(fileName);
    found.front()->indFiles.push_back(std::move(file));
    return 1;
}

long CFVModuleHandler::AddRestartFile(const char* fileName, const char* unpackName, long fullRestart) {
    // Null is refused before the entry is built, since making a std::string from a null pointer is
    // undefined. AddFtpSite and AddPatchFile guard the same way, and all three return 0 without a
    // log entry.
    if (!fileName || !unpackName) return 0;
    restartFile.push_back(std::make_unique<RestartEntry>(RestartEntry{fileName, unpackName, fullRestart}));
    return 1;
}

long CFVModuleHandler::AddFtpSite(const char* site, const char* login, const char* password, const char* subDir,
                                  long connectTimeout, long dataTimeout) {
    if (!site || !login || !password || !subDir) return 0;
    ftpSites.push_back(
        std::make_unique<FtpSite>(FtpSite{site, login, password, subDir, connectTimeout, dataTimeout}));
    return 1;
}

long CFVModuleHandler::AddPatchFile(EPatchFileType type, const char* srcName, unsigned long srcCRC, const char* srcMD5,
                                    const char* patchName, unsigned long patchCRC, unsigned long patchSize) {
    if (!srcName || !srcMD5 || !patchName) return 0;
    // Brings the values into the form that FindDeltaPatch compares: CRCs cut to 32 bits and the
    // source digest in lower case. The names keep their case, and the source name is later matched
    // exactly.
    patchFiles.push_back(std::make_unique<PatchEntry>(PatchEntry{type, srcName, srcCRC & 0xFFFFFFFFul, Lower(srcMD5),
                                                                 patchName, patchCRC & 0xFFFFFFFFul,
                                                                 patchSize & 0xFFFFFFFFul}));
    return 1;
}

// ---- removing ----

long CFVModuleHandler::RemoveModule(const char* name, long mode, long forced) {
    const char* shown = name ? name : "";
    // Name, mode and forced flag must all agree with the stored module, or the removal is refused
    // and nothing changes.
    const std::vector<CFVModule*> found = ModulesNamed(name);
    if (found.empty()) return UpdateLog().Error("CFVModuleHandler::RemoveModule:Module not found (moduleName: %s)", shown);
    if (found.size() > 1) {
        return UpdateLog().Error("CFVModuleHandler::RemoveModule:More than one module found (moduleName: %s  found %ld modules)",
                                 shown, static_cast<long>(found.size()));
    }
    CFVModule* module = found.front();
    // Finds the owning list by object identity, because a module whose mode was changed through
    // CurrModule_SetMode stays in its old list. The checks below on list and stored mode then
    // refuse it either way: for a module changed from 1 to 2, asking with mode 1 fails the second
    // check and asking with mode 2 the first.
    ModuleList& list = std::any_of(normalModules.begin(), normalModules.end(),
                                   [&](const auto& m) { return m.get() == module; })
                           ? normalModules
                           : indirectModules;
    const long listMode = &list == &normalModules ? 1 : 2;
    if (listMode != mode) {
        return UpdateLog().Error(
            "CFVModuleHandler::RemoveModule:Module found is other moduleMode than module wanted (moduleName: %s)",
            shown);
    }
    if (module->GetModMode() != mode) {
        return UpdateLog().Error("CFVModuleHandler::RemoveModule:Modmode is not correct (moduleName: %s)", shown);
    }
    if (module->GetModForceDownload() != forced) {
        return UpdateLog().Error("CFVModuleHandler::RemoveModule:ForcedDownload is not correct (moduleName: %s)", shown);
    }
    // Noted before the erase, which destroys the module and leaves the local pointer dangling.
    const bool wasCurrent = module == currModule;
    list.erase(std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.get() == module; }));
    if (wasCurrent) {
        // The first module of the same list takes over, or null if that list is now empty, even
        // when the other list still has modules. The cursors are not adjusted, so a walk in
        // progress should start again with First.
        currModule = list.empty() ? nullptr : list.front().get();
        currNormFile = nullptr;
        currIndFile = nullptr;
    }
    return 1;
}

long CFVModuleHandler::RemoveNormalFile(const char* module, long haveNormName, const char* normName,
                                        long havePackedName, const char* packedName) {
    if (haveNormName != 1 && havePackedName != 1) {
        return UpdateLog().Error(
            "CFVModuleHandler::RemoveNormalFile:Must specify normalname or packedname (moduleName: %s)",
            module ? module : "");
    }
    if (!module) return UpdateLog().Error("CFVModuleHandler::RemoveNormalFile:Modulename cannot be NULL");
    if (haveNormName == 1 && !normName) {
        return UpdateLog().Error("CFVModuleHandler::RemoveNormalFile:haveNormName is specified by normName is invalid");
    }
    if (havePackedName == 1 && !packedName) {
        return UpdateLog().Error(
            "CFVModuleHandler::RemoveNormalFile:havePackedName is specified by packedName is invalid");
    }
    const char* shownFile = haveNormName == 1 ? normName : packedName;
    const std::vector<CFVModule*> found = ModulesNamed(module);
    if (found.empty()) {
        return UpdateLog().Error(
            "CFVModuleHandler::RemoveNormalFile:No module with the name %s was found (filename: %s)", module, shownFile);
    }
    if (found.size() > 1) {
        return UpdateLog().Error(
            "CFVModuleHandler::RemoveNormalFile:More than one module with the name:%s was found (filename: %s)",
            module, shownFile);
    }
    auto& files = found.front()->normFiles;
    for (auto it = files.begin(); it != files.end(); ++it) {
        const CFVNormFile& file = **it;
        // The normal name decides if its flag is 1, and the packed name is consulted just when it
        // is not. With both given, a file that matches by packed name alone stays, unlike in
        // AddNormalFile, where either name counts as a match.
        const bool match = haveNormName == 1 ? file.GetNormNameState() == 1 && SameName(file.GetNormName(), normName)
                                             : file.GetPackedNameState() == 1 && SameName(file.GetPackedName(), packedName);
        if (!match) continue;
        // The comparison must come before the erase, which destroys the file and invalidates the
        // iterator. If it was the current file, the first remaining one takes over, or null when
        // none is left.
        const bool wasCurrent = it->get() == currNormFile;
        files.erase(it);
        if (wasCurrent) currNormFile = files.empty() ? nullptr : files.front().get();
        return 1;
    }
    // A file that is not found gives 0 without a log entry, while RemoveIndirectFile logs the same
    // case as an error.
    return 0;
}

long CFVModuleHandler::RemoveIndirectFile(const char* module, const char* fileName) {
    if (!module) return UpdateLog().Error("CFVModuleHandler::RemoveIndirectFile:Modulename cannot be NULL");
    const char* shownFile = fileName ? fileName : "";
    // Just normal modules are searched, as in AddIndirectFile. A null fileName is not refused up
    // front: SameName never matches it, so the call ends in the error at the bottom with an empty
    // name in the message.
    std::vector<CFVModule*> found;
    for (const auto& candidate : normalModules) {
        if (SameName(candidate->GetModName(), module)) found.push_back(candidate.get());
    }
    if (found.empty()) {
        return UpdateLog().Error(
            "CFVModuleHandler::RemoveIndirectFile:No module with the name %s was found (filename: %s)", module,
            shownFile);
    }
    if (found.size() > 1) {
        return UpdateLog().Error(
            "CFVModuleHandler::RemoveIndirectFile:More than one module with the name:%s was found (filename: %s)",
            module, shownFile);
    }
    auto& files = found.front()->indFiles;
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (!SameName((*it)->GetFileName(), fileName)) continue;
        const bool wasCurrent = it->get() == currIndFile;
        files.erase(it);
        if (wasCurrent) currIndFile = files.empty() ? nullptr : files.front().get();
        return 1;
    }
    return UpdateLog().Error("CFVModuleHandler::RemoveIndirectFile: Unable to find file to remove (module: %s, filename:%s)",
                             module, shownFile);
}

// ---- validation ----

long CFVModuleHandler::ValidateModuleList() {
    // Checks the normal modules first, then the indirect ones, and stops at the first failure. The
    // helpers work on currModule, which is overwritten here: after a failure it denotes the module
    // being checked, after success the last one visited. A caller that needs its own current
    // module must find it again.
    for (const auto& module : normalModules) {
        currModule = module.get();
        if (!ValidateNormalModule_CheckIndirectFilesExists()) return 0;
    }
    for (const auto& module : indirectModules) {
        currModule = module.get();
        if (!module->indFiles.empty()) return UpdateLog().Error("CFVModuleHandler::ValidateModuleList");
        if (!ValidateIndirectModule_CheckFilesUsed()) return 0;
    }
    return 1;
}

long CFVModuleHandler::ValidateNormalModule_CheckIndirectFilesExists() {
    if (NoCurrentModule("ValidateNormalModule_CheckIndirectFilesExists")) return 0;
    for (const auto& indFile : currModule->indFiles) {
        bool provided = false;
        // The scan does not stop at a hit, so each indirect module also has its mode and its lack
        // of indirect files checked. This happens just when the current module lists at least one
        // indirect file, as the loop is nested in that one.
        for (const auto& module : indirectModules) {
            // AddModule puts just mode 2 into this list, but CurrModule_SetMode can change the
            // mode later without moving the module.
            if (module->GetModMode() != 2) {
                return UpdateLog().Error(
                    "CFVModuleHandler::ValidateIndirectModule_CheckFilesUsed: module is not marked as a indirect "
                    "module (but is in the indirect module list)");
            }
            if (!module->indFiles.empty()) {
                return UpdateLog().Error(
                    "CFVModuleHandler::ValidateIndirectModule_CheckFilesUsed: indirect module has indirect files.");
            }
            for (const auto& file : module->normFiles) {
                if (file->GetNormNameState() != 1 || SameName(file->GetNormName(), indFile->GetFileName())) {
                    provided = true;
                }
            }
        }
        if (!provided) {
            return UpdateLog().Error(
                "CFVModuleHandler::ValidateNormalModule_CheckIndirectFilesExists: The indirect file %s in module %s do "
                "not exist in any indirect module",
                indFile->GetFileName(), currModule->GetModName());
        }
    }
    return 1;
}

// The opposite direction: a file with a normal name in the current indirect module must be listed
// as an indirect file by at least one normal module. For example, lib.dll in the indirect module
// Common passes once the normal module Poker lists LIB.DLL, and fails if no normal module does.
long CFVModuleHandler::ValidateIndirectModule_CheckFilesUsed() {
    if (NoCurrentModule("ValidateIndirectModule_CheckFilesUsed")) return 0;
    for (const auto& file : currModule->normFiles) {
        // Indirect files refer to normal names, so a file without one could never be found in use;
        // it is passed over and not reported.
        if (file->GetNormNameState() != 1) continue;
        bool used = false;
        for (const auto& module : normalModules) {
            if (module->GetModMode() != 1) {
                return UpdateLog().Error(
                    "CFVModuleHandler::ValidateIndirectModule_CheckFilesUsed: module is not marked as a normal module "
                    "(but is in the normal module list)");
            }
            for (const auto& indFile : module->indFiles) {
                // The search goes on after a hit, so the mode of each normal module is checked as
                // well, whichever module uses the file.
                if (SameName(indFile->GetFileName(), file->GetNormName())) used = true;
            }
        }
        if (!used) {
            return UpdateLog().Error(
                "CFVModuleHandler::ValidateIndirectModule_CheckFilesUsed: In indirect module %s file %s is not used "
                "indirectly anywhere",
                currModule->GetModName(), file->GetNormName());
        }
    }
    return 1;
}
