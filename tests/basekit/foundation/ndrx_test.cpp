// The container's tree, cursor, item builder and typed access.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxitem.h"
#include "basekit/foundation/formats/xmoney.h"
#include "tests/basekit/foundation/ndrx_export.h"
#include "tests/support/testenv.h"

namespace {

class NdrxTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    // The text must follow the module and level prefix directly, but it may stop short of the
    // message's end. A match anywhere in the file counts, so a message written earlier in the same
    // test also satisfies it.
    static bool Logged(const std::string& text) {
        return testenv::ReadFile("logs/log.txt").find("container.ndrx - ERROR " + text) != std::string::npos;
    }
    CNDRX n;
};

// A literal with its zero bytes.
template <size_t N>
std::string LiteralBytes(const char (&literal)[N]) {
    // N counts the zero the compiler appends, so N - 1 drops that one and keeps the zeros inside:
    // "A\0B" gives 3 bytes. Building the string from the pointer alone would stop after "A".
    return std::string(literal, N - 1);
}

// The text area of the current item, as stored.
std::string Area(CNDRX& c) {
    const TNDRXKeyword* k = c.GetCurKeyword();
    return k ? std::string(k->keyword, static_cast<size_t>(k->dataSize)) : std::string("<none>");
}

TEST_F(NdrxTest, BuilderLaysOutTheTextAreaByteForByte) {
    const long longs[] = {1, -2};
    const int bools[] = {1, 0};
    const xmoney money("12.50");
    ASSERT_TRUE(n.NewItem("Mixed", KLONG, 5L, KLONGARRAY, 2L, longs, KSTRING, "x", KMONEY, &money, KEND));
    // The keyword, plain values and array elements end in a zero byte; 0xFD opens an array, 0xFE
    // closes it and 0xFF ends the area. The literal is split after the marks because a hex escape
    // takes all hex digits that follow: "\xFD1" would be one escape, not a mark and a digit.
    EXPECT_EQ(Area(n), LiteralBytes("Mixed\0" "5\0" "\xFD" "1\0" "-2\0" "\xFE" "x\0" "12.5\0" "\xFF"));
    // An array counts as one value: 5, the array, x and 12.5 make 4.
    EXPECT_EQ(n.GetNumStrings(), 4);

    // An array as last value has no 0xFE; one without elements keeps it.
    ASSERT_TRUE(n.NewItem("Last", KBOOL, 7, KBOOLARRAY, 2L, bools, KEND));
    // A nonzero int such as 7 is stored as TRUE, so the number itself is not kept.
    EXPECT_EQ(Area(n), LiteralBytes("Last\0" "TRUE\0" "\xFD" "TRUE\0" "FALSE\0" "\xFF"));
    ASSERT_TRUE(n.NewItem("Empty", KULONGARRAY, 0L, nullptr, KEND));
    EXPECT_EQ(Area(n), LiteralBytes("Empty\0" "\xFD\xFE\0\xFF"));
    // Starting at -1 shows that the call itself wrote the 0.
    long count = -1;
    EXPECT_TRUE(n.GetNumArrayItems(0, &count));
    EXPECT_EQ(count, 0);

    // The reader builds the same layout from text.
    CNDRX r;
    // Import leaves the cursor on the first item, so Area reads "Mixed" without a FirstItem call.
    // The builder differs: its cursor stands on the item just inserted.
    ASSERT_TRUE(r.Import("Mixed = 5, { 1, -2}, x, 12.5\nLast = TRUE, { TRUE, FALSE}\nEmpty = { }\n"));
    EXPECT_EQ(Area(r), LiteralBytes("Mixed\0" "5\0" "\xFD" "1\0" "-2\0" "\xFE" "x\0" "12.5\0" "\xFF"));
    r.NextItem();
    EXPECT_EQ(Area(r), LiteralBytes("Last\0" "TRUE\0" "\xFD" "TRUE\0" "FALSE\0" "\xFF"));
    r.NextItem();
    EXPECT_EQ(Area(r), LiteralBytes("Empty\0" "\xFD\xFE\0\xFF"));
}

