/*
 * Wraps one C stream for binary and text access. Open picks the stream mode and the byte order,
 * and the typed reads and writes pass through ReadValue and WriteValue, which apply that order.
 * SetFileBounds makes Seek, GetPos and GetSize work relative to a section of the file, while reads
 * and writes are not limited to it. Except for Print's text length, the calls report plain success
 * or failure, and a closed file makes them fail.
 */
#include "basekit/foundation/files/file.h"

#include <cstdarg>
#include <cstring>
#include <climits>

#include "basekit/foundation/files/xdirs.h"
#include "platform/fs.h"

namespace {

// The C library mode of the first access flag present.
const char* ModeFor(long flags) {
    // The order decides when flags are combined: kRead with kWrite opens for reading only. "wb"
    // empties an existing file, while "rb+" needs one to exist.
    if (flags & CFile::kRead) return "rb";
    if (flags & CFile::kWrite) return "wb";
    if (flags & CFile::kUpdate) return "rb+";
    if (flags & CFile::kAppend) return "a+";
    return nullptr;
}

constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
constexpr size_t kMaxPrintLength = 10000;

} // namespace

CFile::CFile() = default;

CFile::~CFile() { CFile::Close(); }

bool CFile::Open(const char* path, long flags) {
    const char* mode = ModeFor(flags);
    if (!path || !mode) return false;
    std::string name = platform::ResolvePath(path);
    FILE* stream = platform::OpenFile(name, mode);
    // Folders are created only after a first open has failed, and not for reading, where a missing
    // file would stay missing.
    if (!stream && (flags & kCreateFolders) && !(flags & kRead)) {
        if (!xCreateDirsForFile(path)) return false;
        name = platform::ResolvePath(path);
        stream = platform::OpenFile(name, mode);
    }
    if (!stream) return false;

    // The old stream is closed only once the new one is open, so a failed Open leaves the current
    // file and its settings in place.
    if (stream_) std::fclose(stream_);
    stream_ = stream;
    fileName_ = name;
    // kLittleEndian wins if both orders are given; with neither, values use the order of the host.
    if (flags & kLittleEndian) {
        bigEndian_ = false;
    } else if (flags & kBigEndian) {
        bigEndian_ = true;
    } else {
        bigEndian_ = kHostBigEndian;
    }
    boundsStart_ = 0;
    boundsLength_ = 0;
    return true;
}

bool CFile::Close() {
    bool closed = true;
    if (stream_) {
        // An earlier failed transfer counts as well as the last flush.
        closed = !std::ferror(stream_);
        closed = std::fclose(stream_) == 0 && closed;
    }
    stream_ = nullptr;
    fileName_.clear();
    return closed;
}

long CFile::SetFileBounds(unsigned long start, unsigned long length) {
    boundsStart_ = static_cast<uint32_t>(start);
    boundsLength_ = static_cast<uint32_t>(length);
    return 1;
}

long CFile::Read(void* buffer, unsigned long size) {
    if (!stream_ || (!buffer && size)) return 0;
    // A short read returns 0, yet the buffer may be partly filled and the position has moved.
    return std::fread(buffer, 1, size, stream_) == size;
}

long CFile::Write(const void* buffer, unsigned long size) {
    if (!stream_ || (!buffer && size)) return 0;
    return std::fwrite(buffer, 1, size, stream_) == size;
}

// Turns true only after a read has run into the end; having read exactly the last byte is not
// enough.
long CFile::IsEndOfFile() { return stream_ && std::feof(stream_); }

long CFile::ReadByte(signed char* value) {
    if (!stream_ || !value) return 0;
    int c = std::fgetc(stream_);
    // fgetc gives 0xFF as 255, distinct from EOF, and it is stored as -1.
    if (c == EOF) return 0;
    *value = static_cast<signed char>(c);
    return 1;
}

long CFile::WriteByte(signed char value) {
    return stream_ && std::fputc(static_cast<unsigned char>(value), stream_) != EOF;
}

bool CFile::ReadValue(uint64_t& value, size_t size) {
    unsigned char bytes[8];
    if (!Read(bytes, size)) return false;
    value = 0;
    for (size_t i = 0; i < size; ++i) {
        // Bytes 12 34 (hex) give 0x1234 in big-endian order and 0x3412 in little-endian order.
        // size may be at most 8, the length of the local array.
        size_t shift = bigEndian_ ? size - 1 - i : i;
        value |= static_cast<uint64_t>(bytes[i]) << (8 * shift);
    }
    return true;
}

