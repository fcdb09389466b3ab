// Stand-in for the random-number library, with fixed answers the tests can
// recognise. Built twice: the full form exports all five entry points, the
// partial form leaves out RandomWeak and RandomWeakRange.
#include <cstdint>

#define RNG_EXPORT extern "C" __attribute__((visibility("default")))

RNG_EXPORT bool Random(uint32_t* value) {
    *value = RNG_PLUGIN_MARK;
    return true;
}

// Refuses a range of 7, and answers 9 for a range of 9 (out of range): both
// must make the caller fall back.
RNG_EXPORT bool RandomRange(uint32_t max, uint32_t* value, uint32_t* raw) {
    if (max == 7) return false;
    *value = max == 9 ? 9 : max - 1;
    if (raw) *raw = RNG_PLUGIN_MARK;
    return true;
}

RNG_EXPORT double RandomWeakFloat() { return 0.25; }

#ifdef RNG_PLUGIN_FULL
RNG_EXPORT uint32_t RandomWeak() { return 4242; }
RNG_EXPORT uint32_t RandomWeakRange(uint32_t max) { return max / 2; }
#endif
