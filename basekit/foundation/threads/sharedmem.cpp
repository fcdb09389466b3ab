/*
 * Carries bytes both ways between two processes through one named mapping, split into two equal
 * halves that each hold a header and a ring. The creator reads the first half and writes the
 * second; the side that opens the stream does the reverse. Read and Write take the mutex of their
 * half, load and check its header, move bytes with Take or Put on a local copy of the positions,
 * and store that copy before releasing. The count of connected sides lies in the same header but
 * is changed atomically, outside the mutex.
 */
#include "basekit/foundation/threads/sharedmem.h"
#include "basekit/foundation/formats/byteorder.h"

#include <cstring>
#include <string>

#include "basekit/foundation/logging/log.h"
#include "platform/shm.h"

namespace {

ZR_MODULE_LOG(Logger, "syncronization.sharedmemorystream")

constexpr char kNamePrefix[] = "SMS_{3A7E262D-B83D-41a5-916D-E00317395BEA}";
constexpr size_t kNumConnectedOffset = 16;



// numConnected is touched by both sides without the lock. The field is
// little-endian in the layout, as the machine is.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "numConnected is updated in place as a native integer");
uint32_t* NumConnected(unsigned char* view) { return reinterpret_cast<uint32_t*>(view + kNumConnectedOffset); }

} // namespace

namespace shmring {

void GetInfo(const unsigned char* half, BufferInfo& info) {
    info.used = LoadLE32(half);
    info.size = LoadLE32(half + 4);
    info.readPos = LoadLE32(half + 8);
    info.writePos = LoadLE32(half + 12);
    // Loaded atomically because the other side may change the count at this moment, even while
    // this side holds the half's mutex.
    info.numConnected = __atomic_load_n(reinterpret_cast<const uint32_t*>(half + kNumConnectedOffset), __ATOMIC_SEQ_CST);
}

// Leaves numConnected alone on purpose: storing a count read earlier would undo an attach or
// detach that happened during a Read or Write.
void SetPositions(unsigned char* half, const BufferInfo& info) {
    StoreLE32(half, info.used);
    StoreLE32(half + 4, info.size);
    StoreLE32(half + 8, info.readPos);
    StoreLE32(half + 12, info.writePos);
}

void SetInfo(unsigned char* half, const BufferInfo& info) {
    SetPositions(half, info);
    __atomic_store_n(reinterpret_cast<uint32_t*>(half + kNumConnectedOffset), info.numConnected, __ATOMIC_SEQ_CST);
}

// Take and Put subtract these fields without checks, so a header must pass here first. The size
// test comes first, as it keeps ring above zero for the modulo.
bool IsValid(const BufferInfo& info, uint32_t bufferSize) {
    if (bufferSize <= kHeaderSize || info.size != bufferSize) return false;
    uint32_t ring = bufferSize - kHeaderSize;
    if (info.used > ring || info.readPos > ring || info.writePos > ring) return false;
    // The write position must lie used bytes after the read position: with a ring of 100, readPos
    // 90 and used 20 require writePos 10. A position may also equal ring, meaning the same place
    // as 0, hence the modulo on both sides. Equal positions mean empty or full, and used tells
    // which.
    uint64_t end = (static_cast<uint64_t>(info.readPos) + info.used) % ring;
    return end == info.writePos % ring;
}

// Copies out at most used bytes and changes only info; the caller must store the positions. With a
// ring of 100, readPos 90, used 30 and length 20, the tail is 10: ten bytes come from the end and
// ten from the start, leaving readPos 10 and used 10.
uint32_t Take(const unsigned char* half, uint32_t bufferSize, BufferInfo& info, char* out, uint32_t length) {
    const unsigned char* ring = half + kHeaderSize;
    uint32_t n = length < info.used ? length : info.used;
    uint32_t tail = bufferSize - kHeaderSize - info.readPos;
    if (tail < n) {
        std::memcpy(out, ring + info.readPos, tail);
        std::memcpy(out + tail, ring, n - tail);
        info.readPos = n - tail;
    } else {
        std::memcpy(out, ring + info.readPos, n);
        // When the bytes end exactly at the ring's end, readPos stays equal to the ring size; the
        // next call then finds a tail of 0 and carries on from the start.
        info.readPos += n;
    }
    info.used -= n;
    return n;
}

// The mirror of Take, limited by the free room. With a ring of 100, used 90, writePos 95 and
// length 20, only 10 bytes are taken: five go to the end and five to the start, leaving writePos 5
// and used 100.
uint32_t Put(unsigned char* half, uint32_t bufferSize, BufferInfo& info, const char* in, uint32_t length) {
    unsigned char* ring = half + kHeaderSize;
    uint32_t room = bufferSize - kHeaderSize - info.used;
    uint32_t n = length < room ? length : room;
    uint32_t tail = bufferSize - kHeaderSize - info.writePos;
    if (tail < n) {
        std::memcpy(ring + info.writePos, in, tail);
        std::memcpy(ring, in + tail, n - tail);
        info.writePos = n - tail;
    } else {
        std::memcpy(ring + info.writePos, in, n);
        info.writePos += n;
    }
    info.used += n;
    return n;
}

} // namespace shmring

