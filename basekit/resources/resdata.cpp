// The resource database: loading, the setup of the tables, defines, values,
// flag and key expressions and the archives of a resource file.
#include "basekit/resources/resdata.h"

#include <cstring>

#include "basekit/resources/virtualfilemanager.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/resources/resdatadetail.h"

using resdata::Logger;

// The log is made on the first call, so it does not depend on the order in which static objects
// are initialised.
const zr::log::Log& resdata::Logger() {
    static const zr::log::Log& log = zr::log::Log::MakeModuleLog("gui.control.resdata");
    return log;
}

namespace {

// The defines every database knows before its own.
const struct {
    const char* name;
    long id;
} kBuiltInDefines[] = {
    {"IDS_NONE", 0}, {"IDB_NONE", 0}, {"IDP_NONE", 0}, {"IDG_NONE", 0}, {"IDL_NONE", 0}, {"XCNTRL_CLOSE", 1002},
};

// The chunks whose content lives in the tables after a successful setup.
const char* const kChunksMovedToTables[] = {"Defines", "Strings", "Values", "Bitmaps", "Animations"};

} // namespace

// Clearing the list makes a second call harmless, since each path is closed once for each time it
// was recorded.
void CResData::Owned::CloseArchives() {
    for (const std::string& path : archives) VirtualFileManager::Instance().CloseArchive(path);
    archives.clear();
}

CResData::CResData() : owned_(std::make_shared<Owned>()) {}

// The tables are copied, but owned_ is shared: archives opened by one database stay open as long
// as a copy still holds the same Owned.
CResData::CResData(const CResData& other)
    : CNDRX(other),
      defines_(other.defines_),
      names_(other.names_),
      values_(other.values_),
      stringKeys_(other.stringKeys_),
      owned_(other.owned_),
      fileName_(other.fileName_) {}

CResData& CResData::operator=(const CResData& other) {
    if (this == &other) return *this;
    CNDRX::operator=(other);
    defines_ = other.defines_;
    names_ = other.names_;
    values_ = other.values_;
    stringKeys_ = other.stringKeys_;
    owned_ = other.owned_;
    fileName_ = other.fileName_;
    return *this;
}

CResData::~CResData() { Free(); }

// A missing file or failed preprocessing returns before Import, so the tables loaded earlier
// survive. Once Import has started they are gone, even if it fails.
long CResData::Load(const char* fileName) {
    if (!fileName || !xFileExists(fileName)) {
        return Logger().Error("CResData::Load - Could not find \"%s\".", fileName ? fileName : "");
    }
    fileName_ = fileName;
    std::string text;
    if (!PreprocessFile(fileName, text)) {
        return Logger().Error("CResData::Load - Preprocessing of \"%s\" failed.", fileName);
    }
    if (!Import(text.c_str())) return Logger().Error("CResData::Load - Import failed (%s)", fileName);
    return 1;
}

// Old content is freed first, which keeps entries of two files from mixing. When a setup step
// fails, what the earlier steps stored is not rolled back here.
long CResData::Import(const char* text) {
    Free();
    if (!text || !CNDRX::Import(text, -1)) return 0;
    return SetupResources();
}

long CResData::Free() {
    CNDRX::Free();
    values_.clear();
    names_.clear();
    defines_.clear();
    stringKeys_.clear();
    // The last copy releases the media records and closes the archives.
    owned_ = std::make_shared<Owned>();
    return 1;
}

// Runs the setup steps in a fixed order and stops at the first that returns 0, which makes Import
// and Load fail. Archives are opened before fonts, bitmaps, animations and cursors are loaded, and
// defines are stored before the strings and values are set up.
long CResData::SetupResources() {
    RestartMode(0);
    MainChunk();
    using Step = long (CResData::*)();
    static const Step kSteps[] = {
        &CResData::LoadArchives, &CResData::SetupDefines,   &CResData::SetupStrings, &CResData::SetupValues,
        &CResData::LoadFonts,    &CResData::LoadBitmaps,    &CResData::LoadAnimations, &CResData::SetupDefaults,
        &CResData::LoadColors,   &CResData::LoadCursors,
    };
    for (Step step : kSteps) {
        if (!(this->*step)()) return 0;
    }
    MainChunk();
    RestartMode(1);
    // Only after all steps have succeeded are the source chunks removed, because the steps read
    // from them. Each pass goes back to the main chunk, and a chunk the file does not have is
    // passed over.
    for (const char* name : kChunksMovedToTables) {
        MainChunk();
        if (FirstItem() && FindSubChunk(name)) KillItem();
    }
    MainChunk();
    return 1;
}

// Starts from the main chunk, so it works wherever the previous step stopped. The chunk found is
// only made current; the caller still has to enter it.
bool CResData::FindRootChunk(const char* name) {
    MainChunk();
    return FirstItem() && FindSubChunk(name);
}

