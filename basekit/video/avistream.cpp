/*
 * Walks a RIFF AVI file once at load and keeps its headers plus the offset and size of each video
 * chunk, so that a frame later costs one seek and one read. LoadAVI resets the object, opens the
 * file and runs analyzeFile, whose loop passes chunk ids to doChunk, which fills the headers and
 * the index. The getters answer from these fields once m_hasStream is set. Parsing and ReadFrame
 * share the one file position of CFile, so a chunk handler has to leave it at the next chunk id.
 */
#include "basekit/video/avistream.h"

#include "basekit/foundation/formats/byteorder.h"

namespace {

// The first character lands in the lowest byte, matching an id read with LoadLE32: "RIFF" gives
// 0x46464952. The array length of 5 is four characters and the terminator.
constexpr uint32_t FourCC(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

} // namespace

AviStream::AviStream() = default;

AviStream::AviStream(const AviStream& other) : CFile() { *this = other; }

// The copy opens the file by its path instead of sharing the handle, so reading through one object
// does not move the position of the other. Without the self check, the object would close its own
// file first.
AviStream& AviStream::operator=(const AviStream& other) {
    if (this == &other) return *this;
    Close();
    m_path = other.m_path;
    m_streamHeader = other.m_streamHeader;
    m_mainHeader = other.m_mainHeader;
    m_moviOffset = other.m_moviOffset;
    m_frameCount = other.m_frameCount;
    m_maxFrameSize = other.m_maxFrameSize;
    m_hasStream = other.m_hasStream;
    m_index = other.m_index;
    if (!m_path.empty()) Open(m_path.c_str(), kRead);
    return *this;
}

AviStream::~AviStream() { reset(); }

void AviStream::reset() {
    Close();
    m_path.clear();
    m_streamHeader = StreamHeader();
    m_mainHeader = MainHeader();
    m_moviOffset = 0;
    m_frameCount = 0;
    m_maxFrameSize = 0;
    m_hasStream = false;
    m_index.clear();
}

// The previous file is dropped before the path is looked at, so a null path or a failed open
// leaves an empty object. When only the analysis fails, the file stays open until the next reset
// while the getters report no stream.
bool AviStream::LoadAVI(const char* path) {
    reset();
    if (!path || !Open(path, kRead)) return false;
    m_path = path;
    m_hasStream = analyzeFile();
    return m_hasStream;
}

void AviStream::UnLoadAVI() { reset(); }

unsigned long AviStream::VideoWidth() const { return m_hasStream ? m_mainHeader.width : 0; }

unsigned long AviStream::VideoHeight() const { return m_hasStream ? m_mainHeader.height : 0; }

unsigned long AviStream::VideoFCC() const { return m_hasStream ? m_streamHeader.handler : FourCC("DEAD"); }

float AviStream::GetFps() const {
    if (!m_hasStream) return 0.0f;
    return static_cast<float>(m_streamHeader.rate) / static_cast<float>(m_streamHeader.scale);
}

unsigned long AviStream::NumberOfFrames() const { return m_hasStream ? m_frameCount : 0; }

unsigned long AviStream::SuggestedBufSize() const {
    if (!m_hasStream) return 0;
    // A header that names no size falls back to the largest chunk indexed, which fits any frame
    // ReadFrame can return.
    return m_mainHeader.suggestedBufferSize ? m_mainHeader.suggestedBufferSize : m_maxFrameSize;
}

unsigned long AviStream::ReadFrame(unsigned long frameNum, void* buffer, unsigned long bufSize) {
    if (m_index.empty() || !buffer) return 0;
    // A number past the end is clamped: with 10 frames, frame 12 reads entry 9.
    const FrameEntry& e = frameNum < m_index.size() ? m_index[frameNum] : m_index.back();
    if (bufSize < e.size) return 0;
    if (e.size == 0 || !Seek(static_cast<long>(e.offset), kFromStart)) return 0;
    return Read(buffer, e.size) ? e.size : 0;
}

bool AviStream::read4(uint32_t& value) {
    unsigned char b[4];
    if (!Read(b, 4)) return false;
    value = LoadLE32(b);
    return true;
}

bool AviStream::fileSkip(unsigned long n) { return Seek(static_cast<long>(n), kFromCurrent) != 0; }

unsigned long AviStream::filePos() {
    unsigned long pos = 0;
    GetPos(&pos, 0);
    return pos;
}

bool AviStream::skipChunk() {
    uint32_t size = 0;
    return read4(size) && fileSkip(size);
}

// RIFF chunks start at even offsets; an odd-sized one is followed by a pad byte that its size does
// not count.
bool AviStream::wordAlignFile() { return (filePos() & 1) ? fileSkip(1) : true; }

unsigned long AviStream::lckidToNumber(uint16_t lckid) {
    return static_cast<unsigned long>((lckid & 0xff) - '0') * 10 + static_cast<unsigned long>((lckid >> 8) - '0');
}

bool AviStream::analyzeFile() {
    uint32_t riff = 0, size = 0, form = 0;
    if (!read4(riff) || !read4(size) || !read4(form)) return false;
    if (riff != FourCC("RIFF") || form != FourCC("AVI ")) return false;
    return iterateChunks();
}

// The end of the walk is not an error in itself: success depends on what was collected, namely one
// frame, a movi list and both headers. A movi offset of 0 can stand for "not seen" because the
// RIFF header and the list's own id and size come before it.
bool AviStream::iterateChunks() {
    uint32_t id = 0;
    while (read4(id) && doChunk(id) && !IsEndOfFile()) {
    }
    m_frameCount = m_index.size();
    return !m_index.empty() && m_moviOffset != 0 && m_mainHeader.chunkId == FourCC("avih") &&
           m_streamHeader.chunkId == FourCC("strh");
}

// The 64 bytes from the chunk id on (the file stands after the id).
bool AviStream::readRecord(unsigned char (&record)[64]) {
    return Seek(-4, kFromCurrent) && Read(record, sizeof record);
}

bool AviStream::doChunk(uint32_t id) {
    // Runs of lists are walked in this loop, not by recursion.
    while (id == FourCC("LIST")) {
        // A list is entered, not skipped: its size goes unused and the first id inside replaces
        // LIST, so nested chunks are handled like top-level ones.
        uint32_t size = 0, type = 0;
        if (!read4(size)) return false;
        const unsigned long typePos = filePos();
        if (!read4(type)) return false;
        if (type == FourCC("movi")) m_moviOffset = typePos;
        if (!read4(id)) return false;
    }
    if (id == FourCC("avih")) {
        // The record is 8 bytes of id and size plus 56 of fields, read at this fixed length
        // whatever chunkSize says.
        unsigned char r[64];
        if (!readRecord(r)) return false;
        MainHeader& h = m_mainHeader;
        uint32_t* fields[] = {&h.chunkId, &h.chunkSize, &h.microSecPerFrame, &h.maxBytesPerSec,
                              &h.paddingGranularity, &h.flags, &h.totalFrames, &h.initialFrames,
                              &h.streams, &h.suggestedBufferSize, &h.width, &h.height,
                              &h.reserved[0], &h.reserved[1], &h.reserved[2], &h.reserved[3]};
        for (size_t i = 0; i < 16; ++i) *fields[i] = LoadLE32(r + 4 * i);
        wordAlignFile();
        return true;
    }
    if (id == FourCC("strh")) {
        unsigned char r[64];
        if (!readRecord(r)) return false;
        StreamHeader& h = m_streamHeader;
        h.chunkId = LoadLE32(r);
        h.chunkSize = LoadLE32(r + 4);
        h.type = LoadLE32(r + 8);
        h.handler = LoadLE32(r + 12);
        h.flags = LoadLE32(r + 16);
        h.priority = Le16(r + 20);
        h.language = Le16(r + 22);
        h.initialFrames = LoadLE32(r + 24);
        h.scale = LoadLE32(r + 28);
        h.rate = LoadLE32(r + 32);
        h.start = LoadLE32(r + 36);
        h.length = LoadLE32(r + 40);
        h.suggestedBufferSize = LoadLE32(r + 44);
        h.quality = LoadLE32(r + 48);
        h.sampleSize = LoadLE32(r + 52);
        h.frameLeft = static_cast<int16_t>(Le16(r + 56));
        h.frameTop = static_cast<int16_t>(Le16(r + 58));
        h.frameRight = static_cast<int16_t>(Le16(r + 60));
        h.frameBottom = static_cast<int16_t>(Le16(r + 62));
        wordAlignFile();
        return true;
    }
    if (id == FourCC("strf") || id == FourCC("strn") || id == FourCC("01wb")) {
        skipChunk();
        wordAlignFile();
        return true;
    }
    if (id == FourCC("idx1")) {
        uint32_t size = 0;
        if (!read4(size)) return false;
        // Index entries take 16 bytes, so the skip is rounded down to whole ones: a size of 40
        // skips 32.
        fileSkip(size & ~15u);
        return true;
    }
    if (id == FourCC("00dc") || id == FourCC("00db")) {
        uint32_t size = 0;
        if (!read4(size)) return false;
        m_index.push_back({filePos(), size});
        if (size > m_maxFrameSize) m_maxFrameSize = size;
        // Back to the size field, which skipChunk reads again. With data at 1000 and size 501, the
        // entry is {1000, 501}, the skip ends at 1501 and the alignment moves on to 1502.
        Seek(-4, kFromCurrent);
        skipChunk();
        wordAlignFile();
        return true;
    }
    if (IsEndOfFile()) return false;
    skipChunk();
    wordAlignFile();
    return true;
}
