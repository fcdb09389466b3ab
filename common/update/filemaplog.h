#pragma once
// The log of the file-map client.
#include "basekit/foundation/logging/log.h"

namespace filemap {

const zr::log::Log& Logger();

} // namespace filemap
