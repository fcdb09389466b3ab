#pragma once
// The log of the server table, "game.general.servertablebase".
#include "basekit/foundation/logging/log.h"
#include "common/export.h"

COMMON_API const zr::log::Log& ServerTableLog();
