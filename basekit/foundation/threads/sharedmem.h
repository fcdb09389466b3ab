#pragma once
// A pair of byte rings in a named shared-memory mapping that joins two
// processes of one user. The creator reads the top half and writes the
// bottom half; a process that opens the stream by name reads the bottom
// half and writes the top half. Each half has its own named mutex. Reads
// and writes never wait: when the other side holds the lock, or when there
// is nothing to read or no room to write, they move fewer bytes (maybe
// none) and the caller tries again later.
//
// Layout of the mapping (2 x buffer size bytes, little-endian): each half
// starts with a 20-byte header {used, size, readPos, writePos,
// numConnected} (uint32 each) followed by the ring of buffer size - 20
// bytes. The buffer size is a multiple of 65536.
#include <cstdint>
#include <memory>

#include "basekit/foundation/threads/sync.h"
#include "basekit/export.h"

namespace platform {
class SharedMemory;
class SharedView;
} // namespace platform

// The header and ring of one half, as both sides handle them. The header
// comes from another process: a ring operation needs a header that passed
// IsValid.
namespace shmring {

constexpr uint32_t kHeaderSize = 20;

struct BASEKIT_API BufferInfo {
    uint32_t used = 0;          // bytes in the ring not yet read
    uint32_t size = 0;          // the buffer size (of one half)
    uint32_t readPos = 0;       // ring offset of the next byte to read
    uint32_t writePos = 0;      // ring offset where the next byte goes
    uint32_t numConnected = 0;  // parties writing into this half
};

BASEKIT_API void GetInfo(const unsigned char* half, BufferInfo& info);
// Stores used, size, readPos and writePos. numConnected is changed only
// with atomic operations, which the other side makes without the lock.
BASEKIT_API void SetPositions(unsigned char* half, const BufferInfo& info);
// Stores all five fields.
BASEKIT_API void SetInfo(unsigned char* half, const BufferInfo& info);
// Whether the header fits a half of bufferSize bytes and is consistent.
BASEKIT_API bool IsValid(const BufferInfo& info, uint32_t bufferSize);
// Moves up to length bytes out of / into the ring and updates info (not
// stored). Positions may equal the ring size; the next byte is then at 0.
BASEKIT_API uint32_t Take(const unsigned char* half, uint32_t bufferSize, BufferInfo& info, char* out, uint32_t length);
BASEKIT_API uint32_t Put(unsigned char* half, uint32_t bufferSize, BufferInfo& info, const char* in, uint32_t length);

} // namespace shmring

class BASEKIT_API SharedMemoryStream {
public:
    using BufferInfo = shmring::BufferInfo;

    SharedMemoryStream();
    ~SharedMemoryStream();
    SharedMemoryStream(const SharedMemoryStream&) = delete;
    SharedMemoryStream& operator=(const SharedMemoryStream&) = delete;

    // Creates the stream or attaches to it (of the same size) and empties
    // both rings. size is rounded up to a multiple of 65536.
    bool Create(const char* name, int size);
    bool Open(const char* name);
    int Read(char* buffer, int length);
    int Write(const char* buffer, int length);
    bool IsDataAvailable() const;
    // How many parties write to this side.
    int NumListeners() const;
    void Close();

    // The largest half a stream makes (a mapping of 2 GiB).
    static constexpr int kMaxBufferSize = 1 << 30;

private:
    int GetCorrectedBufferSize(int size) const;
    static void GetBufferInfo(const unsigned char* view, BufferInfo& info) { shmring::GetInfo(view, info); }
    static void SetBufferInfo(unsigned char* view, const BufferInfo& info) { shmring::SetInfo(view, info); }
    static void IncrementNumConnected(unsigned char* view);
    static void DecrementNumConnected(unsigned char* view);
    // Reads the header of a half under its lock; a damaged one is logged
    // and the ring emptied.
    void CheckedInfo(unsigned char* view, BufferInfo& info, const char* operation) const;

    std::unique_ptr<platform::SharedMemory> m_mapping;
    CMutex m_topMutex;
    CMutex m_bottomMutex;
    CMutex* m_readMutex = nullptr;
    CMutex* m_writeMutex = nullptr;
    std::unique_ptr<platform::SharedView> m_readView;
    std::unique_ptr<platform::SharedView> m_writeView;
    // The size of one half, per stream.
    int32_t m_bufferSize = 0;
};
