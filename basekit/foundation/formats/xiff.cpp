/*
 * Reads and writes nested, length-prefixed chunks on top of CFile. The entries of chunks_, indexed
 * by depth_, hold the data range of the entered levels, and entering or leaving a level moves the
 * CFile bounds window to match. A reader alternates FindChunk, which stops at a header, with
 * EnterChunk, which consumes that header. A writer pairs AddChunk with EndChunk, which goes back
 * to patch the length; openCount_ counts chunks added but not yet ended, and Close ends those
 * before closing the file.
 */
#include "basekit/foundation/formats/xiff.h"

#include <cstring>

#include "basekit/foundation/logging/log.h"
#include "platform/fs.h"

namespace {

ZR_MODULE_LOG(Logger, "system.xiff")

constexpr char kRootName[] = "XIFF";

} // namespace

CXIFF::CXIFF() = default;

// Runs before the CFile destructor, while the chunk stack and the file can still take the length
// patches.
CXIFF::~CXIFF() { CXIFF::Close(); }

bool CXIFF::Open(const char* path, long flags) {
    Close();
    if (!path) return false;
    // The access is that of the first flag present, as for CFile.
    const long access = flags & kRead ? kRead : flags & kWrite ? kWrite : flags & kUpdate ? kUpdate : flags & kAppend;
    const bool reading = access == kRead || access == kUpdate;
    const bool writing = access == kWrite;
    const bool appending = access == kAppend;
    if (appending) {
        // An append stream would write every length patch at the end of the
        // file; an update stream writes them in place.
        long mode = platform::PathExists(platform::ResolvePath(path)) ? kUpdate : kWrite;
        if (!CFile::Open(path, (flags & ~kAppend) | mode)) return false;
    } else if (!CFile::Open(path, flags)) {
        return false;
    }
    // Level 0 has start 0, length 0 and read false, which makes CurrentEnd measure the real end of
    // the file.
    depth_ = 0;
    openCount_ = 0;
    chunks_[0] = Chunk();

    bool ok = false;
    if (reading) {
        ok = FindChunk(kRootName, nullptr, 0) && EnterChunk();
    } else if (writing) {
        ok = AddChunk(kRootName, 0);
    } else if (appending) {
        unsigned long size = 0;
        ok = GetSize(&size) && (size == 0 ? AddChunk(kRootName, 0) : Seek(0, kFromEnd));
    }
    if (!ok) Close();
    return ok;
}

bool CXIFF::Close() {
    // Ends chunks from the innermost outwards. A failed EndChunk leaves its chunk on top of the
    // stack, so the loop stops there, but the file is still closed.
    bool ended = true;
    while (ended && openCount_ > 0 && depth_ > 0) ended = EndChunk() != 0;
    depth_ = 0;
    openCount_ = 0;
    return CFile::Close() && ended;
}

// Callers check depth_ against kMaxDepth first; that keeps the index within entries 0..16.
void CXIFF::EnterLevel(uint32_t start, uint32_t length, bool read) {
    ++depth_;
    chunks_[depth_].start = start;
    chunks_[depth_].length = length;
    chunks_[depth_].read = read;
    SetFileBounds(start, length);
}

bool CXIFF::FileEnd(uint64_t& end) {
    unsigned long here = 0;
    unsigned long last = 0;
    if (!GetPos(&here, kAbsolute)) return false;
    bool ok = Seek(0, kFromEnd | kAbsolute) && GetPos(&last, kAbsolute);
    // The old position is restored even when measuring failed, because this Seek is evaluated
    // before ok.
    if (!Seek(static_cast<long>(here), kFromStart | kAbsolute) || !ok) return false;
    end = last;
    return true;
}

bool CXIFF::CurrentEnd(uint64_t& end) {
    // A chunk that was read has its stored length, an empty one included.
    const Chunk& c = chunks_[depth_];
    if (c.read || c.length) {
        end = static_cast<uint64_t>(c.start) + c.length;
        return true;
    }
    return FileEnd(end);
}

bool CXIFF::SkipName() {
    signed char c = 0;
    do {
        if (!ReadByte(&c)) return false;
    } while (c != 0);
    return true;
}

