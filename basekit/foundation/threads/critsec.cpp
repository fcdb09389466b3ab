/*
 * Locks and unlocks one recursive mutex; each Enter, which waits, needs its own Leave.
 */
#include "basekit/foundation/threads/critsec.h"

CCriticalSection::CCriticalSection(const char* /*name*/) {}

bool CCriticalSection::Enter() {
    mutex_.lock();
    return true;
}

bool CCriticalSection::Leave() {
    mutex_.unlock();
    return true;
}
