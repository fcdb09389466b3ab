#pragma once
// Reading the flow file "xrs/config_casino_conditions.xrs", shared by the
// condition and the state engine: blocks by type, and the walk over the
// items of a section.
#include <functional>

#include "basekit/foundation/formats/ndrx.h"
#include "lobbyrun/export.h"

namespace lobbyrun {
namespace flow {

// The flow file, both engines' sections in one.
constexpr const char* kFlowFile = "xrs/config_casino_conditions.xrs";

// Whether the item at the cursor opens a block ("{ = <type>, <name>") of
// this type; with exactCase, letter case counts.
LOBBYRUN_API bool IsBlock(CNDRX& data, const char* type, bool exactCase);

// What a walk over a section met besides the items it was after (which
// the file does not allow there).
struct LOBBYRUN_API WalkResult {
    int visited = 0;               // items handed to visit
    int others = 0;                // other items, comments not counted
    bool othersAfterLast = false;  // other items after the last visited one
};

// Calls visit with the cursor on each item of the current chunk that
// wanted accepts, in order, skipping comments and the other items. visit
// may enter the item's block, as long as it leaves it again.
LOBBYRUN_API WalkResult ForEachItem(CNDRX& data, const std::function<bool(CNDRX&)>& wanted,
                                    const std::function<void()>& visit);

} // namespace flow
} // namespace lobbyrun
