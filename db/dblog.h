#pragma once
// The log of the file database.
#include "basekit/foundation/logging/log.h"
#include "db/export.h"

namespace db {
DB_API const zr::log::Log& Log();
} // namespace db
