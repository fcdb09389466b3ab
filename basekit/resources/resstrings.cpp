// The texts of a resource file: its string files and its own "Strings"
// chunk, kept in the shared string-list manager under the file's path.
#include "basekit/resources/stringlist.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/resources/resdata.h"
#include "basekit/resources/resdatadetail.h"

using resdata::Logger;

// String files come first and the file's own chunk second. Both write to the list named fileName_,
// where a later text replaces an earlier one, so the own chunk's text wins when both have a key.
long CResData::SetupStrings() {
    if (!LoadStringFiles()) return Logger().Error("Unable to load stringsfiles");
    return AddStringsFromStringsChunk(*this);
}

long CResData::LoadStringFiles() {
    // A resource file without this chunk has no string files to load, which counts as success.
    if (!FindRootChunk("StringFiles") || !EnterChunk()) return 1;
    for (long more = FirstItem(); more; more = NextItem(0)) {
        if (IsComment()) continue;
        const char* path = GetString(0);
        if (!path || !*path) continue;
        if (!LoadStringFile(path)) return Logger().Error("Unable to load stringsfile: \"%s\"", path);
    }
    ExitChunk();
    return 1;
}

// The string file is imported into a CNDRX of its own, so this object keeps its place in
// "StringFiles" while LoadStringFiles walks it. The entries still go to this database's list and
// id table.
long CResData::LoadStringFile(const char* path) {
    CNDRX source;
    std::string text;
    unsigned long size = 0;
    // size is the length of the file as stored, before unscrambling; an empty file is an error.
    if (!xFileExists(path) || !ReadUnscrambled(path, text, &size) || size == 0 || !source.Import(text.c_str(), -1)) {
        return Logger().Error("Unable to load stringsfile: \"%s\"", path);
    }
    return AddStringsFromStringsChunk(source);
}

long CResData::AddStringsFromStringsChunk(CNDRX& source) {
    // source can be this database itself, so its restart mode is put back on both ways out.
    const long restartMode = source.GetRestartMode();
    source.RestartMode(1);
    source.MainChunk();
    if (!source.FindSubChunk("Strings") || !source.EnterChunk()) {
        source.RestartMode(restartMode);
        return 1;
    }
    ResourceStrings::StringListManager& strings = ResourceStrings::StringListManager::GetSharedInstance();
    long result = 1;
    for (long more = source.FirstItem(); more; more = source.NextItem(0)) {
        if (source.IsComment()) continue;
        const char* key = source.GetKeyword();
        long id = 0;
        const char* text = source.GetString(1);
        // Leaving the loop by break lets the chunk be left and the restart mode restored below.
        // Entries read before the bad one stay stored.
        if (!source.GetLong(0, &id) || !text) {
            result = Logger().Error("Unable to get id/string for \"%s\"", key);
            break;
        }
        const char* second = source.GetString(2);
        // The global list (the empty name) has the last word.
        if (strings.GetString(key, "").empty()) strings.SetString(key, text, fileName_);
        // An entry without a second text stores "", which also replaces a second text that a
        // string file gave for the key.
        if (strings.GetSecondString(key, "").empty()) strings.SetSecondString(key, second ? second : "", fileName_);
        // emplace keeps the first key of an id: if a string file maps 5 to "A" and the own chunk
        // maps 5 to "B", id 5 still leads to "A".
        stringKeys_.emplace(id, key);
    }
    source.ExitChunk();
    source.RestartMode(restartMode);
    return result;
}

std::string CResData::Text(long id, bool second) {
    auto found = stringKeys_.find(id);
    if (found == stringKeys_.end()) return std::string();
    ResourceStrings::StringListManager& strings = ResourceStrings::StringListManager::GetSharedInstance();
    return second ? strings.GetSecondString(found->second, fileName_) : strings.GetString(found->second, fileName_);
}

// The default also replaces a text that is stored but empty, so callers cannot tell that case from
// a missing key.
std::string CResData::Text(const char* key, const char* defaultText, bool second) {
    ResourceStrings::StringListManager& strings = ResourceStrings::StringListManager::GetSharedInstance();
    const std::string k = key ? key : "";
    std::string text = second ? strings.GetSecondString(k, fileName_) : strings.GetString(k, fileName_);
    if (text.empty()) return defaultText ? defaultText : "";
    return text;
}

std::string CResData::GetResString(long id) { return Text(id, false); }

std::string CResData::GetResString(long id, const char* defaultText) {
    std::string text = Text(id, false);
    if (text.empty() && defaultText) return defaultText;
    return text;
}

std::string CResData::GetResString(const char* key, const char* defaultText) { return Text(key, defaultText, false); }

std::string CResData::GetSecondResString(long id) { return Text(id, true); }

std::string CResData::GetSecondResString(const char* key, const char* defaultText) {
    return Text(key, defaultText, true);
}
