#pragma once
// Processor features, found once at library start, and the block copy for
// large buffers (whole screens) that writes around the cache.
#include <cstddef>

#include "basekit/export.h"

class BASEKIT_API CCPUInfo {
public:
    // 1 when the processor knows the identification instruction.
    static int HasCPUID();
    static int HasMMX() { return ms_bHaveMMX; }
    static int HasSSE() { return ms_bHaveSSE; }

    static int ms_bHaveMMX;
    static int ms_bHaveSSE;

    // The detections run by the library's start-up; each logs what it found.
    static int DetectMMX();
    static int DetectSSE();
};

class BASEKIT_API CFastMem {
public:
    typedef void* (*CopyFunc)(void* to, const void* from, size_t count);

    // The copy for large blocks, chosen at library start: the faster of
    // memcpySSE and the C library's memcpy.
    static CopyFunc memcpy;

    // Copies in 64-byte blocks: each 4 KiB chunk is first pulled into the
    // cache, then written with non-temporal stores; the rest (and counts
    // below 64) byte by byte. Returns to.
    static void* memcpySSE(void* to, const void* from, unsigned int count);
    // Load each whole 64-byte block (the SSE form prefetching ahead); the
    // bytes after the last whole block are not touched.
    static void PrecacheSSE(const void* address, unsigned long count);
    static void PrecacheMMX(const void* address, unsigned long count);
    static void Precache(const void* address, unsigned long count);
};
