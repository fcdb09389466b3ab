#pragma once
// MD5 digests (RFC 1321) of memory blocks and files, as raw bytes or as 32
// lower-case hexadecimal digits. Every digest starts afresh, so one object
// can be reused.
#include <cstdint>

class CMD5 {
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
    void Init();
    void Update(const unsigned char* data, unsigned long length);
    void Final(unsigned char digest[16]);
    void Transform(const unsigned char block[64]);
    static void ToHex(char* out, const unsigned char digest[16]);

    uint32_t state_[4];
    uint32_t count_[2];
    unsigned char buffer_[64];
};
