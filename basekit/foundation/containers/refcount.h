#pragma once
// The count of an intrusively counted object. It is 16 bits wide and not
// atomic: a counted object is used by one thread at a time.
#include <cstdint>

#include "basekit/export.h"

class BASEKIT_API RefCount {
public:
    RefCount() = default;
    // A copy is a new object: it starts without holders.
    RefCount(const RefCount&) {}
    RefCount& operator=(const RefCount&) { return *this; }

    unsigned short _Increment() { return m_count = static_cast<uint16_t>(m_count + 1); }
    unsigned short _Decrement() { return m_count = static_cast<uint16_t>(m_count - 1); }
    unsigned short _GetCounter() const { return m_count; }

private:
    uint16_t m_count = 0;
};
