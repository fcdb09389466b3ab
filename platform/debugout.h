#pragma once

#include "platform/export.h"

namespace platform {

// The debugger output: goes to standard error only when the environment
// variable BASEKIT_DEBUG_OUTPUT is set; otherwise nowhere.
PLATFORM_API void OutputDebugString(const char* text);

// Whether OutputDebugString writes anywhere now: callers skip building
// text that would go nowhere.
PLATFORM_API bool DebugOutputEnabled();

} // namespace platform
