// The program's scrambled-file form: every byte of the content combined by
// exclusive-or with one fixed byte, followed by the 13-character end
// marker scrambled the same way.
#include <cstring>
#include <memory>
#include <new>

#include "basekit/foundation/files/file.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"

namespace {

constexpr unsigned char kScrambleByte = 0xA7;
constexpr char kMarker[] = "XICRYPTEDFILE";
// The array also holds a terminating zero, which is not part of the marker in the file.
static_assert(sizeof kMarker - 1 == kScrambleMarkerLength, "marker length");

ZR_MODULE_LOG(Logger, "system.file")

void Scramble(void* data, unsigned long n) {
    auto* p = static_cast<unsigned char*>(data);
    // Exclusive-or undoes itself, so the same pass scrambles and restores: 0x41 becomes 0xE6, and
    // 0xE6 becomes 0x41 again. That is why xEncrypt and xDecrypt share it.
    for (unsigned long i = 0; i < n; ++i) p[i] ^= kScrambleByte;
}

} // namespace

void xEncrypt(void* data, unsigned long n) {
    if (data) Scramble(data, n);
}

void xDecrypt(void* data, unsigned long n) {
    if (data) Scramble(data, n);
}

// Looks only at the last 13 bytes and unscrambles each for the comparison alone, so the data stays
// as it is. Null or shorter data counts as not scrambled.
long xIsCrypt(const void* data, unsigned long n) {
    if (!data || n < kScrambleMarkerLength) return 0;
    const auto* tail = static_cast<const unsigned char*>(data) + (n - kScrambleMarkerLength);
    for (unsigned long i = 0; i < kScrambleMarkerLength; ++i) {
        if ((tail[i] ^ kScrambleByte) != static_cast<unsigned char>(kMarker[i])) return 0;
    }
    return 1;
}

long xIsFileCrypt(CFile* file) {
    unsigned long size = 0;
    if (!file || !file->GetSize(&size) || size < kScrambleMarkerLength) return 0;
    unsigned char tail[kScrambleMarkerLength];
    // Converted to a signed type before the minus, as negating an unsigned length would give a
    // huge positive offset.
    if (!file->Seek(-static_cast<long>(kScrambleMarkerLength), CFile::kFromEnd)) return 0;
    bool read = file->Read(tail, kScrambleMarkerLength) != 0;
    // The file is put back to its start even when the read failed, so a caller can go on to read
    // the content from there, wherever the position was before.
    if (!file->Seek(0, CFile::kFromStart) || !read) return 0;
    return xIsCrypt(tail, kScrambleMarkerLength);
}

long xCryptFile(const char* path) {
    unsigned long size = 0;
    if (!xFileSize(path, &size)) return Logger().Error("xCryptFile(): xReadFile returned error.");
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size + kScrambleMarkerLength]);
    if (!buffer || !xReadFile(path, buffer.get(), size)) return Logger().Error("xCryptFile(): xReadFile returned error.");
    // The marker is appended in plain form, and one pass then scrambles content and marker
    // together, which is the form xIsCrypt looks for.
    std::memcpy(buffer.get() + size, kMarker, kScrambleMarkerLength);
    Scramble(buffer.get(), size + kScrambleMarkerLength);

    // Saved whole: a write that fails half way leaves the file as it was.
    switch (xReplaceFileContent(path, buffer.get(), size + kScrambleMarkerLength)) {
    case ReplaceOutcome::kReplaced: return 1;
    case ReplaceOutcome::kNotOpened: return Logger().Error("xCryptFile(): file.Open returned error.");
    case ReplaceOutcome::kNotWritten: break;
    }
    return Logger().Error("xCryptFile(): file.Write returned error.");
}
