// The container's text form: the lenient reader and the exact writer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxitem.h"
#include "tests/basekit/foundation/ndrx_export.h"
#include "tests/support/fulldisk.h"
#include "tests/support/testenv.h"

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

// The tests make their own containers, so the fixture provides just the working files and the log.
// Logging must be on before a reading fails, since the failure cases look for the reason in the
// log.
class NdrxTextTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    static bool Logged(const std::string& text) {
        return ReadFile("logs/log.txt").find("container.ndrx - ERROR " + text) != std::string::npos;
    }
};

// One item as "keyword|value|value"; arrays as {a,b}; chunks nest in [].
std::string ItemText(CNDRX& c) {
    // Needs a current item, because the pointer is used unchecked; DumpChunk calls it while
    // ItemExists or NextItem reports one.
    const TNDRXKeyword* k = c.GetCurKeyword();
    std::string out = k->keyword;
    for (long i = 0; i < k->numValues; ++i) {
        out += '|';
        const char* v = k->values[i];
        if (*v == ndrxdetail::kArrayStart) {
            // AreaEnd bounds the walk, since an array that is the last value has no closing mark.
            // Next returns null after the last element, so an empty array comes out as {}.
            ndrxdetail::ArrayElements elements(v, ndrxdetail::AreaEnd(k));
            out += '{';
            const char* e = elements.Next();
            for (bool first = true; e; e = elements.Next(), first = false) out += (first ? "" : ",") + std::string(e);
            out += '}';
        } else {
            out += v;
        }
    }
    return out;
}

// Walks one level with NextItem(0) and calls itself for each chunk. The cursor must stand on the
// first item of the level, and EnterChunk needs its matching ExitChunk, because the walk continues
// from the chunk's own item.
void DumpChunk(CNDRX& c, std::string& out) {
    for (long more = c.ItemExists(), first = 1; more; more = c.NextItem(0), first = 0) {
        if (!first) out += " / ";
        out += ItemText(c);
        if (c.ItemType() == 2) {
            out += '[';
            c.EnterChunk();
            DumpChunk(c, out);
            c.ExitChunk();
            out += ']';
        }
    }
}

// Starts from the top wherever the cursor was, and does not put it back.
std::string Dump(CNDRX& c) {
    std::string out;
    c.MainChunk();
    c.FirstItem();
    DumpChunk(c, out);
    return out;
}

// Written exactly as the writer lays text out: one space per level, a comma and a space between
// values, two tabs before a trailing comment. Other spacing would read the same but not come back
// byte for byte.
const char kExample[] =
    "{ = Config\n"
    " NAME = Lobby, Duruvi, 12\n"
    " LIST = { 1, 2, 3}\n"
    " ; a comment line\n"
    " FLAG = TRUE\t\t; trailing comment\n"
    "}\n";

TEST_F(NdrxTextTest, ExampleRoundTripsByteForByte) {
    CNDRX n;
    ASSERT_TRUE(n.Import(kExample));
    EXPECT_EQ(Text(n), kExample);
    ASSERT_TRUE(n.EnterChunk("Config", true));
    EXPECT_STREQ(n.GetKeyword(), "NAME");
    ASSERT_TRUE(n.FindItem("FLAG"));
    // A trailing comment is stored as one more value behind TRUE, whereas a comment on its own
    // line is the keyword of an item.
    EXPECT_STREQ(n.GetString(1), "; trailing comment");
    ASSERT_TRUE(n.FindItem("; a comment line"));
    EXPECT_TRUE(n.IsComment());

    ASSERT_TRUE(n.Save("out.xrs"));
    EXPECT_EQ(ReadFile("out.xrs"), kExample);
    CNDRX loaded;
    ASSERT_TRUE(loaded.Load("OUT.XRS"));  // found without regard to case
    EXPECT_EQ(Text(loaded), kExample);
}

