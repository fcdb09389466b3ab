#pragma once
// Error numbers as the texts that log messages show after "failed:".
// Both build "OSError:" + text + ":" + number in the calling thread's
// error-text buffer.
#include <string>

#include "basekit/export.h"

// The calling thread's last system error; empty when the thread has no
// globals or the text does not fit.
BASEKIT_API char* Windows_GetLastErrorString();
BASEKIT_API std::string GetOSErrnoString(int error);
BASEKIT_API std::string GetOSErrnoString();