TEST_F(NdrxTest, ValuesAreEncodedAsTheWireExpects) {
    struct Case {
        const char* name;
        // Returns what NewItem returned. Precision set inside such a function belongs to the
        // container passed in, and the loop makes a new one per case, so no setting carries over
        // to the next.
        std::function<long(CNDRX&)> add;
        const char* text;
    };
    const xmoney m1("12.50"), m2("3.00"), m3("-0.125");
    // Money and double differ in the last digit: -0.125 at 2 digits gives -0.12, while 2.26 at 1
    // digit goes up to 2.3. The case of 100 at precision 0 protects the zeros before the point,
    // which dropping trailing zeros must not touch. The two integer cases are the lowest signed
    // and the highest unsigned 32-bit values.
    const Case cases[] = {
        {"money keeps significant digits", [&](CNDRX& c) { return c.NewItem("M", KMONEY, &m1, KEND); }, "12.5"},
        {"money drops the point", [&](CNDRX& c) { return c.NewItem("M", KMONEY, &m2, KEND); }, "3"},
        {"negative money", [&](CNDRX& c) { return c.NewItem("M", KMONEY, &m3, KEND); }, "-0.125"},
        {"money at 2 digits", [&](CNDRX& c) { c.SetMoneyPrecision(2); return c.NewItem("M", KMONEY, &m3, KEND); }, "-0.12"},
        {"double default", [](CNDRX& c) { return c.NewItem("D", KDOUBLE, 2.0, KEND); }, "2"},
        {"double fraction", [](CNDRX& c) { return c.NewItem("D", KDOUBLE, 0.25, KEND); }, "0.25"},
        {"double at precision 0", [](CNDRX& c) { c.SetDoublePrecision(0); return c.NewItem("D", KDOUBLE, 100.0, KEND); }, "100"},
        {"double at precision 1", [](CNDRX& c) { c.SetDoublePrecision(1); return c.NewItem("D", KDOUBLE, 2.26, KEND); }, "2.3"},
        {"bool", [](CNDRX& c) { return c.NewItem("B", KBOOL, 0, KEND); }, "FALSE"},
        {"long", [](CNDRX& c) { return c.NewItem("L", KLONG, -2147483648L, KEND); }, "-2147483648"},
        {"ulong", [](CNDRX& c) { return c.NewItem("U", KULONG, 4294967295UL, KEND); }, "4294967295"},
    };
    for (const Case& t : cases) {
        CNDRX c;
        ASSERT_TRUE(t.add(c)) << t.name;
        EXPECT_STREQ(c.GetString(0), t.text) << t.name;
    }
}

// NewItem has to go through the whole tag list before it inserts, so that a fault in a later value
// cannot leave half an item behind. The text at the end shows that the one good item is still
// alone.
TEST_F(NdrxTest, FaultyTagListsInsertNothing) {
    ASSERT_TRUE(n.NewItem("Keep", KLONG, 1L, KEND));
    // The cast passes the variadic call a null of the pointer type that KSTRING stands in front
    // of.
    EXPECT_FALSE(n.NewItem("A", KSTRING, static_cast<const char*>(nullptr), KEND));
    EXPECT_TRUE(Logged("Tried to add NULL string in keyword \"A\""));
    EXPECT_FALSE(n.NewItem("B", 0x12345678, KEND));
    EXPECT_TRUE(Logged("Unknown data type (Missing KEND?) in keyword \"B\""));
    // A Windows peer reads 32-bit values only.
    EXPECT_FALSE(n.NewItem("C", KLONG, 2147483648L, KEND));
    EXPECT_FALSE(n.NewItem("C", KULONG, 4294967296UL, KEND));
    // The first element fits and the second is one below the 32-bit minimum, so the range check
    // has to reach beyond the start of an array.
    const long big[] = {1, -2147483649L};
    EXPECT_FALSE(n.NewItem("C", KLONGARRAY, 2L, big, KEND));
    EXPECT_EQ(Text(n), "Keep = 1\n");
}

