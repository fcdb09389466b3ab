/*
 * Detects a change of a file by comparing its last-write time, kept as two 32-bit halves, with the
 * one seen before.
 */
#include "basekit/foundation/files/xdirs.h"
#include "wirekit/config/config.h"

SConfigMonitorFile::SConfigMonitorFile(const std::string& path) : path_(path) {
    unsigned long low = 0, high = 0;
    if (xFileGetLastWriteTime(path_.c_str(), low, high)) {
        lowDateTime_ = static_cast<uint32_t>(low);
        highDateTime_ = static_cast<uint32_t>(high);
    }
}

bool SConfigMonitorFile::HasChanged() {
    unsigned long low = 0, high = 0;
    // A time that cannot be read counts as 0: a failure after a good reading reports one change,
    // repeated failures none.
    if (!xFileGetLastWriteTime(path_.c_str(), low, high)) low = high = 0;
    if (static_cast<uint32_t>(low) == lowDateTime_ && static_cast<uint32_t>(high) == highDateTime_) return false;
    lowDateTime_ = static_cast<uint32_t>(low);
    highDateTime_ = static_cast<uint32_t>(high);
    return true;
}
