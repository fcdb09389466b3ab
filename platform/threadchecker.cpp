/*
 * Keeps the owner's kernel thread id in one atomic, where 0 lets the next checking thread claim
 * the object, and aborts with the place when a check fails.
 */
#include "platform/threadchecker.h"

#ifndef NDEBUG

#include <cstdio>
#include <cstdlib>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

uint64_t CurrentThread() {
    static thread_local const uint64_t id = static_cast<uint64_t>(::syscall(SYS_gettid));
    return id;
}

} // namespace

ThreadChecker::ThreadChecker() : owner_(CurrentThread()) {}

bool ThreadChecker::CalledOnOwnerThread() const {
    const uint64_t self = CurrentThread();
    uint64_t owner = owner_.load(std::memory_order_relaxed);
    // If two threads both read 0, one wins the exchange; the other compares that 0 with its own id
    // and gets false.
    if (owner == 0 && owner_.compare_exchange_strong(owner, self)) return true;
    return owner == self;
}

void ThreadChecker::Detach() { owner_.store(0, std::memory_order_relaxed); }

void OwnerThreadCheckFailed(const char* file, int line, const char* function) {
    std::fprintf(stderr, "%s:%d: %s called on a thread that does not own the object\n", file, line, function);
    std::fflush(stderr);
    std::abort();
}

} // namespace platform

#endif