TEST_F(NdrxTest, FindItemSearchesTheCurrentChunkAndWrapsOnce) {
    ASSERT_TRUE(n.Import("First = 1\nKEY = a, b\n{ = Sub\n Inner = 1\n}\nLast = 2\n"));
    // Keywords compare without regard to case: "last" finds "Last", which also puts the cursor on
    // the final item for the wrap that follows.
    ASSERT_TRUE(n.FindItem("last"));
    // Wraps to an item before the cursor.
    EXPECT_TRUE(n.FindItem("first"));
    EXPECT_STREQ(n.GetKeyword(), "First");
    ASSERT_TRUE(n.FindItem("Last"));
    // Mode 0 turns the wrap off. The cursor stands on Last, so First, which lies before it, is out
    // of reach until mode 1 is set again.
    n.RestartMode(0);
    EXPECT_FALSE(n.FindItem("First"));
    n.RestartMode(1);
    // Sub-chunks are not searched.
    EXPECT_FALSE(n.FindItem("Inner"));
    // The given values are compacted: the first one is compared with value 0.
    EXPECT_TRUE(n.FindItem("key", "A"));
    // The null is skipped and "A" moves up to be compared with value 0, which is "a". That is why
    // "b" in the same place fails although the item holds it as value 1.
    EXPECT_TRUE(n.FindItem("key", nullptr, "A"));
    EXPECT_FALSE(n.FindItem("key", nullptr, "b"));
    EXPECT_TRUE(n.FindItem("key", "a", "B"));
    // Two values match, but the item has no third one to compare with "c", so the search fails.
    EXPECT_FALSE(n.FindItem("key", "a", "b", "c"));
    EXPECT_TRUE(n.EnterChunk("Sub", true));
    EXPECT_STREQ(n.GetKeyword(), "Inner");
    EXPECT_FALSE(n.EnterChunk("Missing", true));
    EXPECT_TRUE(Logged("CNDRX::EnterNamedChunk: Can't find chunk named Missing."));
    EXPECT_FALSE(n.EnterChunk("", true));
    EXPECT_TRUE(Logged("CNDRX::EnterNamedChunk: Chunk name is missing."));
}

TEST_F(NdrxTest, GetItemReadsTagsInOrder) {
    ASSERT_TRUE(n.Import("One = 5\nStr = hello\nMix = TRUE, -7, 4000000000, 2.5, 1.10, { 1, 2, 3}\nBig = 2147483648\n"));
    long a = 0, b = 0;
    // The item has one value and two are asked for, so the call fails as a whole.
    EXPECT_FALSE(n.GetItem("One", KLONG, &a, KLONG, &b, KEND));
    EXPECT_TRUE(n.GetItem("One", KLONG, &a, KEND));
    EXPECT_EQ(a, 5);

    // The length given with KSTRING leaves out the zero byte: "hello" passes with 5 and fails with
    // 4, and the buffer needs a sixth byte.
    char buffer[6];
    EXPECT_FALSE(n.GetItem("Str", KSTRING, 4L, buffer, KEND));
    EXPECT_TRUE(n.GetItem("Str", KSTRING, 5L, buffer, KEND));
    EXPECT_STREQ(buffer, "hello");

    int flag = 0;
    long l = 0;
    unsigned long u = 0;
    double d = 0;
    xmoney m;
    long arr[3] = {};
    // Tags are matched to values by position, and an array tag takes its element count before the
    // pointer. 4000000000 lies above the signed 32-bit maximum but within the unsigned one, and
    // 2.5 is exact in binary, so the equality check below is sound.
    ASSERT_TRUE(n.GetItem("Mix", KBOOL, &flag, KLONG, &l, KULONG, &u, KDOUBLE, &d, KMONEY, &m, KLONGARRAY, 3L, arr, KEND));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(l, -7);
    EXPECT_EQ(u, 4000000000UL);
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(m == xmoney("1.1"));
    EXPECT_EQ(arr[2], 3);
    // Asking for 4 elements of an array of 3 fails. The request for 65536 passes the same small
    // buffer, so it has to be refused before that many elements are written.
    long four[4];
    EXPECT_FALSE(n.GetItem("Mix", KBOOL, &flag, KLONG, &l, KULONG, &u, KDOUBLE, &d, KMONEY, &m, KLONGARRAY, 4L, four, KEND));
    EXPECT_FALSE(n.GetItem("Mix", KBOOL, &flag, KLONG, &l, KULONG, &u, KDOUBLE, &d, KMONEY, &m, KLONGARRAY, 65536L, four, KEND));
    // Values beyond the last tag are ignored; a wrong type fails.
    EXPECT_TRUE(n.GetItem("Mix", KBOOL, &flag, KEND));
    EXPECT_FALSE(n.GetItem("Mix", KLONG, &l, KEND));
    EXPECT_FALSE(n.GetItem("Mix", KBOOL, &flag, 0x10000077, KEND));
    EXPECT_TRUE(Logged("Unknown data type (Missing KEND?) in keyword \"Mix\""));
    // 32-bit range on reading.
    EXPECT_FALSE(n.GetItem("Big", KLONG, &l, KEND));
    // 2147483648 is one more than a signed 32-bit value can hold, so the same text fails as KLONG
    // and reads as KULONG.
    EXPECT_TRUE(n.GetItem("Big", KULONG, &u, KEND));
    EXPECT_FALSE(n.GetItem("Missing", KLONG, &l, KEND));
}