long CXIFF::AddChunk(const char* name, long length) {
    if (!name || depth_ >= kMaxDepth) return 0;
    unsigned long start = 0;
    // The data starts right after name, NUL and length: for "XIFF" written at offset 0 that is 5 +
    // 4 = 9.
    if (!Write(name, std::strlen(name) + 1) || !WriteLong(length) || !GetPos(&start, kAbsolute)) return 0;
    if (start > UINT32_MAX) return 0;
    ++openCount_;
    EnterLevel(static_cast<uint32_t>(start), static_cast<uint32_t>(length), false);
    return 1;
}

long CXIFF::EndChunk() {
    if (openCount_ == 0 || depth_ == 0) return 1;
    const Chunk c = chunks_[depth_];
    unsigned long here = 0;
    if (!GetPos(&here, kAbsolute)) return 0;
    // A length declared in AddChunk is kept; length 0 means the data runs to the end of the file.
    // With start 9 and a file end of 109, 100 is stored at offset 5.
    uint64_t end = static_cast<uint64_t>(c.start) + c.length;
    if (!c.length && !FileEnd(end)) return 0;
    if (end < c.start || end - c.start > UINT32_MAX) return 0;
    if (!Seek(static_cast<long>(c.start) - 4, kFromStart | kAbsolute) ||
        !WriteLong(static_cast<long>(end - c.start)) || !Seek(static_cast<long>(here), kFromStart | kAbsolute)) {
        return 0;
    }
    --depth_;
    --openCount_;
    SetFileBounds(chunks_[depth_].start, chunks_[depth_].length);
    return 1;
}

long CXIFF::EnterChunk() {
    if (depth_ >= kMaxDepth) return 0;
    long length = 0;
    unsigned long start = 0;
    uint64_t end = 0;
    if (!SkipName() || !ReadLong(&length) || !GetPos(&start, kAbsolute) || !CurrentEnd(end)) return 0;
    // Going through uint32_t keeps a stored length of 2^31 or more from being taken as negative.
    const uint32_t size = static_cast<uint32_t>(length);
    if (start + static_cast<uint64_t>(size) > end) {
        return Logger().Error("CXIFF::EnterChunk: chunk of %u bytes at offset %lu runs past the end of its parent (%llu).",
                              size, start, static_cast<unsigned long long>(end));
    }
    EnterLevel(static_cast<uint32_t>(start), size, true);
    return 1;
}

long CXIFF::ExitChunk() {
    if (depth_ == 0) return 0;
    // The stored length is not patched here, unlike in EndChunk; a chunk written with length 0
    // keeps that 0 in its header.
    if (!chunks_[depth_].read && openCount_ > 0) --openCount_;
    --depth_;
    SetFileBounds(chunks_[depth_].start, chunks_[depth_].length);
    return FirstChunk();
}

long CXIFF::FirstChunk() { return Seek(0, kFromStart); }

long CXIFF::NextChunk() {
    long length = 0;
    if (!SkipName() || !ReadLong(&length)) return 0;
    return Seek(static_cast<long>(static_cast<uint32_t>(length)), kFromCurrent);
}

// To reach a second chunk of the same name, call NextChunk and then search with keepPosition set;
// searching on from the found header would return the same chunk again.
long CXIFF::FindChunk(const char* name, long* length, long keepPosition) {
    if (!name) return 0;
    if (!keepPosition && !FirstChunk()) return 0;
    uint64_t end = 0;
    if (!CurrentEnd(end)) return 0;
    for (;;) {
        unsigned long header = 0;
        if (!GetPos(&header, kAbsolute) || header >= end) return 0;
        // Whole names only: a mismatch reads on to the NUL.
        bool match = true;
        size_t i = 0;
        signed char c = 0;
        do {
            if (!ReadByte(&c)) return 0;
            // Once match is false, name is no longer indexed, so a stored name longer than the
            // wanted one cannot read past its NUL.
            if (match && c != name[i]) match = false;
            ++i;
        } while (c != 0);
        long stored = 0;
        unsigned long start = 0;
        if (!ReadLong(&stored) || !GetPos(&start, kAbsolute)) return 0;
        const uint32_t size = static_cast<uint32_t>(stored);
        if (match) {
            if (start + static_cast<uint64_t>(size) > end) {
                return Logger().Error(
                    "CXIFF::FindChunk: chunk '%s' of %u bytes at offset %lu runs past the end of its parent (%llu).",
                    name, size, header, static_cast<unsigned long long>(end));
            }
            if (!Seek(static_cast<long>(header), kFromStart | kAbsolute)) return 0;
            if (length) *length = static_cast<long>(size);
            return 1;
        }
        if (!Seek(static_cast<long>(size), kFromCurrent)) return 0;
    }
}
