#pragma once
// The log of the campaign-code functions.
#include "basekit/foundation/logging/log.h"
#include "common/export.h"

namespace campaign {

COMMON_API const zr::log::Log& Logger();

} // namespace campaign
