#include "lobbyrun/flow/flowfile.h"

#include "basekit/foundation/formats/xstring.h"

namespace lobbyrun {
namespace flow {

bool IsBlock(CNDRX& data, const char* type, bool exactCase) {
    const char* keyword = data.GetKeyword();
    const char* value = data.GetString(0);
    if (!keyword || !value || xStrcmp(keyword, "{") != 0) return false;
    return (exactCase ? xStrcmp(value, type) : xStricmp(value, type)) == 0;
}

// A walk in place of searching forward for the next wanted item from
// every item: that search starts over at the section's start when it runs
// out, so an item after the last wanted one would be read again for ever.
WalkResult ForEachItem(CNDRX& data, const std::function<bool(CNDRX&)>& wanted, const std::function<void()>& visit) {
    WalkResult result;
    for (long more = data.FirstItem(); more; more = data.NextItem(0)) {
        if (data.IsComment()) continue;
        if (!wanted(data)) {
            ++result.others;
            result.othersAfterLast = true;
            continue;
        }
        ++result.visited;
        result.othersAfterLast = false;
        visit();
    }
    return result;
}

} // namespace flow
} // namespace lobbyrun
