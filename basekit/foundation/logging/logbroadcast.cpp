#include "basekit/foundation/logging/logbroadcast.h"

#include "basekit/foundation/threads/critsec.h"
#include "basekit/foundation/messaging/msgcoord.h"

// Every ERROR and FATAL line is published as the message "ERROR" whose one
// argument is the whole line.
void xLogBroadcastError(const char* line) {
    // A line logged while this thread broadcasts (the coordinator reporting
    // its own trouble) is not broadcast again.
    static thread_local bool busy = false;
    if (busy || !line) return;
    busy = true;
    static CCriticalSection* section = new CCriticalSection;  // created once, kept until exit
    {
        CSLock lock(*section);
        msgcoord::Message message("ERROR");
        message.AddArgument(line);
        msgcoord::Coordinator::Instance().SendAsync(message);
    }
    busy = false;
}
