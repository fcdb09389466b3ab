#pragma once
// The log of the player history, "game.general.playerhistory".
#include "basekit/foundation/logging/log.h"
#include "common/export.h"

COMMON_API const zr::log::Log& PlayerHistoryLog();
