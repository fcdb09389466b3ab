/*
 * Checks the block copy and precache routines of CFastMem and the point at which xMemcpy hands a
 * copy over to them. Copies are compared byte for byte with a generated pattern, and filler around
 * the target shows any write outside the range. CFastMem::memcpy is a replaceable function pointer
 * shared by the whole process, so the test that swaps in a counting copy has to put the old one
 * back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "basekit/foundation/containers/fastmem.h"
#include "basekit/foundation/formats/xstring.h"

namespace {

std::vector<unsigned char> Pattern(size_t n) {
    std::vector<unsigned char> v(n);
    // Neighbouring bytes differ by 31 and the sequence (7, 38, 69, ...) repeats only after 256
    // bytes, so a copy shifted by a few bytes cannot compare equal.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 31 + 7);
    return v;
}

} // namespace

TEST(FastMemTest, ProcessorFeaturesAreKnownAtStart) {
    EXPECT_EQ(CCPUInfo::HasCPUID(), 1);
    EXPECT_EQ(CCPUInfo::HasSSE(), 1);  // every x86-64 processor
    EXPECT_EQ(CCPUInfo::HasMMX(), 1);
    EXPECT_NE(CFastMem::memcpy, nullptr);
}

// Block path, byte path and their seams, at odd alignments; bytes around
// the target stay untouched.
TEST(FastMemTest, CopyIsExactForEverySize) {
    const unsigned sizes[] = {0, 1, 63, 64, 65, 127, 128, 130, 4095, 4096, 4097, 4096 * 3 + 50, 0x2C000 + 13};
    const unsigned offsets[] = {0, 1, 8, 15};
    for (unsigned size : sizes) {
        for (unsigned offset : offsets) {
            std::vector<unsigned char> from = Pattern(size + 32);
            // With an offset of at most 15, at least 49 filler bytes remain behind the copied
            // range.
            std::vector<unsigned char> to(size + 64, 0xEE);
            void* result = CFastMem::memcpySSE(to.data() + offset, from.data() + 3, size);
            ASSERT_EQ(result, to.data() + offset);
            ASSERT_EQ(std::memcmp(to.data() + offset, from.data() + 3, size), 0) << size << "/" << offset;
            for (unsigned i = 0; i < offset; ++i) ASSERT_EQ(to[i], 0xEE);
            for (size_t i = offset + size; i < to.size(); ++i) ASSERT_EQ(to[i], 0xEE) << size << "/" << offset;
        }
    }
}

TEST(FastMemTest, PrecacheTouchesOnlyWholeBlocks) {
    // A null pointer would crash on the first access, so returning at all shows that sizes below
    // 64 touch nothing.
    CFastMem::Precache(nullptr, 63);  // nothing to touch: no access at all
    CFastMem::PrecacheSSE(nullptr, 0);
    CFastMem::PrecacheMMX(nullptr, 63);
    std::vector<unsigned char> block = Pattern(4096);
    CFastMem::Precache(block.data(), block.size());
    CFastMem::PrecacheMMX(block.data(), block.size());
    EXPECT_EQ(block, Pattern(4096));
}

namespace {
int g_fastCopies = 0;
void* CountingCopy(void* to, const void* from, size_t n) {
    ++g_fastCopies;
    return std::memcpy(to, from, n);
}
} // namespace

TEST(FastMemTest, LargeCopiesGoThroughTheFastCopy) {
    CFastMem::CopyFunc saved = CFastMem::memcpy;
    // The counter tells which path xMemcpy took, as the copied bytes would look the same either
    // way.
    CFastMem::memcpy = CountingCopy;
    std::vector<unsigned char> from = Pattern(0x2C000);
    std::vector<unsigned char> to(0x2C000);
    // The limit is inclusive: 180223 bytes stay on the ordinary path, 180224 go through the
    // pointer.
    xMemcpy(to.data(), from.data(), 0x2C000 - 1);
    EXPECT_EQ(g_fastCopies, 0);
    xMemcpy(to.data(), from.data(), 0x2C000);
    EXPECT_EQ(g_fastCopies, 1);
    // The checks above are non-fatal, so this restore is reached even when a count is wrong.
    CFastMem::memcpy = saved;
    EXPECT_EQ(to, from);
}