TEST_F(NdrxTextTest, ReaderCases) {
    struct Case {
        const char* text;
        const char* items;
    };
    // Outside quotes blanks vanish, so "Key a b" is one keyword, and a second '=' leaves an empty
    // value behind. A comma at the end of a line carries the item on to the next line, and quoted
    // pieces in a row join into one value. Inner braces are flattened into the outer array. Raw
    // text ends at a line whose ']' is indented no deeper than its '[': under " [" the line "  ]x"
    // is still text, and the "]" after it closes.
    const Case cases[] = {
        {"Key = a, b", "Key|a|b"},
        {"Key a b", "Keyab"},
        {"K = 1 2 3", "K|123"},
        {"K == x", "K||x"},
        {"K = a ; note", "K|a|; note"},
        {"K ; note", "K; note"},
        {"K = 1, ; dropped\n2", "K|1|2"},
        {"K = 1,\n\n   \n2\nNext", "K|1|2 / Next"},
        {"K = \"a\"\n   \"b\"", "K|ab"},
        {"K = \"a, b\"x\"=\"", "K|a, bx="},
        {"K = \"\\n\\t\\r\\\\\\\"\\q\"", "K|\n\t\r\\\"q"},
        {"K = \"open at the end", "K|open at the end"},
        {"K = { 1, {2, 3}, 4}", "K|{1,2,3,4}"},
        {"K = { 1, 2 }, x", "K|{1,2}|x"},
        {"K = { 1, 2", "K|{1,2}"},
        {"K = {}", "K|{}"},
        {"K = { a}b }", "K|{a}b}"},
        {"K = x{y", "K|x{y"},
        {"{abc = 1", "{abc|1"},
        {"\n\nA", " /  / A"},
        {"A\r\nB\rC\n", "A / B / C"},
        {"A\0B", "A"},
        {"{ = S\n A\n}\nB", "{|S[A] / B"},
        {"[ = R, ASCIIDATA\nline 1\n\tline 2\n]\nB", "[|R|ASCIIDATA|line 1\n\tline 2\n / B"},
        {" [ = R, ASCIIDATA\n  ]x\n]\nB", "[|R|ASCIIDATA|  ]x\n / B"},
        {"  [ = R, ASCIIDATA\nx\n  ]y\n", "[|R|ASCIIDATA|x\n"},
        {"[ = R, ASCIIDATA\n\"quoted\"\n", "[|R|ASCIIDATA|\"quoted\"\n"},
        {"K = ]\n] ignored\nL", "K|] / L"},
    };
    for (const Case& t : cases) {
        CNDRX n;
        ASSERT_TRUE(n.Import(t.text)) << t.text;
        EXPECT_EQ(Dump(n), t.items) << t.text;
        // Taking the text over reads the same.
        const size_t size = std::strlen(t.text) + 1;
        std::unique_ptr<char[]> text(new char[size]);
        std::memcpy(text.get(), t.text, size);
        CNDRX adopted;
        // The move hands the buffer to the container, so the test neither frees nor reads it
        // afterwards.
        ASSERT_TRUE(adopted.ImportAdopted(std::move(text))) << t.text;
        EXPECT_EQ(Dump(adopted), t.items) << t.text;
    }
    CNDRX none;
    EXPECT_FALSE(none.ImportAdopted(nullptr));
}

// A failed Import does not empty the container: the items before the faulty one stay, and reading
// does not resume behind it. Callers must go by the result, not by whether items are present.
TEST_F(NdrxTextTest, ReaderFailuresStopAtTheFaultyItem) {
    struct Case {
        const char* text;
        const char* message;
        const char* kept;
    };
    const Case cases[] = {
        {"A\nK = \xE9\n", "Binary/corrupt data detected while trying to add it to a NRDX list", "A"},
        {"A\nK = \x01\n", "Binary/corrupt data detected while trying to add it to a NRDX list", "A"},
        {"A\nK = \"ab\ncd\"\n", "Missing terminating \" in string", "A"},
        {"A\n[ = R\nx\n]\n", "Malformed rawdata string", "A"},
        {"A\n[ = R, ASCIIDATA\nx\x02\n]\n", "Binary data detected in a rawdata ascii chunk", "A"},
        {"A\n}\nB\n", "CNDRX::Import: '}' without an open chunk", "A"},
    };
    for (const Case& t : cases) {
        CNDRX n;
        EXPECT_FALSE(n.Import(t.text)) << t.text;
        EXPECT_TRUE(Logged(t.message)) << t.text;
        EXPECT_EQ(Dump(n), t.kept) << t.text;
    }
    CNDRX n;
    // The byte 0xE9 that fails in a plain value is accepted inside quotes and in a comment.
    EXPECT_TRUE(n.Import("K = \"\xE9\"; \xE9 in a comment\n"));
    EXPECT_EQ(Dump(n), "K|\xE9|; \xE9 in a comment");
}

