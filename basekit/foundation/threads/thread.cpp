/*
 * Runs a derived class's callback in a loop on a platform thread, with m_run as the signal between
 * owner and worker. Start sets the flag and launches ThreadProc, which builds the thread-local
 * record, loops and removes the record. Stop clears the flag and joins.
 */
#include "basekit/foundation/threads/thread.h"

#include "basekit/foundation/logging/errortext.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "platform/thread.h"

namespace {

ZR_MODULE_LOG(Logger, "syncronization.thread")

std::atomic<void (*)()> g_logContextRefresh{nullptr};

} // namespace

void xThread_SetLogContextRefresh(void (*refresh)()) { g_logContextRefresh.store(refresh); }

CThread::CThread() = default;

CThread::~CThread() { CThread::Stop(); }

int CThread::Start(int /*priority*/) {
    if (!Stop()) {
        m_run = 0;
        return Logger().Error("CThread::Start: Stop call failed.");
    }
    // Set before the launch, or the new thread could read 0 and leave its loop at once.
    m_run = 1;
    m_handle = platform::Thread::Start(ThreadProc, this);
    if (!m_handle) {
        m_run = 0;
        return Logger().Error("CThread::Start: Failed to start thread. CreateThread failed: %s",
                              Windows_GetLastErrorString());
    }
    return 1;
}

// The exit code is 1 after a requested stop and 0 when the callback ended the loop or the record
// could not be made.
uint32_t CThread::ThreadProc(void* param) {
    auto* self = static_cast<CThread*>(param);
    if (!xThreadLocalData_LocalInit()) {
        // Over before its work: an owner waiting for Running() to fall
        // must see it.
        if (self) self->m_run = 0;
        return 0;
    }
    if (void (*refresh)() = g_logContextRefresh.load()) refresh();

    bool result = true;
    if (!self) {
        result = Logger().Error("CThread::Thread: Missing argument.");
    } else {
        while (self->m_run) {
            if (self->ThreadCallback(self) == 0) {
                self->m_run = 0;
                result = false;
            }
        }
    }
    xThreadLocalData_LocalExit();
    return result ? 1 : 0;
}

int CThread::Stop() {
    if (!m_handle) return 1;
    int result = 1;
    // Must come before the wait, which has no limit and would otherwise last until the callback
    // returned 0.
    m_run = 0;
    if (m_handle->Wait(platform::kInfinite) != platform::WaitResult::kAcquired) {
        result = Logger().Error(
            "CThread::Stop: Failure while waiting for thread to finish. WaitForSingleObject failed: %s",
            Windows_GetLastErrorString());
    }
    // Closing the handle cannot fail here; a thread still running (the wait
    // failed) goes on by itself.
    m_handle.reset();
    return result;
}
