#pragma once
// Named string tables of the player-visible texts. A StringList maps keys to
// a primary and a second text; the StringListManager holds the lists by
// (lower-cased) name, answers a key from the global list (the list named "")
// first, expands references "<key>" between texts and reads and writes all
// lists in the bracketed text form in which the application server delivers
// dynamic strings:
//   list:    "[key][text]" for each primary entry in key order
//   manager: "[name][" list text "]" for each list in name order
// Keys, texts and names must not contain "]"; list texts not "]]".
#include <map>
#include <string>

#include "basekit/export.h"

namespace ResourceStrings {

class BASEKIT_API StringList {
public:
    StringList() = default;
    StringList(const StringList& other) = default;
    StringList& operator=(const StringList& other) = default;
    ~StringList() = default;

    bool IsEmpty() const { return m_strings.empty(); }
    bool IsSecondEmpty() const { return m_secondStrings.empty(); }

    // Stores (replaces) the text of a key; an empty key is ignored.
    void SetString(std::string key, std::string text);
    void SetSecondString(std::string key, std::string text);

    // The text of the key; for an empty or missing key the text under the
    // empty key, which the lookup creates (empty) when it is missing.
    std::string GetString(std::string key);
    std::string GetSecondString(std::string key);

    // A new list of this list's primary entries, plus every entry of the
    // other whose key has no non-empty text here.
    StringList Merge(const StringList& other) const;

    std::string ToString() const;
    // Adds the pairs of the text form; false when anything is left that is
    // not a complete pair (the pairs before it are kept).
    bool FromString(std::string text);

private:
    using Map = std::map<std::string, std::string>;
    static void Set(Map& map, std::string&& key, std::string&& text);
    static std::string Get(Map& map, const std::string& key);

    Map m_strings;
    Map m_secondStrings;
};

class BASEKIT_API StringListManager {
public:
    // The process-wide manager, created on first use.
    static StringListManager& GetSharedInstance();

    StringListManager() = default;
    ~StringListManager() = default;
    StringListManager(const StringListManager&) = delete;
    StringListManager& operator=(const StringListManager&) = delete;

    void Clear();
    void SetString(const std::string& key, const std::string& text, const std::string& listName);
    void SetSecondString(const std::string& key, const std::string& text,
                         const std::string& listName);
    // The key's text from the global list when it is not empty, else from
    // the named list (created when missing), with its references expanded.
    std::string GetString(const std::string& key, const std::string& listName);
    std::string GetSecondString(const std::string& key, const std::string& listName);
    // The named list merged with the global list (the named list wins).
    StringList GetStringList(const std::string& listName);

    std::string ToString() const;
    bool FromString(const std::string& text);

    // Limits of reference expansion: deeper references, references beyond
    // the count and text beyond the length are not expanded.
    static constexpr int kMaxReferenceDepth = 32;
    static constexpr int kMaxReferences = 10000;
    static constexpr size_t kMaxCompiledLength = 1u << 20;

private:
    struct CompileState;

    StringList& List(const std::string& lowerName);
    std::string Lookup(const std::string& key, const std::string& lowerName, bool second);
    std::string Compile(const std::string& text, const std::string& lowerName,
                        const std::string* key);
    void RecursiveCompile(const std::string& text, const std::string& lowerName,
                          CompileState& state);

    std::map<std::string, StringList> m_lists;
};

} // namespace ResourceStrings
