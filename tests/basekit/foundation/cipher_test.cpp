/*
 * Checks Blowfish encryption and MD5 digests against fixed vectors and against the results of the
 * openssl and md5sum command line tools. The Blowfish tests cut their data into 8-byte blocks and
 * pass each one as two 32-bit halves, most significant byte first. A CBlowfish object needs its
 * key from Init, or a copy of a keyed object, before it can encrypt or decrypt. The MD5 tests
 * cover the hexadecimal, binary, uuencoded and file forms of the digest, including a file that
 * cannot be opened.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "basekit/foundation/codecs/blowfish.h"
#include "basekit/foundation/codecs/md5.h"
#include "tests/support/testenv.h"
#include "tests/support/tool.h"

namespace {

// Takes two digits at a time, so "4EF9" gives 0x4E, 0xF9. An odd last digit is dropped and an
// empty text gives an empty vector.
std::vector<unsigned char> Unhex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The casts come before the shifts because a byte would otherwise be promoted to a signed int, and
// 0x80 shifted by 24 would reach the sign bit. There is no range check: at + 3 must lie inside the
// vector.
uint32_t Be32(const std::vector<unsigned char>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

TEST(Blowfish, PublishedVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    };
    for (const Case& c : cases) {
        auto key = Unhex(c.key), plain = Unhex(c.plain), cipher = Unhex(c.cipher);
        CBlowfish bf;
        bf.Init(key.data(), static_cast<long>(key.size()));
        uint32_t l = Be32(plain, 0), r = Be32(plain, 4);
        bf.Encrypt(&l, &r);
        EXPECT_EQ(l, Be32(cipher, 0)) << c.key;
        EXPECT_EQ(r, Be32(cipher, 4)) << c.key;
        // Encrypt worked in place, so l and r now hold the cipher text and must turn back into the
        // plain halves.
        bf.Decrypt(&l, &r);
        EXPECT_EQ(l, Be32(plain, 0));
        EXPECT_EQ(r, Be32(plain, 4));
    }
}

// The short key repeated seven times fills 56 bytes. If key setup starts over at the end of the
// key, both objects see the same byte stream and must encrypt alike.
TEST(Blowfish, KeyBytesAreTakenCyclically) {
    const unsigned char key8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char key56[56];
    for (int i = 0; i < 56; ++i) key56[i] = key8[i % 8];
    CBlowfish a, b;
    a.Init(key8, 8);
    b.Init(key56, 56);
    uint32_t l1 = 0x01234567, r1 = 0x89ABCDEF, l2 = l1, r2 = r1;
    a.Encrypt(&l1, &r1);
    b.Encrypt(&l2, &r2);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
    // Init is never called on the copy, so decryption succeeds only if copying carries the
    // prepared key state along.
    CBlowfish copy(a);
    copy.Decrypt(&l1, &r1);
    EXPECT_EQ(l1, 0x01234567u);
    EXPECT_EQ(r1, 0x89ABCDEFu);
}

TEST(Blowfish, AgreesWithOpenSsl) {
    ASSERT_TRUE(testenv::HaveTool("openssl")) << "openssl is missing (scripts/install-deps installs it)";
    // A 16-byte key over 64 random bytes, block by block (big-endian halves).
    std::mt19937 rng(5);
    std::string key, plain;
    for (int i = 0; i < 16; ++i) key.push_back(static_cast<char>(rng()));
    for (int i = 0; i < 64; ++i) plain.push_back(static_cast<char>(rng()));
    std::string keyHex;
    char hx[3];
    // The loop variable is unsigned on purpose. A negative char such as 0x9A would be widened to
    // ffffff9a, and the three-byte buffer would keep just "ff".
    for (unsigned char c : key) {
        std::snprintf(hx, sizeof hx, "%02x", c);
        keyHex += hx;
    }
    // ECB handles each 8-byte block on its own, which matches the separate Encrypt calls below.
    // Without -nopad the output would grow by a padding block and fail the size check. Blowfish
    // lives in OpenSSL's legacy provider, and naming one provider stops the automatic loading of
    // the default one, so both are listed.
    testenv::ToolResult r = testenv::RunTool(
        {"openssl", "enc", "-bf-ecb", "-nopad", "-K", keyHex, "-provider", "legacy", "-provider", "default"}, plain);
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.exitCode, 0);
    // Must stop the test on a mismatch, since the loop below reads the tool's output at the same
    // offsets as the plain text.
    ASSERT_EQ(r.out.size(), plain.size());

    CBlowfish bf;
    bf.Init(reinterpret_cast<const unsigned char*>(key.data()), 16);
    std::vector<unsigned char> p(plain.begin(), plain.end()), c(r.out.begin(), r.out.end());
    for (size_t at = 0; at < p.size(); at += 8) {
        uint32_t l = Be32(p, at), rr = Be32(p, at + 4);
        bf.Encrypt(&l, &rr);
        EXPECT_EQ(l, Be32(c, at));
        EXPECT_EQ(rr, Be32(c, at + 4));
    }
}

class Md5Test : public FoundationTest {};

TEST_F(Md5Test, KnownDigests) {
    struct Case {
        std::string data;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // One object serves all cases in turn, so state left over from one digest would spoil the
    // next. The 80-digit text also needs more than one 64-byte MD5 block.
    CMD5 md5;
    for (const Case& c : cases) {
        char out[33];
        md5.DigestBase16(out, reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size());
        EXPECT_STREQ(out, c.hex) << c.data;
    }
    unsigned char raw[16];
    md5.DigestBinary(raw, reinterpret_cast<const unsigned char*>("abc"), 3);
    // Checking the first and last byte pins the byte order of the binary form to that of the
    // hexadecimal text 9001...7f72.
    EXPECT_EQ(raw[0], 0x90);
    EXPECT_EQ(raw[15], 0x72);
}

// Each three bytes become four 6-bit values, each written as that value plus 32. The first group
// 90 01 50 splits into 36, 0, 5, 16 and gives "D %0". The sixteenth byte, 72, stands alone and is
// filled up with zero bits, giving "<@" and two blanks. The caller owns the returned array and
// frees it with delete[].
TEST_F(Md5Test, UuencodedDigest) {
    CMD5 md5;
    std::unique_ptr<char[]> text(md5.DigestUUEncode(reinterpret_cast<const unsigned char*>("abc"), 3));
    ASSERT_NE(text, nullptr);
    // Count 16 ('0'), six groups of the digest 900150983cd2..., a line feed.
    EXPECT_EQ(std::string(text.get()), "0D %0F#S23[#6EC]]*.%_<@  \n");
}

TEST_F(Md5Test, FilesAgreeWithMd5sum) {
    ASSERT_TRUE(testenv::HaveTool("md5sum")) << "md5sum (coreutils) is missing";
    std::mt19937 rng(11);
    // Covers the empty file, one byte either side of 4096 and exactly 4096, where reading in
    // blocks tends to go wrong, and a size of many blocks.
    for (size_t size : {size_t(0), size_t(4095), size_t(4096), size_t(4097), size_t(100000)}) {
        std::string content(size, '\0');
        for (char& ch : content) ch = static_cast<char>(rng());
        testenv::WriteFile("f.bin", content);
        char out[33] = "unchanged";
        CMD5 md5;
        ASSERT_EQ(md5.DigestFile16(out, "f.bin"), 1);
        testenv::ToolResult r = testenv::RunTool({"md5sum", "f.bin"});
        ASSERT_EQ(r.exitCode, 0);
        // md5sum prints the 32 digits first and the file name after them, so the rest of the line
        // is cut off.
        EXPECT_EQ(std::string(out), r.out.substr(0, 32)) << size;
    }
}

TEST_F(Md5Test, MissingFileIsLogged) {
    testenv::EnableLogging();
    char out[33] = "unchanged";
    CMD5 md5;
    EXPECT_EQ(md5.DigestFile16(out, "missing.bin"), 0);
    // A failed call must leave the caller's buffer as it was, so the preset text has to survive.
    EXPECT_STREQ(out, "unchanged");
    EXPECT_NE(testenv::ReadFile("logs/log.txt").find("CMD5::DigestFile16: Count not open: missing.bin"),
              std::string::npos);
}

} // namespace