TEST_F(NdrxTextTest, WriterQuotesEscapesAndSeparates) {
    struct Case {
        std::vector<const char*> values;
        const char* line;
    };
    // A value is quoted when its plain form would not read back as the same single value: blanks,
    // separators, braces, an empty text or a byte above ASCII. Line breaks, tabs, quotes and
    // backslashes are escaped as well, so the value stays on one line.
    const Case cases[] = {
        {{"plain"}, "K = plain\n"},
        {{"a b"}, "K = \"a b\"\n"},
        {{""}, "K = \"\"\n"},
        {{"x,y", "{", "=", "}", "\xE9"}, "K = \"x,y\", \"{\", \"=\", \"}\", \"\xE9\"\n"},
        {{"l1\nl2\r\t\"\\"}, "K = \"l1\\nl2\\r\\t\\\"\\\\\"\n"},
        {{"a", "; note"}, "K = a\t\t; note\n"},
        // A value that begins with ';' is a comment only as a later last value.
        {{";-)"}, "K = \";-)\"\n"},
        {{"a", ";-)", "b"}, "K = a, \";-)\", b\n"},
    };
    for (const Case& t : cases) {
        CNDRX built;
        // The tag list is fixed when compiled, so each number of values has its own call. The
        // default branch reads values[4], so a new case must have 1, 2, 3 or 5 values.
        switch (t.values.size()) {
        case 1: ASSERT_TRUE(built.NewItem("K", KSTRING, t.values[0], KEND)); break;
        case 2: ASSERT_TRUE(built.NewItem("K", KSTRING, t.values[0], KSTRING, t.values[1], KEND)); break;
        case 3: ASSERT_TRUE(built.NewItem("K", KSTRING, t.values[0], KSTRING, t.values[1], KSTRING, t.values[2], KEND)); break;
        default:
            ASSERT_TRUE(built.NewItem("K", KSTRING, t.values[0], KSTRING, t.values[1], KSTRING, t.values[2],
                                      KSTRING, t.values[3], KSTRING, t.values[4], KEND));
        }
        const std::string line = Text(built);
        EXPECT_EQ(line, t.line);
        // And reads back as it was.
        CNDRX back;
        ASSERT_TRUE(back.Import(line.c_str()));
        // The count is checked first, because a value split in two or joined with its neighbour
        // would otherwise show up as a confusing text mismatch.
        ASSERT_EQ(back.GetNumStrings(), static_cast<long>(t.values.size())) << line;
        for (size_t i = 0; i < t.values.size(); ++i) EXPECT_STREQ(back.GetString(static_cast<long>(i)), t.values[i]);
    }
}

TEST_F(NdrxTextTest, LongQuotedValuesBreakAtTheMaximumLineLength) {
    CNDRX n;
    // The 20 includes indentation and quotes: " Key = " takes 7 columns, the quotes 2, and 11
    // remain for text. The 30 characters are split into 11, 11 and 8, and the continuation lines
    // are indented by 7 so that the quotes line up.
    n.SetMaxLineLength(20);
    ASSERT_TRUE(n.NewChunk(KSTRING, "S", KEND));
    const char value[] = "the quick brown fox jumps over";
    ASSERT_TRUE(n.NewItem("Key", KSTRING, value, KEND));
    const std::string text = Text(n);
    EXPECT_EQ(text,
              "{ = S\n"
              " Key = \"the quick b\"\n"
              "       \"rown fox ju\"\n"
              "       \"mps over\"\n"
              "}\n");
    CNDRX back;
    ASSERT_TRUE(back.Import(text.c_str()));
    ASSERT_TRUE(back.EnterChunk("S", true));
    EXPECT_STREQ(back.GetString(0), value);
    // The reader joins adjacent quoted pieces, so the three lines come back as one value.
    EXPECT_EQ(back.GetNumStrings(), 1);
    // A plain value longer than the room left is quoted.
    CNDRX narrow;
    // Plain, the line would need 4 + 8 = 12 columns. A plain value cannot be broken, so it is
    // quoted and split into pieces of 10 - 4 - 2 = 4 characters.
    narrow.SetMaxLineLength(10);
    ASSERT_TRUE(narrow.NewItem("K", KSTRING, "abcdefgh", KEND));
    EXPECT_EQ(Text(narrow), "K = \"abcd\"\n    \"efgh\"\n");
}