TEST_F(NdrxTest, TypedReadsFollowTheScanRules) {
    ASSERT_TRUE(n.Import("V = yes, 1, True, NO, 0, false, maybe,   42xyz, -1, 4294967296, abc\n"));
    // Values 0 to 2 read as true, 3 to 5 as false, and value 6, "maybe", as neither. Since b
    // starts at -1, a successful call that wrote nothing would show.
    for (long i = 0; i < 7; ++i) {
        int b = -1;
        EXPECT_EQ(n.GetBool(i, &b), i < 6 ? 1 : 0) << i;
        if (i < 6) {
            EXPECT_EQ(b, i < 3 ? 1 : 0) << i;
        }
    }
    long l = 0;
    unsigned long u = 0;
    EXPECT_TRUE(n.GetLong(7, &l));  // trailing text ignored
    EXPECT_EQ(l, 42);
    EXPECT_TRUE(n.GetULong(8, &u));  // as a 32-bit "%lu" reads it
    // -1 wraps to 2^32 - 1 = 4294967295, whereas the next value, 2^32 itself, is out of range and
    // fails.
    EXPECT_EQ(u, 4294967295UL);
    EXPECT_FALSE(n.GetULong(9, &u));
    EXPECT_FALSE(n.GetLong(10, &l));
    EXPECT_FALSE(n.GetLong(11, &l));
    // The item has 11 values, so index 11 is one past the end. GetDataType still answers 2, the
    // code of a plain string, so a caller cannot use it to test whether a value exists.
    EXPECT_EQ(n.GetDataType(11), 2);
    EXPECT_EQ(n.GetString(11), nullptr);
    EXPECT_EQ(n.GetString(-1), nullptr);
}

TEST_F(NdrxTest, ArraysCommentsAndDataTypes) {
    ASSERT_TRUE(n.Import("A = { 1, 2, 3}, x\t\t; note\nB = x, { 1, 2, 3}\n"));
    long count = 0;
    // Code 3 is an array, 2 a plain string and 1 a trailing comment. Index 3 lies past the end and
    // gives 2 again, while a container without items gives 0.
    EXPECT_EQ(n.GetDataType(0), 3);
    EXPECT_EQ(n.GetDataType(1), 2);
    EXPECT_EQ(n.GetDataType(2), 1);
    EXPECT_EQ(n.GetDataType(3), 2);
    EXPECT_TRUE(n.GetNumArrayItems(0, &count));
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(n.GetNumArrayItems(1, &count));
    long values[4];
    EXPECT_TRUE(n.GetLongArray(0, values, 3));
    EXPECT_FALSE(n.GetLongArray(0, values, 4));
    // In B the array is the last value and so has no closing mark; counting and reading its
    // elements must stop at the end of the text area instead.
    n.NextItem();
    EXPECT_TRUE(n.GetNumArrayItems(1, &count));
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(n.GetLongArray(1, values, 4));
    double doubles[3];
    ASSERT_TRUE(n.GetDoubleArray(1, doubles, 3));
    EXPECT_EQ(doubles[2], 3.0);
    n.MainChunk();
    EXPECT_EQ(n.ItemExists(), 1);
    CNDRX empty;
    EXPECT_EQ(empty.GetDataType(0), 0);
}

