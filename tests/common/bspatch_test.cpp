#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/update/bspatch.h"
#include "tests/common/patchmaker.h"
#include "tests/support/testenv.h"
#include "tests/support/tool.h"

namespace {

using patchmaker::Make;
using patchmaker::Offset;
using patchmaker::Triple;

class BspatchTest : public TempDirTest {
protected:
    // Applies patch to old; the result and the error text.
    long Apply(const std::string& old, const std::string& patch, std::string* text = nullptr) {
        testenv::WriteFile("old", old);
        testenv::WriteFile("patch", patch);
        const char* error = nullptr;
        long result = ApplyBsdiffPatch("old", "new", "patch", &error);
        if (text) *text = error ? error : "<null>";
        return result;
    }
};

TEST_F(BspatchTest, FixedPatchGivesKnownBytes) {
    // Old "ABCDEFGH". Triple 1 adds 1 to "ABC" and copies "xy"; z = 2 skips
    // to "F". Triple 2 adds 0 to "FGH".
    const std::string patch = Make({{3, 2, 2}, {3, 0, 0}}, std::string("\1\1\1\0\0\0", 6), "xy", 8);
    std::string text;
    ASSERT_EQ(Apply("ABCDEFGH", patch, &text), 1);
    EXPECT_EQ(text, "ok");
    EXPECT_EQ(testenv::ReadFile("new"), "BCDxyFGH");
}

TEST_F(BspatchTest, DiffBytesOutsideTheOldFileAreCopiedAndZMayBeNegative) {
    // Triple 1: 4 bytes over old[0..3], then z = -8 puts the old position at
    // -4. Triple 2: 6 bytes of which 4 lie before the old file, 2 over
    // old[0..1]; z = +20 puts the position past the end. Triple 3: 2 bytes
    // past the end.
    const std::string diff = std::string("\0\0\0\0", 4) + "abcd" + std::string("\1\1", 2) + "yz";
    const std::string patch = Make({{4, 0, -8}, {6, 0, 20}, {2, 0, 0}}, diff, "", 12);
    ASSERT_EQ(Apply("0123456789", patch), 1);
    EXPECT_EQ(testenv::ReadFile("new"), "0123abcd12yz");
}

TEST_F(BspatchTest, NewSizeZeroWritesAnEmptyFileWithoutReadingTheBlocks) {
    const std::string patch = "BSDIFF40" + Offset(0) + Offset(0) + Offset(0) + "not bzip2 at all";
    testenv::WriteFile("new", "previous content");
    std::string text;
    ASSERT_EQ(Apply("old", patch, &text), 1);
    EXPECT_EQ(text, "ok");
    EXPECT_EQ(testenv::ReadFile("new"), "");
}

TEST_F(BspatchTest, CorruptPatchesFailAndLeaveTheNewFile) {
    const std::string good = Make({{2, 1, 0}}, std::string(2, '\0'), "c", 3);
    // An offset with bytes 4-6 set, and one with bit 7 of byte 3 set (both
    // beyond 2^31 - 1 in magnitude).
    std::string high = Offset(2);
    high[4] = 1;
    std::string bit31 = Offset(2);
    bit31[3] = static_cast<char>(0x80);
    struct Case {
        const char* name;
        std::string patch;
    } cases[] = {
        {"header cut short", good.substr(0, 20)},
        {"other magic", "BSDIFF41" + good.substr(8)},
        {"negative control length", "BSDIFF40" + Offset(-5) + good.substr(16)},
        {"negative new size", good.substr(0, 24) + Offset(-3) + good.substr(32)},
        {"x past the new size", Make({{4, 0, 0}}, std::string(4, '\0'), "", 3)},
        {"y past the new size", Make({{2, 2, 0}}, std::string(2, '\0'), "cd", 3)},
        {"negative x", Make({{-1, 3, 0}}, "", "abc", 3)},
        {"negative y", Make({{3, -1, 0}}, std::string(3, '\0'), "", 3)},
        {"x with bytes 4-6 set", patchmaker::MakeRaw(high + Offset(1) + Offset(0), std::string(2, '\0'), "c", 3)},
        {"y with bit 31 set", patchmaker::MakeRaw(Offset(2) + bit31 + Offset(0), std::string(2, '\0'), "c", 3)},
        {"control block ends early", patchmaker::MakeRaw(patchmaker::Control({{2, 1, 0}}).substr(0, 20), "", "", 3)},
        {"diff block too short", Make({{2, 1, 0}}, std::string(1, '\0'), "c", 3)},
        {"extra block too short", Make({{2, 1, 0}}, std::string(2, '\0'), "", 3)},
        {"blocks not bzip2", "BSDIFF40" + Offset(4) + Offset(4) + Offset(3) + "junkjunkjunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testenv::WriteFile("new", "keep");
        std::string text;
        EXPECT_EQ(Apply("ab", c.patch, &text), 0);
        EXPECT_EQ(text, "Corrupt patch\n");
        EXPECT_EQ(testenv::ReadFile("new"), "keep");
    }
    std::string text;
    ASSERT_EQ(Apply("ab", good, &text), 1) << text;
    EXPECT_EQ(testenv::ReadFile("new"), "abc");
}

TEST_F(BspatchTest, FileErrorsNameTheFile) {
    std::string text;
    const char* error = nullptr;
    EXPECT_EQ(ApplyBsdiffPatch("old", "new", "missing", &error), 0);
    EXPECT_STREQ(error, "fopen(missing)");

    ASSERT_EQ(mkdir("folder", 0700), 0);
    EXPECT_EQ(ApplyBsdiffPatch("old", "new", "folder", &error), 0);
    EXPECT_STREQ(error, "fread(folder)");

    testenv::WriteFile("patch", Make({{1, 0, 0}}, std::string(1, '\0'), "", 1));
    EXPECT_EQ(ApplyBsdiffPatch("no-old", "new", "patch", &error), 0);
    EXPECT_STREQ(error, "no-old");

    testenv::WriteFile("old", "a");
    EXPECT_EQ(ApplyBsdiffPatch("old", "folder/sub/new", "patch", &error), 0);
    EXPECT_STREQ(error, "folder/sub/new");

    // The text is process-wide and says "ok" again after a success.
    EXPECT_EQ(ApplyBsdiffPatch("old", "new", "patch", nullptr), 1);
    EXPECT_STREQ(error, "ok");
}

TEST_F(BspatchTest, NewSizeAboveTheLimitIsRefusedBeforeAllocating) {
    ASSERT_EQ(GetBsdiffMaxNewSize(), 1ull << 30);
    // 2^31 - 1 bytes would be allocated without the limit.
    const std::string huge = "BSDIFF40" + Offset(0) + Offset(0) + Offset(0x7FFFFFFF);
    std::string text;
    EXPECT_EQ(Apply("", huge, &text), 0);
    EXPECT_NE(text.find("exceeds the limit"), std::string::npos) << text;

    SetBsdiffMaxNewSize(2);
    EXPECT_EQ(Apply("ab", Make({{3, 0, 0}}, std::string(3, '\0'), "", 3)), 0);
    EXPECT_EQ(Apply("ab", Make({{2, 0, 0}}, std::string(2, '\0'), "", 2)), 1);
    SetBsdiffMaxNewSize(kDefaultBsdiffMaxNewSize);
}

// The caller knows the size the new file must have: a patch that declares
// another is refused from its header, before anything is allocated or
// decompressed (here a block that is not bzip2 at all).
TEST_F(BspatchTest, ADeclaredSizeOtherThanTheExpectedOneIsRefusedFromTheHeader) {
    const std::string claims = "BSDIFF40" + Offset(0) + Offset(0) + Offset(0x3FFFFFFF) + "not bzip2 at all";
    testenv::WriteFile("old", "");
    testenv::WriteFile("patch", claims);
    unsigned long long declared = 0;
    ASSERT_TRUE(ReadBsdiffNewSize("patch", declared));
    EXPECT_EQ(declared, 0x3FFFFFFFu);
    const char* text = nullptr;
    EXPECT_EQ(ApplyBsdiffPatch("old", "new", "patch", &text, 874), 0);
    EXPECT_STREQ(text, "new size 1073741823 differs from the expected 874 bytes");
    EXPECT_FALSE(ReadBsdiffNewSize("old", declared));

    // The size it declares is taken.
    testenv::WriteFile("patch", Make({{3, 2, 2}, {3, 0, 0}}, std::string("\1\1\1\0\0\0", 6), "xy", 8));
    testenv::WriteFile("old", "ABCDEFGH");
    EXPECT_EQ(ApplyBsdiffPatch("old", "new", "patch", &text, 8), 1);
    EXPECT_EQ(testenv::ReadFile("new"), "BCDxyFGH");
}

TEST_F(BspatchTest, LongRunsJoinUpAndClaimsBeyondTheDataFail) {
    // Runs longer than the pieces in which the new file grows.
    const std::string old = patchmaker::Pseudo(1000, 3);
    const std::string diff = patchmaker::Pseudo((1u << 20) + 7, 4);
    const std::string extra = patchmaker::Pseudo((1u << 20) + 3, 5);
    std::string wanted = diff;
    for (size_t i = 0; i < old.size(); ++i) wanted[i] = static_cast<char>(wanted[i] + old[i]);
    wanted += extra;
    const int64_t x = static_cast<int64_t>(diff.size()), y = static_cast<int64_t>(extra.size());
    ASSERT_EQ(Apply(old, Make({{x, y, 0}}, diff, extra, x + y)), 1);
    EXPECT_TRUE(testenv::ReadFile("new") == wanted);

    // A run of the whole limit with three bytes behind it.
    std::string text;
    EXPECT_EQ(Apply(old, Make({{1 << 30, 0, 0}}, "abc", "", 1 << 30), &text), 0);
    EXPECT_EQ(text, "Corrupt patch\n");
}

TEST_F(BspatchTest, NewFileIsCreatedReadableAndWritableForAllUnderTheUmask) {
    const mode_t old = umask(027);
    EXPECT_EQ(Apply("ab", Make({{2, 0, 0}}, std::string(2, '\0'), "", 2)), 1);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat("new", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Something like a program: code-like repeated records with addresses,
// and a new release that moves them, inserts and drops blocks.
std::pair<std::string, std::string> BinaryPair(size_t size) {
    std::string old, fresh;
    uint32_t seed = 7;
    for (uint32_t address = 0x401000; old.size() < size; address += 16) {
        std::string record = patchmaker::Pseudo(12, seed++ % 97);
        auto put = [](std::string& out, uint32_t v) {
            for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
        };
        old += record;
        put(old, address);
        fresh += record;
        put(fresh, address + 0x40);
        if (seed % 5000 == 0) fresh += patchmaker::Pseudo(300, seed);
        if (seed % 7000 == 0) fresh.resize(fresh.size() - 200);
    }
    return {old, fresh};
}

TEST_F(BspatchTest, PatchesOfTheRealBsdiffMatchTheRealBspatch) {
    ASSERT_TRUE(testenv::HaveTool("bsdiff"));
    ASSERT_TRUE(testenv::HaveTool("bspatch"));
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"hello world, this is the old file\n", "hello brave new world, this is the new file\n"},
        {"x", "from almost nothing"},
        {"to almost nothing", "t"},
        {patchmaker::Pseudo(4096, 1), patchmaker::Pseudo(4096, 1).substr(100) + patchmaker::Pseudo(700, 2)},
        BinaryPair(5u << 20),
    };
    for (size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(i);
        testenv::WriteFile("old", pairs[i].first);
        testenv::WriteFile("wanted", pairs[i].second);
        ASSERT_EQ(testenv::RunTool({"bsdiff", "old", "wanted", "patch"}).exitCode, 0);
        ASSERT_EQ(testenv::RunTool({"bspatch", "old", "theirs", "patch"}).exitCode, 0);
        const char* error = nullptr;
        ASSERT_EQ(ApplyBsdiffPatch("old", "ours", "patch", &error), 1) << error;
        const std::string ours = testenv::ReadFile("ours");
        EXPECT_TRUE(ours == testenv::ReadFile("theirs"));
        EXPECT_TRUE(ours == pairs[i].second);
    }
}

}  // namespace