SharedMemoryStream::SharedMemoryStream() = default;

SharedMemoryStream::~SharedMemoryStream() { Close(); }

// Rounds up to whole allocation units, because the second half is mapped at this offset and Open
// refuses any other size. One byte more than a unit gives two units; a small or negative size
// gives one. The sum is done in 64 bits so that sizes near the int limit cannot overflow. 0 means
// too large.
int SharedMemoryStream::GetCorrectedBufferSize(int size) const {
    const int64_t g = platform::kAllocationGranularity;
    if (size < g) return static_cast<int>(g);
    int64_t rounded = (static_cast<int64_t>(size) + g - 1) / g * g;
    return rounded > kMaxBufferSize ? 0 : static_cast<int>(rounded);
}

// Each side counts itself in the half it writes, which is the half the other side reads and where
// NumListeners looks.
void SharedMemoryStream::IncrementNumConnected(unsigned char* view) {
    __atomic_fetch_add(NumConnected(view), 1u, __ATOMIC_SEQ_CST);
}

void SharedMemoryStream::DecrementNumConnected(unsigned char* view) {
    // Never below 0: a creator that attached again has reset the count.
    uint32_t* count = NumConnected(view);
    // A failed exchange puts the current count into seen, so the loop tries again with the fresh
    // value and stops once it is 0.
    uint32_t seen = __atomic_load_n(count, __ATOMIC_SEQ_CST);
    while (seen > 0 && !__atomic_compare_exchange_n(count, &seen, seen - 1, false, __ATOMIC_SEQ_CST,
                                                    __ATOMIC_SEQ_CST)) {
    }
}

// Attaching to an existing stream of the same size starts it afresh: both headers are reset and
// bytes still waiting are dropped. Any stream this object held before is closed first.
bool SharedMemoryStream::Create(const char* name, int size) {
    Close();
    m_bufferSize = GetCorrectedBufferSize(size);
    if (m_bufferSize == 0) {
        Logger().Error("SharedMemoryStream::Create(%s): size %d is too large", name ? name : "", size);
        return false;
    }
    std::string full = std::string(kNamePrefix) + (name ? name : "");
    uint64_t mappingSize = 2 * static_cast<uint64_t>(m_bufferSize);
    bool existed = false;
    m_mapping = platform::SharedMemory::Create(full.c_str(), mappingSize, &existed);
    if (!m_mapping) {
        m_bufferSize = 0;
        return false;
    }
    if (existed && m_mapping->Size() != mappingSize) {
        // Halves of another size would put the bottom half elsewhere.
        Logger().Error("SharedMemoryStream::Create(%s): the stream exists with %llu bytes, not %llu",
                       name ? name : "", static_cast<unsigned long long>(m_mapping->Size()),
                       static_cast<unsigned long long>(mappingSize));
        Close();
        return false;
    }
    unsigned long status = 0;
    m_readView = m_mapping->Map(0, static_cast<size_t>(m_bufferSize));
    if (!m_readView || !m_topMutex.Create((full + "_TOP_MUTEX").c_str(), status)) {
        Close();
        return false;
    }
    m_readMutex = &m_topMutex;
    m_writeView = m_mapping->Map(static_cast<uint64_t>(m_bufferSize), static_cast<size_t>(m_bufferSize));
    if (!m_writeView || !m_bottomMutex.Create((full + "_BOTTOM_MUTEX").c_str(), status)) {
        Close();
        return false;
    }
    m_writeMutex = &m_bottomMutex;

    BufferInfo empty;
    empty.size = static_cast<uint32_t>(m_bufferSize);
    SetBufferInfo(m_readView->Data(), empty);
    SetBufferInfo(m_writeView->Data(), empty);
    // Comes after the headers are reset, as the reset would wipe out this side's own count.
    IncrementNumConnected(m_writeView->Data());
    return true;
}

