/*
 * Exercises CFile, the chunk writer CXIFF and CFileTime on real files: bytes are put on disk, read
 * or changed through the class and then compared with what the disk holds. Content is checked
 * after Close, because writes are buffered until then. The CFile tests cover modes, byte order,
 * the bounds window, text lines and failures, including a close on a full disk. The CFileTime
 * tests set modification times themselves and read failures back from the log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "basekit/foundation/files/file.h"
#include "basekit/foundation/files/filetime.h"
#include "basekit/foundation/formats/xiff.h"
#include "tests/support/fulldisk.h"
#include "tests/support/testenv.h"

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

using FileTest = TempDirTest;

std::string FileBytes(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Reads the position from the start of the file, whatever window is set, which gives the tests a
// fixed point to compare with.
unsigned long AbsolutePos(CFile& f) {
    unsigned long pos = 0;
    EXPECT_TRUE(f.GetPos(&pos, CFile::kAbsolute));
    return pos;
}

// As the cases show, 1 reads, 2 writes from empty, 4 changes in place and 8 appends. If several
// are given, the lowest one decides.
TEST_F(FileTest, OpensInTheModeOfTheFirstFlag) {
    WriteFile("old.bin", "abcdef");
    CFile f;
    EXPECT_FALSE(f.Open("old.bin", 0));
    // Neither bit names a mode, so there is nothing to open the file for.
    EXPECT_FALSE(f.Open("old.bin", 16 | 32));
    EXPECT_FALSE(f.Open(nullptr, 1));
    EXPECT_FALSE(f.Open("missing.bin", 1));
    EXPECT_FALSE(f.Open("missing.bin", 4));

    // Reading wins over writing: the file is not truncated.
    ASSERT_TRUE(f.Open("old.bin", 1 | 2));
    // The handle is for reading only although the write bit was given, so the write is refused.
    EXPECT_FALSE(f.Write("x", 1));
    f.Close();
    EXPECT_EQ(ReadFile("old.bin"), "abcdef");

    // Updating writes in place.
    ASSERT_TRUE(f.Open("old.bin", 4));
    ASSERT_TRUE(f.Seek(2, CFile::kFromStart));
    ASSERT_TRUE(f.Write("XY", 2));
    f.Close();
    EXPECT_EQ(ReadFile("old.bin"), "abXYef");

    // Appending writes at the end whatever the position.
    ASSERT_TRUE(f.Open("old.bin", 8));
    ASSERT_TRUE(f.Seek(0, CFile::kFromStart));
    ASSERT_TRUE(f.Write("gh", 2));
    f.Close();
    EXPECT_EQ(ReadFile("old.bin"), "abXYefgh");

    // Opening for writing empties the file at once, even when nothing is written before the close.
    ASSERT_TRUE(f.Open("old.bin", 2));
    f.Close();
    EXPECT_EQ(ReadFile("old.bin"), "");
}

TEST_F(FileTest, CreatesMissingFoldersOnlyWhenAskedAndWriting) {
    CFile f;
    EXPECT_FALSE(f.Open("logs/sub/new.txt", 2));
    // 0x100 asks for missing folders, but together with reading it has no effect.
    EXPECT_FALSE(f.Open("logs/sub/new.txt", 1 | 0x100));
    EXPECT_FALSE(testenv::ReadFile("logs/sub/new.txt").size());
    struct stat st;
    // Looks at the folder itself: the two refused opens must not leave an empty "logs" behind.
    EXPECT_NE(stat("logs", &st), 0);

    // Creates two levels in one call, logs and logs/sub, with backslashes taken as separators.
    ASSERT_TRUE(f.Open("logs\\sub\\new.txt", 8 | 0x100));
    ASSERT_TRUE(f.Write("line\n", 5));
    f.Close();
    EXPECT_EQ(ReadFile("logs/sub/new.txt"), "line\n");
}

TEST_F(FileTest, FindsNamesWithoutRegardToCase) {
    ASSERT_EQ(mkdir("Data", 0777), 0);
    WriteFile("Data/Table.BIN", "42");
    CFile f;
    // The folder, the name and the extension all differ in case from what is on disk.
    ASSERT_TRUE(f.Open("data\\table.bin", 1));
    char buf[2];
    ASSERT_TRUE(f.Read(buf, 2));
    EXPECT_EQ(std::string(buf, 2), "42");
}

TEST_F(FileTest, FailedOpenKeepsTheOpenFile) {
    WriteFile("a.bin", "abc");
    CFile f;
    ASSERT_TRUE(f.Open("a.bin", 1));
    EXPECT_FALSE(f.Open("missing.bin", 1));
    signed char c = 0;
    // The first byte comes back, so the failed open neither closed the old file nor moved its
    // position.
    ASSERT_TRUE(f.ReadByte(&c));
    EXPECT_EQ(c, 'a');
}

TEST_F(FileTest, ReadsTypedValuesInTheChosenByteOrder) {
    WriteFile("v.bin", FileBytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
    struct Case {
        long flags;
        long asLong;
        short asWord;
        uint64_t asDoubleBits;
    };
    // The same eight bytes are read in each order: 01 02 03 04 is 0x04030201 with the lowest byte
    // first and 0x01020304 with the highest first. Without an order flag the result equals that of
    // 32.
    const Case cases[] = {
        {1, 0x04030201, 0x0201, 0x0807060504030201ull},
        {1 | 32, 0x04030201, 0x0201, 0x0807060504030201ull},
        {1 | 64, 0x01020304, 0x0102, 0x0102030405060708ull},
        {1 | 32 | 64, 0x04030201, 0x0201, 0x0807060504030201ull},  // little-endian wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        CFile f;
        ASSERT_TRUE(f.Open("v.bin", c.flags));
        long l = 0;
        // Takes four bytes from the file even where long has eight.
        ASSERT_TRUE(f.ReadLong(&l));
        EXPECT_EQ(l, c.asLong);
        ASSERT_TRUE(f.Seek(0, CFile::kFromStart));
        short w = 0;
        ASSERT_TRUE(f.ReadWord(&w));
        EXPECT_EQ(w, c.asWord);
        ASSERT_TRUE(f.Seek(0, CFile::kFromStart));
        double d = 0;
        ASSERT_TRUE(f.ReadDouble(&d));
        uint64_t bits;
        // Compares the bit pattern, so that swapped bytes are caught exactly and not through a
        // floating-point comparison.
        std::memcpy(&bits, &d, sizeof bits);
        EXPECT_EQ(bits, c.asDoubleBits);
        EXPECT_FALSE(f.ReadDouble(&d));  // fewer than 8 bytes left
    }
}

TEST_F(FileTest, WritesTypedValuesInTheChosenByteOrder) {
    for (long order : {32L, 64L}) {
        SCOPED_TRACE(order);
        CFile f;
        ASSERT_TRUE(f.Open("out.bin", 2 | order));
        ASSERT_TRUE(f.WriteLong(0x01020304));
        ASSERT_TRUE(f.WriteLong(-2));
        ASSERT_TRUE(f.WriteWord(0x1234));
        ASSERT_TRUE(f.WriteFloat(1.0f));
        ASSERT_TRUE(f.WriteDouble(-2.0));
        ASSERT_TRUE(f.WriteByte(-1));
        f.Close();
        // 23 bytes in all: 4 + 4 + 2 + 4 + 8 + 1. 1.0f is 0x3F800000 and -2.0 starts with 0xC0
        // followed by zeros, so only the order of the bytes differs between the two texts.
        std::string expected =
            order == 32 ? FileBytes({0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x00, 0x80,
                                     0x3F, 0, 0, 0, 0, 0, 0, 0x00, 0xC0, 0xFF})
                        : FileBytes({0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFE, 0x12, 0x34, 0x3F, 0x80, 0x00,
                                     0x00, 0xC0, 0x00, 0, 0, 0, 0, 0, 0, 0xFF});
        EXPECT_EQ(ReadFile("out.bin"), expected);

        // And back, a 32-bit value sign-extended.
        ASSERT_TRUE(f.Open("out.bin", 1 | order));
        long l = 0;
        short w = 0;
        float fl = 0;
        double d = 0;
        signed char b = 0;
        ASSERT_TRUE(f.ReadLong(&l));
        EXPECT_EQ(l, 0x01020304);
        ASSERT_TRUE(f.ReadLong(&l));
        // Without the sign extension, a 64-bit long would hold 4294967294 here.
        EXPECT_EQ(l, -2);
        ASSERT_TRUE(f.ReadWord(&w) && f.ReadFloat(&fl) && f.ReadDouble(&d) && f.ReadByte(&b));
        EXPECT_EQ(w, 0x1234);
        EXPECT_EQ(fl, 1.0f);
        EXPECT_EQ(d, -2.0);
        EXPECT_EQ(b, -1);
        // All 23 bytes have been read, but the end is reported only once a further read has
        // failed.
        EXPECT_FALSE(f.IsEndOfFile());
        EXPECT_FALSE(f.ReadByte(&b));
        EXPECT_TRUE(f.IsEndOfFile());
    }
}

TEST_F(FileTest, BoundsWindowActsAsTheWholeFile) {
    WriteFile("big.bin", std::string(200, 'x'));
    CFile f;
    ASSERT_TRUE(f.Open("big.bin", 1));
    struct Case {
        unsigned long start, length;
        long offset;
        short flags;
        unsigned long absolute;  // position afterwards
        unsigned long relative;  // GetPos without kAbsolute
    };
    // The window normally stands for the file: with 100 and 50, its end is 100 + 50 = 150. With
    // kAbsolute, or with no origin at all, the offset counts in the real file, and a position
    // before the window wraps: 10 - 100 gives -90 as unsigned. A length of 0 lets the window run
    // to the end of the file.
    const Case cases[] = {
        {100, 50, 0, CFile::kFromEnd, 150, 50},
        {100, 50, -10, CFile::kFromEnd, 140, 40},
        {100, 50, 0, CFile::kFromEnd | CFile::kAbsolute, 200, 100},
        {100, 50, 10, CFile::kFromStart, 110, 10},
        {100, 50, 10, CFile::kFromStart | CFile::kAbsolute, 10, static_cast<unsigned long>(-90)},
        {100, 50, 7, 0, 7, static_cast<unsigned long>(-93)},
        {100, 50, 7, 0x300, 7, static_cast<unsigned long>(-93)},  // only the low byte counts
        {100, 0, 0, CFile::kFromEnd, 200, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "/" + std::to_string(c.length) + " seek " + std::to_string(c.offset) +
                     " flags " + std::to_string(c.flags));
        EXPECT_EQ(f.SetFileBounds(c.start, c.length), 1);
        ASSERT_TRUE(f.Seek(c.offset, c.flags));
        EXPECT_EQ(AbsolutePos(f), c.absolute);
        unsigned long pos = 0;
        ASSERT_TRUE(f.GetPos(&pos, 0));
        EXPECT_EQ(pos, c.relative);
        unsigned long size = 0;
        ASSERT_TRUE(f.GetSize(&size));
        // The size is that of the window; with length 0 it is what remains, 200 - 100 = 100.
        EXPECT_EQ(size, c.length ? c.length : 200 - c.start);
        EXPECT_EQ(AbsolutePos(f), c.absolute);  // GetSize goes back
    }
    f.SetFileBounds(100, 50);
    ASSERT_TRUE(f.Seek(0, CFile::kFromStart));
    ASSERT_TRUE(f.Seek(5, CFile::kFromCurrent));
    EXPECT_EQ(AbsolutePos(f), 105u);
    // The target would lie before the start of the file. The seek fails and the position stays at
    // 105.
    EXPECT_FALSE(f.Seek(-1000, CFile::kFromCurrent));
    EXPECT_EQ(AbsolutePos(f), 105u);
}

TEST_F(FileTest, ReadsLinesLikeFgets) {
    WriteFile("lines.txt", "first\nsecond");
    CFile f;
    ASSERT_TRUE(f.Open("lines.txt", 1));
    char buf[64];
    // The size includes the terminating zero, so 3 leaves room for two characters; the rest of the
    // line comes with the next call.
    EXPECT_EQ(f.ReadString(buf, 3), 2);
    EXPECT_STREQ(buf, "fi");
    // The line feed is kept and counted: "rst" and the line feed make 4.
    EXPECT_EQ(f.ReadString(buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "rst\n");
    EXPECT_EQ(f.ReadString(buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "second");
    // 0 means that nothing was read, be it at the end of the file or because the buffer has no
    // room.
    EXPECT_EQ(f.ReadString(buf, sizeof buf), 0);
    EXPECT_EQ(f.ReadString(buf, 0), 0);
}

TEST_F(FileTest, PrintsAtMostTenThousandCharacters) {
    CFile f;
    ASSERT_TRUE(f.Open("p.txt", 2));
    EXPECT_TRUE(f.Print("%s=%d\n", "count", 7));
    std::string limit(10000, 'a');
    EXPECT_TRUE(f.Print("%s", limit.c_str()));
    // 10001 characters are one too many: the whole text is replaced by the notice, not cut, and
    // the call still returns true.
    EXPECT_TRUE(f.Print("%s!", limit.c_str()));
    EXPECT_TRUE(f.Print("%s", ""));
    f.Close();
    EXPECT_EQ(ReadFile("p.txt"), "count=7\n" + limit + "**** STRING TO LONG ****\n");
}

TEST_F(FileTest, ClosedFileFailsEverything) {
    CFile f;
    char buf[4];
    signed char c;
    short w;
    long l;
    float fl;
    double d;
    unsigned long u;
    EXPECT_FALSE(f.Read(buf, 1));
    EXPECT_FALSE(f.Write(buf, 1));
    // The chain goes on only as long as each call returns false, so one unexpected success ends it
    // and fails the check.
    EXPECT_FALSE(f.ReadByte(&c) || f.WriteByte(1) || f.ReadWord(&w) || f.WriteWord(1) || f.ReadLong(&l) ||
                 f.WriteLong(1) || f.ReadFloat(&fl) || f.WriteFloat(1) || f.ReadDouble(&d) || f.WriteDouble(1));
    EXPECT_FALSE(f.Seek(0, CFile::kFromStart) || f.GetPos(&u, 0) || f.GetSize(&u) || f.ReadString(buf, 4) ||
                 f.Print("x") || f.IsEndOfFile());
    // Closing an object that never opened a file is allowed.
    f.Close();

    WriteFile("a.bin", "abc");
    ASSERT_TRUE(f.Open("a.bin", 1));
    f.Close();
    EXPECT_FALSE(f.Read(buf, 1));
}

// Writes are buffered: on a full disk they fit the stream's buffer and only
// the close can tell that they never reached the file. With room the same
// saves close well, and a file that is closed already closes with true.
TEST_F(FileTest, ACloseThatCannotWriteTheLastBytesFails) {
    ASSERT_TRUE(std::filesystem::create_directory("disk"));
    // Saves one plain file and one chunk file into the folder. The last argument is the result
    // that closing must give; the writes have to succeed in both cases.
    const auto save = [](const std::string& folder, bool whole) {
        CFile file;
        ASSERT_TRUE(file.Open((folder + "/new.bin").c_str(), CFile::kWrite));
        EXPECT_TRUE(file.Write("0123456789", 10));
        EXPECT_EQ(file.Close(), whole) << folder;
        // The first close gave up the file even if it failed, so the second has nothing left to
        // report.
        EXPECT_TRUE(file.Close()) << "closed already";
        CXIFF chunks;
        ASSERT_TRUE(chunks.Open((folder + "/new.xif").c_str(), CFile::kWrite));
        EXPECT_TRUE(chunks.AddChunk("DATA", 0));
        EXPECT_TRUE(chunks.Write("abc", 3));
        EXPECT_EQ(chunks.Close(), whole) << folder;
    };
    fulldisk::OnAFullDisk(
        "disk", "64k", [] { return true; }, [&] { save("disk", false); });
    // The same steps in a folder with room, which shows that the failure comes from the disk and
    // not from the way of saving.
    save(".", true);
    EXPECT_EQ(ReadFile("new.bin"), "0123456789");
}

class FileTimeTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    // Takes the message with the ERROR prefix in front and a line feed behind it, so a longer line
    // does not pass for it.
    bool Logged(const std::string& message) const {
        return ReadFile("logs/log.txt").find("system.filetime - ERROR " + message + "\n") != std::string::npos;
    }
    // Sets access and modification time to a whole second, so that tests can compare exact times
    // without waiting for the clock.
    static void SetModified(const char* path, time_t seconds) {
        struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path, times, 0), 0);
    }
};

TEST_F(FileTimeTest, TellsWhenTheFileChanged) {
    WriteFile("watched.cfg", "a");
    SetModified("watched.cfg", 1700000000);
    CFileTime before, now;
    ASSERT_TRUE(before.Init("watched.cfg"));
    ASSERT_TRUE(before.Update());
    ASSERT_TRUE(now.Init("watched.cfg"));
    ASSERT_TRUE(now.Update());
    EXPECT_TRUE(now == before);

    // One second later is enough to count as changed, though the content is the same.
    SetModified("watched.cfg", 1700000001);
    // A CFileTime keeps the time of its last Update; without this call it would still equal the
    // other one.
    ASSERT_TRUE(now.Update());
    EXPECT_TRUE(now != before);

    CFileTime copy(now);
    // A copy takes over both the name and the time and needs no Update of its own.
    EXPECT_TRUE(copy == now);
    CFileTime& same = copy;
    copy = same;  // keeps its name
    EXPECT_TRUE(copy == now);
    before = now;
    EXPECT_TRUE(before == now);

    // Equal times of different files are not equal.
    WriteFile("other.cfg", "b");
    // Exactly the time that "watched.cfg" now has, so only the name can make the two unequal.
    SetModified("other.cfg", 1700000001);
    CFileTime other;
    ASSERT_TRUE(other.Init("other.cfg"));
    ASSERT_TRUE(other.Update());
    EXPECT_TRUE(other != now);
}

TEST_F(FileTimeTest, FailuresAreLogged) {
    CFileTime t;
    EXPECT_FALSE(t.Update());  // no name
    EXPECT_FALSE(t == t);      // unnamed never equal
    EXPECT_FALSE(t.Init(""));
    EXPECT_TRUE(Logged("CFileTime::Init: No filename."));
    EXPECT_FALSE(t.Init(nullptr));

    // Init only takes the name, so a file that does not exist is noticed by Update.
    ASSERT_TRUE(t.Init("nofile.cfg"));
    EXPECT_FALSE(t.Update());
    EXPECT_TRUE(Logged("CFileTime::Update: Failed to get write time of 'nofile.cfg'."));

    CFileTime unnamed;
    // Assignment passes the name through Init, which refuses an empty one; as the operator itself
    // returns no error, the log line is what tells.
    t = unnamed;
    EXPECT_TRUE(Logged("CFileTime::operator=: Init returned FALSE"));
    EXPECT_EQ(t.Exit(), 1);
}

} // namespace
