// The module-list container ("srvmap.lst", "filemap.lst") read into and
// written from a CFVModuleHandler. Searches inside the container run forward
// from the cursor (wrap-around off), so the order of the items matters.
#include <cstring>
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/xstring.h"
#include "common/update/modulehandler.h"
#include "common/update/updatelog.h"

namespace {

// An unsigned 32-bit number written in decimal digits.
bool ParseU32(const char* text, unsigned long& value) {
    if (!text || !*text) return false;
    unsigned long long result = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        result = result * 10 + static_cast<unsigned>(*p - '0');
        if (result > 0xFFFFFFFFull) return false;
    }
    value = static_cast<unsigned long>(result);
    return true;
}

// "TRUE" = 1, "FALSE" = 0, anything else -1.
int ParseFlag(const char* text) {
    if (text && !xStricmp(text, "TRUE")) return 1;
    if (text && !xStricmp(text, "FALSE")) return 0;
    return -1;
}

// Names from a list become paths under the installation and "download"
// folders: absolute names, drive or stream names and ".." components are
// refused.
bool UnsafeName(const char* name) {
    if (!name) return false;
    if (name[0] == '/' || name[0] == '\\' || strchr(name, ':')) return true;
    const char* start = name;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (p - start == 2 && start[0] == '.' && start[1] == '.') return true;
            if (*p == '\0') return false;
            start = p + 1;
        }
    }
}

// The longest path the system takes (4096 bytes with the closing NUL): a
// longer name can name no file, and it would go whole into the download
// requests.
constexpr size_t kMaxNameLength = 4095;

bool Refused(const char* section, const char* name, const char* module) {
    if (name && std::strlen(name) > kMaxNameLength) {
        UpdateLog().Error("CFVModuleHandler::ReadModuleList [%s]: File name of %zu bytes is longer than a path can be "
                          "(%.40s...) (module: %s)",
                          section, std::strlen(name), name, module);
        return true;
    }
    if (!UnsafeName(name)) return false;
    UpdateLog().Error("CFVModuleHandler::ReadModuleList [%s]: Unsafe file name %s (module: %s)", section, name, module);
    return true;
}

// Positions the cursor on the next item of that keyword (or chunk of that
// first value), from the cursor's own item on.
bool Find(CNDRX& c, const char* keyword) { return c.FindItem(keyword) != 0; }
bool FindChunk(CNDRX& c, const char* name) { return c.FindSubChunk(name) != 0; }

const char* const kFileValueNames[12] = {"HaveNormName",     "NormName",  "HaveNormCRC",       "NormCRC",
                                         "HaveNormFileSize", "NormFileSize", "HavePackedName", "PackedName",
                                         "HavePackedCRC",    "PackedCRC", "HavePackedFileSize", "PackedFileSize"};

const char* Flag(long value) { return value == 1 ? "TRUE" : "FALSE"; }

} // namespace

long CFVModuleHandler::ReadModuleList(CNDRX& container, long fullFormat, int wpkDefault) {
    KillAll();
    container.RestartMode(0);
    if (ReadList(container, fullFormat, wpkDefault)) return 1;
    KillAll();
    return 0;
}

long CFVModuleHandler::ReadList(CNDRX& container, long fullFormat, int wpkDefault) {
    if (!ReadRestartFiles(container) || !ReadFtpSites(container) || !ReadPatches(container) ||
        !ReadModules(container, fullFormat, wpkDefault) || !ReadModuleFiles(container, fullFormat)) {
        return 0;
    }
    return ValidateModuleList();
}

