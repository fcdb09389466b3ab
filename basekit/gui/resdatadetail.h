#pragma once
// What the modules of the resource database share inside the library: the
// log and the records that copies of a database share.
#include <string>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "basekit/gui/resdata.h"

namespace resdata {

const zr::log::Log& Logger();

} // namespace resdata

// What a database loaded and releases: shared by its copies and released
// with the last of them.
struct CResData::Owned {
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned();

    // The archives this database opened, each closed once.
    std::vector<std::string> archives;
};
