// Reads arbitrary text as the bracketed form of the named string tables,
// checks that the written form reads back the same, and resolves every key
// of every list with its references expanded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "basekit/resources/stringlist.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Reads "[" up to the next "]"; false when the text does not hold it.
bool Bracketed(const std::string& text, size_t& pos, std::string& out) {
    if (pos >= text.size() || text[pos] != '[') return false;
    size_t close = text.find(']', pos + 1);
    if (close == std::string::npos) return false;
    out = text.substr(pos + 1, close - pos - 1);
    pos = close + 1;
    return true;
}

// The list names and keys of the manager's written form, which has no text
// between its brackets.
Entries ListsAndKeys(const std::string& text) {
    Entries entries;
    size_t pos = 0;
    while (pos < text.size()) {
        std::string name, key, value;
        if (!Bracketed(text, pos, name) || pos >= text.size() || text[pos] != '[') std::abort();
        ++pos;
        entries.emplace_back(name, std::vector<std::string>());
        while (pos < text.size() && text[pos] != ']') {
            if (!Bracketed(text, pos, key) || !Bracketed(text, pos, value)) std::abort();
            entries.back().second.push_back(key);
        }
        if (pos >= text.size()) std::abort();
        ++pos;
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ResourceStrings::StringListManager manager;
    manager.FromString(text);

    std::string written = manager.ToString();
    ResourceStrings::StringListManager again;
    if (!again.FromString(written) || again.ToString() != written) std::abort();

    for (const auto& list : ListsAndKeys(written)) {
        for (const std::string& key : list.second) {
            std::string resolved = manager.GetString(key, list.first);
            if (resolved.size() > ResourceStrings::StringListManager::kMaxCompiledLength &&
                resolved.size() > text.size()) {
                std::abort();
            }
            manager.GetSecondString(key, list.first);
        }
        manager.GetStringList(list.first);
    }

    ResourceStrings::StringList single;
    single.FromString(text);
    single.ToString();
    return 0;
}
