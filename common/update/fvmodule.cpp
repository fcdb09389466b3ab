/*
 * Holds the values of module list entries and of download items. Each value of a file entry has a
 * presence flag that its getter and setter test through the shared helpers below, so a flag must
 * be raised with its Set...State method before the value can be stored. The RealFile methods take
 * the name from those getters and then look at the disk. A download item derives its local path
 * from the remote name.
 */
#include "common/update/fvmodule.h"

#include "basekit/foundation/files/fileutil.h"
#include "common/update/updatelog.h"

namespace {

// Only a flag of exactly 1 counts as present. The pointer refers to the entry's own string, so it
// goes stale once that name is set again or the entry is destroyed.
const char* NameOf(long have, const std::string& name, const char* what) {
    if (have == 1) return name.c_str();
    UpdateLog().Error("CFVNormFile::Get%s: value is not present", what);
    return nullptr;
}

// 0 can also be a stored value, so a caller that must tell the two apart checks the state flag
// first.
unsigned long ValueOf(long have, unsigned long value, const char* what) {
    if (have == 1) return value;
    UpdateLog().Error("CFVNormFile::Get%s: value is not present", what);
    return 0;
}

long Store(long have, const char* what) {
    if (have == 1) return 1;
    return UpdateLog().Error("CFVNormFile::Set%s: value is not present", what);
}

// A null name is refused before the flag is tested, and either failure leaves the old text in
// place.
long StoreName(long have, const char* name, std::string& field, const char* what) {
    if (!name) return UpdateLog().Error("CFVNormFile::Set%s: name is NULL", what);
    if (!Store(have, what)) return 0;
    field = name;
    return 1;
}

// The values are 32 bits wide in the list files.
long StoreValue(long have, unsigned long value, unsigned long& field, const char* what) {
    if (!Store(have, what)) return 0;
    // Matters where unsigned long has 64 bits: 0x100000005 is stored as 5.
    field = value & 0xFFFFFFFFul;
    return 1;
}

} // namespace

const char* CFVNormFile::GetNormName() const { return NameOf(haveNormName, normName, "NormName"); }
unsigned long CFVNormFile::GetNormCRC() const { return ValueOf(haveNormCRC, normCRC, "NormCRC"); }
unsigned long CFVNormFile::GetNormFileSize() const { return ValueOf(haveNormFileSize, normFileSize, "NormFileSize"); }
const char* CFVNormFile::GetPackedName() const { return NameOf(havePackedName, packedName, "PackedName"); }
unsigned long CFVNormFile::GetPackedCRC() const { return ValueOf(havePackedCRC, packedCRC, "PackedCRC"); }
unsigned long CFVNormFile::GetPackedFileSize() const {
    return ValueOf(havePackedFileSize, packedFileSize, "PackedFileSize");
}

long CFVNormFile::SetNormName(const char* name) { return StoreName(haveNormName, name, normName, "NormName"); }
long CFVNormFile::SetNormCRC(unsigned long crc) { return StoreValue(haveNormCRC, crc, normCRC, "NormCRC"); }
long CFVNormFile::SetNormFileSize(unsigned long size) {
    return StoreValue(haveNormFileSize, size, normFileSize, "NormFileSize");
}
long CFVNormFile::SetPackedName(const char* name) {
    return StoreName(havePackedName, name, packedName, "PackedName");
}
long CFVNormFile::SetPackedCRC(unsigned long crc) { return StoreValue(havePackedCRC, crc, packedCRC, "PackedCRC"); }
long CFVNormFile::SetPackedFileSize(unsigned long size) {
    return StoreValue(havePackedFileSize, size, packedFileSize, "PackedFileSize");
}

// 0 means either that the entry has no name, which the getter logs, or that the check itself gave
// 0.
long CFVNormFile::RealFile_ExistsNormName() const {
    const char* name = GetNormName();
    return name ? xFileExists(name) : 0;
}

// Without a name, crc is left untouched, so use it only after a nonzero result.
long CFVNormFile::RealFile_GetNormCRC(unsigned long& crc) const {
    const char* name = GetNormName();
    return name ? xCalcFileCrc(name, crc) : 0;
}

long CFVNormFile::Realfile_ExistsPackedName() const {
    const char* name = GetPackedName();
    return name ? xFileExists(name) : 0;
}

long CFVNormFile::RealFile_GetPackedCRC(unsigned long& crc) const {
    const char* name = GetPackedName();
    return name ? xCalcFileCrc(name, crc) : 0;
}

long CFVNormFile::RealFile_GetPackedFileSize(unsigned long& size) const {
    const char* name = GetPackedName();
    return name ? xFileSize(name, &size) : 0;
}

long CFVIndFile::SetFileName(const char* fileNameIn) {
    if (!fileNameIn) return UpdateLog().Error("CFVIndFile::SetFileName: fileNameIn is NULL");
    fileName = fileNameIn;
    return 1;
}

// The lists hold unique_ptr and rule out a default copy, so a new field must be added here by
// hand. The copy has no new-game date and its GetModNewGameUntil gives 0.
CFVModule::CFVModule(const CFVModule& other)
    : name(other.name),
      description(other.description),
      className(other.className),
      packedFileName(other.packedFileName),
      mode(other.mode),
      forcedDownload(other.forcedDownload),
      validState(other.validState),
      packedFileSize(other.packedFileSize),
      packedFileCRC(other.packedFileCRC) {}

// An unnamed module equals nothing, not even itself.
bool CFVModule::operator==(const CFVModule& other) const {
    return !name.empty() && !other.name.empty() && name == other.name;
}

// Text that SetDate rejects also switches off a date set earlier.
void CFVModule::SetModNewGameUntil(const char* text) {
    hasNewGameUntil = newGameUntil.SetDate(text) != 0;
}

// The date itself no longer counts: with 10 May set, 9 May gives 1 and 10 May gives 0.
long CFVModule::GetModNewGameUntil() const {
    if (!hasNewGameUntil) return 0;
    const BDate today;
    return today < newGameUntil ? 1 : 0;
}

// Overwrites the unpack name, so a differing one must be set after this call.
void SFVersionDownloadItem::SetNormalFileName(const char* name) {
    normalFileName = name ? name : "";
    unpackFileName = normalFileName;
}

// "games/a.cab" stays as it is for the remote name and becomes "download\games\a.cab" locally.
// Null leaves the remote name empty, which makes the item's int conversion give 0.
void SFVersionDownloadItem::SetPackedFileName(const char* name) {
    remotePackedFileName = name ? name : "";
    destinationPackedFileName = "download\\" + remotePackedFileName;
    for (char& c : destinationPackedFileName) {
        if (c == '/') c = '\\';
    }
}
