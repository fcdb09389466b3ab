#pragma once
// The foundation's thread: a derived class supplies ThreadCallback, which
// the thread calls again and again until it returns 0 or the thread is
// stopped. Every such thread has its own thread-local record
// (SThreadGlobals) while it runs.
#include <atomic>
#include <memory>

#include "basekit/export.h"

namespace platform {
class Thread;
}

class BASEKIT_API CThreadBase {
public:
    CThreadBase() = default;
    virtual ~CThreadBase() = default;
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    virtual int Start(int priority) = 0;
    virtual int Stop() = 0;
    virtual int Running() { return m_run.load(); }
    virtual int ThreadCallback(void* thread) = 0;

protected:
    // Written by the controlling thread, read by the worker between calls.
    std::atomic<int> m_run{0};
};

class BASEKIT_API CThread : public CThreadBase {
public:
    CThread();
    // Stops the thread. A derived class whose ThreadCallback uses its own
    // members stops the thread in its own destructor, before they go.
    ~CThread() override;

    // Stops a previous run and starts a new thread. The argument has no
    // effect.
    int Start(int priority) override;
    // Ends the thread (after its current ThreadCallback returns) and waits
    // for it. Not to be called from the thread itself: that fails.
    int Stop() override;
    // The running thread; null when none.
    platform::Thread* GetWin32Handle() const { return m_handle.get(); }

private:
    static uint32_t ThreadProc(void* param);

    std::unique_ptr<platform::Thread> m_handle;
};

// The log contexts register here how a thread refreshes its context line;
// every CThread calls it once at its start.
BASEKIT_API void xThread_SetLogContextRefresh(void (*refresh)());
