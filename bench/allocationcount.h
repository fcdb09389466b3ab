#pragma once
// How many allocations the program made through operator new so far:
// benchmarks report the allocations of a pass with it.
#include <cstdint>

namespace bench {

uint64_t AllocationCount();

} // namespace bench
