/*
 * Stores texts by key in named lists and answers lookups with the references between texts filled
 * in. A manager lookup lower-cases the list name, asks the global list and then the named one, and
 * hands the text to Compile, which runs RecursiveCompile over it when it contains a '<'. A
 * reference that gets expanded goes back through Lookup, so it follows the same order of lists as
 * the first key. A list comes into being when its name is first used, even by a read. The
 * bracketed text form carries primary texts alone.
 */
#include "basekit/resources/stringlist.h"

#include <algorithm>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/formats/xstring.h"

namespace ResourceStrings {
namespace {

ZR_MODULE_LOG(Logger, "resource.stringlistmanager")

std::string Lower(std::string text) {
    MakeLower(text);
    return text;
}

} // namespace

// ---------------------------------------------------------------- StringList

void StringList::Set(Map& map, std::string&& key, std::string&& text) {
    if (key.empty()) return;
    map[std::move(key)] = std::move(text);
}

std::string StringList::Get(Map& map, const std::string& key) {
    if (!key.empty()) {
        auto it = map.find(key);
        if (it != map.end()) return it->second;
    }
    // Set refuses empty keys, so the text found here is empty. The entry that operator[] adds does
    // count: after a missed lookup IsEmpty is false and ToString writes "[][]" for it.
    return map[std::string()];
}

void StringList::SetString(std::string key, std::string text) {
    Set(m_strings, std::move(key), std::move(text));
}

void StringList::SetSecondString(std::string key, std::string text) {
    Set(m_secondStrings, std::move(key), std::move(text));
}

std::string StringList::GetString(std::string key) { return Get(m_strings, key); }

std::string StringList::GetSecondString(std::string key) { return Get(m_secondStrings, key); }

StringList StringList::Merge(const StringList& other) const {
    StringList merged;
    merged.m_strings = m_strings;
    for (const auto& entry : other.m_strings) {
        // operator[] adds a missing key with an empty text, so missing and empty entries are
        // filled by the same test. Second texts are not merged.
        std::string& text = merged.m_strings[entry.first];
        if (text.empty()) text = entry.second;
    }
    return merged;
}

std::string StringList::ToString() const {
    std::string text;
    for (const auto& entry : m_strings) {
        text += '[';
        text += entry.first;
        text += "][";
        text += entry.second;
        text += ']';
    }
    return text;
}

// For "[k][t]" the four searches stop at 0, 2, 3 and 5, giving key "k", text "t" and the next
// start 6. Characters between the brackets of a pair are skipped.
bool StringList::FromString(std::string text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t keyOpen = text.find('[', pos);
        if (keyOpen == std::string::npos) return false;
        size_t keyClose = text.find(']', keyOpen + 1);
        if (keyClose == std::string::npos) return false;
        size_t valueOpen = text.find('[', keyClose + 1);
        if (valueOpen == std::string::npos) return false;
        size_t valueClose = text.find(']', valueOpen + 1);
        if (valueClose == std::string::npos) return false;
        SetString(text.substr(keyOpen + 1, keyClose - keyOpen - 1),
                  text.substr(valueOpen + 1, valueClose - valueOpen - 1));
        pos = valueClose + 1;
    }
    return true;
}

// --------------------------------------------------------- StringListManager

StringListManager& StringListManager::GetSharedInstance() {
    static StringListManager manager;
    return manager;
}

void StringListManager::Clear() { m_lists.clear(); }

// References into a std::map stay valid when other entries are added, so callers may hold one list
// while this creates another.
StringList& StringListManager::List(const std::string& lowerName) { return m_lists[lowerName]; }

void StringListManager::SetString(const std::string& key, const std::string& text,
                                  const std::string& listName) {
    List(Lower(listName)).SetString(key, text);
}

void StringListManager::SetSecondString(const std::string& key, const std::string& text,
                                        const std::string& listName) {
    List(Lower(listName)).SetSecondString(key, text);
}

std::string StringListManager::Lookup(const std::string& key, const std::string& lowerName,
                                      bool second) {
    StringList& global = List(std::string());
    std::string text = second ? global.GetSecondString(key) : global.GetString(key);
    if (!text.empty()) return text;
    StringList& list = List(lowerName);
    return second ? list.GetSecondString(key) : list.GetString(key);
}

std::string StringListManager::GetString(const std::string& key, const std::string& listName) {
    std::string name = Lower(listName);
    // Passing the key puts it on the path of keys being expanded, so a text that refers to itself
    // is caught at the first reference.
    return Compile(Lookup(key, name, false), name, &key);
}

std::string StringListManager::GetSecondString(const std::string& key,
                                               const std::string& listName) {
    std::string name = Lower(listName);
    // No key is passed because references resolve to primary texts: the second text of "K" may
    // contain "<K>" and gets the primary text there, which is no cycle.
    return Compile(Lookup(key, name, true), name, nullptr);
}

StringList StringListManager::GetStringList(const std::string& listName) {
    StringList& global = List(std::string());
    // The named list wins here, while Lookup lets the global list win. The texts are copied with
    // their references unexpanded.
    return List(Lower(listName)).Merge(global);
}

