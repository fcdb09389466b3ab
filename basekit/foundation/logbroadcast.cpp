#include "basekit/foundation/logbroadcast.h"

// Filled by the message coordinator's error broadcast.
void xLogBroadcastError(const char* /*line*/) {}