long CFVModuleHandler::ReadRestartFiles(CNDRX& c) {
    c.MainChunk();
    c.FirstItem();
    while (Find(c, "restartfile")) {
        const char* fileName = c.GetString(0);
        const char* unpackName = c.GetString(1);
        if (!fileName) return UpdateLog().Error("CFVModuleHandler::ReadModuleList [restartfile]: Unable to read filename");
        if (!unpackName) {
            return UpdateLog().Error("CFVModuleHandler::ReadModuleList [restartfile]: Unable to read unpackfilename");
        }
        if (!c.GetString(2)) {
            return UpdateLog().Error("CFVModuleHandler::ReadModuleList [restartfile]: Unable to read fullrestartflag");
        }
        const int full = ParseFlag(c.GetString(2));
        if (full < 0) {
            return UpdateLog().Error(
                "CFVModuleHandler::ReadModuleList [restartfile]: fullrestartflag is invalid (not TRUE or FALSE)");
        }
        if (Refused("restartfile", fileName, "") || Refused("restartfile", unpackName, "")) return 0;
        if (!AddRestartFile(fileName, unpackName, full)) {
            return UpdateLog().Error("CFVModuleHandler::ReadModuleList [restartfile]: AddRestartFile function returned error");
        }
        if (!c.NextItem()) break;
    }
    return 1;
}

long CFVModuleHandler::ReadFtpSites(CNDRX& c) {
    static const char* const kMissing[4] = {"ftpsitename", "ftp loginname", "ftp password", "ftp subdir"};
    c.MainChunk();
    c.FirstItem();
    while (FindChunk(c, "FileFtps")) {
        if (c.EnterChunk()) {
            c.FirstItem();
            while (Find(c, "ftp")) {
                const char* values[4];
                for (int i = 0; i < 4; ++i) {
                    values[i] = c.GetString(i);
                    if (!values[i]) {
                        return UpdateLog().Error("CFVModuleHandler::ReadModuleList [FileFtps]: Unable to read %s",
                                                 kMissing[i]);
                    }
                }
                long connectTimeout = -1;
                long dataTimeout = -1;
                if (!c.GetLong(4, &connectTimeout)) connectTimeout = -1;
                if (!c.GetLong(5, &dataTimeout)) dataTimeout = -1;
                if (!AddFtpSite(values[0], values[1], values[2], values[3], connectTimeout, dataTimeout)) {
                    return UpdateLog().Error("CFVModuleHandler::ReadModuleList [FileFtps]: AddFtpSite function returned error");
                }
                if (!c.NextItem()) break;
            }
            c.ExitChunk();
        }
        if (!c.NextItem()) break;
    }
    return 1;
}

long CFVModuleHandler::ReadPatches(CNDRX& c) {
    c.MainChunk();
    c.FirstItem();
    if (!FindChunk(c, "Delta")) return 1;
    if (c.EnterChunk()) {
        c.FirstItem();
        while (Find(c, "Patch")) {
            long type = 0;
            unsigned long srcCRC = 0;
            unsigned long patchCRC = 0;
            unsigned long patchSize = 0;
            const char* missing = nullptr;
            if (!c.GetLong(0, &type)) missing = "TYPE";
            else if (!c.GetString(1)) missing = "SRC_NAME";
            else if (!ParseU32(c.GetString(2), srcCRC)) missing = "SRC_CRC";
            else if (!c.GetString(3)) missing = "SRC_MD5";
            else if (!c.GetString(4)) missing = "PATCH_NAME";
            else if (!ParseU32(c.GetString(5), patchCRC)) missing = "PATCH_CRC";
            else if (!ParseU32(c.GetString(6), patchSize)) missing = "PATCH_SIZE";
            if (missing) {
                return UpdateLog().Error("CFVModuleHandler::ReadModuleList [Delta]: Invalid Patch line: missing %s", missing);
            }
            if (Refused("Delta", c.GetString(1), "") || Refused("Delta", c.GetString(4), "")) return 0;
            if (!AddPatchFile(static_cast<EPatchFileType>(type), c.GetString(1), srcCRC, c.GetString(3), c.GetString(4),
                              patchCRC, patchSize)) {
                return UpdateLog().Error("CFVModuleHandler::ReadModuleList [Delta]: AddPatchFile function returned error");
            }
            if (!c.NextItem()) break;
        }
        c.ExitChunk();
    }
    if (c.NextItem() && FindChunk(c, "Delta")) {
        return UpdateLog().Error("CFVModuleHandler::ReadModuleList [Delta]: more than one Delta chunk");
    }
    return 1;
}