std::string StringListManager::ToString() const {
    std::string text;
    for (const auto& list : m_lists) {
        text += '[';
        text += list.first;
        text += "][";
        text += list.second.ToString();
        text += ']';
    }
    return text;
}

// Adds to the lists already held and does not clear them first; a key that is present gets the new
// text.
bool StringListManager::FromString(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nameOpen = text.find('[', pos);
        if (nameOpen == std::string::npos) return false;
        size_t nameClose = text.find(']', nameOpen + 1);
        if (nameClose == std::string::npos) return false;
        std::string name = Lower(text.substr(nameOpen + 1, nameClose - nameOpen - 1));

        // An empty list is written as "[name][]"; without this check its
        // name would take the entries of the list that follows it.
        size_t next = text.find('[', nameClose + 1);
        if (next != std::string::npos && next + 1 < text.size() && text[next + 1] == ']') {
            List(name);
            pos = next + 2;
            continue;
        }

        size_t listOpen = text.find("[[", nameClose + 1);
        if (listOpen == std::string::npos) return false;
        size_t listClose = text.find("]]", listOpen + 2);
        if (listClose == std::string::npos) return false;
        // The range keeps the inner brackets: in "[a][[k][t]]" listOpen is 3 and listClose is 9,
        // so the 6 characters from 4 on, "[k][t]", go to the list.
        List(name).FromString(text.substr(listOpen + 1, listClose - listOpen));
        pos = listClose + 2;
    }
    return true;
}

// ------------------------------------------------------ reference expansion

struct StringListManager::CompileState {
    std::string output;
    size_t limit = 0;
    std::vector<std::string> path;  // keys being expanded, outermost first
    int references = 0;
    bool full = false;
    bool reported = false;

    // Once the limit would be passed, the piece is cut to the room left and later calls add
    // nothing. With limit 10 and 8 bytes written, a piece of 5 adds 2 and sets full. Output that
    // ends exactly at the limit is not full.
    void Append(const std::string& text, size_t from, size_t count) {
        if (full) return;
        count = std::min(count, text.size() - from);
        if (output.size() + count > limit) {
            count = limit - output.size();
            full = true;
        }
        output.append(text, from, count);
    }
};

std::string StringListManager::Compile(const std::string& text, const std::string& lowerName,
                                       const std::string* key) {
    if (text.find('<') == std::string::npos) return text;
    CompileState state;
    // A text that is itself longer than the cap raises the limit to its own size, so its length
    // alone does not get it cut.
    state.limit = std::max(kMaxCompiledLength, text.size());
    if (key != nullptr) state.path.push_back(*key);
    RecursiveCompile(text, lowerName, state);
    if (state.full) {
        Logger().Error("Compile: text of \"%s\" in list \"%s\" cut at %zu bytes",
                       key != nullptr ? key->c_str() : "", lowerName.c_str(), state.limit);
    }
    return std::move(state.output);
}

void StringListManager::RecursiveCompile(const std::string& text, const std::string& lowerName,
                                         CompileState& state) {
    size_t pos = 0;
    while (pos < text.size() && !state.full) {
        size_t open = text.find('<', pos);
        if (open == std::string::npos) break;
        // An escaped '<' loses its backslash and stays literal: "a\<b" gives "a<b". The test open
        // > pos keeps the check from looking at a character already consumed.
        if (open > pos && text[open - 1] == '\\') {
            state.Append(text, pos, open - 1 - pos);
            state.Append(text, open, 1);
            pos = open + 1;
            continue;
        }
        size_t close = text.find('>', open + 1);
        // A '<' without a '>' is plain text; the append after the loop copies it with the rest.
        if (close == std::string::npos) break;
        state.Append(text, pos, open - pos);
        pos = close + 1;

        std::string key = text.substr(open + 1, close - open - 1);
        const char* refused = nullptr;
        // Just the keys on the current path are refused, so "<A><A>" expands twice while A inside
        // A does not. Letter case counts in keys.
        if (std::find(state.path.begin(), state.path.end(), key) != state.path.end()) {
            refused = "leads back to itself";
        } else if (state.path.size() >= static_cast<size_t>(kMaxReferenceDepth)) {
            refused = "is nested too deeply";
        } else if (state.references >= kMaxReferences) {
            refused = "is one too many";
        }
        if (refused != nullptr) {
            // One log line per Compile call is enough, however many references are refused.
            if (!state.reported) {
                Logger().Error("Compile: reference <%s> in list \"%s\" %s; left as it stands",
                               key.c_str(), lowerName.c_str(), refused);
                state.reported = true;
            }
            state.Append(text, open, close + 1 - open);
            continue;
        }
        // This count covers the whole expansion and does not go down on return. It bounds texts
        // that fan out widely without nesting deeply.
        ++state.references;
        // An unknown key gives an empty text, so its reference vanishes from the output.
        std::string referenced = Lookup(key, lowerName, false);
        state.path.push_back(std::move(key));
        RecursiveCompile(referenced, lowerName, state);
        state.path.pop_back();
    }
    if (pos < text.size()) state.Append(text, pos, text.size() - pos);
}

} // namespace ResourceStrings
