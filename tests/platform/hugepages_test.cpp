// Huge-page advice for large working blocks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/error.h"
#include "platform/hugepages.h"

namespace {

TEST(HugePagesTest, LargeBlockKeepsItsContents) {
    std::vector<uint32_t> block(3 << 20);  // 12 MiB: whole huge pages inside, wherever it starts
    // An odd factor modulo 2^32 gives each index a different value, so misplaced or zeroed
    // contents show up.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint32_t>(i * 2654435761u);
    ASSERT_TRUE(platform::PreferHugePages(block.data(), block.size() * sizeof(uint32_t)))
        << platform::GetLastError();
    // A step of 4093 elements is just under 16 KiB, so every huge page is sampled many times.
    for (size_t i = 0; i < block.size(); i += 4093) ASSERT_EQ(block[i], static_cast<uint32_t>(i * 2654435761u));
}

TEST(HugePagesTest, BlocksWithoutAWholeHugePageAreRefused) {
    std::vector<uint8_t> small(1 << 20);
    struct Case {
        void* block;
        size_t size;
    };
    // The null block has a sufficient size, so its pointer must be the reason; SIZE_MAX would run
    // past the end of the address space.
    const Case cases[] = {{small.data(), small.size()}, {nullptr, size_t{64} << 20}, {small.data(), SIZE_MAX}};
    for (const Case& c : cases) {
        platform::SetLastError(0);
        EXPECT_FALSE(platform::PreferHugePages(c.block, c.size));
        EXPECT_EQ(platform::GetLastError(), EINVAL);
    }
}

} // namespace
