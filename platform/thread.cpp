/*
 * Wraps pthreads in a handle whose State is shared by the handle and the running thread, so either
 * may go first. Start launches ThreadMain, which records its kernel id, runs the procedure, then
 * publishes the exit code and wakes waiters. Wait, GetExitCode and SetPriority meet the thread
 * through that state's lock. The rest are thin calls for thread ids, storage keys and the
 * processor count.
 */
#include "platform/thread.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/error.h"

namespace platform {

struct Thread::State {
    Proc proc = nullptr;
    void* arg = nullptr;
    pthread_t id{};
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool joined = false;
    uint32_t exitCode = 0;
    pid_t tid = 0;         // the kernel's id, once the thread runs
    int nice = 0;          // a nice value asked for before that
    bool niceSet = false;
    std::shared_ptr<State> self;  // keeps the state alive while the thread runs
};

namespace {
void* ThreadMain(void* param) {
    auto* raw = static_cast<Thread::State*>(param);
    // Taking the reference out of the state ends its cycle with itself; this local one then keeps
    // it alive until the thread returns, even if the handle is gone.
    std::shared_ptr<Thread::State> state = std::move(raw->self);
    {
        // The id and any waiting nice value are handled under one lock, so SetPriority either
        // leaves its value in time or finds the id.
        std::lock_guard<std::mutex> lock(state->lock);
        state->tid = static_cast<pid_t>(::syscall(SYS_gettid));
        if (state->niceSet) ::setpriority(PRIO_PROCESS, static_cast<id_t>(state->tid), state->nice);
    }
    // Runs without the lock, so the handle stays usable meanwhile.
    uint32_t code = state->proc(state->arg);
    {
        std::lock_guard<std::mutex> lock(state->lock);
        state->exitCode = code;
        state->done = true;
    }
    state->ended.notify_all();
    return nullptr;
}
} // namespace

std::unique_ptr<Thread> Thread::Start(Proc proc, void* arg) {
    auto state = std::make_shared<State>();
    state->proc = proc;
    state->arg = arg;
    state->self = state;
    int rc = pthread_create(&state->id, nullptr, ThreadMain, state.get());
    if (rc != 0) {
        // With no thread to take it, the state's reference to itself would keep it alive for good.
        state->self.reset();
        SetLastError(rc);
        return nullptr;
    }
    return std::unique_ptr<Thread>(new Thread(std::move(state)));
}

Thread::~Thread() {
    std::unique_lock<std::mutex> lock(state_->lock);
    if (state_->joined) return;
    state_->joined = true;
    // An ended thread is joined to give back its resources; a running one is detached, so closing
    // the handle does not wait for its procedure.
    if (state_->done) {
        lock.unlock();
        pthread_join(state_->id, nullptr);  // it is past its last step
    } else {
        pthread_detach(state_->id);
    }
}

// Watches the done flag instead of joining, which is why waits can be repeated and shared between
// threads. A timeout of 0 just polls.
WaitResult Thread::Wait(uint32_t timeoutMs) {
    if (!state_->joined && pthread_equal(state_->id, pthread_self())) {
        SetLastError(EDEADLK);
        return WaitResult::kFailed;
    }
    std::unique_lock<std::mutex> lock(state_->lock);
    if (!WaitUntil(state_->ended, lock, timeoutMs, [this] { return state_->done; })) return WaitResult::kTimeout;
    return WaitResult::kAcquired;
}

bool Thread::GetExitCode(uint32_t& code) {
    std::lock_guard<std::mutex> lock(state_->lock);
    if (!state_->done) return false;
    code = state_->exitCode;
    return true;
}

bool Thread::SetPriority(int priority) {
    // Nice values run against priorities: from a base of 5, priority -2 gives 9 and 2 gives 1. An
    // offset of 40 spans the whole nice range, so the clamp below lands on 19 or -20.
    int offset = -2 * priority;
    if (priority <= kThreadPriorityIdle) offset = 40;
    if (priority >= -kThreadPriorityIdle) offset = -40;
    // -1 is also a valid nice value, so only errno tells a failure.
    errno = 0;
    const int base = ::getpriority(PRIO_PROCESS, 0);
    if (base == -1 && errno != 0) {
        SetLastError(errno);
        return false;
    }
    const int nice = std::min(19, std::max(-20, base + offset));
    std::lock_guard<std::mutex> lock(state_->lock);
    // The kernel may give an ended thread's id to another thread, so it must not be used. While
    // the lock is held, a thread not yet done cannot finish.
    if (state_->done) return true;
    if (state_->tid == 0) {
        state_->nice = nice;
        state_->niceSet = true;
        return true;
    }
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(state_->tid), nice) != 0) {
        SetLastError(errno);
        return false;
    }
    return true;
}

uint32_t CurrentThreadId() {
    static thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

// Asked afresh: a forked child's first thread is its main thread.
bool IsMainThread() { return ::syscall(SYS_gettid) == ::getpid(); }

// No destructor is registered: values still set when a thread ends are not freed. The key is
// written only on success.
bool TlsAlloc(uint32_t& key) {
    pthread_key_t k;
    int rc = pthread_key_create(&k, nullptr);
    if (rc != 0) {
        SetLastError(rc);
        return false;
    }
    key = static_cast<uint32_t>(k);
    return true;
}

bool TlsFree(uint32_t key) {
    if (key == kInvalidTlsKey) {
        SetLastError(EINVAL);
        return false;
    }
    int rc = pthread_key_delete(static_cast<pthread_key_t>(key));
    if (rc != 0) {
        SetLastError(rc);
        return false;
    }
    return true;
}

// Null means an invalid key as well as a value not set on this thread; no last error is set here.
void* TlsGetValue(uint32_t key) {
    if (key == kInvalidTlsKey) return nullptr;
    return pthread_getspecific(static_cast<pthread_key_t>(key));
}

bool TlsSetValue(uint32_t key, void* value) {
    if (key == kInvalidTlsKey) {
        SetLastError(EINVAL);
        return false;
    }
    int rc = pthread_setspecific(static_cast<pthread_key_t>(key), value);
    if (rc != 0) {
        SetLastError(rc);
        return false;
    }
    return true;
}

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails where the kernel's mask is larger than cpu_set_t; the count of online processors then
    // stands in.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

} // namespace platform
