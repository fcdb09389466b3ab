/*
 * Installs process-wide crash handlers that write one report beside the program and then pass the
 * signal on. The constructor prepares the path and saves the old handlers, and the destructor of
 * that same object restores them. The shared statics make further instances do nothing.
 */
#include "basekit/foundation/logging/crashhandler.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/crash.h"
#include "platform/dynlib.h"

platform::SavedCrashHandlers* TopLevelExceptionFilter::m_oldTopLevelFilter = nullptr;
std::atomic<bool> TopLevelExceptionFilter::m_hasDumped{false};

namespace {

platform::SavedCrashHandlers g_saved;
const TopLevelExceptionFilter* g_installer = nullptr;
// The report's path, made before any crash: nothing is computed in the handler.
char g_dumpPath[4096];

} // namespace

TopLevelExceptionFilter::TopLevelExceptionFilter() {
    if (m_oldTopLevelFilter) return;
    std::string path = platform::ProgramFolder() + "/core.dmp";
    // A path that does not fit with its terminator means no handler is installed.
    if (path.size() >= sizeof g_dumpPath) return;
    std::memcpy(g_dumpPath, path.c_str(), path.size() + 1);
    platform::InstallCrashHandlers(&TopLevelFilter, g_saved);
    m_oldTopLevelFilter = &g_saved;
    g_installer = this;
}

// Only the object that installed the filter takes it down again.
TopLevelExceptionFilter::~TopLevelExceptionFilter() {
    if (g_installer != this || !m_oldTopLevelFilter) return;
    platform::RestoreCrashHandlers(*m_oldTopLevelFilter);
    m_oldTopLevelFilter = nullptr;
    g_installer = nullptr;
}

void TopLevelExceptionFilter::TopLevelFilter(int signal, platform::CrashSignalInfo* info, void* context) {
    int savedErrno = errno;
    // The atomic exchange lets only the first crash write, even when threads crash together; later
    // ones are still chained.
    if (!m_hasDumped.exchange(true)) platform::WriteCrashReport(g_dumpPath, signal, info, context);
    platform::ChainCrashSignal(g_saved, signal, info, context);
    errno = savedErrno;
}
