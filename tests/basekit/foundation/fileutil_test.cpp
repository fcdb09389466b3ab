/*
 * Checks the path-string helpers, the whole-file operations, the CRC-32 functions and the
 * scrambled file form. The path, buffer CRC and scramble tests compare results for given strings
 * and bytes, while the file tests use the FileUtilTest fixture and relative names in the current
 * folder. Tests for broken writes run the operation in a child process with a failing or killing
 * system call, or on a full disk, and then look at what is left under the old and new names. Log
 * texts are read back from logs/log.txt, so EnableLogging has to come before the call that logs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "basekit/foundation/files/file.h"
#include "basekit/foundation/files/fileutil.h"
#include "tests/support/fulldisk.h"
#include "tests/support/syscallfault.h"
#include "tests/support/testenv.h"

extern char** environ;

namespace {

// Owns a String_* result.
struct OwnedString {
    // May be null, which is a valid answer of the String_* functions; the destructor hands it to
    // String_Free either way.
    char* p;
    explicit OwnedString(char* s) : p(s) {}
    ~OwnedString() { String_Free(p); }
    bool null() const { return p == nullptr; }
    std::string str() const { return p ? p : "<null>"; }
};

// The temporary owner lives until the return value has been built, so the text is copied before
// String_Free runs. A null result becomes "<null>", which keeps it apart from an empty string in
// the comparisons below.
std::string Nullable(char* s) { return OwnedString(s).str(); }

struct PathCase {
    const char* input;
    const char* expected;  // "<null>" for a null result
};

TEST(PathStrings, FileNamePath) {
    // The cut is at the last separator of either kind, and that separator is dropped: "a\\b/c.txt"
    // gives "a\\b" with its inner backslash unchanged. A name without a separator gives an empty
    // string, not null.
    for (const PathCase& c : std::vector<PathCase>{{"file.txt", ""}, {"a\\b/c.txt", "a\\b"}, {"/x", ""},
                                                   {"dir/", "dir"}, {"a/b\\", "a/b"}}) {
        EXPECT_EQ(Nullable(String_FileNamePath(c.input)), c.expected) << c.input;
    }
}

TEST(PathStrings, FileNameAndFirstName) {
    struct Case { const char* input; const char* name; const char* first; };
    // The name starts after the last separator and ends at the first blank, so "c.txt more" gives
    // "c.txt". The first name ends at the first dot: "c.tar.gz" gives "c", and ".hidden" gives an
    // empty string. Where nothing or only blanks follow the last separator, both answers are null.
    for (const Case& c : std::vector<Case>{{"a/b\\c.tar.gz", "c.tar.gz", "c"},
                                           {"c.txt more", "c.txt", "c"},
                                           {"dir/", "<null>", "<null>"},
                                           {"dir/  ", "<null>", "<null>"},
                                           {"x", "x", "x"},
                                           {"/", "<null>", "<null>"},
                                           {"d/.hidden", ".hidden", ""}}) {
        EXPECT_EQ(Nullable(String_FileName(c.input)), c.name) << c.input;
        EXPECT_EQ(Nullable(String_FileNameFirstName(c.input)), c.first) << c.input;
    }
}

TEST(PathStrings, FileNameExtension) {
    // The extension follows the last dot of the last path part, so the dot in "dir.d/file" does
    // not count. No dot gives an empty string, but a dot with nothing after it, as in "name.",
    // gives null. Blanks at the end are dropped, while a further word after a blank leaves no
    // extension.
    for (const PathCase& c : std::vector<PathCase>{{"dir.d/file", ""}, {"a.tar.gz", "gz"}, {"name.", "<null>"},
                                                   {"x.txt  ", "txt"}, {"x.txt more", ""}, {"noext", ""},
                                                   {"d\\e.f\\g.h", "h"}}) {
        EXPECT_EQ(Nullable(String_FileNameExtension(c.input)), c.expected) << c.input;
    }
}

TEST(PathStrings, MergeAndSubDir) {
    struct Case { const char* a; const char* b; const char* merged; const char* sub; };
    // Both functions put a slash between the parts unless the directory is empty or already ends
    // in a separator. They differ in the second part: the merge takes it as it is, so "dir" and
    // "/f" give "dir//f", while String_SubDir drops the leading separator or blank and gives
    // "dir/f". With an empty directory both leave "/f" alone. Blanks at the end of the directory
    // are kept.
    for (const Case& c : std::vector<Case>{{"dir/", "f", "dir/f", "dir/f"},
                                           {"dir", "f", "dir/f", "dir/f"},
                                           {"", "f", "f", "f"},
                                           {"dir  ", "f", "dir  /f", "dir  /f"},
                                           {"dir\\", "f", "dir\\f", "dir\\f"},
                                           {"dir", "/f", "dir//f", "dir/f"},
                                           {"dir", " f", "dir/ f", "dir/f"},
                                           {"", "/f", "/f", "/f"}}) {
        EXPECT_EQ(Nullable(String_MergeDirectoryAndFile(c.a, c.b)), c.merged) << c.a << "|" << c.b;
        EXPECT_EQ(Nullable(String_SubDir(c.a, c.b)), c.sub) << c.a << "|" << c.b;
    }
}

TEST(PathStrings, FullNameWithoutExtensionAndParentDir) {
    // The cut is at the first dot of the last path part, so ".tar.gz" goes as a whole and not just
    // ".gz".
    EXPECT_EQ(Nullable(String_FullNameWithoutExtension("a\\b/c.tar.gz")), "a\\b/c");
    EXPECT_EQ(Nullable(String_FullNameWithoutExtension("c.txt")), "c");
    EXPECT_EQ(Nullable(String_FullNameWithoutExtension("dir/")), "<null>");

    struct Case { const char* path; long mode; const char* expected; };
    // Mode 1 takes a last part without a closing separator for a file name: in "a/b/c" the file c
    // lies in a/b, whose parent is "a". Mode 0 takes c for a folder, so the answer is "a/b". With
    // a closing separator both modes agree. Blanks and separators at the end are skipped first,
    // and a path with no parent gives null, but "/abc" gives an empty string.
    for (const Case& c : std::vector<Case>{{"a/b/c/", 1, "a/b"}, {"a/b/c", 1, "a"}, {"a/b/c/", 0, "a/b"},
                                           {"a/b/c", 0, "a/b"}, {"a\\b\\c \\ ", 0, "a\\b"}, {"abc", 0, "<null>"},
                                           {"abc", 1, "<null>"}, {"/abc", 0, ""}}) {
        EXPECT_EQ(Nullable(String_ParentDir(c.path, c.mode)), c.expected) << c.path << " mode " << c.mode;
    }
}

class FileUtilTest : public FoundationTest {};

TEST_F(FileUtilTest, WholeFilesAcceptBothSeparatorsAndAnyCase) {
    ASSERT_EQ(mkdir("Data", 0777), 0);
    // The zero byte in the middle shows that the given length counts and not a terminator: sizeof
    // data is 12, with the closing zero included.
    const char data[] = "hello\0world";
    // The folder on disk is "Data", so this write succeeds only if the existing folder is found
    // whatever its case; the next check reads the file back from there.
    ASSERT_EQ(xWriteFile("data\\f.bin", data, sizeof data), 1);
    EXPECT_EQ(testenv::ReadFile("Data/f.bin"), std::string(data, sizeof data));

    unsigned long size = 0;
    EXPECT_EQ(xFileSize("DATA/F.BIN", &size), 1);
    EXPECT_EQ(size, sizeof data);
    char back[sizeof data] = {};
    EXPECT_EQ(xReadFile("Data\\f.bin", back, sizeof back), 1);
    EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
    EXPECT_EQ(xReadFile("Data/f.bin", back, sizeof back + 1), 0) << "reads exactly n bytes";

    EXPECT_EQ(xFileExists("data/f.bin"), 1);
    EXPECT_EQ(xFileExists("Data"), 0) << "a folder is not a file";
    EXPECT_EQ(xFileExists(""), 0);
    EXPECT_EQ(xFileExists(nullptr), 0);
    EXPECT_EQ(xFileSize("missing", &size), 0);
    EXPECT_EQ(xWriteFile("nofolder/x", data, 1), 0);
}

TEST_F(FileUtilTest, CopyCreatesFoldersAndEmptyFiles) {
    std::string big(200000, 'x');
    // As 31 is odd, the bytes run through all 256 values, zero included, before they repeat. A
    // lost piece or a stop at a zero byte would show in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
    testenv::WriteFile("src.bin", big);
    testenv::WriteFile("empty.bin", "");
    // The destination comes first and the source second. Neither "a" nor "a/b" exists yet, so the
    // copy has to make both.
    EXPECT_EQ(xCopyFile("a\\b/dest.bin", "src.bin"), 1);
    EXPECT_EQ(testenv::ReadFile("a/b/dest.bin"), big);
    EXPECT_EQ(xCopyFile("e.bin", "empty.bin"), 1);
    EXPECT_EQ(xFileExists("e.bin"), 1);
    EXPECT_EQ(xCopyFile("x.bin", "missing.bin"), 0);
    EXPECT_EQ(xFileExists("x.bin"), 0) << "nothing created when the source cannot be opened";
}

// A new content takes the file's place (found without regard to case)
// with its permission bits, a link kept a link; what lies beside under another name ("<name>.tmp",
// here a link) is neither written through nor removed; a file that cannot
// be made beside changes nothing.
TEST_F(FileUtilTest, ReplacingAContentKeepsThePermissionBitsAndWritesNothingThroughWhatLiesBeside) {
    namespace fs = std::filesystem;
    testenv::WriteFile("list.txt", "old");
    // A new file under the usual umask of 022 gets 0644, so 0640 tells kept permission bits from
    // fresh ones.
    fs::permissions("list.txt", fs::perms(0640), fs::perm_options::replace);
    testenv::WriteFile("victim.txt", "victim");
    // The link has the name a simple replacement would open for its new content: the caller's
    // spelling plus ".tmp". Opening it for writing would follow the link and put "new" into
    // victim.txt.
    fs::create_symlink("victim.txt", "LIST.TXT.tmp");
    EXPECT_EQ(xReplaceFileContent("LIST.TXT", "new", 3), ReplaceOutcome::kReplaced);
    EXPECT_EQ(testenv::ReadFile("list.txt"), "new");
    EXPECT_EQ(fs::status("list.txt").permissions(), fs::perms(0640));
    EXPECT_EQ(testenv::ReadFile("victim.txt"), "victim");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("LIST.TXT.tmp")));

    // A list that is a link the person made stays one: the file it leads
    // to takes the new content.
    ASSERT_TRUE(fs::create_directory("kept"));
    testenv::WriteFile("kept/filemap.lst", "old map");
    fs::create_symlink("kept/filemap.lst", "filemap.lst");
    EXPECT_EQ(xReplaceFileContent("filemap.lst", "new map", 7), ReplaceOutcome::kReplaced);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("filemap.lst")));
    EXPECT_EQ(testenv::ReadFile("kept/filemap.lst"), "new map");

    // A target that does not exist yet is created, and a length of 0 still leaves an empty file.
    EXPECT_EQ(xReplaceFileContent("fresh.txt", "", 0), ReplaceOutcome::kReplaced);
    EXPECT_TRUE(fs::exists("fresh.txt"));
    // The two failures tell how far the call came: kNotOpened where there is no folder or no name
    // to make a file with, kNotWritten where a later step fails, as for the folder below.
    EXPECT_EQ(xReplaceFileContent("nofolder/x.txt", "x", 1), ReplaceOutcome::kNotOpened);
    EXPECT_EQ(xReplaceFileContent(nullptr, "x", 1), ReplaceOutcome::kNotOpened);
    // A folder of the name cannot be replaced: the file beside goes again.
    ASSERT_TRUE(fs::create_directories("folder/inside"));
    EXPECT_EQ(xReplaceFileContent("folder", "x", 1), ReplaceOutcome::kNotWritten);
    EXPECT_TRUE(fs::exists("folder/inside"));
    EXPECT_FALSE(fs::exists("folder.tmp"));
}

// A file written beside its target (an unpacked file) takes the target's
// name only once it is on the disk: where that fails, the target keeps
// what it held and the file beside goes.
TEST_F(FileUtilTest, AReplacementTakesTheNameOnlyOnceItIsOnTheDisk) {
    // Has to come before the child starts, because the failure text is written there and looked up
    // in the log.
    testenv::EnableLogging();
    testenv::WriteFile("prog", "old");
    testenv::WriteFile("prog.tmp", "new");
    // The function runs in a child process in which syncing to disk fails with EIO. A failed
    // expectation in the child is not recorded in this process, so the exit code is what is left
    // to check here.
    const syscallfault::Ended ended = syscallfault::InChild(syscallfault::Syncing(), EIO, [] {
        EXPECT_EQ(xReplaceFile("prog", "prog.tmp"), 0);
        EXPECT_NE(testenv::ReadFile("logs/log.txt").find("xReplaceFile: Unable to replace prog by prog.tmp"),
                  std::string::npos);
    });
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(testenv::ReadFile("prog"), "old");
    EXPECT_FALSE(std::filesystem::exists("prog.tmp"));
    // The failed call has removed the file beside, so it is written again before the replacement
    // is tried without the fault.
    testenv::WriteFile("prog.tmp", "new");
    EXPECT_EQ(xReplaceFile("prog", "prog.tmp"), 1);
    EXPECT_EQ(testenv::ReadFile("prog"), "new");
}

// A copy killed half way (the settings' first copy of the defaults) leaves
// no cut file under its name, and a file it replaces whole.
TEST_F(FileUtilTest, ACopyKilledHalfWayLeavesNoCutFile) {
    const std::string big(200000, 'c');
    testenv::WriteFile("defaults.xrs", big);
    testenv::WriteFile("kept.xrs", "kept");
    for (const char* destination : {"settings.xrs", "kept.xrs"}) {
        SCOPED_TRACE(destination);
        const syscallfault::Ended ended = syscallfault::InChild(syscallfault::Writing(), syscallfault::kKill,
                                                                [&] { xCopyFile(destination, "defaults.xrs"); });
        // Shows that the child did come as far as a write. A copy that gave up earlier would leave
        // both names as they were too, and the checks below would prove nothing.
        EXPECT_TRUE(ended.killed);
    }
    EXPECT_FALSE(std::filesystem::exists("settings.xrs"));
    EXPECT_EQ(testenv::ReadFile("kept.xrs"), "kept");
    // The same copy without the fault: whatever the killed child may have left beside the target
    // must not stand in the way of a later try.
    EXPECT_EQ(xCopyFile("settings.xrs", "defaults.xrs"), 1);
    EXPECT_EQ(testenv::ReadFile("settings.xrs"), big);
}

// On a full disk no save cuts a file or leaves one that was not there: a
// new content and a copy fail, the old file stays whole and nothing else
// stays in the folder.
TEST_F(FileUtilTest, OnAFullDiskNoSaveCutsAFileOrLeavesANewOne) {
    namespace fs = std::filesystem;
    const std::string big(20000, 'n');
    // The source lies outside "disk", so reading it is not touched by the lack of space; only the
    // writing side fails.
    testenv::WriteFile("source.bin", big);
    ASSERT_TRUE(fs::create_directory("disk"));
    // The first function runs while there is still room and makes the file that must survive, the
    // second one runs once the space is used up. The "filler" in the listing below comes from the
    // support code, not from this test.
    fulldisk::OnAFullDisk(
        "disk", "256k",
        [] {
            testenv::WriteFile("disk/kept.txt", "kept");
            return true;
        },
        [&] {
            EXPECT_EQ(xReplaceFileContent("disk/kept.txt", big.data(), big.size()), ReplaceOutcome::kNotWritten);
            // Even three bytes find no room, and a missing target is reported as kNotWritten, not
            // as kNotOpened as it would be for a missing folder.
            EXPECT_EQ(xReplaceFileContent("disk/new.txt", "new", 3), ReplaceOutcome::kNotWritten);
            EXPECT_EQ(xCopyFile("disk/copy.bin", "source.bin"), 0);
            EXPECT_EQ(testenv::ReadFile("disk/kept.txt"), "kept");
            std::set<std::string> names;
            for (const auto& entry : fs::directory_iterator("disk")) names.insert(entry.path().filename());
            // Comparing the whole listing catches a leftover file beside the target whatever its
            // name is.
            EXPECT_EQ(names, (std::set<std::string>{"filler", "kept.txt"}));
        });
}

TEST_F(FileUtilTest, RenameTakesNewNameFirstAndNeverReplaces) {
    testenv::EnableLogging();
    testenv::WriteFile("old.txt", "1");
    testenv::WriteFile("taken.txt", "2");
    EXPECT_EQ(xFileRename("new.txt", "old.txt"), 1);
    EXPECT_EQ(testenv::ReadFile("new.txt"), "1");
    EXPECT_EQ(xFileRename("taken.txt", "new.txt"), 0);
    EXPECT_EQ(testenv::ReadFile("taken.txt"), "2") << "an existing file is not lost";
    EXPECT_EQ(xFileRename("x.txt", "gone.txt"), 0);
    std::string log = testenv::ReadFile("logs/log.txt");
    // The log names the old file first and the new one second, the other way round from the
    // arguments.
    EXPECT_NE(log.find("xFileRename: Unable to rename gone.txt to x.txt. File or path not found."), std::string::npos);
    // Here the text comes from the operating system: 17 is EEXIST on Linux. The missing source
    // above gets a fixed text instead.
    EXPECT_NE(log.find("xFileRename: Unable to rename new.txt to taken.txt. rename failed: OSError:File exists:17"),
              std::string::npos);
}

TEST_F(FileUtilTest, DeleteMissingReadOnlyAndFolders) {
    testenv::EnableLogging();
    testenv::WriteFile("f.txt", "1");
    testenv::WriteFile("ro.txt", "1");
    // On POSIX systems removing a file needs write permission on its folder, not on the file, so
    // the system would let this one go. The refusal below has to come from a check in xFileDelete
    // itself.
    ASSERT_EQ(chmod("ro.txt", 0444), 0);
    ASSERT_EQ(mkdir("dir", 0777), 0);
    EXPECT_EQ(xFileDelete("F.TXT"), 1);
    EXPECT_EQ(xFileExists("f.txt"), 0);
    // A file that is not there counts as deleted, so callers need not test for it first.
    EXPECT_EQ(xFileDelete("missing.txt"), 1);
    EXPECT_EQ(xFileDelete("ro.txt"), 0);
    EXPECT_EQ(xFileExists("ro.txt"), 1);
    EXPECT_EQ(xFileDelete("dir"), 0) << "folders are not files";
    std::string log = testenv::ReadFile("logs/log.txt");
    EXPECT_NE(log.find("xFileDelete: File ro.txt is read only"), std::string::npos);
    EXPECT_NE(log.find("xFileDelete: Unable to delete file dir. remove failed: OSError:"), std::string::npos);
}

TEST_F(FileUtilTest, FreeSpaceAndWriting) {
    EXPECT_TRUE(xCheckWriting("."));
    EXPECT_EQ(xFileExists("check.tmp"), 0) << "the test file is removed";
    EXPECT_FALSE(xCheckWriting("no/such/folder"));
    // Not a size check of this machine: a missing file below the current
    // folder is answered for the file system that would hold it.
    bool here = xCheckFreeSpace(".");
    EXPECT_EQ(xCheckFreeSpace("missing\\deeper\\file.bin"), here);
}

// CRC-32/BZIP2 check values, and other polynomials with the same
// parameters (their values computed bit by bit elsewhere).
TEST(Crc32, CheckValuesAndRunningValue) {
    const unsigned char digits[] = "123456789";
    unsigned long crc = 0;
    // With 1 as the fourth argument a single call gives the finished CRC, equal to starting from
    // 0xFFFFFFFF and inverting at the end. With 0 the caller supplies the start value and carries
    // the result from call to call, as the test in pieces does below.
    EXPECT_EQ(xCalcCRC(digits, 9, crc, 1, kCrc32Polynomial), 1);
    EXPECT_EQ(crc, 0xFC891918ul);

    struct Case { const char* text; unsigned long poly; unsigned long expected; };
    // The empty text follows from the start and end steps alone: 0xFFFFFFFF inverted is 0.
    for (const Case& c : std::vector<Case>{{"", kCrc32Polynomial, 0x00000000ul},
                                           {"a", kCrc32Polynomial, 0x19939B6Bul},
                                           {"123456789", 0x1EDC6F41ul, 0x05440F15ul},
                                           {"123456789", 0x814141ABul, 0x27BB0C02ul},
                                           {"123456789", kCrc32Polynomial, 0xFC891918ul}}) {
        unsigned long v = 0;
        xCalcCRC(reinterpret_cast<const unsigned char*>(c.text), std::strlen(c.text), v, 1, c.poly);
        EXPECT_EQ(v, c.expected) << c.text << " poly " << std::hex << c.poly;
    }

    // A running value in pieces of every length equals the one-piece value,
    // and the value stays within 32 bits.
    std::vector<unsigned char> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
    unsigned long whole = 0xFFFFFFFFul;
    xCalcCRC(data.data(), data.size(), whole, 0, kCrc32Polynomial);
    // Only 1 and 8 divide 1000 evenly. The others end on a shorter piece: 7 gives 142 full pieces
    // and one of 6 bytes, 999 leaves a single byte.
    for (size_t piece : {1u, 3u, 7u, 8u, 9u, 64u, 999u}) {
        unsigned long run = 0xFFFFFFFFul;
        for (size_t at = 0; at < data.size(); at += piece) {
            size_t n = std::min(piece, data.size() - at);
            xCalcCRC(data.data() + at, n, run, 0, kCrc32Polynomial);
            // On 64-bit Linux an unsigned long has 64 bits, so bits shifted out above the CRC
            // would stay in the value unless they are masked off.
            ASSERT_LE(run, 0xFFFFFFFFul);
        }
        EXPECT_EQ(run, whole) << "piece " << piece;
    }
    unsigned long untouched = 1234;
    // A null buffer is reported as success and leaves the running value alone, even with a length
    // above 0.
    EXPECT_EQ(xCalcCRC(nullptr, 5, untouched, 1, kCrc32Polynomial), 1);
    EXPECT_EQ(untouched, 1234ul);
}

// Long buffers take the fast paths (folding, slicing): every length and
// start offset around their block sizes agrees with a bit-by-bit CRC.
TEST(Crc32, LongBuffersAgreeWithBitByBit) {
    // Reference version: a byte goes into the top eight bits, then each of eight steps shifts left
    // by one and applies the polynomial if the bit that fell out was set. The 32-bit type drops
    // the overflow. It starts from all ones and returns the inverse, as xCalcCRC does with 1 as
    // its fourth argument.
    auto bitByBit = [](const unsigned char* p, size_t n, uint32_t poly) {
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            crc ^= static_cast<uint32_t>(p[i]) << 24;
            for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ poly : crc << 1;
        }
        return ~crc;
    };
    std::vector<unsigned char> data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>((i * 2654435761u) >> 11);
    for (unsigned long poly : {kCrc32Polynomial, 0x1EDC6F41ul}) {
        // Offsets 1 and 7 start the data off an 8-byte boundary. Offset plus length has to stay
        // within the 5000 bytes of data; the largest pair reaches 7 + 4093 = 4100.
        for (size_t offset : {0u, 1u, 7u}) {
            for (size_t n : {255u, 256u, 257u, 271u, 319u, 320u, 1000u, 4093u}) {
                unsigned long crc = 0;
                xCalcCRC(data.data() + offset, n, crc, 1, poly);
                EXPECT_EQ(crc, bitByBit(data.data() + offset, n, static_cast<uint32_t>(poly)))
                    << "poly " << std::hex << poly << std::dec << " offset " << offset << " length " << n;
            }
        }
    }
}

// Tables of different polynomials are used at the same time on two threads
// (the validation thread and the main thread): no call sees another's table.
TEST(Crc32, PolynomialsOnSeveralThreads) {
    std::vector<unsigned char> data(4096);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 13 + 1);
    // The threads share data for reading only, and each writes to an ok slot of its own. The slots
    // are read after the joins, so no lock is needed.
    auto run = [&](unsigned long poly, unsigned long expected, bool* ok) {
        for (int i = 0; i < 300; ++i) {
            unsigned long v = 0;
            xCalcCRC(data.data(), data.size(), v, 1, poly);
            if (v != expected) *ok = false;
        }
    };
    const unsigned long polys[3] = {kCrc32Polynomial, 0x1EDC6F41ul, 0x814141ABul};
    unsigned long expected[3];
    // The expected values are worked out one after the other before a thread starts, so a later
    // difference can only come from running side by side.
    for (int k = 0; k < 3; ++k) xCalcCRC(data.data(), data.size(), expected[k], 1, polys[k]);
    bool ok[3] = {true, true, true};
    std::vector<std::thread> threads;
    for (int k = 0; k < 3; ++k) threads.emplace_back(run, polys[k], expected[k], &ok[k]);
    for (auto& t : threads) t.join();
    EXPECT_TRUE(ok[0] && ok[1] && ok[2]);
}

TEST_F(FileUtilTest, FileCrcMatchesBufferCrcAndEmptyFileFails) {
    // 409617 bytes, an odd length, so a reader that works in blocks of an even size meets a short
    // last block.
    std::string data(204800 * 2 + 17, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    testenv::WriteFile("f.bin", data);
    unsigned long expected = 0;
    xCalcCRC(reinterpret_cast<const unsigned char*>(data.data()), data.size(), expected, 1, kCrc32Polynomial);
    unsigned long crc = 0;
    EXPECT_EQ(xCalcFileCrc("F.BIN", crc, 0), 1);
    EXPECT_EQ(crc, expected);

    testenv::EnableLogging();
    testenv::WriteFile("empty.bin", "");
    EXPECT_EQ(xCalcFileCrc("empty.bin", crc, 0), 0);
    EXPECT_EQ(xCalcFileCrc("missing.bin", crc, 0), 0);
    // After the failure crc holds 0xFFFFFFFF and not the result of the earlier call, so a caller
    // has to go by the return value.
    EXPECT_EQ(crc, 0xFFFFFFFFul);
    std::string log = testenv::ReadFile("logs/log.txt");
    EXPECT_NE(log.find("xCalcFileCrc: Failed to get file size or empty file."), std::string::npos);
    EXPECT_NE(log.find("xCalcFileCrc: Failed to open file (missing.bin)."), std::string::npos);
}

// bzip2 stores the CRC-32/BZIP2 of each block's input right after the
// block magic (bytes 10 to 13 of a one-block file, big-endian).
TEST_F(FileUtilTest, FileCrcEqualsBzip2BlockCrc) {
    // A missing tool fails the test instead of skipping it, so the comparison cannot drop out
    // unnoticed.
    ASSERT_EQ(access("/usr/bin/bzip2", X_OK), 0) << "bzip2 is missing (scripts/install-deps installs it)";
    // With -9 a bzip2 block holds up to 900000 bytes, so even the longest input stays in one block
    // and the CRC of that block covers the whole file.
    for (size_t len : {1u, 9u, 1000u, 300000u}) {
        std::string data(len, '\0');
        for (size_t i = 0; i < len; ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 5));
        testenv::WriteFile("in.bin", data);
        // Without -f bzip2 does not overwrite an existing output, so the one from the previous
        // length has to go. The -k below keeps in.bin, which xCalcFileCrc still has to read.
        unlink("in.bin.bz2");
        std::vector<char*> argv = {const_cast<char*>("bzip2"), const_cast<char*>("-k"),
                                   const_cast<char*>("-9"), const_cast<char*>("in.bin"), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, "/usr/bin/bzip2", nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::string bz = testenv::ReadFile("in.bin.bz2");
        // Four bytes of stream header, six of block magic and four of CRC make 14, the least that
        // the reads below need.
        ASSERT_GE(bz.size(), 14u);
        ASSERT_EQ(bz.substr(4, 6), std::string("\x31\x41\x59\x26\x53\x59"));
        unsigned long peer = 0;
        // The cast matters where plain char is signed: a byte such as 0x80 would otherwise widen
        // to a negative number and set all the higher bits of peer.
        for (int i = 10; i < 14; ++i) peer = peer << 8 | static_cast<unsigned char>(bz[i]);
        unsigned long crc = 0;
        ASSERT_EQ(xCalcFileCrc("in.bin", crc, 0), 1);
        EXPECT_EQ(crc, peer) << "length " << len;
    }
}

TEST(Scramble, FixedBytesAndMarker) {
    // "Hi" scrambled, followed by the scrambled marker.
    const std::vector<unsigned char> form = {0xEF, 0xCE, 0xFF, 0xEE, 0xE4, 0xF5, 0xFE, 0xF7, 0xF3,
                                             0xE2, 0xE3, 0xE1, 0xEE, 0xEB, 0xE2};
    // The 15 bytes are two of text and 13 of marker. The marker is looked for in its scrambled
    // form, so nothing has to be decrypted to recognise it.
    EXPECT_EQ(xIsCrypt(form.data(), form.size()), 1);
    std::vector<unsigned char> copy = form;
    xDecrypt(copy.data(), copy.size());
    EXPECT_EQ(std::string(copy.begin(), copy.end()), "HiXICRYPTEDFILE");
    xEncrypt(copy.data(), copy.size());
    EXPECT_EQ(copy, form);

    EXPECT_EQ(xIsCrypt(form.data() + 2, 13), 1) << "the marker alone";
    EXPECT_EQ(xIsCrypt(form.data() + 3, 12), 0) << "shorter than the marker";
    // The marker followed by one more byte: the last 13 of these 14 bytes are no longer the
    // marker.
    std::vector<unsigned char> atStart(form.begin() + 2, form.end());
    atStart.push_back(0xEF);
    EXPECT_EQ(xIsCrypt(atStart.data(), atStart.size()), 0) << "the marker belongs at the end";
    EXPECT_EQ(xIsCrypt(nullptr, 20), 0);
}

TEST_F(FileUtilTest, CryptFileWritesTheScrambledForm) {
    testenv::WriteFile("f.txt", "Hi");
    EXPECT_EQ(xCryptFile("f.txt"), 1);
    std::string once = testenv::ReadFile("f.txt");
    EXPECT_EQ(once, std::string("\xEF\xCE\xFF\xEE\xE4\xF5\xFE\xF7\xF3\xE2\xE3\xE1\xEE\xEB\xE2"));
    EXPECT_EQ(xCryptFile("f.txt"), 1);
    // The second call does not notice the marker that is already there. It scrambles all 15 bytes
    // again and adds another 13, which makes 28, so a caller who wants one layer has to test the
    // file first.
    EXPECT_EQ(testenv::ReadFile("f.txt").size(), once.size() + 13) << "scrambled twice";
    testenv::WriteFile("empty.txt", "");
    EXPECT_EQ(xCryptFile("empty.txt"), 1);
    EXPECT_EQ(testenv::ReadFile("empty.txt").size(), 13u);
    EXPECT_EQ(xCryptFile("missing.txt"), 0);
}

TEST_F(FileUtilTest, OpenFileCryptTestSeeksBackToTheStart) {
    testenv::WriteFile("plain.txt", "plain content here");
    // Twelve bytes, one fewer than the marker has, so a look 13 bytes back from the end would fall
    // before the start of the file.
    testenv::WriteFile("short.txt", "XICRYPTEDFIL");
    testenv::WriteFile("s.txt", "Hi");
    xCryptFile("s.txt");
    struct Case { const char* name; long crypt; };
    for (const Case& c : std::vector<Case>{{"s.txt", 1}, {"plain.txt", 0}, {"short.txt", 0}}) {
        CFile file;
        ASSERT_TRUE(file.Open(c.name, CFile::kRead));
        // The marker stands at the end of the file, so the test has to move the read position. The
        // ReadByte that follows shows that a caller can go on reading from the first byte.
        EXPECT_EQ(xIsFileCrypt(&file), c.crypt) << c.name;
        signed char first = 0;
        EXPECT_EQ(file.ReadByte(&first), 1) << c.name;
        // Both sides are signed char because the first byte of s.txt is 0xEF, which is -17 there;
        // compared with an unsigned 239 it would not match.
        EXPECT_EQ(first, static_cast<signed char>(testenv::ReadFile(c.name)[0])) << "back at the start";
    }
    EXPECT_EQ(xIsFileCrypt(nullptr), 0);
}

} // namespace
