/*
 * Compresses and expands single blocks, either in a caller's heap buffer or from one file to
 * another. The file methods read the whole source into memory, hand that buffer to the matching
 * buffer method and write the target only once that has succeeded. Buffers are passed by pointer
 * because they may be reallocated or replaced on the way, so callers must go on with the pointer
 * they get back and free that one. The methods return 1 for success, and failures are logged where
 * they are found.
 */
#include "basekit/foundation/codecs/zzip.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "basekit/foundation/formats/byteorder.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/containers/memory.h"
#include "basekit/foundation/codecs/zzlib.h"
#include "platform/fs.h"

namespace {

ZR_MODULE_LOG(Logger, "foundation.zzip")

std::atomic<long> g_instances{0};
// Shared by all instances, so the hooks are set once per process, even when several threads
// construct their first object together.
std::once_flag g_hooksInstalled;

// A block never holds more than the largest data plus its header, and its
// working size never exceeds what the filters can grow that data to.
constexpr unsigned long kMaxBlockSize = ZZ_MAX_DATA_SIZE + 32;
constexpr unsigned long kMaxWorkingSize = ZZ_MAX_DATA_SIZE * 9 / 4 + 64;

// Error codes print as the unsigned 32-bit numbers they always were.
unsigned long ErrorNumber(long error) { return static_cast<uint32_t>(error); }

// Reads a whole file into a buffer from xAllocMem with extra bytes of room.
// 0 success, otherwise the step that failed.
enum ReadResult { kReadOk, kOpenFailed, kSizeFailed, kTooLarge, kNoMemory, kReadFailed };
// On success the caller owns *data and frees it with xFreeMem; after any failure there is nothing
// to free. The extra bytes lie behind the file's content and are not counted in *size.
ReadResult ReadWholeFile(const char* path, unsigned long maxSize, unsigned long extra, unsigned char** data,
                         unsigned long* size) {
    FILE* f = platform::OpenFile(path, "rb");
    if (!f) return kOpenFailed;
    ReadResult result = kReadOk;
    long length = -1;
    // The steps run left to right and stop at the first failure; the last one rewinds, without
    // which fread would start at the end of the file.
    if (std::fseek(f, 0, SEEK_END) != 0 || (length = std::ftell(f)) < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        result = kSizeFailed;
    } else if (static_cast<unsigned long>(length) > maxSize) {
        result = kTooLarge;
    } else {
        *size = static_cast<unsigned long>(length);
        *data = static_cast<unsigned char*>(xAllocMem(*size + extra > 0 ? *size + extra : 1));
        // An empty file with no extra room still requests 1 byte, so a null result means a failed
        // allocation and not an empty source.
        if (!*data) {
            result = kNoMemory;
        } else if (std::fread(*data, 1, *size, f) != *size) {
            xFreeMem(*data);
            *data = nullptr;
            result = kReadFailed;
        }
    }
    std::fclose(f);
    return result;
}

// Logs why a source could not be read, in the words of the operation.
int ReadFailed(ReadResult result, const char* operation, const char* path, const char* tooLarge) {
    switch (result) {
    case kOpenFailed:
        return Logger().Error("CZZip::%s: Unable to open %s.", operation, path);
    case kSizeFailed:
        return Logger().Error("CZZip::%s: Failed to get source size.", operation);
    case kTooLarge:
        return Logger().Error("CZZip::%s: %s", operation, tooLarge);
    case kNoMemory:
        return Logger().Error("CZZip::%s: Out of memory.", operation);
    // Takes kReadFailed; callers come here only when the result is not kReadOk.
    default:
        return Logger().Error("CZZip::%s: Read failure.", operation);
    }
}

bool WriteWholeFile(const char* path, const unsigned char* data, unsigned long size) {
    FILE* f = platform::OpenFile(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered data may fail to reach the disk only at this point.
    return std::fclose(f) == 0 && ok;
}

} // namespace

CZZip::CZZip() {
    std::call_once(g_hooksInstalled, [] { ZzSetAllocationHooks(xAllocMem, xReallocMem, xFreeMem); });
    ++g_instances;
}

CZZip::~CZZip() { --g_instances; }

// A missing or empty buffer counts as success with size 0. The buffer must come from the xAllocMem
// family, as it may be reallocated here. A nonzero roomReserved promises that
// ExtraBytesNeededForCompression() bytes are already allocated beyond *size.
int CZZip::CompressBuffer(unsigned char** buffer, unsigned long* size, int roomReserved, int shrink) {
    if (!buffer || !*buffer || !size || *size == 0) {
        if (size) *size = 0;
        return 1;
    }
    if (!roomReserved) {
        void* grown = xReallocMem(*buffer, *size + ExtraBytesNeededForCompression());
        if (!grown) return Logger().Error("CZZip::CompressBuffer: Out of memory.");
        *buffer = static_cast<unsigned char*>(grown);
    }
    // Works in place; a negative length signals failure, and *size then keeps its old value.
    long length = ZzCompressBufferBlock(*buffer, *size);
    if (length < 0) {
        long error = Get_last_error();
        if (error != ZZ_ERROR_NONE)
            return Logger().Error("CZZip::CompressBuffer: Get_last_error returned %lu.", ErrorNumber(error));
        return Logger().Error("CZZip::CompressBuffer: ZzCompressBufferBlock failed.");
    }
    *size = static_cast<unsigned long>(length);
    if (shrink) {
        // A failed cut is no error: the larger block is kept and still holds the result.
        void* cut = xReallocMem(*buffer, *size);
        if (cut) *buffer = static_cast<unsigned char*>(cut);
    }
    return 1;
}

int CZZip::ExpandBuffer(unsigned char** buffer, unsigned long* size, unsigned long expectedSize) {
    if (!buffer || !*buffer || !size) return 1;
    unsigned long newSize = expectedSize;
    // Without an expected size, the first four bytes of the block give it, lowest byte first: 00
    // 10 00 00 means 4096.
    if (newSize == 0 && *size >= 4) {
        const unsigned char* p = *buffer;
        newSize = LoadLE32(p);
        // The working size comes from the block: a value no block can have
        // must not decide how much is allocated.
        if (newSize > kMaxWorkingSize)
            return Logger().Error("CZZip::ExpandBuffer: ZzUnCompressBufferBlock failed.");
    }
    // Reached with a stored size of 0, or with a block under 4 bytes and no expected size. The
    // buffer stays allocated and remains the caller's.
    if (newSize == 0) {
        *size = 0;
        return 1;
    }
    // Room for the larger of the two sizes, because the block is copied in whole and then expanded
    // over itself. A 1000-byte block with newSize 4096 gets 4096 plus the extra bytes.
    unsigned long room = (*size > newSize ? *size : newSize) + ExtraBytesNeededForCompression();
    unsigned char* out = static_cast<unsigned char*>(xAllocMem(room));
    if (!out) return Logger().Error("CZZip::ExpandBuffer: Failed to allocate out buffer.");
    std::memcpy(out, *buffer, *size);
    // From here on the caller's pointer names the new allocation, so even if expanding fails the
    // caller still has one valid buffer to free, though the old one is gone.
    xFreeMem(*buffer);
    *buffer = out;
    long length = ZzUnCompressBufferBlock(out, *size, room);
    if (length < 0) {
        long error = Get_last_error();
        if (error != ZZ_ERROR_NONE)
            return Logger().Error("CZZip::ExpandBuffer: Get_last_error returned %lu.", ErrorNumber(error));
        return Logger().Error("CZZip::ExpandBuffer: ZzUnCompressBufferBlock failed.");
    }
    *size = static_cast<unsigned long>(length);
    return 1;
}

int CZZip::CompressFile(const char* source, const char* target) {
    if (!source || !target || !*source || !*target)
        return Logger().Error("CZZip::CompressFile: Missing file name(s).");
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // Reserving the extra bytes while reading lets CompressBuffer run with roomReserved set and
    // skip a reallocation.
    ReadResult read = ReadWholeFile(source, ZZ_MAX_DATA_SIZE, ExtraBytesNeededForCompression(), &data, &size);
    if (read != kReadOk) return ReadFailed(read, "CompressFile", source, "CompressBuffer failed.");
    int result = 0;
    if (!CompressBuffer(&data, &size, 1, 0)) {
        Logger().Error("CZZip::CompressFile: CompressBuffer failed.");
    } else if (!WriteWholeFile(target, data, size)) {
        Logger().Error("CZZip::CompressFile: Write failed.");
    } else {
        result = 1;
    }
    // Frees whatever buffer CompressBuffer left in data, on success and failure alike.
    xFreeMem(data);
    return result;
}

int CZZip::ExpandFile(const char* source, const char* target) {
    if (!source || !target || !*source || !*target)
        return Logger().Error("CZZip::ExpandFile: Missing file name(s).");
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // No extra room is needed here, since ExpandBuffer allocates its own output block.
    ReadResult read = ReadWholeFile(source, kMaxBlockSize, 0, &data, &size);
    if (read != kReadOk) return ReadFailed(read, "ExpandFile", source, "ExpandBuffer failed.");
    int result = 0;
    // The 0 makes ExpandBuffer take the size from the block itself. An existing target is not
    // touched if this step fails.
    if (!ExpandBuffer(&data, &size, 0)) {
        Logger().Error("CZZip::ExpandFile: ExpandBuffer failed.");
    } else if (!WriteWholeFile(target, data, size)) {
        Logger().Error("CZZip::ExpandFile: Write failed.");
    } else {
        result = 1;
    }
    xFreeMem(data);
    return result;
}
