#pragma once
// LZSS coder: 4,096-byte ring window, 12-bit positions, 4-bit lengths and a
// binary tree for the longest match. The window, position and tree survive
// calls made without reset, so one coder carries one compressed stream
// across many messages; a copy taken before a message can expand it.
#include <cstdint>
#include <string>

#include "basekit/foundation/threads/tick.h"
#include "basekit/export.h"

// Progress of archive and file operations: bytes done, total, and whether
// this is the first report of a new item.
typedef void (*ArchiveProgressCallback)(unsigned long done, unsigned long total, bool newItem);

class CFile;
class CBitFile;

class BASEKIT_API LZSS {
public:
    static constexpr uint32_t kWindowSize = 4096;
    static constexpr uint32_t kLookAhead = 17;

    LZSS();
    LZSS(const LZSS&) = default;
    LZSS& operator=(const LZSS&) = default;

    // full: window, tree and position start afresh. Always: bit buffer,
    // cursors, counters and the count-only flag are cleared.
    void Reset(bool full);

    // Compresses size bytes into destination (capacity 0 only counts). On
    // return size is the length of the whole stream, stored or not. True
    // when counting only or when the stream fit.
    bool CompressBuf(const unsigned char* source, unsigned long& size, unsigned char* destination,
                     unsigned long capacity, bool reset);
    // As above into a new zero-filled xAllocMem buffer of capacity bytes;
    // capacity 0 only counts (size set, null returned).
    unsigned char* CompressBuf(const unsigned char* source, unsigned long& size, unsigned long capacity, bool reset);
    // Compresses afresh into a new xAllocMem buffer of exactly the stream's
    // length (size); the caller frees it with xFreeMem.
    unsigned char* CompressBuffer(const unsigned char* source, unsigned long& size);

    // Expands the stream in source[0 .. sourceLength) up to its end marker
    // (reading zero bits past the end, which end it as a marker would). size:
    // in, the destination's capacity (0 only counts); out, the expanded
    // length. True when counting only or when everything fit.
    bool ExpandBuffer(const unsigned char* source, unsigned long sourceLength, unsigned char* destination,
                      unsigned long& size, bool reset);

    // Whole files as one bare stream (always a fresh stream), with progress
    // reports. Both always succeed once the files are open.
    bool CompressFile(CFile& source, CBitFile& target);
    bool ExpandFile(CBitFile& source, CFile& target);
    // Opens the files (the target created or emptied, its folders created)
    // and runs the file mode; false when a path is empty, a file cannot be
    // opened or the target is not whole (a write or its close failed).
    bool Compress(const std::string& sourcePath, const std::string& targetPath);
    bool Expand(const std::string& sourcePath, const std::string& targetPath);

    void SetCallback(ArchiveProgressCallback callback, unsigned long interval);

    // Byte streams under the coder: memory buffers, or files in file mode.
    struct ByteSink {
        virtual ~ByteSink() = default;
        virtual void Put(uint8_t byte) = 0;
    };
    struct ByteSource {
        virtual ~ByteSource() = default;
        // The next byte; false at the end.
        virtual bool Get(uint8_t& byte) = 0;
        // Bytes taken so far.
        virtual unsigned long Taken() const = 0;
    };

protected:
    struct Node {
        uint16_t parent;
        uint16_t child[2];  // smaller, larger
    };

    void CompressStream(ByteSource& in, ByteSink& out, unsigned long total, bool report);
    void ExpandStream(ByteSource& in, ByteSink& out, unsigned long total, bool report);
    // The same for any source and sink type: called with final types, the
    // per-byte calls are direct.
    template <class In, class Out>
    void CompressWith(In& in, Out& out, unsigned long total, bool report);
    template <class In, class Out>
    void ExpandWith(In& in, Out& out, unsigned long total, bool report);
    // ExpandWith from memory into memory: whole tokens at a time. Counts into
    // outputCount_, stores what fits in capacity_ (nothing when counting).
    void ExpandMemory(const uint8_t* source, unsigned long sourceLength, uint8_t* destination);

    // Inserts the phrase at position and returns its longest match (the
    // match's position in matchPosition_).
    int AddPhrase(uint16_t position);
    // Hangs position under deeper (on its side `side`), the nearer of its
    // neighbours in key order (neighbour[0] below, neighbour[1] above, 0
    // when missing; common: their common starts with the phrase). Sets the
    // match and the hints for the next phrase.
    int AttachPhrase(uint16_t position, uint16_t deeper, int side, const uint16_t neighbour[2],
                     const int common[2]);
    // Position takes the place of the equal phrase oldNode: a full match.
    int ReplacePhrase(uint16_t oldNode, uint16_t position);
    void DeletePhrase(uint16_t position);
    void ReplaceNode(uint16_t oldNode, uint16_t newNode);
    void ContractNode(uint16_t oldNode, uint16_t newNode);
    uint16_t FindNextNode(uint16_t node) const;
    // The highest node of the subtree at node whose phrase starts with
    // byte, 0 when there is none (the tree in key order).
    uint16_t HighestStartingWith(uint16_t node, uint8_t byte) const;
    // Fills firstNode_ from the tree.
    void IndexFirstBytes();
    // Stores a window byte, and its mirror past the end for the first
    // kLookAhead positions, so phrases compare without wrapping.
    void SetWindow(uint32_t at, uint8_t byte) {
        window_[at] = byte;
        if (at < kLookAhead) window_[kWindowSize + at] = byte;
    }

    void Callback(unsigned long done, unsigned long total, bool newItem, bool forced);

    uint8_t window_[kWindowSize + kLookAhead];
    uint16_t current_;
    Node tree_[kWindowSize + 1];
    uint16_t matchPosition_ = 0;
    // While the tree is in key order (always, unless a stream went on after
    // its keys changed under it), a search may start from a node known to
    // lie below (hint_[0]) or above (hint_[1]) the next phrase: the nodes
    // after the previous phrase's neighbours. 0 when there is none.
    bool ordered_ = true;
    // An expansion since the last full reset: phrases of the window it wrote
    // may still stand in the tree.
    bool expanded_ = false;
    uint16_t hint_[2] = {0, 0};
    // Also while in key order: for each first byte, the highest node of the
    // phrases starting with it (0: none). All of them lie below it, so a
    // walk for a phrase starting with that byte passes through it.
    uint16_t firstNode_[256];
    uint32_t outputCount_ = 0;
    uint32_t capacity_ = 0;
    bool countOnly_ = false;
    ArchiveProgressCallback callback_ = nullptr;
    unsigned long interval_ = 0;
    Tick lastReport_;
};
