/*
 * Checks the reading and writing of a file of nested chunks, each made of a zero-terminated name,
 * a four-byte length and its data, all inside a root chunk named XIFF. Written files are compared
 * byte for byte, and damaged ones are built by hand. A writer adds, fills and ends chunks; a
 * reader finds a chunk, enters it, reads and leaves again. Positions and searches are relative to
 * the chunk entered last, so the order of these calls matters throughout.
 */
#include <gtest/gtest.h>

#include <string>

#include "basekit/foundation/formats/xiff.h"
#include "tests/support/testenv.h"

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

class XiffTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        // Logged reads the log file, so logging has to be on before a test makes its first call.
        testenv::EnableLogging();
    }
    bool Logged(const std::string& text) const {
        return ReadFile("logs/log.txt").find("system.xiff - ERROR " + text) != std::string::npos;
    }
};

// A chunk as the format stores it, little-endian; for files the tests damage.
std::string Chunk(const std::string& name, const std::string& data, uint32_t length) {
    // The length is passed separately from the data, so a test can store one that does not match.
    std::string out = name + '\0';
    for (int i = 0; i < 4; ++i) out += static_cast<char>(length >> (8 * i));
    return out + data;
}
std::string Chunk(const std::string& name, const std::string& data) {
    return Chunk(name, data, static_cast<uint32_t>(data.size()));
}

std::string ReadAll(CXIFF& x) {
    // The size is that of the chunk entered, so this has to follow EnterChunk directly, while the
    // position is at the start of the data.
    unsigned long size = 0;
    EXPECT_TRUE(x.GetSize(&size));
    std::string data(size, '\0');
    EXPECT_TRUE(x.Read(&data[0], size));
    return data;
}