long CFVModuleHandler::ReadModules(CNDRX& c, long fullFormat, int wpkDefault) {
    c.MainChunk();
    c.FirstItem();
    while (FindChunk(c, "module")) {
        const std::string name = c.GetString(1) ? c.GetString(1) : "";
        const char* module = name.c_str();
        if (!c.EnterChunk()) {
            // A chunk without items cannot hold the required ones.
            return UpdateLog().Error("CFVModuleHandler::ReadModuleList [module]: Unable to find Description (module: %s)",
                                     module);
        }
        c.FirstItem();
        if (!Find(c, "Description") || !c.GetString(0)) {
            return UpdateLog().Error("CFVModuleHandler::ReadModuleList [module]: Unable to find Description (module: %s)",
                                     module);
        }
        const std::string description = c.GetString(0);
        if (!Find(c, "Classname") || !c.GetString(0)) {
            return UpdateLog().Error("CFVModuleHandler::ReadModuleList [module]: Unable to find classname (module: %s)",
                                     module);
        }
        const std::string className = c.GetString(0);
        std::string packedName;
        unsigned long packedCRC = 0;
        unsigned long packedSize = 0;
        if (fullFormat) {
            if (Find(c, "PackedFile") && ParseFlag(c.GetString(0)) == 1) {
                packedName = c.GetString(1) ? c.GetString(1) : "";
                if (!ParseU32(c.GetString(3), packedCRC)) {
                    return UpdateLog().Error(
                        "CFVModuleHandler::ReadModuleList [reading PackedFile]: NormCRC string is invalid (module: %s)",
                        module);
                }
                if (!ParseU32(c.GetString(5), packedSize)) {
                    return UpdateLog().Error(
                        "CFVModuleHandler::ReadModuleList [reading PackedFile]: NormFileSize string is invalid (module: "
                        "%s)",
                        module);
                }
            }
        } else if (Find(c, "PackedFileName") && c.GetString(0)) {
            packedName = c.GetString(0);
        } else {
            packedName = "modules/" + name + (wpkDefault ? "wpk" : "zpk");
            for (char& ch : packedName) {
                if (ch == ' ') ch = '_';
            }
        }
        if (Refused("module", packedName.c_str(), module)) return 0;

        c.FirstItem();
        if (!Find(c, "Mode")) {
            return UpdateLog().Error("CFVModuleHandler::ReadModuleList [module]: Unable to find Mode (module: %s)", module);
        }
        const char* modeText = c.GetString(0);
        const long mode = modeText && !xStricmp(modeText, "NORMAL") ? 1 : modeText && !xStricmp(modeText, "INDIRECT") ? 2 : 0;
        if (!mode) {
            return UpdateLog().Error("CFVModuleHandler::ReadModuleList [module]: Mode for this module is invalid (module: %s)",
                                     module);
        }
        if (!Find(c, "MustDownload")) {
            return UpdateLog().Error("CFVModuleHandler::ReadModuleList [module]: Unable to find MustDownload (module: %s)",
                                     module);
        }
        const char* mustText = c.GetString(0);
        long forced = ParseFlag(mustText);
        if (forced < 0 && mustText && !strcmp(mustText, "1")) forced = 1;
        if (forced < 0 && mustText && !strcmp(mustText, "0")) forced = 0;
        if (forced < 0) {
            return UpdateLog().Error(
                "CFVModuleHandler::ReadModuleList [module]: MustDownload for this module is invalid (module: %s)", module);
        }
        c.ExitChunk();
        if (!AddModule(module, description.c_str(), className.c_str(), packedName.c_str(), static_cast<long>(packedSize),
                       static_cast<long>(packedCRC), mode, forced)) {
            return 0;
        }
        if (!c.NextItem()) break;
    }
    return 1;
}

