#pragma once
// A scratch array of up to N elements inside the object, moving to one
// heap block when a caller asks for more. Once on the heap it stays there
// and never shrinks.
#include <cstdint>
#include <cstring>
#include <new>

#include "basekit/foundation/containers/memory.h"
#include "basekit/export.h"

template <typename T, int N>
class BASEKIT_API SmartBuffer {
public:
    SmartBuffer() { std::memset(m_inline, 0, sizeof m_inline); }
    // A copy starts empty and takes its own storage for the source's
    // elements.
    SmartBuffer(const SmartBuffer& other) : SmartBuffer() { CopyFrom(other); }
    SmartBuffer& operator=(const SmartBuffer& other) {
        if (this != &other) {
            xFreeMem(m_heap);
            m_heap = nullptr;
            m_capacity = 0;
            CopyFrom(other);
        }
        return *this;
    }
    virtual ~SmartBuffer() {
        if (m_heap) xFreeMem(m_heap);
    }

    // Storage for at least n elements; the contents survive growth. Callers
    // do not test for null: when memory runs out this throws std::bad_alloc,
    // as the ordinary allocator does.
    T* GetBuffer(long n) {
        if (!m_heap && n <= N) return m_inline;
        if (m_heap && n < N) n = N;
        if (n > m_capacity) {
            if (static_cast<unsigned long>(n) > kMaxElements) throw std::bad_alloc();
            unsigned long bytes = static_cast<unsigned long>(n) * sizeof(T);
            if (!m_heap) {
                T* block = static_cast<T*>(xAllocMem(bytes));
                if (!block) throw std::bad_alloc();
                std::memcpy(block, m_inline, sizeof m_inline);
                m_heap = block;
            } else {
                T* block = static_cast<T*>(xReallocMem(m_heap, bytes));
                if (!block) throw std::bad_alloc();
                m_heap = block;
            }
            m_capacity = static_cast<int32_t>(n);
        }
        return m_heap;
    }

    // The number of elements of the active storage.
    long GetCapacity() const { return m_heap ? m_capacity : N; }

private:
    static constexpr unsigned long kMaxElements = 0x7FFFFFFFul / sizeof(T);

    void CopyFrom(const SmartBuffer& other) {
        long count = other.GetCapacity();
        T* to = GetBuffer(count);
        std::memcpy(to, other.m_heap ? other.m_heap : other.m_inline, static_cast<size_t>(count) * sizeof(T));
    }

    int32_t m_capacity = 0;
    T m_inline[N];
    T* m_heap = nullptr;
};

extern template class BASEKIT_API SmartBuffer<char, 1024>;
extern template class BASEKIT_API SmartBuffer<int, 256>;
extern template class BASEKIT_API SmartBuffer<long, 8>;
