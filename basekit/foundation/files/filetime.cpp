/*
 * Remembers a file's name and last write time, so that two snapshots can be compared to see
 * whether the file changed. Init stores a private copy of the name, Update then fetches the time,
 * and Exit frees the name.
 */
#include "basekit/foundation/files/filetime.h"

#include <cstdlib>
#include <cstring>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/files/xdirs.h"

namespace {

ZR_MODULE_LOG(Logger, "system.filetime")

} // namespace

CFileTime::CFileTime(const CFileTime& other) { *this = other; }

CFileTime& CFileTime::operator=(const CFileTime& other) {
    if (this == &other) return *this;  // Init would release the name it copies
    if (!Init(other.fileName_)) Logger().Error("CFileTime::operator=: Init returned FALSE");
    // The time is copied even when Init failed because the other object has no name.
    lowDateTime_ = other.lowDateTime_;
    highDateTime_ = other.highDateTime_;
    return *this;
}

CFileTime::~CFileTime() {
    if (!Exit()) Logger().Error("CFileTime::~CFileTime: Exit returned error.");
}

long CFileTime::Init(const char* name) {
    if (!Exit()) return Logger().Error("CFileTime::Init: Exit returned error.");
    if (!name || !*name) return Logger().Error("CFileTime::Init: No filename.");
    fileName_ = strdup(name);
    if (!fileName_) return Logger().Error("CFileTime::Init: Out of memory (file name).");
    return 1;
}

long CFileTime::Update() {
    if (!fileName_) return 0;
    // Read into locals first, so a failed query leaves the stored time unchanged.
    unsigned long low = 0;
    unsigned long high = 0;
    if (!xFileGetLastWriteTime(fileName_, low, high)) {
        return Logger().Error("CFileTime::Update: Failed to get write time of '%s'.", fileName_);
    }
    lowDateTime_ = static_cast<uint32_t>(low);
    highDateTime_ = static_cast<uint32_t>(high);
    return 1;
}

long CFileTime::Exit() {
    std::free(fileName_);
    fileName_ = nullptr;
    return 1;
}

// An object without a name equals nothing, not even itself; names are compared exactly, including
// case.
bool CFileTime::operator==(const CFileTime& other) const {
    return fileName_ && other.fileName_ && std::strcmp(fileName_, other.fileName_) == 0 &&
           lowDateTime_ == other.lowDateTime_ && highDateTime_ == other.highDateTime_;
}