long CFVModuleHandler::ReadModuleFiles(CNDRX& c, long fullFormat) {
    c.MainChunk();
    c.FirstItem();
    while (FindChunk(c, "module")) {
        const std::string name = c.GetString(1) ? c.GetString(1) : "";
        const char* module = name.c_str();
        if (c.EnterChunk()) {
            c.FirstItem();
            if (!Find(c, "Mode")) {
                return UpdateLog().Error("CFVModuleHandler::ReadModuleList [adding files]: Unable to find Mode (module: %s)",
                                         module);
            }
            const char* modeText = c.GetString(0);
            const bool indirect = modeText && !xStricmp(modeText, "INDIRECT");
            if (!indirect && !(modeText && !xStricmp(modeText, "NORMAL"))) {
                return UpdateLog().Error(
                    "CFVModuleHandler::ReadModuleList [adding files]: Type for this module is invalid (module: %s)", module);
            }
            for (long more = c.FirstItem(); more; more = c.NextItem()) {
                if (c.IsComment()) continue;
                const char* keyword = c.GetKeyword();
                if (!keyword) continue;
                if (!xStricmp(keyword, "IndFile")) {
                    if (indirect) {
                        return UpdateLog().Error(
                            "CFVModuleHandler::ReadModuleList [adding files:IndFile]: A module marked as a indirect module "
                            "contains indirect files, and this is not permitted (module: %s)",
                            module);
                    }
                    const char* fileName = c.GetString(0);
                    if (!fileName) {
                        return UpdateLog().Error(
                            "CFVModuleHandler::ReadModuleList [adding files:IndFile]: FileName string is invalid (module: %s)",
                            module);
                    }
                    if (Refused("adding files:IndFile", fileName, module)) return 0;
                    if (!AddIndirectFile(module, fileName)) return 0;
                } else if (!xStricmp(keyword, "File")) {
                    if (fullFormat) {
                        if (!ReadFullFile(c, name)) return 0;
                        continue;
                    }
                    const char* fileName = c.GetString(0);
                    if (!fileName) {
                        return UpdateLog().Error(
                            "CFVModuleHandler::ReadModuleList [adding files:File]: FileName string is invalid (module: %s)",
                            module);
                    }
                    if (Refused("adding files:File", fileName, module)) return 0;
                    if (!AddNormalFile(module, 1, fileName, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0)) return 0;
                }
            }
            c.ExitChunk();
        }
        if (!c.NextItem()) break;
    }
    return 1;
}

long CFVModuleHandler::ReadFullFile(CNDRX& c, const std::string& name) {
    const char* module = name.c_str();
    auto invalid = [&](int index) {
        return UpdateLog().Error("CFVModuleHandler::ReadModuleList [adding files:File]: %s string is invalid (module: %s)",
                                 kFileValueNames[index], module);
    };
    unsigned long numbers[12] = {};
    for (int index : {3, 5, 9, 11}) {
        if (!ParseU32(c.GetString(index), numbers[index])) return invalid(index);
    }
    for (int index : {0, 4, 1, 2, 6, 10, 7, 8}) {
        if (!c.GetString(index)) return invalid(index);
    }
    int flags[12] = {};
    for (int index : {0, 2, 4, 6, 8, 10}) {
        flags[index] = ParseFlag(c.GetString(index));
        if (flags[index] < 0) return invalid(index);
    }
    const char* normName = c.GetString(1);
    const char* packedName = c.GetString(7);
    if (Refused("adding files:File", normName, module) || Refused("adding files:File", packedName, module)) return 0;
    return AddNormalFile(module, flags[0], normName, flags[2], numbers[3], flags[4], numbers[5], flags[6], packedName,
                         flags[8], numbers[9], flags[10], numbers[11]);
}

// ---- writing ----

