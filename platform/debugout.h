#pragma once

namespace platform {

// The debugger output: goes to standard error only when the environment
// variable BASEKIT_DEBUG_OUTPUT is set; otherwise nowhere.
void OutputDebugString(const char* text);

} // namespace platform
