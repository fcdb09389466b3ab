// The player's settings file: loading with the merge of the defaults,
// restoring and storing the registered objects, saving.
#include "lobbykit/config/settings.h"

#include <algorithm>

#include "basekit/foundation/process/sysservices.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"
#include "common/update/listcache.h"
#include "platform/file.h"

namespace common {

namespace {

ZR_MODULE_LOG(Logger, "common.settings")

// The merge stops this many characters before the end of the defaults.
constexpr size_t kWalkMargin = 10;
// What covers the marker of a formerly scrambled file and a little more.
constexpr size_t kScrambledPadding = 14;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A whole file, unscrambled (its marker dropped) when it was scrambled.
bool ReadPlain(const std::string& path, std::string& text, bool& scrambled) {
    if (!platform::ReadWholeFile(path, text, CResData::kMaxTextSize)) return false;
    scrambled = xIsCrypt(text.data(), text.size()) != 0;
    if (scrambled) {
        xDecrypt(text.data(), text.size());
        text.resize(text.size() - kScrambleMarkerLength);
    }
    return true;
}

// Where the body of the chunk of that name begins in the text: behind the
// first line that is its header ("{", "=" and the name alone on the line,
// blanks around them); npos when no line is.
size_t FindChunkBody(const std::string& text, const std::string& name) {
    for (size_t start = 0; start < text.size();) {
        size_t end = start;
        while (end < text.size() && !IsLineEnd(text[end])) ++end;
        size_t p = start;
        while (p < end && IsBlank(text[p])) ++p;
        bool header = p < end && text[p++] == '{';
        while (header && p < end && IsBlank(text[p])) ++p;
        header = header && p < end && text[p++] == '=';
        while (header && p < end && IsBlank(text[p])) ++p;
        size_t last = end;
        while (last > p && IsBlank(text[last - 1])) --last;
        if (header && text.compare(p, last - p, name) == 0) {
            if (end < text.size() && text[end] == '\r') ++end;
            if (end < text.size() && text[end] == '\n') ++end;
            return end;
        }
        start = end + 1;
    }
    return std::string::npos;
}

// One chunk of the defaults: from its "{" to its "}", its name and where
// its header line ends (the line feed, or the end of the text).
struct DefaultsChunk {
    size_t open;
    size_t close;
    size_t headerEnd;
    std::string name;
    bool crlf;  // the header line ends with CR LF
};

bool NextDefaultsChunk(const std::string& defaults, size_t from, DefaultsChunk& chunk) {
    chunk.open = defaults.find('{', from);
    const size_t equals = chunk.open == std::string::npos ? chunk.open : defaults.find('=', chunk.open);
    chunk.close = chunk.open == std::string::npos ? chunk.open : defaults.find('}', chunk.open);
    if (equals == std::string::npos || chunk.close == std::string::npos) return false;
    size_t nameStart = equals + 1;
    while (nameStart < defaults.size() && defaults[nameStart] == ' ') ++nameStart;
    chunk.headerEnd = std::min(defaults.find('\n', nameStart), defaults.size());
    size_t nameEnd = chunk.headerEnd;
    chunk.crlf = nameEnd > nameStart && defaults[nameEnd - 1] == '\r';
    if (chunk.crlf) --nameEnd;
    while (nameEnd > nameStart && IsBlank(defaults[nameEnd - 1])) --nameEnd;
    chunk.name = defaults.substr(nameStart, nameEnd - nameStart);
    return true;
}

// Inserts, before the "}" of the settings chunk whose body starts at
// body, the item lines of the defaults chunk whose name (the first run of
// letters of the line) does not occur in the settings from body on.
void MergeItems(std::string& settings, size_t body, const std::string& defaults, const DefaultsChunk& chunk) {
    const size_t insertAt = settings.find('}', body);
    if (insertAt == std::string::npos) return;  // a chunk without end takes nothing
    for (size_t p = chunk.headerEnd; p < chunk.close;) {
        if (!IsLetter(defaults[p])) {
            ++p;
            continue;
        }
        size_t runEnd = p;
        while (runEnd < chunk.close && IsLetter(defaults[runEnd])) ++runEnd;
        if (runEnd >= chunk.close) return;
        const size_t lineFeed = defaults.find('\n', p);
        const size_t lineEnd = std::min(lineFeed, chunk.close);
        if (settings.find(defaults.data() + p, body, runEnd - p) == std::string::npos) {
            std::string line = " " + defaults.substr(p, lineEnd - p);
            // A line of CR LF text keeps its CR as its end; any other gets
            // a line feed, so the chunk's "}" stays on a line of its own.
            if (line.back() != '\r') line += '\n';
            settings.insert(insertAt, line);
        }
        if (lineFeed >= chunk.close) return;
        p = lineFeed + 1;
    }
}

// The settings text with what the defaults add.
void Merge(std::string& settings, const std::string& defaults) {
    DefaultsChunk chunk;
    for (size_t pos = 0; pos + kWalkMargin < defaults.size() && NextDefaultsChunk(defaults, pos, chunk);
         pos = chunk.close + 1) {
        const size_t body = FindChunkBody(settings, chunk.name);
        if (body != std::string::npos) {
            MergeItems(settings, body, defaults, chunk);
            continue;
        }
        // A new chunk starts on a line of its own.
        if (!settings.empty() && !IsLineEnd(settings.back())) settings += chunk.crlf ? "\r\n" : "\n";
        settings.append(defaults, chunk.open, chunk.close - chunk.open + 1);
    }
}

}  // namespace

Settings& Settings::Instance() {
    static Settings settings;
    return settings;
}

bool Settings::SettingsFileMerger(const std::string& settingsFile, const std::string& defaultsFile) {
    std::string defaults, settings;
    bool defaultsScrambled = false, settingsScrambled = false;
    if (!ReadPlain(defaultsFile, defaults, defaultsScrambled)) {
        return Logger().Error("SettingsFileMerger: Unable to read (%s).", defaultsFile.c_str());
    }
    if (!ReadPlain(settingsFile, settings, settingsScrambled)) {
        return Logger().Error("SettingsFileMerger: Unable to read (%s).", settingsFile.c_str());
    }
    Merge(settings, defaults);
    if (settingsScrambled) settings.append(kScrambledPadding, ' ');
    if (listcache::Replace(settingsFile, reinterpret_cast<const unsigned char*>(settings.data()), settings.size()) !=
        listcache::ReplaceResult::kOk) {
        return Logger().Error("SettingsFileMerger: Unable to write (%s).", settingsFile.c_str());
    }
    return true;
}

bool Settings::Load(std::string settingsFile, std::string defaultsFile) {
    settingsFile_ = std::move(settingsFile);
    defaultsFile_ = std::move(defaultsFile);
    firstLoad_ = !xFileExists(settingsFile_.c_str());
    if (firstLoad_) {
        xCopyFile(settingsFile_.c_str(), defaultsFile_.c_str());
    } else if (!SettingsFileMerger(settingsFile_, defaultsFile_)) {
        Logger().Error("Load: Error during settings files merge.");
    }
    container_.Free();
    if (!container_.Load(settingsFile_.c_str())) return true;
    for (Serializable* object : objects_) {
        if (!Restore(object)) return false;
    }
    return true;
}

bool Settings::Save() {
    if (settingsFile_.empty()) return false;
    for (Serializable* object : objects_) {
        if (!Store(object)) return false;
    }
    return WriteFile();
}

bool Settings::Save(Serializable* object) {
    if (settingsFile_.empty() || !object || !Store(object)) return false;
    return WriteFile();
}

bool Settings::Add(Serializable* object) {
    if (!object || std::find(objects_.begin(), objects_.end(), object) != objects_.end()) return false;
    objects_.push_back(object);
    return Restore(object);
}

bool Settings::Remove(Serializable* object) {
    const auto found = std::find(objects_.begin(), objects_.end(), object);
    if (found == objects_.end()) return false;
    const bool stored = Store(object);
    objects_.erase(found);
    return stored;
}

bool Settings::Restore(Serializable* object) {
    container_.MainChunk();
    container_.RestartMode(1);
    container_.FirstItem();
    if (!container_.EnterChunk(object->GetChunkName().c_str(), false)) return true;
    return object->LoadFrom(container_);
}

bool Settings::Store(Serializable* object) {
    const std::string name = object->GetChunkName();
    container_.MainChunk();
    container_.RestartMode(1);
    container_.FirstItem();
    if (container_.FindSubChunk(name.c_str())) {
        container_.KillItem();
        container_.FirstItem();
    }
    if (!container_.NewChunk(KSTRING, name.c_str(), KEND)) return Logger().Error("Store: Error creating chunk.");
    return object->SaveTo(container_);
}

bool Settings::WriteFile() {
    xRemoveReadOnly(settingsFile_.c_str());
    std::string text;
    bool written = container_.ExportText(text) != 0;
    if (written) {
        if (text.size() == 1 && text[0] == '\0') {
            // Nothing in the container: where there is no settings file (its
            // first copy failed, a full disk) none is made empty.
            if (!xFileExists(settingsFile_.c_str())) return true;
            text.clear();
        }
        written = listcache::Replace(settingsFile_, reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size()) == listcache::ReplaceResult::kOk;
    }
    if (!written) return Logger().Error("Save: Error saving (%s).", settingsFile_.c_str());
    return true;
}

}  // namespace common
