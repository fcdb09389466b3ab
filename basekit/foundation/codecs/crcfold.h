#pragma once
// CRC-32 (most significant bit first) over long buffers by folding 16-byte
// blocks with carry-less multiplication, where the processor has it.
#include <cstddef>
#include <cstdint>

#include "basekit/export.h"

// x^k mod P for the fold distances, built once per polynomial.
struct BASEKIT_API CrcFoldConstants {
    uint64_t k128, k192, k512, k576;
};

BASEKIT_API CrcFoldConstants MakeCrcFoldConstants(uint32_t polynomial);

// True when this processor can fold.
BASEKIT_API bool CrcFoldAvailable();

// Folds whole 16-byte blocks from data (n at least 64) into the running
// CRC value crc. Returns the bytes consumed; the CRC of those bytes is then
// the table CRC, started from 0, of the 16 bytes left in remainder.
BASEKIT_API size_t CrcFoldBlocks(const CrcFoldConstants& k, uint32_t crc, const unsigned char* data, size_t n,
                     unsigned char remainder[16]);
