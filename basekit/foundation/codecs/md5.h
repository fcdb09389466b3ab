#pragma once
// MD5 digests (RFC 1321) of memory blocks and files, as raw bytes or as 32
// lower-case hexadecimal digits. Every digest starts afresh, so one object
// can be reused.
#include <cstddef>
#include <cstdint>

#include "basekit/export.h"

class BASEKIT_API CMD5 {
public:
    CMD5();
    virtual ~CMD5() = default;
    CMD5(const CMD5&) = default;
    CMD5& operator=(const CMD5&) = default;

    void DigestBinary(unsigned char* out, const unsigned char* data, unsigned long length);
    // out has room for 33 characters.
    void DigestBase16(char* out, const unsigned char* data, unsigned long length);
    // 1 with the file's digest in out; 0 (out untouched) when it cannot be read.
    int DigestFile16(char* out, const char* path);
    // The digest uuencoded in a new 32-byte text (array allocation; the
    // caller releases it with delete[]); null when allocation fails.
    char* DigestUUEncode(const unsigned char* data, unsigned long length);

private:
    // File reads go through a buffer of this size.
    static constexpr size_t kFilePiece = 256 * 1024;
    static void ToHex(char* out, const unsigned char digest[16]);
};
