/*
 * Raises the descriptor limit and keeps one descriptor on /dev/null in reserve. A mutex guards the
 * reserve and -1 marks it as not held, so a repeated hold or release changes nothing.
 */
#include "platform/descriptors.h"

#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex g_spareLock;
int g_spare = -1;

} // namespace

unsigned long RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // When raising fails, limit keeps the old value, which is then returned.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return static_cast<unsigned long>(limit.rlim_cur);
}

void HoldSpareDescriptor() {
    std::lock_guard<std::mutex> lock(g_spareLock);
    if (g_spare < 0) g_spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void ReleaseSpareDescriptor() {
    std::lock_guard<std::mutex> lock(g_spareLock);
    if (g_spare >= 0) close(g_spare);
    g_spare = -1;
}

} // namespace platform
