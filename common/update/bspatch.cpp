#include "common/update/bspatch.h"

#include <bzlib.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/fs.h"

namespace {

constexpr size_t kHeaderSize = 32;
constexpr int64_t kMaxOffset = 0x7FFFFFFF;  // the format's values are 32-bit
// The new file grows by at most this much at a time.
constexpr int64_t kReadPiece = 1 << 20;

char g_errorText[1024] = "ok";
unsigned long long g_maxNewSize = kDefaultBsdiffMaxNewSize;

long Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
long Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(g_errorText, sizeof g_errorText, format, args);
    va_end(args);
    return 0;
}

long Corrupt() { return Fail("Corrupt patch\n"); }

// An 8-byte offset: magnitude little-endian in bytes 0-3, sign in bit 7 of
// byte 7. false for a magnitude beyond 32 signed bits (anything in bytes 4
// to 6, the low bits of byte 7 or bit 7 of byte 3).
bool DecodeOffset(const unsigned char* bytes, int64_t& value) {
    if (bytes[3] & 0x80 || bytes[4] || bytes[5] || bytes[6] || (bytes[7] & 0x7F)) return false;
    const int64_t magnitude = static_cast<int64_t>(bytes[0]) | static_cast<int64_t>(bytes[1]) << 8 |
                              static_cast<int64_t>(bytes[2]) << 16 | static_cast<int64_t>(bytes[3]) << 24;
    value = bytes[7] & 0x80 ? -magnitude : magnitude;
    return true;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// One of the three blocks: the patch file positioned at the block, and a
// bzip2 reader over it.
class Block {
public:
    ~Block() { Close(); }

    // The error text's result on failure.
    long Open(const char* patchFile, int64_t offset) {
        file_.reset(platform::OpenFile(patchFile, "rb"));
        if (!file_) return Fail("fopen(%s)", patchFile);
        if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0) {
            return Fail("fseeko(%s, %ld)", patchFile, static_cast<long>(offset));
        }
        int err = BZ_OK;
        reader_ = BZ2_bzReadOpen(&err, file_.get(), 0, 0, nullptr, 0);
        if (err != BZ_OK) {
            reader_ = nullptr;
            return Fail("BZ2_bzReadOpen, bz2err = %d", err);
        }
        return 1;
    }

    // Exactly n bytes of the stream.
    bool Read(unsigned char* buffer, int64_t n) {
        int err = BZ_OK;
        const int got = BZ2_bzRead(&err, reader_, buffer, static_cast<int>(n));
        return got == n && (err == BZ_OK || err == BZ_STREAM_END);
    }

    // Exactly n more bytes of the stream onto the end of out, which grows
    // piece by piece as the stream gives them: the sizes a patch claims
    // cost memory only when its data is really there. The error text's
    // result on failure.
    long ReadOnto(std::vector<unsigned char>& out, int64_t n) {
        while (n > 0) {
            const int64_t piece = n < kReadPiece ? n : kReadPiece;
            const size_t at = out.size();
            try {
                out.resize(at + static_cast<size_t>(piece));
            } catch (const std::bad_alloc&) {
                return Fail("unknown error");
            }
            if (!Read(out.data() + at, piece)) return Corrupt();
            n -= piece;
        }
        return 1;
    }

    // false when the file reported an error on closing.
    bool Close() {
        if (reader_) {
            int err = BZ_OK;
            BZ2_bzReadClose(&err, reader_);
            reader_ = nullptr;
        }
        return !file_ || std::fclose(file_.release()) == 0;
    }

private:
    FilePtr file_;
    BZFILE* reader_ = nullptr;
};

struct Header {
    int64_t controlLength = 0;
    int64_t diffLength = 0;
    int64_t newSize = 0;
};

long ReadHeader(const char* patchFile, Header& header) {
    FilePtr file(platform::OpenFile(patchFile, "rb"));
    if (!file) return Fail("fopen(%s)", patchFile);
    unsigned char bytes[kHeaderSize];
    if (std::fread(bytes, 1, kHeaderSize, file.get()) != kHeaderSize) {
        return std::feof(file.get()) ? Corrupt() : Fail("fread(%s)", patchFile);
    }
    if (std::memcmp(bytes, "BSDIFF40", 8) != 0) return Corrupt();
    if (!DecodeOffset(bytes + 8, header.controlLength) || !DecodeOffset(bytes + 16, header.diffLength) ||
        !DecodeOffset(bytes + 24, header.newSize)) {
        return Corrupt();
    }
    if (header.controlLength < 0 || header.diffLength < 0 || header.newSize < 0) return Corrupt();
    if (std::fclose(file.release()) != 0) return Fail("fclose(%s)", patchFile);
    return 1;
}

