#pragma once
// Error numbers as the texts that log messages show after "failed:".
// Both build "OSError:" + text + ":" + number in the calling thread's
// error-text buffer.
#include <string>

// The calling thread's last system error; empty when the thread has no
// globals or the text does not fit.
char* Windows_GetLastErrorString();
std::string GetOSErrnoString(int error);
std::string GetOSErrnoString();
