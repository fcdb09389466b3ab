#pragma once
// Requests to end the program that the system sends it: SIGTERM (a desktop
// log-out, a service manager, kill) and SIGINT (Ctrl-C). Once watched, such
// a request no longer ends the process at once: it is noted, and the
// program's loop asks for it and ends the way it ends by itself. A second
// request while the first is still being served ends the process as the
// system would have (for a program that no longer gets to its loop). The
// requests are watched for the whole process, whatever the signal
// dispositions and mask it inherited.
#include "platform/export.h"

namespace platform {

// Starts watching; false (with the last error set) when a handler cannot be
// installed.
PLATFORM_API bool WatchEndRequests();
// Puts back what the process did with the signals before.
PLATFORM_API void StopWatchingEndRequests();
// The request noted since watching began ("SIGTERM" or "SIGINT"), or null
// when none came.
PLATFORM_API const char* PendingEndRequest();

}  // namespace platform
