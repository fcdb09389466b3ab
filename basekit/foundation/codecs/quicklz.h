#pragma once
// Block compressor of the compressed sockets: the QuickLZ 1.4.0 block format
// at level 2, streaming with a 100,000-byte history. All state lives in a
// caller-owned buffer (qlz_get_setting(1) bytes, zero-filled for a new
// stream), one per direction of a stream. The functions keep nothing of
// their own and allocate nothing.
#include <cstddef>

#include "basekit/export.h"

extern "C" {

// Compresses size bytes into destination (room for size + 400 bytes).
// Returns the block length, 0 for an empty or oversized input.
BASEKIT_API unsigned int qlz_compress(const void* source, char* destination, unsigned int size, char* state);

// Expands one block into destination (room for qlz_size_decompressed bytes).
// Returns the data length, or 0 when the block is malformed (sizes that
// disagree, references outside the data); nothing is read outside the block
// nor written outside the destination and the state.
BASEKIT_API unsigned int qlz_decompress(const char* block, void* destination, char* state);

BASEKIT_API unsigned int qlz_size_compressed(const char* block);
BASEKIT_API unsigned int qlz_size_decompressed(const char* block);
BASEKIT_API int qlz_get_setting(int setting);

} // extern "C"

// As qlz_decompress, for a block of which only `available` bytes may be
// read, into a destination of `capacity` bytes. 0 when the block does not
// fit either, or is malformed. Both sizes of the header are checked before
// anything is written.
BASEKIT_API unsigned int qlz_decompress_bounded(const char* block, size_t available, void* destination, size_t capacity,
                                    char* state);