TEST_F(NdrxTextTest, WriterLayoutOfChunksArraysBlankLinesAndRawText) {
    CNDRX n;
    ASSERT_TRUE(n.Import("A = { 1, {2, 3}, 4}\n{ = S\n\n{ = T\n[ = R, ASCIIDATA\nraw 1\nraw 2\n]\n}\n}\n"));
    // Raw lines get no indentation, because blanks added there would become part of the text on
    // the next reading. The closing ']' stands one level further out than its '[', which still
    // ends the raw text under the reader's rule. An empty item is written as its indentation
    // alone.
    EXPECT_EQ(Text(n), "A = { 1, 2, 3, 4}\n{ = S\n \n { = T\n  [ = R, ASCIIDATA\nraw 1\nraw 2\n ]\n }\n}\n");
    n.SetTabSize(3);
    const std::string wide = Text(n);
    EXPECT_EQ(wide, "A = { 1, 2, 3, 4}\n{ = S\n   \n   { = T\n      [ = R, ASCIIDATA\nraw 1\nraw 2\n   ]\n   }\n}\n");
    CNDRX back;
    ASSERT_TRUE(back.Import(wide.c_str()));
    // The tab size belongs to the container and is not part of the text, so the second container
    // must be given the same one before the two outputs can match.
    back.SetTabSize(3);
    EXPECT_EQ(Text(back), wide);

    CNDRX bad;
    // NewItem takes this item as it is, and the wrong shape comes to light when it is written. On
    // failure the size is set to -1 and the old content of the string is cleared, so no stale
    // result can pass for an export.
    ASSERT_TRUE(bad.NewItem("[", KSTRING, "R", KSTRING, "raw", KEND));
    long size = 0;
    EXPECT_FALSE(bad.ExportSize(&size));
    EXPECT_EQ(size, -1);
    EXPECT_TRUE(Logged("Malformed rawdata string"));
    std::string text = "stale";
    EXPECT_FALSE(bad.ExportText(text));
    EXPECT_EQ(text, "");
}

TEST_F(NdrxTextTest, ExportMeasuresRestoresTheCursorAndRespectsTheCapacity) {
    CNDRX never;
    long size = 0;
    EXPECT_TRUE(never.ExportSize(&size));
    // A container that was never filled measures 1, not 0, although the buffer then reads as an
    // empty string.
    EXPECT_EQ(size, 1);
    char buffer[32] = "xxxx";
    EXPECT_TRUE(never.Export(buffer, sizeof buffer, &size, false));
    EXPECT_STREQ(buffer, "");
    std::string text;
    EXPECT_TRUE(never.ExportText(text));
    EXPECT_EQ(text, std::string(1, '\0'));  // the byte Export counts

    CNDRX n;
    ASSERT_TRUE(n.Import("A = 1\n{ = S\n B = 2\n C = 3\n}\n"));
    ASSERT_TRUE(n.EnterChunk("S", true));
    ASSERT_TRUE(n.FindItem("C"));
    EXPECT_TRUE(n.ExportSize(&size));
    // The lines take 6 + 6 + 7 + 7 + 2 = 28 bytes, without the terminating zero. A buffer
    // therefore needs 29.
    EXPECT_EQ(size, 28);
    EXPECT_FALSE(n.Export(buffer, 28, &size, false));  // no room for the zero byte
    EXPECT_EQ(size, -1);
    EXPECT_TRUE(n.Export(buffer, 29, &size, false));
    EXPECT_STREQ(n.GetKeyword(), "C");
    EXPECT_TRUE(n.ExportText(text));
    EXPECT_EQ(text.size(), 28u);
    EXPECT_STREQ(n.GetKeyword(), "C");
    // The export walks the same tree the cursor stands in, so the way out of the chunk has to be
    // restored as well as the item. Leaving S must end on the chunk's own item, which has type 2.
    ASSERT_TRUE(n.ExitChunk());
    EXPECT_EQ(n.ItemType(), 2);
    EXPECT_TRUE(n.Save("s.txt"));
    EXPECT_EQ(n.ItemType(), 2);
}

