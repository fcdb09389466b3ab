#pragma once
// ValidInput: the process-wide table of named input filters. Each filter is
// a list of ranges of code points that an edit field accepts; the table is
// filled from the chunk "ValidInput" of resource files, and edit fields
// refer to one filter by name.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "basekit/export.h"

class BASEKIT_API ValidInput {
public:
    class Filter {
    public:
        virtual ~Filter() = default;
        // Appends the range first..last (both inclusive); always true.
        bool SetValidCharacters(int first, int last);
        // True when some range holds the code point; a filter without ranges
        // accepts nothing.
        bool IsUCS4CharacterValid(int codePoint) const;

    private:
        std::vector<std::pair<int, int>> m_ranges;
    };

    // The one table of the process, created empty on first use.
    static ValidInput& Instance();

    ValidInput() = default;
    virtual ~ValidInput() = default;
    ValidInput(const ValidInput&) = delete;
    ValidInput& operator=(const ValidInput&) = delete;

    // Adds the filters of the file's chunk "ValidInput". A name that is in
    // the table already keeps its first definition. False, with an error on
    // the log "gui.validinput", when the file cannot be loaded or has no
    // such chunk.
    bool LoadConfig(const std::string& fileName);
    // Exact lookup; null when absent. The filter lives until ResetFilters.
    const Filter* GetFilter(const std::string& name) const;
    // Removes every filter: only while no edit field refers to one.
    void ResetFilters();

private:
    std::map<std::string, Filter> m_filters;
};
