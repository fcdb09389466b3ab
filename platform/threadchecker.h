#pragma once
// Checks, in debug builds, that an object with an owner thread is used on
// that thread. The owner is the thread that created the checker, or, after
// Detach, the next thread that asks. In release builds (NDEBUG) the checker
// is empty and every check passes.
//
//   class Frame {
//       void Tick() { CASINO_CHECK_OWNER_THREAD(owner_); ... }
//       platform::ThreadChecker owner_;
//   };
//
// A failed check writes the place to standard error and aborts: calling an
// owner-thread operation from another thread is a programming error.
#include <atomic>
#include <cstdint>

#include "platform/export.h"

namespace platform {

#ifndef NDEBUG

class PLATFORM_API ThreadChecker {
public:
    ThreadChecker();
    ThreadChecker(const ThreadChecker&) = delete;
    ThreadChecker& operator=(const ThreadChecker&) = delete;

    // True on the owner thread; a detached checker takes the calling thread
    // as its owner.
    bool CalledOnOwnerThread() const;
    // The next thread that checks becomes the owner (an object handed over
    // to another thread before it is used there).
    void Detach();

private:
    mutable std::atomic<uint64_t> owner_;  // 0: detached
};

// Writes the failed check and aborts.
[[noreturn]] PLATFORM_API void OwnerThreadCheckFailed(const char* file, int line, const char* function);

#define CASINO_CHECK_OWNER_THREAD(checker)                                               \
    do {                                                                                 \
        if (!(checker).CalledOnOwnerThread()) {                                          \
            ::platform::OwnerThreadCheckFailed(__FILE__, __LINE__, __func__);            \
        }                                                                                \
    } while (0)

#else

class PLATFORM_API ThreadChecker {
public:
    bool CalledOnOwnerThread() const { return true; }
    void Detach() {}
};

#define CASINO_CHECK_OWNER_THREAD(checker) static_cast<void>(checker)

#endif

} // namespace platform