bool SharedMemoryStream::Open(const char* name) {
    Close();
    std::string full = std::string(kNamePrefix) + (name ? name : "");
    m_mapping = platform::SharedMemory::Open(full.c_str());
    if (!m_mapping) return false;

    uint32_t size = 0;
    // The size of a half is known only from the header, so just that is mapped first. If this
    // fails, size stays 0 and is refused below.
    if (auto header = m_mapping->Map(0, shmring::kHeaderSize)) {
        BufferInfo info;
        GetBufferInfo(header->Data(), info);
        size = info.size;
    }
    // The size comes from the other process: it must describe this mapping.
    if (size == 0 || size % platform::kAllocationGranularity != 0 || size > static_cast<uint32_t>(kMaxBufferSize) ||
        2 * static_cast<uint64_t>(size) != m_mapping->Size()) {
        Logger().Error("SharedMemoryStream::Open(%s): buffer size %u does not fit the mapping of %llu bytes",
                       name ? name : "", size, static_cast<unsigned long long>(m_mapping->Size()));
        Close();
        return false;
    }
    m_bufferSize = static_cast<int32_t>(size);

    // The halves are taken crosswise to Create: this side reads the second, which the creator
    // writes, and writes the first. Each mutex goes with its half, not with a direction.
    unsigned long long half = size;
    m_readView = m_mapping->Map(half, size);
    if (!m_readView || !m_bottomMutex.Open((full + "_BOTTOM_MUTEX").c_str())) {
        Close();
        return false;
    }
    m_readMutex = &m_bottomMutex;
    m_writeView = m_mapping->Map(0, size);
    if (!m_writeView || !m_topMutex.Open((full + "_TOP_MUTEX").c_str())) {
        Close();
        return false;
    }
    m_writeMutex = &m_topMutex;
    IncrementNumConnected(m_writeView->Data());
    return true;
}

// Call it only while holding the mutex of the half, since a damaged header is rewritten in shared
// memory. Afterwards info is fit for Take and Put: either it passed the check or it describes an
// empty ring.
void SharedMemoryStream::CheckedInfo(unsigned char* view, BufferInfo& info, const char* operation) const {
    GetBufferInfo(view, info);
    uint32_t bufferSize = static_cast<uint32_t>(m_bufferSize);
    if (shmring::IsValid(info, bufferSize)) return;
    Logger().Error("SharedMemoryStream::%s: damaged buffer header (used %u size %u readPos %u writePos %u), "
                   "buffer emptied",
                   operation, info.used, info.size, info.readPos, info.writePos);
    // The count is carried over into the fresh info, so emptying the ring does not make the
    // connected sides disappear.
    uint32_t connected = info.numConnected;
    info = BufferInfo();
    info.size = bufferSize;
    info.numConnected = connected;
    shmring::SetPositions(view, info);
}

int SharedMemoryStream::Read(char* buffer, int length) {
    // A mapped view implies that its mutex pointer is set, because Create and Open close
    // everything when either is missing. A result of 0 can mean no stream, a bad argument, a mutex
    // not obtained or no data.
    if (!m_readView || !buffer || length <= 0) return 0;
    if (!m_readMutex->Wait(0, false)) return 0;
    BufferInfo info;
    CheckedInfo(m_readView->Data(), info, "Read");
    uint32_t n = shmring::Take(m_readView->Data(), static_cast<uint32_t>(m_bufferSize), info, buffer,
                               static_cast<uint32_t>(length));
    // Stored after the copy and before the release, so the writer cannot reuse the room while its
    // bytes are still being read.
    shmring::SetPositions(m_readView->Data(), info);
    m_readMutex->Release();
    return static_cast<int>(n);
}

// May accept fewer bytes than given, or none when the ring is full or the mutex is not obtained;
// the caller must offer the rest again.
int SharedMemoryStream::Write(const char* buffer, int length) {
    if (!m_writeView || !buffer || length <= 0) return 0;
    if (!m_writeMutex->Wait(0, false)) return 0;
    BufferInfo info;
    CheckedInfo(m_writeView->Data(), info, "Write");
    uint32_t n = shmring::Put(m_writeView->Data(), static_cast<uint32_t>(m_bufferSize), info, buffer,
                              static_cast<uint32_t>(length));
    shmring::SetPositions(m_writeView->Data(), info);
    m_writeMutex->Release();
    return static_cast<int>(n);
}

// False also when the mutex is not obtained, so it does not prove that the ring is empty. Though
// const, it may repair a damaged header through CheckedInfo.
bool SharedMemoryStream::IsDataAvailable() const {
    if (!m_readView || !m_readMutex->Wait(0, false)) return false;
    BufferInfo info;
    CheckedInfo(m_readView->Data(), info, "IsDataAvailable");
    m_readMutex->Release();
    return info.used != 0;
}

int SharedMemoryStream::NumListeners() const {
    if (!m_readView) return 0;
    BufferInfo info;
    // Needs no mutex, as only the atomically loaded count is used. This side is not included,
    // since it counts itself in the other half.
    GetBufferInfo(m_readView->Data(), info);
    return static_cast<int>(info.numConnected);
}

void SharedMemoryStream::Close() {
    // The count lives inside the mapped half, so it must be lowered before the view is released.
    if (m_writeView) DecrementNumConnected(m_writeView->Data());
    m_topMutex.Destroy();
    m_bottomMutex.Destroy();
    m_readMutex = nullptr;
    m_writeMutex = nullptr;
    m_readView.reset();
    m_writeView.reset();
    m_mapping.reset();
    m_bufferSize = 0;
}
