#pragma once
// The log "xml.tree", shared by the tree and its reader.
#include "basekit/foundation/logging/log.h"

namespace zr {
namespace xml {

const zr::log::Log& TreeLog();

} // namespace xml
} // namespace zr
