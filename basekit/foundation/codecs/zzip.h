#pragma once
// Buffers and files packed with the block-sorting compressor. Buffers come
// from and go back to xAllocMem/xReallocMem/xFreeMem.

#include "basekit/export.h"

class BASEKIT_API CZZip {
public:
    // The first object installs the foundation's allocator as the block
    // library's allocation hooks; they stay for the life of the process.
    CZZip();
    virtual ~CZZip();

    int ExtraBytesNeededForCompression() const { return 32; }

    // Packs *size bytes of *buffer in place. Without roomReserved the buffer
    // is first grown by 32 bytes; with shrink it is cut to the block
    // length afterwards. Either may replace *buffer. 1 on success.
    int CompressBuffer(unsigned char** buffer, unsigned long* size, int roomReserved, int shrink);
    // Unpacks the block of *size bytes; *buffer is replaced by a new buffer
    // of the larger of *size and the expected size (or, when that is 0, the
    // block's working size) plus 32 bytes. 1 on success.
    int ExpandBuffer(unsigned char** buffer, unsigned long* size, unsigned long expectedSize);

    int CompressFile(const char* source, const char* target);
    int ExpandFile(const char* source, const char* target);
};
