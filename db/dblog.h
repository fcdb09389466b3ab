#pragma once
// The log of the file database.
#include "basekit/foundation/logging/log.h"

namespace db {
const zr::log::Log& Log();
} // namespace db