long CFVModuleHandler::WriteModuleList(CNDRX& container, long fullFormat) {
    if (!ValidateModuleList()) {
        KillAll();
        return 0;
    }
    container.Free();
    container.RestartMode(0);
    container.MainChunk();
    if (WriteList(container, fullFormat)) return 1;
    KillAll();
    return 0;
}

long CFVModuleHandler::WriteList(CNDRX& c, long fullFormat) {
    for (ModuleList* list : {&normalModules, &indirectModules}) {
        for (const auto& module : *list) {
            currModule = module.get();
            if (!WriteModuleList_ModuleInternal(c, fullFormat)) return 0;
        }
    }
    return WriteSideLists(c);
}

long CFVModuleHandler::WriteSideLists(CNDRX& c) {
    for (const auto& entry : restartFile) {
        if (!ndrx::NewItem(c, "restartfile", entry->fileName, entry->unpackName, Flag(entry->fullRestart ? 1 : 0))) {
            return UpdateLog().Error("CFVModuleHandler::WriteModuleList (writing to filemap): Unable to create restartfile %s",
                                     entry->fileName.c_str());
        }
    }
    if (!c.NewChunk(KSTRING, "FileFtps", KEND)) {
        return UpdateLog().Error("CFVModuleHandler::WriteModuleList (writing to filemap): Unable to create FileFtps");
    }
    for (const auto& site : ftpSites) {
        if (!ndrx::NewItem(c, "ftp", site->site, site->login, site->password, site->subDir, site->connectTimeout,
                           site->dataTimeout)) {
            return UpdateLog().Error("CFVModuleHandler::WriteModuleList (writing to filemap): Unable to create ftp %s",
                                     site->site.c_str());
        }
    }
    if (!c.ExitChunk()) {
        return UpdateLog().Error("CFVModuleHandler::WriteModuleList (writing to filemap): Unable to exit chunk");
    }
    if (!c.NewChunk(KSTRING, "Delta", KEND)) return UpdateLog().Error("CFVModuleHandler::WriteModuleList: Unable to create Delta");
    for (const auto& patch : patchFiles) {
        if (!ndrx::NewItem(c, "Patch", static_cast<long>(patch->type), patch->srcName, patch->srcCRC, patch->srcMD5,
                           patch->patchName, patch->patchCRC, patch->patchSize)) {
            return UpdateLog().Error("CFVModuleHandler::WriteModuleList: Unable to create Patch");
        }
    }
    if (!c.ExitChunk()) return UpdateLog().Error("CFVModuleHandler::WriteModuleList: Unable to exit chunk");
    return 1;
}