TEST_F(XiffTest, WritesChunksWithTheirLengths) {
    struct Case {
        // Adding 64 stores the lengths with the high byte first. The root's 11 is A's header of 6
        // bytes plus the 5 of "hello".
        long flags;
        std::string bytes;
    };
    const Case cases[] = {
        {2, std::string("XIFF\0\x0b\0\0\0A\0\x05\0\0\0hello", 20)},
        {2 | 64, std::string("XIFF\0\0\0\0\x0b" "A\0\0\0\0\x05hello", 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        CXIFF x;
        ASSERT_TRUE(x.Open("one.xiff", c.flags));
        ASSERT_TRUE(x.AddChunk("A", 0));
        ASSERT_TRUE(x.Write("hello", 5));
        ASSERT_TRUE(x.EndChunk());
        // Only A was ended above; closing fills in the root's length.
        x.Close();
        EXPECT_EQ(ReadFile("one.xiff"), c.bytes);
    }
}

TEST_F(XiffTest, NestsChunks) {
    {
        CXIFF x;
        ASSERT_TRUE(x.Open("nest.xiff", 2));
        ASSERT_TRUE(x.AddChunk("A", 0));
        ASSERT_TRUE(x.AddChunk("B", 0));
        ASSERT_TRUE(x.Write("xyz", 3));
        ASSERT_TRUE(x.EndChunk());
        ASSERT_TRUE(x.EndChunk());
        ASSERT_TRUE(x.AddChunk("CC", 0));
        ASSERT_TRUE(x.Write("12", 2));
        unsigned long pos = 0;
        ASSERT_TRUE(x.GetPos(&pos, 0));  // positions are those of the chunk
        EXPECT_EQ(pos, 2u);
        // The destructor ends the open chunks.
    }
    // B takes 6 + 3 = 9 bytes, which is A's length. A takes 6 + 9 = 15 and CC 7 + 2 = 9, so the
    // root holds 24, or 0x18.
    EXPECT_EQ(ReadFile("nest.xiff"),
              std::string("XIFF\0\x18\0\0\0"
                          "A\0\x09\0\0\0"
                          "B\0\x03\0\0\0xyz"
                          "CC\0\x02\0\0\0" "12",
                          33));

    CXIFF x;
    ASSERT_TRUE(x.Open("nest.xiff", 1));
    long length = 0;
    // With 0 as the last argument the whole level is searched, wherever the position is.
    EXPECT_FALSE(x.FindChunk("B", &length, 0));  // not at this level
    EXPECT_FALSE(x.FindChunk("C", &length, 0));  // whole names only
    EXPECT_FALSE(x.FindChunk("CCC", &length, 0));
    ASSERT_TRUE(x.FindChunk("CC", &length, 0));
    EXPECT_EQ(length, 2);
    unsigned long pos = 0;
    ASSERT_TRUE(x.GetPos(&pos, 0));
    // The 15 bytes of A come before CC; FindChunk does not step into what it finds.
    EXPECT_EQ(pos, 15u);  // left at the header
    ASSERT_TRUE(x.EnterChunk());
    EXPECT_EQ(ReadAll(x), "12");
    ASSERT_TRUE(x.ExitChunk());
    ASSERT_TRUE(x.GetPos(&pos, 0));
    EXPECT_EQ(pos, 0u);  // at the start of the parent's data

    ASSERT_TRUE(x.FindChunk("A", nullptr, 0));
    ASSERT_TRUE(x.EnterChunk());
    ASSERT_TRUE(x.FindChunk("B", &length, 0));
    ASSERT_TRUE(x.EnterChunk());
    EXPECT_EQ(ReadAll(x), "xyz");
    ASSERT_TRUE(x.ExitChunk());
    ASSERT_TRUE(x.ExitChunk());
    ASSERT_TRUE(x.ExitChunk());  // the root
    EXPECT_FALSE(x.ExitChunk());  // the file

    // Walking: skip A, then look on from the current position.
    ASSERT_TRUE(x.FindChunk("XIFF", nullptr, 0));
    ASSERT_TRUE(x.EnterChunk());
    ASSERT_TRUE(x.NextChunk());
    // With 1 the search starts at the current position and does not turn back, which is why A is
    // not found behind CC until FirstChunk rewinds.
    ASSERT_TRUE(x.FindChunk("CC", &length, 1));
    ASSERT_TRUE(x.NextChunk());
    EXPECT_FALSE(x.FindChunk("A", &length, 1));
    ASSERT_TRUE(x.FirstChunk());
    EXPECT_TRUE(x.FindChunk("A", &length, 1));
}

TEST_F(XiffTest, ChunkWithAGivenLengthKeepsIt) {
    CXIFF x;
    ASSERT_TRUE(x.Open("fixed.xiff", 2));
    ASSERT_TRUE(x.AddChunk("F", 4));
    // Two bytes fewer than promised: F's header keeps the 4, while the root's length counts what
    // is really there, 6 + 2 = 8.
    ASSERT_TRUE(x.Write("ab", 2));
    ASSERT_TRUE(x.EndChunk());  // measured to the end of the window
    EXPECT_EQ(x.EndChunk(), 1);  // the root
    EXPECT_EQ(x.EndChunk(), 1);  // nothing open
    x.Close();
    EXPECT_EQ(ReadFile("fixed.xiff"), std::string("XIFF\0\x08\0\0\0F\0\x04\0\0\0ab", 17));
}

TEST_F(XiffTest, LeavingAnUnendedChunkKeepsItsLength) {
    {
        CXIFF x;
        ASSERT_TRUE(x.Open("left.xiff", 2));
        ASSERT_TRUE(x.AddChunk("A", 0));
        ASSERT_TRUE(x.Write("abc", 3));
        ASSERT_TRUE(x.ExitChunk());  // without EndChunk: A keeps the length it was added with
        unsigned long pos = 0;
        ASSERT_TRUE(x.GetPos(&pos, 0));
        EXPECT_EQ(pos, 0u);
    }
    // A's stored length stays 0 although three bytes follow, and the root still covers them.
    EXPECT_EQ(ReadFile("left.xiff"), Chunk("XIFF", Chunk("A", "abc", 0)));
}

TEST_F(XiffTest, NestsSixteenLevelsBelowTheFile) {
    {
        CXIFF x;
        ASSERT_TRUE(x.Open("deep.xiff", 2));  // the root is level 1
        for (int level = 2; level <= CXIFF::kMaxDepth; ++level) ASSERT_TRUE(x.AddChunk("L", 0)) << level;
        // One level too many is refused, and the deepest chunk stays open to take the write below.
        EXPECT_FALSE(x.AddChunk("L", 0));
        ASSERT_TRUE(x.Write("!", 1));
    }
    CXIFF x;
    ASSERT_TRUE(x.Open("deep.xiff", 1));
    for (int level = 2; level <= CXIFF::kMaxDepth; ++level) {
        ASSERT_TRUE(x.FindChunk("L", nullptr, 0)) << level;
        ASSERT_TRUE(x.EnterChunk()) << level;
    }
    EXPECT_EQ(ReadAll(x), "!");
    ASSERT_TRUE(x.FirstChunk());
    EXPECT_FALSE(x.EnterChunk());
}

TEST_F(XiffTest, AppendsAndUpdates) {
    {
        CXIFF x;
        ASSERT_TRUE(x.Open("log/app.xiff", 8 | 0x100));  // missing file and folder
        ASSERT_TRUE(x.AddChunk("A", 0));
        ASSERT_TRUE(x.Write("1", 1));
    }
    const std::string first = Chunk("XIFF", Chunk("A", "1"));
    EXPECT_EQ(ReadFile("log/app.xiff"), first);
    {
        // Appending to a file with content adds behind it, with correct lengths.
        CXIFF x;
        // The new chunk goes behind the root, as a second one at the file level, and not into it.
        ASSERT_TRUE(x.Open("log/app.xiff", 8));
        ASSERT_TRUE(x.AddChunk("B", 0));
        ASSERT_TRUE(x.Write("22", 2));
    }
    EXPECT_EQ(ReadFile("log/app.xiff"), first + Chunk("B", "22"));

    CXIFF x;
    ASSERT_TRUE(x.Open("log/app.xiff", 4));
    ASSERT_TRUE(x.FindChunk("A", nullptr, 0));
    ASSERT_TRUE(x.EnterChunk());
    // Overwrites one byte in place, so the lengths and the chunk behind stay as they were.
    ASSERT_TRUE(x.Write("9", 1));
    x.Close();
    EXPECT_EQ(ReadFile("log/app.xiff"), Chunk("XIFF", Chunk("A", "9")) + Chunk("B", "22"));
}

TEST_F(XiffTest, RefusesFilesWithoutTheRootChunk) {
    CXIFF x;
    EXPECT_FALSE(x.Open("missing.xiff", 1));
    WriteFile("other.xiff", Chunk("XIFX", ""));
    EXPECT_FALSE(x.Open("other.xiff", 1));
    // A read of nothing would have no other reason to fail, so this shows that the refused file is
    // not left open.
    EXPECT_FALSE(x.Read(nullptr, 0));  // closed again
    WriteFile("empty.xiff", "");
    EXPECT_FALSE(x.Open("empty.xiff", 4));
    // Ends before the name does.
    WriteFile("cut.xiff", "XIF");
    EXPECT_FALSE(x.Open("cut.xiff", 1));
}

TEST_F(XiffTest, LengthsBeyondTheParentAreDamage) {
    struct Case {
        const char* name;
        std::string bytes;
        // A wrong root length is found while opening; a wrong child length only shows once that
        // child is looked up.
        bool opens;
        // Offsets and ends count from the start of the file: the root's header is 9 bytes, and 9 +
        // 7 = 16. In the last case A would end at 18, inside the file of 20 bytes but past the
        // root's end at 15.
        const char* error;
    };
    const Case cases[] = {
        {"root too long", Chunk("XIFF", Chunk("A", "1"), 100), false,
         "CXIFF::FindChunk: chunk 'XIFF' of 100 bytes at offset 0 runs past the end of its parent (16)."},
        {"child too long", Chunk("XIFF", Chunk("A", "1", 0xFFFFFFF0u)), true,
         "CXIFF::FindChunk: chunk 'A' of 4294967280 bytes at offset 9 runs past the end of its parent (16)."},
        {"child past its parent", Chunk("XIFF", Chunk("A", "123", 3), 6) + "xx", true,
         "CXIFF::FindChunk: chunk 'A' of 3 bytes at offset 9 runs past the end of its parent (15)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("bad.xiff", c.bytes);
        CXIFF x;
        ASSERT_EQ(x.Open("bad.xiff", 1), c.opens);
        if (c.opens) {
            long length = 0;
            EXPECT_FALSE(x.FindChunk("A", &length, 0));
            ASSERT_TRUE(x.FirstChunk());
            // Entering without a search has to apply the same limit.
            EXPECT_FALSE(x.EnterChunk());
        }
        EXPECT_TRUE(Logged(c.error)) << ReadFile("logs/log.txt");
    }
}

TEST_F(XiffTest, EmptyChunkHoldsNothing) {
    // The search inside an empty chunk stops at its end, not at the file's.
    WriteFile("e.xiff", Chunk("XIFF", Chunk("E", "") + Chunk("F", "ff")));
    CXIFF x;
    ASSERT_TRUE(x.Open("e.xiff", 1));
    ASSERT_TRUE(x.FindChunk("E", nullptr, 0));
    ASSERT_TRUE(x.EnterChunk());
    EXPECT_FALSE(x.FindChunk("F", nullptr, 0));
    ASSERT_TRUE(x.ExitChunk());
    // Leaving E goes back to the start of the root's data, from where F is in reach.
    EXPECT_TRUE(x.FindChunk("F", nullptr, 0));
}

} // namespace