// A save on a full disk fails and leaves the old file whole (the new text
// is larger than the room the old file's page would free), makes no file
// where there was none and leaves nothing beside; with room again it saves.
TEST_F(NdrxTextTest, ASaveOnAFullDiskLeavesTheOldFileWhole) {
    namespace fs = std::filesystem;
    const std::string old = "modstatus = Main, 2\n";
    std::string text;
    // About 35 KB of text, so it needs far more than one page yet fits the 256k disk once the
    // filler is gone. The lines are already in the writer's layout, so the saved file can be
    // compared with this string.
    for (int i = 0; i < 1000; ++i) text += "File = xrs/file" + std::to_string(i) + ".xrs, 1234567, 89\n";
    CNDRX n;
    ASSERT_TRUE(n.Import(text.c_str()));
    ASSERT_TRUE(fs::create_directory("disk"));
    // The first function puts the old file in place while there is still room; the second runs the
    // checks with the disk full.
    fulldisk::OnAFullDisk(
        "disk", "256k",
        [&] {
            WriteFile("disk/list.lst", old);
            return true;
        },
        [&] {
            EXPECT_FALSE(n.Save("disk/list.lst"));
            const std::string kept = ReadFile("disk/list.lst");
            // Compares with == and reports the size, so a failure does not print both texts.
            EXPECT_TRUE(kept == old) << "the old file has " << kept.size() << " bytes now";
            EXPECT_FALSE(n.Save("disk/new.lst"));
            std::set<std::string> names;
            // Listing the directory shows that a failed save left neither new.lst nor a partly
            // written file under some other name.
            for (const auto& entry : fs::directory_iterator("disk")) names.insert(entry.path().filename());
            EXPECT_EQ(names, (std::set<std::string>{"filler", "list.lst"}));

            ASSERT_TRUE(fs::remove("disk/filler"));
            EXPECT_TRUE(n.Save("disk/list.lst"));
            EXPECT_TRUE(ReadFile("disk/list.lst") == text);
        });
}

TEST_F(NdrxTextTest, LoadSkipsAByteOrderMarkOnlyInFilesOfFourBytes) {
    CNDRX n;
    WriteFile("bom.xrs", "\xEF\xBB\xBFK = v\n");
    ASSERT_TRUE(n.Load("bom.xrs"));
    EXPECT_STREQ(n.GetKeyword(), "K");
    // These three bytes are the mark alone, below the four needed, so the first byte is read as
    // text and refused.
    WriteFile("short.xrs", "\xEF\xBB\xBF");
    EXPECT_FALSE(n.Load("short.xrs"));  // read as text: binary data
    // The explicit length of 9 keeps the zero and the two bytes behind it. Those bytes would fail
    // as binary data if the reader went past the zero.
    WriteFile("nul.xrs", std::string("K = v\n\0\xE9\xE9", 9));
    ASSERT_TRUE(n.Load("nul.xrs"));
    EXPECT_EQ(Text(n), "K = v\n");
    EXPECT_FALSE(n.Load("missing.xrs"));
}

