/*
 * Loads named lists of code point ranges from resource files and answers whether a character is
 * allowed. LoadConfig reads each string of an item through ReadRange and stores the resulting
 * Filter under the item's keyword; GetFilter then hands out pointers into that table. The table
 * has no locking of its own.
 */
#include "basekit/gui/controls/validinput.h"

#include "basekit/foundation/formats/unicode.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/resources/resdata.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.validinput")

constexpr int kDash = 0x2D;
constexpr int kLastOfOpenRange = 0xFFFF;

// A range text by its length in code points: "c" is (c, c), "c-" is
// (c, 0xFFFF), "a-b" is (a, b). False for any other text, also for text that
// is not UTF-8.
bool ReadRange(const std::string& text, int& first, int& last) {
    int points[3];
    int count = 0;
    int pos = 0;
    while (pos < static_cast<int>(text.size())) {
        int cp = ConvertUTF8toUSC4Char(text, pos);
        // Refuses a fourth code point before it could be written past the array.
        if (cp < 1 || count == 3) return false;
        points[count++] = cp;
    }
    switch (count) {
    case 1: first = last = points[0]; return true;
    case 2:
        // "a-z" gives (97, 122) and "--" gives (45, 0xFFFF), whereas a lone "-" has one code point
        // and stands for itself.
        if (points[1] != kDash) return false;
        first = points[0];
        last = kLastOfOpenRange;
        return true;
    case 3:
        if (points[1] != kDash) return false;
        first = points[0];
        last = points[2];
        return true;
    default: return false;
    }
}

}  // namespace

bool ValidInput::Filter::SetValidCharacters(int first, int last) {
    m_ranges.emplace_back(first, last);
    return true;
}

bool ValidInput::Filter::IsUCS4CharacterValid(int codePoint) const {
    // Ranges may overlap, as one match is enough. A reversed one such as "z-a" is stored but
    // matches nothing.
    for (const auto& range : m_ranges) {
        if (range.first <= codePoint && codePoint <= range.second) return true;
    }
    return false;
}

ValidInput& ValidInput::Instance() {
    static ValidInput table;
    return table;
}

bool ValidInput::LoadConfig(const std::string& fileName) {
    CResData resource;
    if (!resource.Load(fileName.c_str())) {
        Logger().Error("ValidInput::LoadConfig() : failed to load(%s)", fileName.c_str());
        return false;
    }
    if (!resource.EnterChunk("ValidInput", false)) {
        Logger().Error("ValidInput::LoadConfig() : failed enter chunk(%s), filename(%s)", "ValidInput",
                       fileName.c_str());
        return false;
    }
    for (long more = resource.FirstItem(); more; more = resource.NextItem(0)) {
        if (resource.IsComment() || resource.ItemType() != 1) continue;
        std::string name = resource.GetKeyword();
        // Also applies to a name repeated within the same file.
        if (m_filters.count(name)) continue;
        Filter filter;
        const long values = resource.GetNumStrings();
        for (long i = 0; i < values; ++i) {
            const char* text = resource.GetString(i);
            int first = 0;
            int last = 0;
            // A text that is no range is skipped without a log entry; the filter is still added,
            // even if it ends up without ranges.
            if (text && ReadRange(text, first, last)) filter.SetValidCharacters(first, last);
        }
        m_filters.emplace(std::move(name), std::move(filter));
    }
    return true;
}

const ValidInput::Filter* ValidInput::GetFilter(const std::string& name) const {
    auto it = m_filters.find(name);
    // The pointer stays valid while more files are loaded, because a std::map does not move its
    // elements on insertion.
    return it == m_filters.end() ? nullptr : &it->second;
}

void ValidInput::ResetFilters() { m_filters.clear(); }
