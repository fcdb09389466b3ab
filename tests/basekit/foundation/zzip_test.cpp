// CZZip: buffers and files packed with the block-sorting compressor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "basekit/foundation/containers/memory.h"
#include "basekit/foundation/codecs/zzip.h"
#include "basekit/foundation/codecs/zzlib.h"
#include "platform/fs.h"
#include "tests/support/testenv.h"

namespace {

std::string Sample(size_t n) {
    std::string s;
    // The number repeats after 50 lines, so longer samples are repetitive and pack very well. The
    // loop runs past n by up to a line, and the resize cuts it to the exact size.
    for (size_t i = 0; s.size() < n; ++i) s += "Round " + std::to_string(i % 50) + ": the Dealer stands on 17.\n";
    s.resize(n);
    return s;
}

unsigned char* Copy(const std::string& s) {
    // The zip calls take the address of the pointer and may put another block there, so the buffer
    // comes from the library's allocator and goes back through xFreeMem. No terminator is copied.
    auto* p = static_cast<unsigned char*>(xAllocMem(s.size()));
    std::memcpy(p, s.data(), s.size());
    return p;
}

class ZZipTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    bool Logged(const std::string& line) {
        return testenv::ReadFile("logs/log.txt").find(line) != std::string::npos;
    }
    CZZip zip;
};

TEST_F(ZZipTest, BufferRoundTrip) {
    EXPECT_EQ(zip.ExtraBytesNeededForCompression(), 32);
    const std::string data = Sample(5000);
    unsigned char* buffer = Copy(data);
    unsigned long size = static_cast<unsigned long>(data.size());
    // Pointer and size are both passed by address and updated, so the same two variables go
    // straight into ExpandBuffer. Only the pointer held at the end is freed.
    ASSERT_EQ(zip.CompressBuffer(&buffer, &size, 0, 1), 1);
    EXPECT_LT(size, data.size() / 4);
    ASSERT_EQ(zip.ExpandBuffer(&buffer, &size, 0), 1);
    ASSERT_EQ(size, data.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), data);
    xFreeMem(buffer);
}

TEST_F(ZZipTest, EmptyAndMissingBuffers) {
    unsigned char* none = nullptr;
    unsigned long size = 12;
    // A missing buffer counts as empty even with a size of 12: the call succeeds and sets the size
    // to 0.
    EXPECT_EQ(zip.CompressBuffer(&none, &size, 0, 0), 1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(zip.ExpandBuffer(&none, &size, 0), 1);
    unsigned char* buffer = Copy("abc");
    size = 0;
    EXPECT_EQ(zip.CompressBuffer(&buffer, &size, 0, 0), 1);
    EXPECT_EQ(size, 0u);
    size = 3;
    std::memset(buffer, 0, 3);  // working size 0: nothing to expand
    EXPECT_EQ(zip.ExpandBuffer(&buffer, &size, 0), 1);
    EXPECT_EQ(size, 0u);
    xFreeMem(buffer);
}

TEST_F(ZZipTest, FailuresAreLogged) {
    unsigned char* buffer = Copy(Sample(64));
    // The buffer holds only 64 bytes, so a size above the limit has to be refused before any data
    // is read.
    unsigned long size = ZZ_MAX_DATA_SIZE + 1;
    EXPECT_EQ(zip.CompressBuffer(&buffer, &size, 1, 0), 0);
    // The error code is negative and logged as an unsigned 32-bit number: 4294967296 - 4 =
    // 4294967292. The code of the next failure is -3 and appears as 4294967293.
    EXPECT_TRUE(Logged("CZZip::CompressBuffer: Get_last_error returned 4294967292."));
    xFreeMem(buffer);

    // A block whose data does not fit the expected size.
    const std::string data = Sample(4000);
    buffer = Copy(data);
    size = static_cast<unsigned long>(data.size());
    ASSERT_EQ(zip.CompressBuffer(&buffer, &size, 0, 0), 1);
    // The caller expects 100 bytes but the block holds 4000. After the failure the buffer still
    // belongs to the caller, who frees it.
    EXPECT_EQ(zip.ExpandBuffer(&buffer, &size, 100), 0);
    EXPECT_TRUE(Logged("CZZip::ExpandBuffer: Get_last_error returned 4294967293."));
    xFreeMem(buffer);

    // A working size no block can have is not allocated.
    buffer = Copy(std::string("\xff\xff\xff\x7f") + std::string(40, 'x'));
    size = 44;
    EXPECT_EQ(zip.ExpandBuffer(&buffer, &size, 0), 0);
    EXPECT_TRUE(Logged("CZZip::ExpandBuffer: ZzUnCompressBufferBlock failed."));
    xFreeMem(buffer);
}

TEST_F(ZZipTest, Files) {
    const std::string data = Sample(100000);
    testenv::WriteFile("plain.txt", data);
    ASSERT_EQ(zip.CompressFile("plain.txt", "packed.wpk"), 1);
    std::string packed = testenv::ReadFile("packed.wpk");
    EXPECT_LT(packed.size(), data.size() / 10);
    ASSERT_EQ(zip.ExpandFile("packed.wpk", "back.txt"), 1);
    EXPECT_EQ(testenv::ReadFile("back.txt"), data);

    testenv::WriteFile("empty.txt", "");
    // An empty file is no failure in either direction: both calls succeed and the result is an
    // empty file again.
    EXPECT_EQ(zip.CompressFile("empty.txt", "empty.wpk"), 1);
    EXPECT_EQ(zip.ExpandFile("empty.wpk", "empty.out"), 1);
    EXPECT_EQ(testenv::ReadFile("empty.out"), "");
}

TEST_F(ZZipTest, FileFailures) {
    // A null pointer and an empty string are both treated as a missing name, and the check covers
    // either parameter.
    EXPECT_EQ(zip.CompressFile(nullptr, "x"), 0);
    EXPECT_TRUE(Logged("CZZip::CompressFile: Missing file name(s)."));
    EXPECT_EQ(zip.ExpandFile("a", ""), 0);
    EXPECT_TRUE(Logged("CZZip::ExpandFile: Missing file name(s)."));
    EXPECT_EQ(zip.CompressFile("nowhere.txt", "x"), 0);
    EXPECT_TRUE(Logged("CZZip::CompressFile: Unable to open nowhere.txt."));
    EXPECT_EQ(zip.ExpandFile("nowhere.wpk", "x"), 0);
    EXPECT_TRUE(Logged("CZZip::ExpandFile: Unable to open nowhere.wpk."));

    testenv::WriteFile("plain.txt", Sample(3000));
    ASSERT_EQ(zip.CompressFile("plain.txt", "packed.wpk"), 1);
    std::string packed = testenv::ReadFile("packed.wpk");
    // The mask is not zero, so the byte in the middle always changes, whatever it held.
    packed[packed.size() / 2] ^= 0x55;
    testenv::WriteFile("damaged.wpk", packed);
    EXPECT_EQ(zip.ExpandFile("damaged.wpk", "out.txt"), 0);
    EXPECT_TRUE(Logged("CZZip::ExpandFile: ExpandBuffer failed."));
    // A failed expansion must not leave an output file behind that could be taken for a good one.
    EXPECT_FALSE(platform::PathExists("out.txt"));
    // The source exists and can be packed, so the missing folder makes writing the step that
    // fails.
    EXPECT_EQ(zip.CompressFile("plain.txt", "no/such/folder/x.wpk"), 0);
    EXPECT_TRUE(Logged("CZZip::CompressFile: Write failed."));
}

} // namespace
