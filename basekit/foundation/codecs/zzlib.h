#pragma once
// The block-sorting compressor's block library. One buffer of up to
// 20,971,520 bytes becomes one self-describing block: reversible filters
// chosen by a quick look at the data, the Burrows-Wheeler transform, a
// move-to-front variant and two adaptive arithmetic coders.
//
// The working state lives in each call, so several threads may pack and
// unpack at the same time; the last error is kept per thread. Unpacking a
// large block decodes its two coded streams on two threads.

#include "basekit/export.h"

// The largest buffer a block holds.
constexpr unsigned long ZZ_MAX_DATA_SIZE = 20971520;

// Last error codes.
enum {
    ZZ_ERROR_NONE = 0,
    ZZ_ERROR_MEMORY = -1,
    ZZ_ERROR_CHECK_VALUE = -2,
    ZZ_ERROR_DAMAGED = -3,  // a header field or coded stream that cannot be right
    ZZ_ERROR_ARGUMENT = -4,
};

using ZzAllocHook = void* (*)(unsigned long size);
using ZzReallocHook = void* (*)(void* block, unsigned long size);
using ZzFreeHook = void (*)(void* block);

// Installs the allocation hooks. Without an allocate hook every call fails
// with ZZ_ERROR_MEMORY.
BASEKIT_API void ZzSetAllocationHooks(ZzAllocHook alloc, ZzReallocHook realloc, ZzFreeHook release);

// Packs size bytes in place; the buffer must have room for size + 32 bytes.
// The block length, or -1 (see Get_last_error).
BASEKIT_API long ZzCompressBufferBlock(unsigned char* buffer, unsigned long size);

// Unpacks the block of blockSize bytes at the start of a buffer of
// bufferSize bytes in place. The data length, or -1. A block that does not
// fit what its header claims, or whose data would not fit the buffer, is
// refused with ZZ_ERROR_DAMAGED.
BASEKIT_API long ZzUnCompressBufferBlock(unsigned char* buffer, unsigned long blockSize, unsigned long bufferSize);

// While an object of this class lives (any number, on any thread), the
// working memory of finished calls (up to 96 MiB) is kept for the next
// calls instead of being freed: for unpacking or packing many blocks in a
// row. When the last one ends, the kept memory is freed.
class BASEKIT_API ZzKeepWorkMemory {
public:
    ZzKeepWorkMemory();
    ~ZzKeepWorkMemory();
    ZzKeepWorkMemory(const ZzKeepWorkMemory&) = delete;
    ZzKeepWorkMemory& operator=(const ZzKeepWorkMemory&) = delete;
};

// The last error of the calling thread (0 after success).
BASEKIT_API long Get_last_error();

// The check value stored in every block.
BASEKIT_API unsigned long ZzCheckValue(const unsigned char* data, unsigned long size);