TEST_F(NdrxTextTest, NestingDeeperThanTheLimitFailsTheReading) {
    // The chunks are left open on purpose: the reader accepts text that ends inside them, and the
    // writer adds the closing lines.
    auto nested = [](long depth) {
        std::string text;
        for (long i = 0; i < depth; ++i) text += "{\n";
        return text + "Leaf = 1\n";
    };
    const long depth = 256;  // the deepest nesting read
    CNDRX n;
    ASSERT_TRUE(n.Import(nested(depth).c_str()));
    n.SetTabSize(0);
    long size = 0;
    ASSERT_TRUE(n.ExportSize(&size));
    // With a tab size of 0 depth adds no blanks: 256 lines "{" of 2 bytes, the leaf line of 9 and
    // 256 lines "}" of 2 bytes make 1033.
    EXPECT_EQ(size, depth * 2L + 9 + depth * 2L);
    // The second holder is there while the deepest permitted tree is freed through the first, and
    // is then released itself.
    CNDRX copy(n);
    n.Free();

    // 257 is the first depth refused. The 100000 shows that the reader gives up at the limit and
    // does not follow the text all the way down.
    for (long tooDeep : {depth + 1, 100000L}) {
        CNDRX deep;
        EXPECT_FALSE(deep.Import(nested(tooDeep).c_str()));
        EXPECT_TRUE(Logged("CNDRX::Import: chunks nested deeper than 256 levels"));
    }
}

TEST_F(NdrxTextTest, ExportFromDeepInsideRestoresTheCursorOfEveryLevel) {
    const int depth = 20;
    std::string text;
    // An A in front of each chunk keeps the chunk from being the first item of its level. A
    // restore that merely went back to the first item would then show "A" on the way out instead
    // of "{".
    for (int i = 0; i < depth; ++i) text += "A = 1\n{\n";
    text += "A = 1\nB = 2\n";
    CNDRX n;
    ASSERT_TRUE(n.Import(text.c_str()));
    for (int i = 0; i < depth; ++i) ASSERT_TRUE(n.FindItem("{") && n.EnterChunk());
    ASSERT_TRUE(n.FindItem("B"));
    long size = 0;
    ASSERT_TRUE(n.ExportSize(&size));
    ASSERT_TRUE(n.ExportText(text));
    EXPECT_STREQ(n.GetKeyword(), "B");
    for (int i = 0; i < depth; ++i) {
        ASSERT_TRUE(n.ExitChunk());
        EXPECT_STREQ(n.GetKeyword(), "{") << "level " << depth - i - 1;
    }
}

TEST_F(NdrxTextTest, GetLineRendersOneLineAndCanKeepTheCursor) {
    // The using declaration makes GetLine callable from the test.
    struct Lines : CNDRX {
        using CNDRX::GetLine;
    } n;
    ASSERT_TRUE(n.Import("{ = S\n A = 1\n}\n"));
    long indentation = 0;
    char line[64];
    // With both flags set the call reports the length and moves nothing: the indentation stays 0,
    // and the later call without the flags returns this same line.
    EXPECT_EQ(n.GetLine(line, sizeof line, &indentation, true, true), 6);
    EXPECT_EQ(indentation, 0);
    // Three bytes cannot hold the six of the line. The result is 0, which differs from the -1
    // given after the last line, so a caller can tell a small buffer from the end.
    EXPECT_EQ(n.GetLine(line, 3, &indentation, false, true), 0);
    EXPECT_EQ(n.GetLine(line, sizeof line, &indentation, false, false), 6);
    EXPECT_EQ(std::string(line, 6), "{ = S\n");
    // The indentation is carried between calls through this variable: the opening line raises it
    // to 1, which gives the next line its leading blank and its 7 bytes.
    EXPECT_EQ(indentation, 1);
    EXPECT_EQ(n.GetLine(line, sizeof line, &indentation, false, false), 7);
    EXPECT_EQ(n.GetLine(line, sizeof line, &indentation, true, true), 2);
    EXPECT_EQ(n.GetLine(line, sizeof line, &indentation, false, false), 2);
    EXPECT_EQ(std::string(line, 2), "}\n");
    EXPECT_EQ(n.GetLine(line, sizeof line, &indentation, false, false), -1);
}

} // namespace
