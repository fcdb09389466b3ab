/*
 * Fills a buffer from the kernel by calling getrandom until nothing is missing, since one call may
 * return fewer bytes than asked or be interrupted by a signal.
 */
#include "platform/random.h"

#include <cerrno>
#include <sys/random.h>

#include "platform/error.h"

namespace platform {

bool RandomBytes(void* buffer, size_t n) {
    auto* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::getrandom(p + done, n - done, 0);
        if (got > 0) {
            done += static_cast<size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            SaveErrno();
            return false;
        }
    }
    return true;
}

} // namespace platform
