// Values stored by name in a container and read back in order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "basekit/foundation/formats/xrsserialization.h"
#include "tests/support/testenv.h"

namespace {

class XrsTest : public FoundationTest {
protected:
    // The base fixture is set up before logging is turned on. The order of these two calls matters
    // to Logged, which reads what the log file holds by then.
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    // Searches the whole log, so a message stays found for the rest of a test once it is written.
    // The quotes in the searched text matter: 'xlong' with its opening quote does not match inside
    // 'vector<xlong>'.
    static bool Logged(const std::string& text) {
        return testenv::ReadFile("logs/log.txt").find("xrsserialization - ERROR " + text) != std::string::npos;
    }
    CNDRX n;
};

TEST_F(XrsTest, ValuesRoundTripInOrder) {
    XrsOutputStream out(n);
    // The element type picks the written form: a long vector becomes numbers, while an int vector
    // becomes flags where any nonzero value, such as 5, is TRUE. 4000000000 is above the signed
    // 32-bit range, so it checks that unsigned values stay unsigned.
    out.Write("count", 7ul)
        .Write("level", -3)
        .Write("on", true)
        .Write("name", std::string("Duruvi, 12"))
        .Write("stake", xmoney("12.50"))
        .Write("ratio", 0.5)
        .Write("half", 0.5f)
        .Write("ids", std::vector<unsigned long>{4000000000ul, 2})
        .Write("deltas", std::vector<long>{1, 2, 3})
        .Write("flags", std::vector<int>{1, 0, 5})
        .Write("none", std::vector<long>{});
    ASSERT_TRUE(out.Success());
    EXPECT_EQ(ConvertNDRXToString(n),
              "count = 7\nlevel = -3\non = TRUE\nname = \"Duruvi, 12\"\nstake = 12.5\nratio = 0.5\nhalf = 0.5\n"
              "ids = { 4000000000, 2}\ndeltas = { 1, 2, 3}\nflags = { TRUE, FALSE, TRUE}\nnone = { }\n");

    // Read back from text, as a peer would.
    CNDRX back;
    ASSERT_TRUE(back.Import(ConvertNDRXToString(n).c_str()));
    unsigned long count = 0;
    int level = 0;
    bool on = false;
    std::string name;
    double ratio = 0;
    float half = 0;
    std::vector<unsigned long> ids;
    std::vector<long> deltas;
    std::vector<bool> flags;
    // Starts with an element so that reading the empty array must clear the target and not just
    // leave it alone.
    std::vector<long> none{9};
    XrsInputStream in(back);
    // The free function reads the item under the cursor and, on success, moves on. The keyword
    // check below sees "level" for that reason.
    ASSERT_TRUE(DeserializeFromXrs(back, count));
    EXPECT_EQ(count, 7ul);
    EXPECT_STREQ(back.GetKeyword(), "level");
    in.Read(level).Read(on).Read(name);
    // Reads go by position, not by name, so without this step over "stake" the next Read would put
    // 12.5 into ratio.
    back.NextItem(0);  // money is read with the container itself
    in.Read(ratio).Read(half).Read(ids).Read(deltas).Read(flags).Read(none);
    ASSERT_TRUE(in.Success());
    EXPECT_EQ(level, -3);
    EXPECT_TRUE(on);
    EXPECT_EQ(name, "Duruvi, 12");
    EXPECT_EQ(ratio, 0.5);
    EXPECT_EQ(half, 0.5f);
    EXPECT_EQ(ids, (std::vector<unsigned long>{4000000000ul, 2}));
    EXPECT_EQ(deltas, (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(back.ItemExists());
}

TEST_F(XrsTest, FailuresLogTheLabelAndLeaveTheCursor) {
    ASSERT_TRUE(n.Import("a = abc\nb = { 1, x}\n"));
    // Each closure holds its target by reference, and the type of that target selects the overload
    // under test.
    struct Case {
        std::function<bool()> read;
        const char* label;
    };
    int i = 5;
    unsigned long u = 5;
    double d = 5;
    bool b = true;
    std::vector<long> longs{1};
    std::vector<unsigned long> ulongs{1};
    std::vector<double> doubles{1};
    std::vector<bool> bools{true};
    const Case cases[] = {
        {[&] { return DeserializeFromXrs(n, i); }, "xlong"},
        {[&] { return DeserializeFromXrs(n, u); }, "xulong"},
        {[&] { return DeserializeFromXrs(n, d); }, "xdouble"},
        {[&] { return DeserializeFromXrs(n, b); }, "bool"},
        {[&] { return DeserializeFromXrs(n, longs); }, "vector<xlong>"},
        {[&] { return DeserializeFromXrs(n, ulongs); }, "vector<xulong>"},
        {[&] { return DeserializeFromXrs(n, doubles); }, "vector<double>"},
        {[&] { return DeserializeFromXrs(n, bools); }, "vector<bool>"},
    };
    for (const Case& t : cases) {
        // Goes back to item "a" before each read, so that no case depends on where the one before
        // left the cursor.
        n.MainChunk();
        n.FirstItem();
        EXPECT_FALSE(t.read()) << t.label;
        EXPECT_TRUE(Logged(std::string("error while parsing '") + t.label + "' item data")) << t.label;
        EXPECT_STREQ(n.GetKeyword(), "a") << t.label;
    }
    // A failed read treats targets differently: the int and the two bool forms keep their old
    // values, while the numeric vectors end up empty.
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(b);
    EXPECT_TRUE(longs.empty());
    EXPECT_TRUE(ulongs.empty());
    EXPECT_TRUE(doubles.empty());
    EXPECT_EQ(bools, std::vector<bool>{true});
    // An array with an element that does not convert.
    n.NextItem(0);
    // The failures above left the cursor on "a", so one NextItem reached "b". Its first element
    // converts and the second does not, which fails the whole read and again leaves the cursor in
    // place.
    EXPECT_FALSE(DeserializeFromXrs(n, longs));
    EXPECT_STREQ(n.GetKeyword(), "b");

    // 1ul << 40 is 1099511627776, far above the largest 32-bit value 4294967295, so the item is
    // refused, unlike the 4000000000 written in the test above.
    EXPECT_FALSE(SerializeToXrs(n, "big", std::vector<unsigned long>{1ul << 40}));
    EXPECT_TRUE(Logged("new item 'big' failed"));
}

TEST_F(XrsTest, ConvertNDRXToStringAndLogFunctions) {
    EXPECT_EQ(ConvertNDRXToString(n), "");
    ASSERT_TRUE(SerializeToXrs(n, "one", 1));
    EXPECT_EQ(ConvertNDRXToString(n), "one = 1\n");
    LogItemNotFound("x", true);
    EXPECT_TRUE(Logged("item ''x' not found"));
    LogChunkExitFailed("c");
    EXPECT_TRUE(Logged("exiting chunk 'c' failed"));
    // The exception is a temporary that lives until the end of the full expression, so the pointer
    // from what() is still valid when it is compared.
    EXPECT_STREQ(XrsSerializationItemNotFoundException("x").what(), "XrsSerialization error: x not found");
    EXPECT_STREQ(XrsSerializationNewItemCreationFailedException("y").what(),
                 "XrsSerialization error: y NewItem creation failed");
    EXPECT_STREQ(XrsSerializationException().what(), "XrsSerialization error");
}

} // namespace
