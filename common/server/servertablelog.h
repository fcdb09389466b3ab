#pragma once
// The log of the server table, "game.general.servertablebase".
#include "basekit/foundation/logging/log.h"

const zr::log::Log& ServerTableLog();
