#pragma once
// The log of the table model, "game.general.tablebase".
#include "basekit/foundation/logging/log.h"
#include "common/export.h"

COMMON_API const zr::log::Log& TableLog();