bool CFile::WriteValue(uint64_t value, size_t size) {
    unsigned char bytes[8];
    for (size_t i = 0; i < size; ++i) {
        size_t shift = bigEndian_ ? size - 1 - i : i;
        bytes[i] = static_cast<unsigned char>(value >> (8 * shift));
    }
    return Write(bytes, size);
}

long CFile::ReadWord(short* value) {
    uint64_t v = 0;
    if (!value || !ReadValue(v, 2)) return 0;
    *value = static_cast<short>(static_cast<uint16_t>(v));
    return 1;
}

long CFile::WriteWord(short value) { return WriteValue(static_cast<uint16_t>(value), 2); }

long CFile::ReadLong(long* value) {
    uint64_t v = 0;
    // The file holds 4 bytes whatever the width of long; the value is sign-extended, so 0xFFFFFFFE
    // reads as -2.
    if (!value || !ReadValue(v, 4)) return 0;
    *value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return 1;
}

long CFile::WriteLong(long value) { return WriteValue(static_cast<uint32_t>(value), 4); }

long CFile::ReadFloat(float* value) {
    uint64_t v = 0;
    if (!value || !ReadValue(v, 4)) return 0;
    uint32_t bits = static_cast<uint32_t>(v);
    std::memcpy(value, &bits, sizeof bits);
    return 1;
}

long CFile::WriteFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteValue(bits, 4);
}

long CFile::ReadDouble(double* value) {
    uint64_t bits = 0;
    if (!value || !ReadValue(bits, 8)) return 0;
    std::memcpy(value, &bits, sizeof bits);
    return 1;
}

long CFile::WriteDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteValue(bits, 8);
}

long CFile::Seek(long offset, short flags) {
    if (!stream_) return 0;
    const int f = flags & 0xFF;
    const bool absolute = (f & kAbsolute) != 0;
    off_t target = offset;
    int whence = SEEK_SET;
    // With bounds of start 100 and length 50, offset 10 from the start goes to 110 and offset -10
    // from the end to 140. kAbsolute ignores the bounds, a length of 0 means the real end of the
    // file, and moves from the current position need no adjustment.
    if (f & kFromStart) {
        if (!absolute) target += boundsStart_;
    } else if (f & kFromCurrent) {
        whence = SEEK_CUR;
    } else if (f & kFromEnd) {
        if (!absolute && boundsLength_) {
            target += static_cast<off_t>(boundsStart_) + boundsLength_;
        } else {
            whence = SEEK_END;
        }
    }
    return fseeko(stream_, target, whence) == 0;
}

long CFile::GetPos(unsigned long* pos, long flags) {
    if (!stream_ || !pos) return 0;
    off_t p = ftello(stream_);
    if (p < 0) return 0;
    if (!(flags & kAbsolute)) p -= boundsStart_;
    *pos = static_cast<unsigned long>(p);
    return 1;
}

long CFile::GetSize(unsigned long* size) {
    if (!stream_ || !size) return 0;
    off_t saved = ftello(stream_);
    if (saved < 0) return 0;
    unsigned long end = 0;
    // Inside bounds of start 100 and length 50, Seek lands on 150 and GetPos takes off 100, giving
    // 50.
    bool ok = Seek(0, kFromEnd) && GetPos(&end, 0);
    // The old position is restored before ok is looked at, so a failed measurement does not leave
    // the file moved.
    if (fseeko(stream_, saved, SEEK_SET) != 0 || !ok) return 0;
    *size = end;
    return 1;
}

long CFile::ReadString(char* buffer, long size) {
    if (!stream_ || !buffer || size <= 0) return 0;
    // fgets counts the terminator in this size and keeps the newline, so an empty line returns 1
    // and only a failed read returns 0.
    int n = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    if (!std::fgets(buffer, n, stream_)) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<long>(std::strlen(buffer));
}

long CFile::Print(const char* format, ...) {
    if (!format) return 0;
    static const char kTooLong[] = "**** STRING TO LONG ****\n";
    char text[kMaxPrintLength + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the full text needs, so text above 10000 characters is replaced
    // as a whole by the message, not cut.
    if (n < 0 || static_cast<size_t>(n) > kMaxPrintLength) return Write(kTooLong, sizeof kTooLong - 1);
    return Write(text, static_cast<unsigned long>(n));
}
