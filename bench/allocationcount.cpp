// The benchmark program's operator new and delete: malloc and free, with
// every allocation counted (bench::AllocationCount).
#include "bench/allocationcount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Replaces the global allocation operators so that each request through them adds one to a shared
// atomic counter before the memory is fetched. The throwing forms pass the result through a null
// check, while the nothrow forms hand a null back to the caller. Releases leave the counter alone,
// so it is a running total and not the number of live blocks; a benchmark takes the difference of
// two readings. The counter has a constant initialiser, so it is ready even when static
// constructors elsewhere allocate first.
std::atomic<uint64_t> g_allocations{0};

void* Allocate(std::size_t size) noexcept {
    // Counted before malloc, so a failed request counts too. Relaxed order is enough: no increment
    // is lost, and no other data is published through the counter.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which OrThrow would take for exhausted memory, so an empty
    // request asks for one byte.
    return std::malloc(size ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = ((size ? size : 1) + align - 1) / align * align;
    return std::aligned_alloc(align, rounded);
}

void* OrThrow(void* p) {
    if (!p) throw std::bad_alloc();
    return p;
}

} // namespace

namespace bench {

uint64_t AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }

} // namespace bench

// Not inlined into their callers, where the compiler would see free() meet
// a pointer of operator new.
#define BENCH_ALLOCATOR __attribute__((noinline))

BENCH_ALLOCATOR void* operator new(std::size_t size) { return OrThrow(Allocate(size)); }
BENCH_ALLOCATOR void* operator new[](std::size_t size) { return OrThrow(Allocate(size)); }
BENCH_ALLOCATOR void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
BENCH_ALLOCATOR void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
BENCH_ALLOCATOR void* operator new(std::size_t size, std::align_val_t a) { return OrThrow(AllocateAligned(size, a)); }
BENCH_ALLOCATOR void* operator new[](std::size_t size, std::align_val_t a) { return OrThrow(AllocateAligned(size, a)); }
BENCH_ALLOCATOR void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, a);
}
BENCH_ALLOCATOR void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, a);
}
// Memory from malloc and from aligned_alloc may both go to free, so all forms of delete end alike
// and ignore size and alignment.
BENCH_ALLOCATOR void operator delete(void* p) noexcept { std::free(p); }
BENCH_ALLOCATOR void operator delete[](void* p) noexcept { std::free(p); }
BENCH_ALLOCATOR void operator delete(void* p, std::size_t) noexcept { std::free(p); }
BENCH_ALLOCATOR void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
BENCH_ALLOCATOR void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
BENCH_ALLOCATOR void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
BENCH_ALLOCATOR void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
BENCH_ALLOCATOR void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
BENCH_ALLOCATOR void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
BENCH_ALLOCATOR void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
BENCH_ALLOCATOR void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
BENCH_ALLOCATOR void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

#undef BENCH_ALLOCATOR
