/*
 * Loads a resource container from a file that must exist and answers name lookups from a map of
 * ids, which only SetResId fills.
 */
#include "basekit/render/resdata.h"

#include "basekit/foundation/logging/log.h"
#include "platform/fs.h"

namespace {

const zr::log::Log& Logger() {
    static const zr::log::Log log("gui.control.resdata");
    return log;
}

} // namespace

CResData::CResData() = default;

CResData::~CResData() = default;

long CResData::Load(const char* fileName) {
    // The resolved path serves this check alone; CNDRX::Load receives the name as given.
    if (!fileName || !platform::PathExists(platform::ResolvePath(fileName))) {
        return Logger().Error("CResData::Load - Could not find \"%s\".", fileName ? fileName : "");
    }
    if (!CNDRX::Load(fileName)) return Logger().Error("CResData::Load - Import failed (%s)", fileName);
    return 1;
}

long CResData::EnterDataChunk() { return EnterChunk("Data", true); }

long CResData::ExitDataChunk() { return ExitChunk(); }

long CResData::GetResId(const char* name, long* id) {
    if (!name || !id) return 0;
    auto found = defines_.find(name);
    // A miss leaves *id untouched, so a default set by the caller survives.
    if (found == defines_.end()) return 0;
    *id = found->second;
    return 1;
}

void CResData::SetResId(const std::string& name, long id) { defines_[name] = id; }