// new[i] += old[oldPos + i] for the part of [0, n) that lies inside the old file.
void AddOld(unsigned char* out, int64_t n, const std::vector<unsigned char>& old, int64_t oldPos) {
    const int64_t oldSize = static_cast<int64_t>(old.size());
    int64_t begin = oldPos < 0 ? -oldPos : 0;
    int64_t end = oldSize - oldPos < n ? oldSize - oldPos : n;
    for (int64_t i = begin; i < end; ++i) out[i] = static_cast<unsigned char>(out[i] + old[oldPos + i]);
}

long WriteNewFile(const char* newFile, const unsigned char* data, int64_t size) {
    platform::File file = platform::File::Open(newFile, platform::File::kWrite,
                                               platform::File::kCreate | platform::File::kTruncate, 0666);
    if (!file.IsOpen() || !file.WriteAll(data, static_cast<size_t>(size)) || !file.Close()) {
        return Fail("%s", newFile);
    }
    return 1;
}

long Patch(const char* oldFile, const char* newFile, const char* patchFile, long long expectedNewSize) {
    Header header;
    if (!ReadHeader(patchFile, header)) return 0;
    if (expectedNewSize >= 0 && header.newSize != expectedNewSize) {
        return Fail("new size %lld differs from the expected %lld bytes", static_cast<long long>(header.newSize),
                    expectedNewSize);
    }
    if (static_cast<unsigned long long>(header.newSize) > g_maxNewSize) {
        return Fail("new size %lld exceeds the limit of %llu bytes", static_cast<long long>(header.newSize),
                    g_maxNewSize);
    }

    Block control, diff, extra;
    if (!control.Open(patchFile, kHeaderSize) || !diff.Open(patchFile, kHeaderSize + header.controlLength) ||
        !extra.Open(patchFile, kHeaderSize + header.controlLength + header.diffLength)) {
        return 0;
    }

    std::vector<unsigned char> old;
    if (platform::ReadWholeFile(oldFile, static_cast<size_t>(kMaxOffset), old) != platform::ReadResult::kOk) {
        return Fail("%s", oldFile);
    }

    std::vector<unsigned char> out;
    int64_t oldPos = 0;
    int64_t newPos = 0;
    while (newPos < header.newSize) {
        unsigned char bytes[24];
        int64_t x = 0, y = 0, z = 0;
        if (!control.Read(bytes, sizeof bytes) || !DecodeOffset(bytes, x) || !DecodeOffset(bytes + 8, y) ||
            !DecodeOffset(bytes + 16, z)) {
            return Corrupt();
        }
        if (x < 0 || y < 0 || newPos + x > header.newSize) return Corrupt();
        if (!diff.ReadOnto(out, x)) return 0;
        AddOld(out.data() + newPos, x, old, oldPos);
        newPos += x;
        oldPos += x;
        if (newPos + y > header.newSize) return Corrupt();
        if (!extra.ReadOnto(out, y)) return 0;
        newPos += y;
        // Endless backward or forward steps would wrap the old position.
        if (__builtin_add_overflow(oldPos, z, &oldPos)) return Corrupt();
    }

    if (!control.Close() || !diff.Close() || !extra.Close()) return Fail("fclose(%s)", patchFile);
    return WriteNewFile(newFile, out.data(), header.newSize);
}

}  // namespace

long ApplyBsdiffPatch(char const* oldFile, char const* newFile, char const* patchFile, char const** errorText,
                      long long expectedNewSize) {
    std::snprintf(g_errorText, sizeof g_errorText, "ok");
    const long result = oldFile && newFile && patchFile ? Patch(oldFile, newFile, patchFile, expectedNewSize)
                                                        : Fail("unknown error");
    if (errorText) *errorText = g_errorText;
    return result;
}

bool ReadBsdiffNewSize(char const* patchFile, unsigned long long& newSize) {
    Header header;
    if (!patchFile || !ReadHeader(patchFile, header)) return false;
    newSize = static_cast<unsigned long long>(header.newSize);
    return true;
}

void SetBsdiffMaxNewSize(unsigned long long bytes) { g_maxNewSize = bytes; }

unsigned long long GetBsdiffMaxNewSize() { return g_maxNewSize; }
