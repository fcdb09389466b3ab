#pragma once
// The log of the player history, "game.general.playerhistory".
#include "basekit/foundation/logging/log.h"

const zr::log::Log& PlayerHistoryLog();
