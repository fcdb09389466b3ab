/*
 * A signal handler notes the first end request in an atomic, which the program polls through
 * PendingEndRequest. WatchEndRequests and StopWatchingEndRequests swap the handlers in and back,
 * with g_previous holding the replaced ones in the order of kSignals. Both use plain globals, so
 * their calls must not overlap.
 */
#include "platform/endrequest.h"

#include <errno.h>
#include <signal.h>

#include <atomic>

#include "platform/error.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

std::atomic<int> g_request{0};
struct sigaction g_previous[kSignalCount];
bool g_watching = false;

void OnEndRequest(int signal) {
    int none = 0;
    // The exchange succeeds only while the slot is 0. SIGINT after SIGTERM therefore fails it too
    // and counts as the second request.
    if (g_request.compare_exchange_strong(none, signal)) return;
    // A second request: the program did not end by itself in time.
    struct sigaction fallback {};
    // The signal is blocked while its handler runs, so the one raised below is delivered on
    // return, when the default action ends the process.
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

}  // namespace

bool WatchEndRequests() {
    if (g_watching) return true;
    struct sigaction action {};
    action.sa_handler = &OnEndRequest;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigset_t unblock;
    sigemptyset(&unblock);
    for (int i = 0; i < kSignalCount; ++i) {
        if (::sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
            // errno is kept first because the calls that undo the installation may change it.
            const int error = errno;
            // Undoes the handlers already installed, so a failure leaves neither signal watched.
            for (int j = 0; j < i; ++j) ::sigaction(kSignals[j], &g_previous[j], nullptr);
            SetLastError(error);
            return false;
        }
        sigaddset(&unblock, kSignals[i]);
    }
    // A start with the signals blocked would never see them.
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    g_request.store(0);
    g_watching = true;
    return true;
}

void StopWatchingEndRequests() {
    if (!g_watching) return;
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_watching = false;
}

const char* PendingEndRequest() {
    switch (g_request.load()) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return nullptr;
    }
}

}  // namespace platform
