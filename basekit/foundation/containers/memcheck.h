#pragma once
// An allocator for finding memory faults: every block is framed by two
// guard walls, remembered with the source file and line that asked for it
// and counted; freeing checks the walls; at process exit a report of the
// totals, the blocks still allocated and the heaviest allocation sites goes
// to the debugger output. Its own tables live on the C library allocator.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "basekit/export.h"

namespace memcheck {

constexpr unsigned int kWallSize = 32;
constexpr size_t kFileChars = 255;  // longest file name kept

struct BASEKIT_API AllocNode {
    void* raw;   // start of the block: front wall, caller's bytes, back wall
    void* user;  // raw + kWallSize
    unsigned int size;
    char file[kFileChars + 1];
    int line;  // -1: unknown location
};

struct BASEKIT_API AllocStatsNode {
    char file[kFileChars + 1];
    int line;
    uint32_t peak;     // most bytes ever live from this site
    uint32_t current;  // bytes live now
};

struct BASEKIT_API AllocStatsNodeKey {
    const char* file;
    int line;
};

struct BASEKIT_API functorHashPointer {
    uint32_t operator()(const void* p) const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
};
struct BASEKIT_API functorEqualPointer {
    bool operator()(const void* a, const void* b) const { return a == b; }
};
// The file name's characters combined by exclusive-or as signed values,
// plus the line. Only the characters a site keeps count.
struct BASEKIT_API functorHashStringLine {
    uint32_t operator()(const AllocStatsNodeKey& key) const {
        int hash = 0;
        const char* file = key.file ? key.file : "";
        for (size_t i = 0; i < kFileChars && file[i]; ++i) hash ^= static_cast<signed char>(file[i]);
        return static_cast<uint32_t>(hash) + static_cast<uint32_t>(key.line);
    }
};
struct BASEKIT_API functorEqualStringLine {
    bool operator()(const AllocStatsNodeKey& a, const AllocStatsNodeKey& b) const {
        return a.line == b.line && std::strncmp(a.file ? a.file : "", b.file ? b.file : "", kFileChars) == 0;
    }
};

// The bucket counts of HashMap, smallest first.
BASEKIT_API extern const uint32_t kHashPrimes[26];

// A chained hash map on the C library allocator (so that it never comes
// back into the checked allocator). Not thread-safe.
template <class Key, class Value, class Hash, class Equal>
class BASEKIT_API HashMap {
public:
    HashMap() : m_bucketCount(kHashPrimes[0]) {}
    virtual ~HashMap() { Clear(); }
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;

    // A new entry goes to the front of its chain; false when memory runs out.
    bool Insert(const Key& key, const Value& value) {
        if (m_count + 1 > m_bucketCount) Grow();
        if (!m_buckets) {
            m_buckets = static_cast<Entry**>(std::calloc(m_bucketCount, sizeof(Entry*)));
            if (!m_buckets) return false;
        }
        Entry* entry = static_cast<Entry*>(std::malloc(sizeof(Entry)));
        if (!entry) return false;
        Entry** chain = &m_buckets[Hash()(key) % m_bucketCount];
        *entry = Entry{key, value, *chain};
        *chain = entry;
        ++m_count;
        return true;
    }

    // The value of key; null when missing.
    Value* Find(const Key& key) {
        if (!m_buckets) return nullptr;
        for (Entry* e = m_buckets[Hash()(key) % m_bucketCount]; e; e = e->next) {
            if (Equal()(e->key, key)) return &e->value;
        }
        return nullptr;
    }

    bool Remove(const Key& key, Value& value) {
        if (!m_buckets) return false;
        for (Entry** at = &m_buckets[Hash()(key) % m_bucketCount]; *at; at = &(*at)->next) {
            if (Equal()((*at)->key, key)) {
                Unlink(at, value);
                return true;
            }
        }
        return false;
    }

    // Takes out any one entry; false when the map is empty.
    bool RemoveAny(Value& value) {
        for (uint32_t i = 0; m_count > 0 && i < m_bucketCount; ++i) {
            if (m_buckets[i]) {
                Unlink(&m_buckets[i], value);
                return true;
            }
        }
        return false;
    }

    uint32_t GetCount() const { return m_count; }
    uint32_t GetBucketCount() const { return m_bucketCount; }

private:
    struct Entry {
        Key key;
        Value value;
        Entry* next;
    };

    void Unlink(Entry** at, Value& value) {
        Entry* entry = *at;
        *at = entry->next;
        value = entry->value;
        std::free(entry);
        --m_count;
    }

    // The next prime; the entries move to a bucket array of that size (when
    // that cannot be had, the chains just grow longer).
    void Grow() {
        if (m_primeIndex + 1 < sizeof kHashPrimes / sizeof kHashPrimes[0]) ++m_primeIndex;
        uint32_t size = kHashPrimes[m_primeIndex];
        if (size == m_bucketCount) return;
        if (!m_buckets) {
            m_bucketCount = size;
            return;
        }
        Entry** buckets = static_cast<Entry**>(std::calloc(size, sizeof(Entry*)));
        if (!buckets) return;
        for (uint32_t i = 0; i < m_bucketCount; ++i) {
            while (Entry* e = m_buckets[i]) {
                m_buckets[i] = e->next;
                Entry** chain = &buckets[Hash()(e->key) % size];
                e->next = *chain;
                *chain = e;
            }
        }
        std::free(m_buckets);
        m_buckets = buckets;
        m_bucketCount = size;
    }

    void Clear() {
        for (uint32_t i = 0; m_buckets && i < m_bucketCount; ++i) {
            while (Entry* e = m_buckets[i]) {
                m_buckets[i] = e->next;
                std::free(e);
            }
        }
        std::free(m_buckets);
        m_buckets = nullptr;
        m_count = 0;
    }

    Entry** m_buckets = nullptr;
    uint32_t m_bucketCount;
    uint32_t m_primeIndex = 0;
    uint32_t m_count = 0;
};

// A checked block of size bytes, remembered as allocated at file and line
// (-1: unknown); null when memory runs out or size leaves no room for the
// walls. While the checker is switched off, the C library's malloc.
BASEKIT_API void* CheckedMalloc(unsigned int size, const char* file, int line);
// Checks the walls of a checked block and releases it; any other pointer
// goes to the C library's free.
BASEKIT_API void CheckedFree(void* p);

BASEKIT_API uint32_t GetNumAllocCurrent();
BASEKIT_API uint32_t GetNumAllocPeak();
BASEKIT_API uint32_t GetNumAllocBytesCurrent();
BASEKIT_API uint32_t GetNumAllocBytesPeak();

// Out-of-memory handler: non-zero asks the caller to try again.
typedef int (*NewHandler)(unsigned int size);
BASEKIT_API NewHandler SetNewHandler(NewHandler handler);
// Returns when the handler asks for another try; throws std::bad_alloc
// when there is no handler or it gives up.
BASEKIT_API void CallNewHandlerThrow(unsigned int size);
BASEKIT_API bool CallNewHandlerNoThrow(unsigned int size);

// The report that runs at process exit: totals, the blocks still allocated
// and the sites whose peak passed 1 MiB; it empties both tables.
BASEKIT_API void WriteReport();

} // namespace memcheck
