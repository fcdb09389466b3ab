#pragma once
// XIFF chunk files. The file is one chunk named "XIFF"; a chunk is its name,
// a NUL byte, a 32-bit length (in the byte order chosen at Open) and that
// many bytes of data, which may be further chunks (up to 16 levels below the
// file) or raw bytes. While a chunk is entered the file's bounds window is
// the chunk's data, so positions and sizes are those of the chunk.
#include <cstdint>

#include "basekit/foundation/files/file.h"
#include "basekit/export.h"

class BASEKIT_API CXIFF : public CFile {
public:
    static constexpr long kMaxDepth = 16;

    CXIFF();
    ~CXIFF() override;

    // Reading (kRead, kUpdate): finds and enters the "XIFF" chunk. Writing
    // (kWrite): starts it. Appending (kAppend): starts it in an empty file,
    // else leaves the file as it is, positioned at its end.
    bool Open(const char* path, long flags) override;
    // Ends every open chunk, then closes the file; false when a chunk could
    // not be ended or the close failed.
    bool Close() override;

    // Writing: writes a chunk header at the current position and enters the
    // chunk; 0 when 16 levels are entered.
    long AddChunk(const char* name, long length);
    // Writing: stores the length of the innermost chunk added (measured to
    // the end of its window, or of the file) and leaves it; 1 when no chunk
    // is open for writing.
    long EndChunk();
    // Reading: enters the chunk whose header is at the current position.
    long EnterChunk();
    // Leaves the current chunk for the start of the parent's data.
    long ExitChunk();
    // Moves to the start of the current chunk's data.
    long FirstChunk();
    // Skips the chunk at the current position.
    long NextChunk();
    // Looks for the chunk of exactly this name from the start of the current
    // chunk's data (or from the current position with keepPosition) and
    // leaves the file at its header, ready for EnterChunk.
    long FindChunk(const char* name, long* length, long keepPosition);

private:
    struct Chunk {
        uint32_t start = 0;   // absolute offset of the data
        uint32_t length = 0;  // 0 while a chunk being written grows to the end
        bool read = false;    // entered for reading: its length is known
    };

    // The absolute offset where the current chunk's data ends, and where the file ends.
    bool CurrentEnd(uint64_t& end);
    bool FileEnd(uint64_t& end);
    bool SkipName();
    void EnterLevel(uint32_t start, uint32_t length, bool read);

    long depth_ = 0;
    long openCount_ = 0;
    Chunk chunks_[kMaxDepth + 1];  // entry 0 is the whole file
};
