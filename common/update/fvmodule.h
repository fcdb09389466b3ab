#pragma once
// The entries of a module list: one module (CFVModule) with its own files
// (CFVNormFile) and the shared files it takes from an indirect module
// (CFVIndFile), and one file to download and unpack (SFVersionDownloadItem).
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/formats/datetime.h"
#include "common/export.h"

// One "File" entry: six values, each with a presence flag (1 = present).
class COMMON_API CFVNormFile {
public:
    CFVNormFile() = default;
    CFVNormFile(const CFVNormFile&) = default;
    CFVNormFile& operator=(const CFVNormFile&) = default;
    virtual ~CFVNormFile() = default;

    long GetNormNameState() const { return haveNormName; }
    long GetNormCRCState() const { return haveNormCRC; }
    long GetNormFileSizeState() const { return haveNormFileSize; }
    long GetPackedNameState() const { return havePackedName; }
    long GetPackedCRCState() const { return havePackedCRC; }
    long GetPackedFileSizeState() const { return havePackedFileSize; }
    void SetNormNameState(long state) { haveNormName = state; }
    void SetNormCRCState(long state) { haveNormCRC = state; }
    void SetNormFileSizeState(long state) { haveNormFileSize = state; }
    void SetPackedNameState(long state) { havePackedName = state; }
    void SetPackedCRCState(long state) { havePackedCRC = state; }
    void SetPackedFileSizeState(long state) { havePackedFileSize = state; }

    // Getters of an absent value log and return 0 (names: null); setters of
    // an absent value log and store nothing.
    const char* GetNormName() const;
    unsigned long GetNormCRC() const;
    unsigned long GetNormFileSize() const;
    const char* GetPackedName() const;
    unsigned long GetPackedCRC() const;
    unsigned long GetPackedFileSize() const;
    long SetNormName(const char* name);
    long SetNormCRC(unsigned long crc);
    long SetNormFileSize(unsigned long size);
    long SetPackedName(const char* name);
    long SetPackedCRC(unsigned long crc);
    long SetPackedFileSize(unsigned long size);

    // The file on disk under the normal or packed name.
    long RealFile_ExistsNormName() const;
    long RealFile_GetNormCRC(unsigned long& crc) const;
    long Realfile_ExistsPackedName() const;
    long RealFile_GetPackedCRC(unsigned long& crc) const;
    long RealFile_GetPackedFileSize(unsigned long& size) const;

private:
    long haveNormName = 0;
    long haveNormCRC = 0;
    long haveNormFileSize = 0;
    long havePackedName = 0;
    long havePackedCRC = 0;
    long havePackedFileSize = 0;
    std::string normName;
    unsigned long normCRC = 0;
    unsigned long normFileSize = 0;
    std::string packedName;
    unsigned long packedCRC = 0;
    unsigned long packedFileSize = 0;
};

// One "IndFile" entry.
class COMMON_API CFVIndFile {
public:
    CFVIndFile() = default;
    virtual ~CFVIndFile() = default;
    long SetFileName(const char* fileNameIn);
    const char* GetFileName() const { return fileName.c_str(); }

private:
    std::string fileName;
};

class COMMON_API CFVModule {
public:
    CFVModule() = default;
    // Copies the module's own values; neither file list nor the date.
    CFVModule(const CFVModule& other);
    CFVModule& operator=(const CFVModule&) = delete;
    virtual ~CFVModule() = default;

    // Both names set and equal, case-sensitively.
    bool operator==(const CFVModule& other) const;

    const char* GetModName() const { return name.c_str(); }
    const char* GetModDesc() const { return description.c_str(); }
    const char* GetModClassName() const { return className.c_str(); }
    const char* GetModPackedFileName() const { return packedFileName.c_str(); }
    long GetModMode() const { return mode; }
    long GetModForceDownload() const { return forcedDownload; }
    long GetModValidState() const { return validState; }
    long GetModPackedFileSize() const { return packedFileSize; }
    unsigned long GetModPackedFileCRC() const { return packedFileCRC; }
    // Nonzero while today is earlier than the new-game-until date.
    long GetModNewGameUntil() const;

    void SetModName(const char* text) { name = text ? text : ""; }
    void SetModDesc(const char* text) { description = text ? text : ""; }
    void SetModClassName(const char* text) { className = text ? text : ""; }
    void SetModPackedFileName(const char* text) { packedFileName = text ? text : ""; }
    void SetModMode(long value) { mode = value; }
    void SetModForceDownload(long value) { forcedDownload = value; }
    void SetModValidState(long value) { validState = value; }
    // Values of 0 or less leave the size as it is.
    void SetModPackedFileSize(long value) {
        if (value > 0) packedFileSize = value;
    }
    void SetModPackedFileCRC(unsigned long value) { packedFileCRC = value & 0xFFFFFFFFul; }
    void SetModNewGameUntil(const char* text);

    std::vector<std::unique_ptr<CFVNormFile>> normFiles;
    std::vector<std::unique_ptr<CFVIndFile>> indFiles;

private:
    std::string name;
    std::string description;
    std::string className;
    std::string packedFileName;
    long mode = 0;
    long forcedDownload = 0;
    long validState = 0;
    long packedFileSize = 0;
    unsigned long packedFileCRC = 0;
    bool hasNewGameUntil = false;
    BDate newGameUntil;
};

// One file to download and unpack.
struct COMMON_API SFVersionDownloadItem {
    long normalCRC = 0;
    long normalSize = 0;
    long packedCRC = 0;
    long packedSize = 0;

    // Also sets the unpack name to the same text.
    void SetNormalFileName(const char* name);
    void SetUnpackFileName(const char* name) { unpackFileName = name ? name : ""; }
    // The destination is "download\" + name with every "/" as "\".
    void SetPackedFileName(const char* name);
    const char* GetNormalFileName() const { return normalFileName.c_str(); }
    const char* GetUnpackFileName() const { return unpackFileName.c_str(); }
    const char* GetRemotePackedFileName() const { return remotePackedFileName.c_str(); }
    const char* GetDestinationPackedFileName() const { return destinationPackedFileName.c_str(); }

    bool operator==(const SFVersionDownloadItem& other) const { return normalFileName == other.normalFileName; }
    operator int() const { return !normalFileName.empty() && !remotePackedFileName.empty(); }

private:
    std::string normalFileName;
    std::string unpackFileName;
    std::string remotePackedFileName;
    std::string destinationPackedFileName;
};