TEST_F(NdrxTest, ChunksAreBuiltAndWalked) {
    ASSERT_TRUE(n.NewItem("Top", KLONG, 1L, KEND));
    // NewChunk also enters the chunk, so the next item lands inside it. ExitChunk then puts the
    // cursor on the chunk's own item, whose type is 2 and whose value 0 is the name, and "After"
    // is inserted behind that.
    ASSERT_TRUE(n.NewChunk(KSTRING, "Sub", KEND));
    ASSERT_TRUE(n.NewItem("Inside", KSTRING, "v", KEND));
    ASSERT_TRUE(n.ExitChunk());
    EXPECT_EQ(n.ItemType(), 2);
    EXPECT_STREQ(n.GetString(0), "Sub");
    EXPECT_FALSE(n.ExitChunk());
    ASSERT_TRUE(n.NewItem("After", KEND));
    EXPECT_EQ(Text(n), "Top = 1\n{ = Sub\n Inside = v\n}\nAfter\n");

    // Depth-first walk: 0 when it climbs out of a chunk.
    std::vector<std::string> seen;
    ASSERT_TRUE(n.FirstItem());
    seen.push_back(n.GetKeyword());
    for (int i = 0; i < 4; ++i) {
        // The result alone does not tell whether an item was reached: stepping from Inside up to
        // After returns 0 with a current item, and the step past After returns 0 without one.
        // ItemExists separates the two.
        long r = n.NextItem(1);
        seen.push_back(std::to_string(r) + (n.ItemExists() ? n.GetKeyword() : "-"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Top", "1{", "1Inside", "0After", "0-"}));

    // The placeholder cannot be killed; killing a chunk takes its content.
    ASSERT_TRUE(n.EnterChunk("Sub", false));
    n.FirstItem();
    ASSERT_TRUE(n.KillItem());
    // Killing Inside emptied the chunk, so the cursor now stands on the placeholder.
    EXPECT_FALSE(n.KillItem());
    n.MainChunk();
    ASSERT_TRUE(n.FindSubChunk("Sub"));
    // The cursor moves on to the item that followed the killed one, here After.
    ASSERT_TRUE(n.KillItem());
    EXPECT_STREQ(n.GetKeyword(), "After");
    EXPECT_EQ(Text(n), "Top = 1\nAfter\n");
}

TEST_F(NdrxTest, ReplaceItemInsertsAfterTheFollowingItem) {
    ASSERT_TRUE(n.Import("A = 1\nB = 2\nC = 3\n"));
    // The old item is killed first, which moves the cursor to C, and the new one goes in behind
    // the cursor: A, B, C becomes A, C, b. The keyword is stored as the caller spelled it.
    ASSERT_TRUE(n.ReplaceItem("b", KLONG, 20L, KEND));
    EXPECT_EQ(Text(n), "A = 1\nC = 3\nb = 20\n");
    ASSERT_TRUE(n.FindItem("A"));
    // A null keyword means the current item and keeps its keyword. A is killed, the cursor moves
    // to C, and the new A follows C.
    ASSERT_TRUE(n.ReplaceItem(nullptr, KSTRING, "x", KEND));
    EXPECT_EQ(Text(n), "C = 3\nA = x\nb = 20\n");
    // A faulty list loses nothing.
    EXPECT_FALSE(n.ReplaceItem("C", KSTRING, static_cast<const char*>(nullptr), KEND));
    EXPECT_FALSE(n.ReplaceItem("Missing", KLONG, 1L, KEND));
    EXPECT_EQ(Text(n), "C = 3\nA = x\nb = 20\n");
}

TEST_F(NdrxTest, GetStringCopiesValueZero) {
    ASSERT_TRUE(n.Import("Name = Lobby\nNone\n"));
    // Three bytes are too few for "Lobby" and its zero, so the call has to put another buffer in
    // out, which is why it takes the pointer's address. The caller owns the result and releases it
    // with delete[].
    char* out = new char[3];
    ASSERT_TRUE(n.GetString("name", &out, true));
    EXPECT_STREQ(out, "Lobby");
    EXPECT_FALSE(n.GetString("None", &out, true));
    EXPECT_TRUE(Logged("CNDRX::GetString: Failed to get string: None"));
    EXPECT_FALSE(n.GetString("Gone", &out, true));
    EXPECT_TRUE(Logged("CNDRX::GetString: Unable to find item: Gone"));
    EXPECT_FALSE(n.GetString("Name", nullptr, false));
    EXPECT_TRUE(Logged("CNDRX::GetString: Missing variable(s)."));
    // The failed calls left out alone, so the earlier result is still valid.
    EXPECT_STREQ(out, "Lobby");
    delete[] out;
}

TEST_F(NdrxTest, CopiesShareTheTreeAndReleaseItOnce) {
    ASSERT_TRUE(n.Import("{ = Sub\n A = 1\n}\n"));
    ASSERT_TRUE(n.EnterChunk("Sub", false));
    {
        // A copy shares the items but has a cursor of its own, which starts where the original's
        // stood, here on A inside Sub.
        CNDRX copy(n);
        EXPECT_STREQ(copy.GetKeyword(), "A");
        ASSERT_TRUE(copy.NewItem("B", KLONG, 2L, KEND));
        CNDRX assigned;
        assigned = copy;
        EXPECT_EQ(Text(assigned), "{ = Sub\n A = 1\n B = 2\n}\n");
    }
    // Two of the three owners are gone by now, and the tree must outlive them because n still
    // holds it.
    EXPECT_EQ(Text(n), "{ = Sub\n A = 1\n B = 2\n}\n");
    // Freeing through one copy sends a cursor that stood in a freed chunk
    // back to the main chunk.
    CNDRX copy(n);
    copy.Free();
    EXPECT_EQ(n.ItemExists(), 0);
    // The cursor of n was inside Sub when the other copy freed it. It now stands in the main
    // chunk, where there is nothing to leave, and an item added through n shows up in the copy.
    EXPECT_FALSE(n.ExitChunk());
    ASSERT_TRUE(n.NewItem("New", KEND));
    EXPECT_EQ(Text(copy), "New\n");
}

// A container is filled and emptied once per message: each round reads as
// a new container, whether built item by item or imported.
TEST_F(NdrxTest, RefilledAfterFreeReadsAsNew) {
    // The two ways of filling alternate, so state left over from a built round would show in the
    // imported one and the other way round.
    for (long round = 0; round < 3; ++round) {
        ASSERT_TRUE(n.NewItem("Bet", KLONG, round, KEND));
        EXPECT_EQ(Text(n), "Bet = " + std::to_string(round) + "\n");
        n.MainChunk();
        ASSERT_TRUE(n.FirstItem());
        EXPECT_STREQ(n.GetKeyword(), "Bet");
        EXPECT_FALSE(n.NextItem());
        n.Free();
        EXPECT_EQ(n.ItemExists(), 0);
        // A comment like the placeholder is an ordinary item.
        ASSERT_TRUE(n.Import("; I don't exist\n{ = Sub\n A = 1\n}\n"));
        EXPECT_EQ(Text(n), "; I don't exist\n{ = Sub\n A = 1\n}\n");
        EXPECT_STREQ(n.GetKeyword(), "; I don't exist");
        n.Free();
    }
}

TEST_F(NdrxTest, PushAndPopChunk) {
    ASSERT_TRUE(n.Import("{ = Sub\n A = 1\n}\nTop\n"));
    ASSERT_TRUE(n.EnterChunk("Sub", false));
    n.PushChunk();
    n.MainChunk();
    // Popping returns to Sub, the chunk that was current at the push, so the main chunk's Top is
    // not found but A is.
    n.PopChunk();
    EXPECT_FALSE(n.FindItem("Top"));
    EXPECT_TRUE(n.FindItem("A"));
    n.PopChunk();  // empty stack: nothing happens
    EXPECT_TRUE(n.FindItem("A"));
}

TEST_F(NdrxTest, SettingsClampAsDocumented) {
    n.SetDoublePrecision(15);  // counts as 10
    ASSERT_TRUE(n.NewItem("D", KDOUBLE, 1.0 / 3.0, KEND));
    EXPECT_STREQ(n.GetString(0), "0.3333333333");
    n.SetMoneyPrecision(-5);  // counts as 10
    // The value is one unit in the tenth decimal place, so fewer than 10 digits would lose it.
    const xmoney third("0.0000000001");
    ASSERT_TRUE(n.NewItem("M", KMONEY, &third, KEND));
    EXPECT_STREQ(n.GetString(0), "0.0000000001");
}

} // namespace

namespace {

TEST_F(NdrxTest, TypedFrontEndPassesEachValueWithItsTag) {
    const xmoney stake("2.50");
    // More values than registers: the later ones travel on the stack.
    ASSERT_TRUE(ndrx::NewItem(n, "Typed", true, 5, -6L, 7u, 8ul, 0.5, "text", std::string("a b"), stake,
                              std::vector<long>{1, 2}, std::vector<unsigned long>{3}, std::vector<double>{0.25},
                              std::vector<xmoney>{xmoney("1.10")}));
    EXPECT_EQ(Text(n), "Typed = TRUE, 5, -6, 7, 8, 0.5, text, \"a b\", 2.5, { 1, 2}, { 3}, { 0.25}, { 1.1}\n");
    // 2^40 fits the C++ long but not 32 bits, so the range check of the tagged call applies here
    // too.
    EXPECT_FALSE(ndrx::NewItem(n, "Wide", 1L << 40));
}

} // namespace