// For the module "gui" and the language "de", a Module item opens "data/gui.wpk" and a
// LanguageModule item "language/_de/data/gui_de.wpk". A file without the chunk is fine and gives
// 1.
long CResData::LoadArchives() {
    if (!FindRootChunk("Archives") || !EnterChunk()) return 1;
    VirtualFileManager& files = VirtualFileManager::Instance();
    for (long more = FirstItem(); more; more = NextItem(0)) {
        if (IsComment() || ItemType() == 2) continue;
        const char* keyword = GetKeyword();
        const char* name = GetString(0);
        const std::string module = name ? name : "";
        std::string path;
        bool language = false;
        if (!xStricmp(keyword, "Module")) {
            path = "data/" + module + ".wpk";
        } else if (!xStricmp(keyword, "LanguageModule")) {
            const std::string iso = LanguageHandler::Instance().GetLanguageIso();
            path = "language/_" + iso + "/data/" + module + "_" + iso + ".wpk";
            language = true;
        } else {
            // Any other keyword ends the reading; archives opened up to here stay open.
            break;
        }
        // Only archives that did open are recorded, so CloseArchives does not close one this
        // database never got. A failure is logged but does not stop the load.
        if (files.OpenArchive(path, language)) {
            owned_->archives.push_back(path);
        } else {
            Logger().Error("CResData::LoadArchives: Could not load archive file %s", path.c_str());
        }
    }
    ExitChunk();
    return 1;
}

long CResData::SetupDefines() {
    // The built-in names go in before the file's own, and emplace keeps an existing key. A file
    // therefore cannot redefine IDB_NONE, and id 0 reads back as IDS_NONE, the first of its names.
    for (const auto& define : kBuiltInDefines) {
        defines_.emplace(define.name, define.id);
        names_.emplace(define.id, define.name);
    }
    if (!FindRootChunk("Defines") || !EnterChunk()) return 1;
    for (long more = FirstItem(); more; more = NextItem(0)) {
        if (IsComment()) continue;
        const char* name = GetKeyword();
        // A name of exactly kMaxDefineName characters still passes. A longer one, or a define
        // without a number, fails the whole load.
        if (std::strlen(name) > kMaxDefineName) return Logger().Error("Define name to big : \"%s\"", name);
        long id = 0;
        if (!GetLong(0, &id)) return Logger().Error("Unable to get define id for \"%s\"", name);
        defines_.emplace(name, id);
        names_.emplace(id, name);
    }
    ExitChunk();
    return 1;
}

long CResData::SetupValues() {
    if (!FindRootChunk("Values") || !EnterChunk()) return 1;
    for (long more = FirstItem(); more; more = NextItem(0)) {
        if (IsComment()) continue;
        long id = 0;
        long value = 0;
        // Both numbers are required: an item that lacks either one ends the setup with an error.
        if (!GetLong(0, &id) || !GetLong(1, &value)) {
            return Logger().Error("Unable to get id/value for \"%s\"", GetKeyword());
        }
        values_.emplace(id, value);
    }
    ExitChunk();
    return 1;
}

// When the name is unknown, the caller's id is left untouched, so a default set beforehand
// survives.
long CResData::GetResId(const char* name, long* id) {
    if (!name || !id) return 0;
    auto found = defines_.find(name);
    if (found == defines_.end()) return 0;
    *id = found->second;
    return 1;
}

std::string CResData::GetResName(long id) const {
    auto found = names_.find(id);
    return found == names_.end() ? std::string() : found->second;
}

// A missing id is logged and gives the same result as a stored 0, so callers cannot tell the two
// apart by the return value.
long CResData::GetResValue(long id) const {
    auto found = values_.find(id);
    if (found == values_.end()) return Logger().Error("No value associated with this is id(%d)", static_cast<int>(id));
    return found->second;
}

// The result is zeroed before the text is looked at, so null text leaves 0 there and not an old
// value.
long CResData::GetData(const TResData* table, const char* text, long* result) {
    if (!result) return 0;
    *result = 0;
    if (!text) return 0;
    return xTranslateDefines(text, table, result) ? 1 : 0;
}

// A missing string returns before GetData, so the flags keep what the caller put in them.
long CResData::GetResFlags(long valueIndex, long* flags) {
    const char* text = GetString(valueIndex);
    if (!text) return 0;
    return GetData(g_ResFlagDefines, text, flags);
}

// Translation writes a long, hence the detour through value before the cast. A missing string
// leaves the key alone, but once there is text the key is written even if translation fails.
long CResData::GetHotkey(long valueIndex, SpecialKey* key) {
    const char* text = GetString(valueIndex);
    if (!text || !key) return 0;
    long value = 0;
    const long ok = GetData(g_ResKeyDefines, text, &value);
    *key = static_cast<SpecialKey>(value);
    return ok;
}

// A successful call needs a matching ExitDataChunk to get back to the enclosing chunk, as
// MessageDispatcher::ReadConfig does on each path after entering.
long CResData::EnterDataChunk() { return EnterChunk("Data", true); }

long CResData::ExitDataChunk() { return ExitChunk(); }
