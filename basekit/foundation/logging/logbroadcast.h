#pragma once
// Step after a line of level ERROR or FATAL has been written: the line
// (time, name, level, message and final line feed) is broadcast.

#include "basekit/export.h"

BASEKIT_API void xLogBroadcastError(const char* line);
