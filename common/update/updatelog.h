#pragma once
// The logs of the update machinery: the module handler and its lists, and
// the validation driver with the unpacking of downloaded files, and the
// module statuses with the game catalogue.
#include "basekit/foundation/logging/log.h"
#include "common/export.h"

COMMON_API inline ZR_MODULE_LOG(UpdateLog, "clientupdate.modulehandler")

COMMON_API inline ZR_MODULE_LOG(FVersionLog, "clientupdate.fversion")

COMMON_API inline ZR_MODULE_LOG(ModStatusLog, "clientupdate.modstatus")