long CFVModuleHandler::WriteModuleList_ModuleInternal(CNDRX& c, long fullFormat) {
    if (!currModule) {
        return UpdateLog().Error("CFVModuleHandler::WriteModuleList (writing to filemap): CurrModule is NULL (module %s)",
                                 "");
    }
    const CFVModule& m = *currModule;
    const char* name = m.GetModName();
    if (!*name) {
        return UpdateLog().Error("CFVModuleHandler::WriteModuleList (writing to filemap): Modulename is NULL (module %s)",
                                 name);
    }
    if (!ndrx::NewItem(c, " ")) {
        return UpdateLog().Error(
            "CFVModuleHandler::WriteModuleList (writing to filemap): Unable to create empty item (module %s)", name);
    }
    if (!c.NewChunk(KSTRING, "module", KSTRING, name, KEND)) {
        return UpdateLog().Error("CFVModuleHandler::WriteModuleList (writing to filemap): Unable to create module %s", name);
    }
    if (!ndrx::NewItem(c, "Description", m.GetModDesc())) {
        return UpdateLog().Error("CFVModuleHandler::WriteModuleList (writing to filemap): Unable to add description (module %s)",
                                 name);
    }
    if (!ndrx::NewItem(c, "Classname", m.GetModClassName())) {
        return UpdateLog().Error("CFVModuleHandler::WriteModuleList (writing to filemap): Unable to add classname (module %s)",
                                 name);
    }
    long packedWritten = 1;
    if (fullFormat && m.GetModPackedFileSize() != 0) {
        const unsigned long crc = m.GetModPackedFileCRC();
        const unsigned long size = static_cast<unsigned long>(m.GetModPackedFileSize());
        packedWritten = ndrx::NewItem(c, "PackedFile", "TRUE", m.GetModPackedFileName(), "TRUE", crc, "TRUE", size, "FALSE",
                                      m.GetModPackedFileName(), "FALSE", crc, "FALSE", size);
    } else if (!fullFormat && *m.GetModPackedFileName()) {
        packedWritten = ndrx::NewItem(c, "PackedFileName", m.GetModPackedFileName());
    }
    if (!packedWritten) {
        return UpdateLog().Error("CFVModuleHandler::WriteModuleList (writing to filemap): Unable to add type (module %s)",
                                 name);
    }
    const long mode = m.GetModMode();
    if ((mode != 1 && mode != 2) || !ndrx::NewItem(c, "Mode", mode == 1 ? "Normal" : "Indirect")) {
        return UpdateLog().Error(
            "CFVModuleHandler::WriteModuleList (writing to filemap): Unable to add modulemode, it has a invalid value "
            "(module %s)",
            name);
    }
    const long forced = m.GetModForceDownload();
    if ((forced != 0 && forced != 1) || !ndrx::NewItem(c, "MustDownload", Flag(forced))) {
        return UpdateLog().Error(
            "CFVModuleHandler::WriteModuleList (writing to filemap): Unable to add mustdownload flag (module %s)", name);
    }
    if (!m.normFiles.empty() && !ndrx::NewItem(c, " ")) {
        return UpdateLog().Error(
            "CFVModuleHandler::WriteModuleList (writing to %s): Unable to create empty item (module filemap)", name);
    }
    for (const auto& file : m.normFiles) {
        const CFVNormFile& f = *file;
        long written;
        if (fullFormat) {
            const long hn = f.GetNormNameState(), hc = f.GetNormCRCState(), hs = f.GetNormFileSizeState();
            const long hpn = f.GetPackedNameState(), hpc = f.GetPackedCRCState(), hps = f.GetPackedFileSizeState();
            written = ndrx::NewItem(c, "File", Flag(hn), hn == 1 ? f.GetNormName() : "", Flag(hc),
                                    hc == 1 ? f.GetNormCRC() : 0ul, Flag(hs), hs == 1 ? f.GetNormFileSize() : 0ul,
                                    Flag(hpn), hpn == 1 ? f.GetPackedName() : "", Flag(hpc),
                                    hpc == 1 ? f.GetPackedCRC() : 0ul, Flag(hps), hps == 1 ? f.GetPackedFileSize() : 0ul);
        } else {
            written = ndrx::NewItem(c, "File", f.GetNormNameState() == 1 ? f.GetNormName() : "");
        }
        if (!written) {
            return UpdateLog().Error("CFVModuleHandler::WriteModuleList (writing to %s): Unable to add file (module filemap)",
                                     name);
        }
    }
    if (!m.indFiles.empty() && !ndrx::NewItem(c, " ")) {
        return UpdateLog().Error(
            "CFVModuleHandler::WriteModuleList (writing to %s): Unable to create empty item (module filemap)", name);
    }
    for (const auto& file : m.indFiles) {
        if (!ndrx::NewItem(c, "IndFile", file->GetFileName())) {
            return UpdateLog().Error(
                "CFVModuleHandler::WriteModuleList (writing to %s): Unable to add IndFile (module filemap)", name);
        }
    }
    if (!c.ExitChunk()) {
        return UpdateLog().Error("CFVModuleHandler::WriteModuleList (writing to %s): Unable to exit chunk (module filemap)",
                                 name);
    }
    return 1;
}
