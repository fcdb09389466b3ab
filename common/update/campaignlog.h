#pragma once
// The log of the campaign-code functions.
#include "basekit/foundation/logging/log.h"

namespace campaign {

const zr::log::Log& Logger();

} // namespace campaign
