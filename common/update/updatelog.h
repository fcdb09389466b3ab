#pragma once
// The logs of the update machinery: the module handler and its lists, and
// the validation driver with the unpacking of downloaded files, and the
// module statuses with the game catalogue.
#include "basekit/foundation/logging/log.h"

inline const zr::log::Log& UpdateLog() {
    static const zr::log::Log log("clientupdate.modulehandler");
    return log;
}

inline const zr::log::Log& FVersionLog() {
    static const zr::log::Log log("clientupdate.fversion");
    return log;
}

inline const zr::log::Log& ModStatusLog() {
    static const zr::log::Log log("clientupdate.modstatus");
    return log;
}
