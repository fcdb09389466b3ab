#pragma once
// The log "xml.tree", shared by the tree and its reader.
#include "basekit/foundation/logging/log.h"
#include "xml/export.h"

namespace zr {
namespace xml {

XML_API const zr::log::Log& TreeLog();

} // namespace xml
} // namespace zr
