#pragma once
// Threads of the process: ids, priorities (as nice values) and thread-local storage keys.
#include <cstdint>
#include <memory>

#include "platform/wait.h"
#include "platform/export.h"

namespace platform {

// A thread of the process, as the system's code holds it: through a
// handle that can be waited for (any number of times, by any thread) and
// that keeps the thread's exit code.
class PLATFORM_API Thread {
public:
    using Proc = uint32_t (*)(void* arg);

    // Starts proc(arg) on a new thread with the default stack size; null
    // with the last error set when no thread could be made.
    static std::unique_ptr<Thread> Start(Proc proc, void* arg);
    // Closes the handle; a thread still running goes on by itself.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Waits until the thread has ended. Waiting for the calling thread
    // itself fails at once (EDEADLK) instead of hanging for good.
    WaitResult Wait(uint32_t timeoutMs);
    // The thread's result once it has ended; false while it runs.
    bool GetExitCode(uint32_t& code);
    // The thread's scheduling priority, as Windows counts it
    // (kThreadPriorityLowest ... kThreadPriorityHighest): applied to the
    // thread's nice value, two steps per level from the caller's. A higher
    // priority than the process may take is left as it is (false, last
    // error set).
    bool SetPriority(int priority);

    struct State;

private:
    explicit Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

constexpr int kThreadPriorityIdle = -15;
constexpr int kThreadPriorityLowest = -2;
constexpr int kThreadPriorityNormal = 0;
constexpr int kThreadPriorityHighest = 2;

// The kernel id of the calling thread.
PLATFORM_API uint32_t CurrentThreadId();
// True on the process's first thread (the one that ran main).
PLATFORM_API bool IsMainThread();

// Thread-local storage keys. A key value of all ones is never valid.
constexpr uint32_t kInvalidTlsKey = 0xFFFFFFFFu;
PLATFORM_API bool TlsAlloc(uint32_t& key);
PLATFORM_API bool TlsFree(uint32_t key);
PLATFORM_API void* TlsGetValue(uint32_t key);
PLATFORM_API bool TlsSetValue(uint32_t key, void* value);

// The processors this process may run on (its affinity mask, which a
// "taskset" or a container narrows), at least 1: the number of threads
// that can work at once.
PLATFORM_API unsigned UsableProcessors();

} // namespace platform
