#pragma once
// The log of the file-map client.
#include "basekit/foundation/logging/log.h"
#include "common/export.h"

namespace filemap {

COMMON_API const zr::log::Log& Logger();

} // namespace filemap
