#pragma once
// The log of the client table, "game.general.clienttablebase".
#include "basekit/foundation/logging/log.h"
#include "common/export.h"

COMMON_API const zr::log::Log& ClientTableLog();
