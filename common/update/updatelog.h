#pragma once
// The log of the module handler and its lists.
#include "basekit/foundation/logging/log.h"

inline const zr::log::Log& UpdateLog() {
    static const zr::log::Log log("clientupdate.modulehandler");
    return log;
}
