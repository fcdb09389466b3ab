#pragma once
// The log of the table model, "game.general.tablebase".
#include "basekit/foundation/logging/log.h"

const zr::log::Log& TableLog();
