/*
 * Checks the archive class against bytes laid out by hand, so that the format on disk is pinned
 * apart from the code that writes it. Entry and kFixedArchive supply whole archives as byte
 * vectors, Write puts them in the test's folder, and CArchive then finds, unpacks or extracts
 * their entries. Get and FilesBelow turn the outcome into plain strings that one comparison can
 * judge, while RecordProgress collects progress reports in the global g_progress, which a test
 * clears before the extraction it measures. Other tests go the opposite way, adding files with
 * AddFile and reading back the head and data. The last one covers the reference holder ArchiveRef
 * on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/codecs/zzip.h"
#include "basekit/foundation/codecs/zzlib.h"
#include "basekit/foundation/containers/memory.h"
#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/files/fileutil.h"
#include "platform/soundmem.h"
#include "tests/support/fulldisk.h"
#include "tests/support/testenv.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Takes the left operand by value and appends to that copy, so the operands stay as they were.
// This lets an archive be written as a sum of entries, such as a good one plus c.bad.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One entry as an archive holds it, built byte by byte.
Bytes Entry(uint32_t packed, uint32_t unpacked, uint8_t method, const std::string& name, const Bytes& data,
            int nameLength = -1) {
    // A negative nameLength means the true length of the name. Any other value goes into the head
    // as given, which lets a test claim 50 bytes for the name "ab" while only two follow.
    uint32_t n = nameLength < 0 ? static_cast<uint32_t>(name.size()) : static_cast<uint32_t>(nameLength);
    // The head is 11 bytes, low byte first: packed size in 4, unpacked size in 4, method in 1,
    // name length in 2. Shifting byte by byte keeps the layout independent of the machine's byte
    // order and of SChunkHdr.
    Bytes b = {uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24),
               uint8_t(unpacked), uint8_t(unpacked >> 8), uint8_t(unpacked >> 16), uint8_t(unpacked >> 24),
               method, uint8_t(n), uint8_t(n >> 8)};
    return b + Of(name) + data;
}

// "hello" as an LZSS stream and as a block of the block-sorting compressor.
const Bytes kHelloLzss = {0xB4, 0x59, 0x6D, 0x96, 0xCB, 0x78, 0x00, 0x00};
const Bytes kHelloBlock = {0x25, 0x00, 0x00, 0x00, 0x9A, 0x93, 0x93, 0xF8, 0x00, 0x80,
                           0x05, 0x00, 0x00, 0x00, 0x68, 0x65, 0x6C, 0x6C, 0x6F};

// An archive of four entries: stored, LZSS, block-sort written as 2 and as 7.
const Bytes kFixedArchive = {
    0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x00,  // stored, 2 bytes, 14-byte name
    'D', 'i', 'r', '/', 'S', 't', 'o', 'r', 'e', 'd', '.', 't', 'x', 't', 'h', 'i',
    0x08, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x0C, 0x00,  // LZSS, 8 -> 5 bytes
    's', 'u', 'b', '\\', 'a', '\\', 'h', 'e', 'l', 'l', 'o', '1',
    0xB4, 0x59, 0x6D, 0x96, 0xCB, 0x78, 0x00, 0x00,
    0x13, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02, 0x06, 0x00,  // block-sort, 19 -> 5 bytes
    'h', 'e', 'l', 'l', 'o', '2',
    0x25, 0x00, 0x00, 0x00, 0x9A, 0x93, 0x93, 0xF8, 0x00, 0x80, 0x05, 0x00, 0x00, 0x00, 0x68, 0x65, 0x6C, 0x6C, 0x6F,
    0x13, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x07, 0x06, 0x00,  // method 7 is block-sort too
    'h', 'e', 'l', 'l', 'o', '3',
    0x25, 0x00, 0x00, 0x00, 0x9A, 0x93, 0x93, 0xF8, 0x00, 0x80, 0x05, 0x00, 0x00, 0x00, 0x68, 0x65, 0x6C, 0x6C, 0x6F,
};

void Write(const std::string& path, const Bytes& bytes) { testenv::WriteFile(path, Str(bytes)); }

// Repetitive text of exactly the given size, which packs well. The item number runs from 0 to 49
// and starts over, and the final resize cuts the last line wherever the size falls.
std::string Text(size_t size) {
    std::string s;
    for (int i = 0; s.size() < size; ++i) s += "<item id=\"" + std::to_string(i % 50) + "\"/>\n";
    s.resize(size);
    return s;
}

std::string Noise(size_t size) {
    // The fixed seed gives the same bytes in each run. Random bytes offer a packer nothing to
    // shorten, so a method chosen for them cannot be explained by a gain in size.
    std::mt19937 random(7);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
}

// Unpacks one entry through GetFile; "<failed>" when it fails.
std::string Get(CArchive& archive, const char* name) {
    char* buffer = nullptr;
    long size = 0;
    // With false as the last argument the buffer is released with delete[]. With true it is sound
    // memory, which ReadsFixedArchive gives back through AIL_mem_free_lock. The two must not be
    // mixed.
    if (!archive.GetFile(name, &buffer, &size, false)) return "<failed>";
    std::string content(buffer, static_cast<size_t>(size));
    delete[] buffer;
    return content;
}

// Every file below the folder, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        // is_regular_file follows symbolic links, so a link that leads to a regular file is listed
        // as well. Folders are left out, so an empty folder does not show in the result.
        if (e.is_regular_file()) files.push_back(std::filesystem::relative(e.path(), folder).string());
    }
    // Directory iteration has no fixed order. Sorting allows comparison with a literal list, which
    // must itself be written in byte order: "a.wpk" comes before "a/b/first" because '.' sorts
    // below '/'.
    std::sort(files.begin(), files.end());
    return files;
}

struct Progress {
    unsigned long done, total;
    bool newItem;
    bool operator==(const Progress& o) const { return done == o.done && total == o.total && newItem == o.newItem; }
};
// Global because the callback is a plain function and has no object to keep its records in.
// Reports pile up across extractions until a test clears them.
std::vector<Progress> g_progress;
void RecordProgress(unsigned long done, unsigned long total, bool newItem) {
    g_progress.push_back({done, total, newItem});
}

class ArchiveTest : public FoundationTest {};

// Compares Store with literal bytes and then loads those same bytes back, so a mistake made alike
// in both directions cannot cancel out. In the first case the name length 0x0B0A must come out as
// 0x0A, 0x0B. The other cases take the fields to their largest values and to zero, where a sign
// extension or a swapped byte would show.
TEST(ChunkHdr, ElevenLittleEndianBytes) {
    struct Case {
        SChunkHdr header;
        Bytes bytes;
    } cases[] = {
        {{0x04030201u, 0x08070605u, 2, 0x0B0A}, {1, 2, 3, 4, 5, 6, 7, 8, 2, 0x0A, 0x0B}},
        {{0xFFFFFFFFu, 0x80000000u, 0xFF, 0xFFFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF}},
        {{0, 0, 0, 0}, Bytes(11, 0)},
    };
    for (const Case& c : cases) {
        unsigned char out[SChunkHdr::kSize];
        c.header.Store(out);
        // The vector covers the whole of out, so this also fails if SChunkHdr::kSize is anything
        // but 11.
        EXPECT_EQ(Bytes(out, out + sizeof out), c.bytes);
        SChunkHdr back = SChunkHdr::Load(c.bytes.data());
        EXPECT_EQ(back.compressedSize, c.header.compressedSize);
        EXPECT_EQ(back.unpackedSize, c.header.unpackedSize);
        EXPECT_EQ(back.method, c.header.method);
        EXPECT_EQ(back.nameLength, c.header.nameLength);
    }
}

TEST_F(ArchiveTest, OpenAndClose) {
    CArchive archive;
    EXPECT_EQ(archive.Open("missing.wpk"), 0);
    EXPECT_FALSE(archive.IsOpen());
    Write("fixed.wpk", kFixedArchive);
    ASSERT_EQ(archive.Open("FIXED.WPK"), 1);  // found without regard to case
    EXPECT_EQ(archive.GetSize(), kFixedArchive.size());
    // An object that already holds an archive refuses both Open and OpenNew. Close must come
    // first, after which the same object can be used again.
    EXPECT_EQ(archive.Open("fixed.wpk"), 0);
    EXPECT_EQ(archive.OpenNew("new.zpk"), 0);
    archive.Close();
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_EQ(archive.GetSize(), 0u);
    ASSERT_EQ(archive.OpenNew("new.zpk"), 1);
    EXPECT_EQ(archive.GetSize(), 0u);
}

// An entry added on a full disk fits the stream's buffer: the close tells
// that the archive is not whole.
TEST_F(ArchiveTest, CloseFailsWhenWhatWasAddedCannotReachTheDisk) {
    // The source file lies outside the "disk" folder, so only the writing of the archive meets the
    // full disk, not the reading of the source.
    testenv::WriteFile("a.txt", "entry");
    ASSERT_TRUE(std::filesystem::create_directory("disk"));
    fulldisk::OnAFullDisk(
        "disk", "64k", [] { return true; },
        [] {
            CArchive archive;
            ASSERT_EQ(archive.OpenNew("disk/new.zpk"), 1);
            // Adding still reports success here, so a caller who ignores the result of Close would
            // take a broken archive for a good one.
            ASSERT_EQ(archive.AddFile("a.txt", nullptr, 0, 0), 1);
            EXPECT_EQ(archive.Close(), 0);
            EXPECT_FALSE(archive.IsOpen());
        });
    // The same steps in the ordinary folder give 1 from Close, which ties the 0 above to the full
    // disk and not to the entry.
    CArchive archive;
    ASSERT_EQ(archive.OpenNew("new.zpk"), 1);
    ASSERT_EQ(archive.AddFile("a.txt", nullptr, 0, 0), 1);
    EXPECT_EQ(archive.Close(), 1);
}

TEST_F(ArchiveTest, ReadsFixedArchive) {
    Write("fixed.wpk", kFixedArchive);
    CArchive archive;
    // CreateSearchTable opens the archive and indexes it in one call, so no Open goes before it.
    ASSERT_EQ(archive.CreateSearchTable("fixed.wpk"), 1);

    CArchive walker;  // without a search table, FileExists walks the file
    ASSERT_EQ(walker.Open("fixed.wpk"), 1);
    struct Case {
        const char* name;
        const char* content;  // nullptr: no such entry
    } cases[] = {
        {"Dir/Stored.txt", "hi"}, {"dir/stored.TXT", "hi"}, {"SUB\\A\\HELLO1", "hello"},
        {"hello2", "hello"},      {"Hello3", "hello"},      {"Dir\\Stored.txt", nullptr},
        {"sub/a/hello1", nullptr}, {"hello", nullptr},       {"", nullptr},
    };
    // Both ways of looking up must agree. Letter case is ignored, but the separator counts:
    // "Dir/Stored.txt" is found and "Dir\Stored.txt" is not, since the name was stored with a
    // slash. A part of a name, such as "hello", or an empty name matches nothing.
    for (const Case& c : cases) {
        EXPECT_EQ(archive.FileExists(c.name), c.content ? 1 : 0) << c.name;
        EXPECT_EQ(walker.FileExists(c.name), c.content ? 1 : 0) << c.name;
        EXPECT_EQ(Get(archive, c.name), c.content ? c.content : "<failed>") << c.name;
    }
    EXPECT_EQ(Get(walker, "hello2"), "<failed>");  // GetFile needs the search table

    char* sound = nullptr;
    long size = 0;
    ASSERT_EQ(archive.GetFile("HELLO2", &sound, &size, true), 1);
    EXPECT_EQ(std::string(sound, size), "hello");
    platform::AIL_mem_free_lock(sound);
}

TEST_F(ArchiveTest, ExtractsFixedArchive) {
    Write("fixed.wpk", kFixedArchive);
    for (int createFolders : {0, 1}) {
        SCOPED_TRACE(createFolders);
        std::filesystem::remove_all("out");
        g_progress.clear();
        CArchive archive;
        archive.SetCallback(RecordProgress, 0);
        // After the archive and the target come three switches: delete the archive once all went
        // well, unscramble all files and not just fonts, and create folders. Both values of the
        // last one must give the same tree here, even though "out" does not exist beforehand.
        ASSERT_EQ(archive.ExtractArchive("fixed.wpk", "out", 0, 0, createFolders), 1);
        // The entry stored as sub\a\hello1 comes out as sub/a/hello1: a backslash in a name
        // separates folders on extraction, though lookup by name keeps the two separators apart.
        EXPECT_EQ(FilesBelow("out"),
                  (std::vector<std::string>{"Dir/Stored.txt", "hello2", "hello3", "sub/a/hello1"}));
        EXPECT_EQ(testenv::ReadFile("out/Dir/Stored.txt"), "hi");
        EXPECT_EQ(testenv::ReadFile("out/sub/a/hello1"), "hello");
        EXPECT_EQ(testenv::ReadFile("out/hello3"), "hello");
        // One report per entry: head, name and data.
        EXPECT_EQ(g_progress, (std::vector<Progress>{{27, 27, true}, {31, 31, true}, {36, 36, true}, {36, 36, true}}));
    }
    std::filesystem::create_directory("cwd");
    // A null target means the current folder, so the test steps into an empty one first. The
    // archive's path is then relative to that folder.
    ASSERT_EQ(chdir("cwd"), 0);
    CArchive archive;
    EXPECT_EQ(archive.ExtractArchive("../fixed.wpk", nullptr, 1, 0, 0), 1);  // into the current folder
    EXPECT_EQ(testenv::ReadFile("sub/a/hello1"), "hello");
    EXPECT_FALSE(std::filesystem::exists("../fixed.wpk"));  // deleted on request
}

// Many block-sorted entries, more than the machine has processors, with a
// stored and an LZSS entry among them: each is written once, in the order of
// the archive, with one report each in that order, while the extraction's
// own threads (std::thread) unpack ahead. A damaged entry stops the
// extraction there: those before it are written, none after it.
TEST_F(ArchiveTest, ExtractWritesManyBlocksInOrderAndStopsAtADamagedOne) {
    const int kEntries = 40, kDamaged = 30;
    const CZZip packer;  // its allocator serves the block packing below
    Bytes archiveBytes;
    std::vector<std::string> contents;
    std::vector<Progress> reports;
    for (int i = 0; i < kEntries; ++i) {
        const std::string name = "f" + std::to_string(100 + i);
        // The size grows by 997 from entry to entry and the name ends the text, so no two contents
        // are equal. Data written under the wrong name would therefore be noticed.
        std::string content = Text(3000 + 997 * static_cast<size_t>(i)) + name;
        contents.push_back(content);
        Bytes entry;
        if (i == 7) {
            entry = Entry(static_cast<uint32_t>(content.size()), static_cast<uint32_t>(content.size()), 0, name,
                          Of(content));
        } else if (i == 11) {
            content = "hello";
            // The text pushed above no longer applies to this entry, so the expected content is
            // replaced along with it.
            contents.back() = content;
            entry = Entry(static_cast<uint32_t>(kHelloLzss.size()), 5, 1, name, kHelloLzss);
        } else {
            Bytes block = Of(content);
            // The block is packed in place, so the buffer gets 32 bytes beyond the content to work
            // in. It is cut to the returned length afterwards.
            block.resize(content.size() + 32);
            const long length = ZzCompressBufferBlock(block.data(), static_cast<unsigned long>(content.size()));
            ASSERT_GT(length, 0);
            block.resize(static_cast<size_t>(length));
            if (i == kDamaged) {
                // Damages every third byte from the 40th on but keeps the length. The sizes in the
                // head still fit, so the fault comes to light only while unpacking.
                for (size_t b = 40; b < block.size(); b += 3) block[b] ^= 0x55;
            }
            entry = Entry(static_cast<uint32_t>(block.size()), static_cast<uint32_t>(content.size()), 2, name, block);
        }
        const unsigned long reported = static_cast<unsigned long>(entry.size());
        // A report is expected only for entries before the damaged one. Its figure is the size
        // inside the archive, not the unpacked size: entry 11 counts 11 bytes of head, 4 of name
        // and 8 of data, 23 in all.
        if (i < kDamaged) reports.push_back({reported, reported, true});
        archiveBytes = archiveBytes + entry;
    }
    Write("many.wpk", archiveBytes);
    g_progress.clear();
    CArchive archive;
    archive.SetCallback(RecordProgress, 0);
    // Deletion is asked for with the 1 after the target, yet the archive must survive, because the
    // extraction did not succeed.
    EXPECT_EQ(archive.ExtractArchive("many.wpk", "out", 1, 0, 1), 0);
    EXPECT_TRUE(std::filesystem::exists("many.wpk"));
    for (int i = 0; i < kEntries; ++i) {
        const std::string path = "out/f" + std::to_string(100 + i);
        SCOPED_TRACE(path);
        if (i < kDamaged) {
            EXPECT_EQ(testenv::ReadFile(path), contents[static_cast<size_t>(i)]);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
    // Counts what is in the folder, so a half-written or temporary file left behind by the threads
    // unpacking ahead would fail the test too.
    EXPECT_EQ(FilesBelow("out").size(), static_cast<size_t>(kDamaged));
    EXPECT_EQ(g_progress, reports);
}

TEST_F(ArchiveTest, EmptyArchive) {
    Write("empty.zpk", {});
    CArchive archive;
    // An archive without entries counts as a failure to build the table, but the file stays open.
    // Lookups after that must fail in the normal way.
    EXPECT_EQ(archive.CreateSearchTable("empty.zpk"), 0);
    EXPECT_TRUE(archive.IsOpen());
    EXPECT_EQ(archive.FileExists("x"), 0);
    EXPECT_EQ(Get(archive, "x"), "<failed>");
    EXPECT_EQ(archive.ExtractArchive("empty.zpk", "out", 1, 0, 1), 0);
    EXPECT_TRUE(std::filesystem::exists("empty.zpk"));
}

// A sound first entry, then one whose head or data cannot be right.
TEST_F(ArchiveTest, RefusesDamagedEntries) {
    Bytes damagedBlock = kHelloBlock;
    // One changed byte in the data leaves the block at 19 bytes, so the head has nothing to object
    // to and only the unpacking can fail.
    damagedBlock[15] ^= 0x20;
    struct Case {
        const char* what;
        Bytes bad;
        bool sizesFit;  // the head passes the checks; unpacking fails
    } cases[] = {
        {"packed size past the end", Entry(100, 100, 0, "bad", Bytes(10, 'x')), false},
        {"packed size past the end by one", Entry(11, 11, 0, "bad", Bytes(10, 'x')), false},
        {"stored sizes differ", Entry(3, 4, 0, "bad", Of("abc")), false},
        {"LZSS unpacked above 8 x packed + 1", Entry(8, 66, 1, "bad", kHelloLzss), false},
        {"block-sort unpacked above its largest block", Entry(19, 20971521, 2, "bad", kHelloBlock), false},
        {"name past the end", Entry(0, 0, 0, "ab", {}, 50), false},
        {"head cut short", Bytes{5, 0, 0, 0, 5}, false},
        {"LZSS stream shorter than the unpacked size", Entry(8, 6, 1, "bad", kHelloLzss), true},
        {"block-sort data longer than the unpacked size", Entry(19, 4, 2, "bad", kHelloBlock), true},
        {"block-sort block damaged", Entry(19, 5, 2, "bad", damagedBlock), true},
        {"block-sort block empty", Entry(0, 5, 2, "bad", {}), true},
    };
    // The limits are tried just beyond their edge. LZSS data of 8 bytes may claim 8 x 8 + 1 = 65
    // unpacked bytes, so 66 is refused. A block may claim 20 x 1024 x 1024 = 20971520, so one more
    // is refused. Where sizesFit is true the table is built and the name is found, but GetFile
    // fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("a.wpk", Entry(2, 2, 0, "good", Of("ok")) + c.bad);
        std::filesystem::remove_all("out");

        CArchive archive;
        EXPECT_EQ(archive.CreateSearchTable("a.wpk"), c.sizesFit ? 1 : 0);
        EXPECT_EQ(Get(archive, "good"), "ok");  // entries read before the failure stay
        // Gives the outputs values that GetFile would not produce by itself. A failed call must
        // leave pointer and size untouched, so a caller's earlier values are neither lost nor
        // replaced by a buffer already released.
        char* buffer = reinterpret_cast<char*>(&archive);
        long size = -7;
        EXPECT_EQ(archive.GetFile("bad", &buffer, &size, false), 0);
        EXPECT_EQ(buffer, reinterpret_cast<char*>(&archive));
        EXPECT_EQ(size, -7);

        CArchive walker;
        ASSERT_EQ(walker.Open("a.wpk"), 1);
        // Walking the file applies the same checks to the head as building the table, so a refused
        // entry is not found this way either.
        EXPECT_EQ(walker.FileExists("bad"), c.sizesFit ? 1 : 0);

        // Extraction runs on an object that already has the archive open. The good entry is
        // written, the bad one leaves no file, and the archive stays despite the request to delete
        // it.
        EXPECT_EQ(archive.ExtractArchive("a.wpk", "out", 1, 0, 1), 0);
        EXPECT_EQ(FilesBelow("out"), std::vector<std::string>{"good"});
        EXPECT_TRUE(std::filesystem::exists("a.wpk"));
    }
}

TEST_F(ArchiveTest, AddFileWritesEntryHead) {
    testenv::WriteFile("a.txt", "hi");
    CArchive archive;
    ASSERT_EQ(archive.OpenNew("new.zpk"), 1);
    ASSERT_EQ(archive.AddFile("a.txt", nullptr, 1, 0), 1);
    ASSERT_EQ(archive.AddFile("a.txt", "Other\\B.txt", 0, 0), 1);
    // Each entry takes 11 bytes plus name plus data: 11 + 5 + 2 = 18 under the source's own name,
    // used when the name is null, and 11 + 11 + 2 = 24 under "Other\B.txt". The backslash is
    // stored as given.
    EXPECT_EQ(archive.GetSize(), 18u + 24u);
    archive.Close();
    EXPECT_EQ(Of(testenv::ReadFile("new.zpk")),
              (Bytes{0x02, 0, 0, 0, 0x02, 0, 0, 0, 0x00, 0x05, 0x00, 'a', '.', 't', 'x', 't', 'h', 'i',
                     0x02, 0, 0, 0, 0x02, 0, 0, 0, 0x00, 0x0B, 0x00, 'O', 't', 'h', 'e', 'r', '\\', 'B', '.', 't',
                     'x', 't', 'h', 'i'}));
    EXPECT_EQ(archive.AddFile("a.txt", nullptr, 0, 0), 0);  // no archive open
}

TEST_F(ArchiveTest, AddFileChoosesMethod) {
    const std::string text = Text(5000);
    // Sources packed beforehand: an LZSS stream and a block of the text.
    LZSS lzss;
    unsigned long lzssSize = text.size();
    // lzssSize goes in as the length of the text and comes back as the length of the stream. The
    // returned buffer belongs to the caller and is released with xFreeMem.
    unsigned char* lzssData = lzss.CompressBuffer(reinterpret_cast<const unsigned char*>(text.data()), lzssSize);
    const std::string preLzss(reinterpret_cast<char*>(lzssData), lzssSize);
    xFreeMem(lzssData);
    CZZip zzip;
    unsigned long blockSize = text.size();
    // The packer works on the caller's buffer, with 32 bytes to spare, and is handed the addresses
    // of pointer and size. Both must be read again after the call.
    auto* block = static_cast<unsigned char*>(xAllocMem(blockSize + 32));
    std::memcpy(block, text.data(), text.size());
    ASSERT_EQ(zzip.CompressBuffer(&block, &blockSize, 1, 0), 1);
    const std::string preBlock(reinterpret_cast<char*>(block), blockSize);
    xFreeMem(block);

    struct Case {
        const char* archive;
        const char* source;
        std::string content;
        int compress;
        unsigned long packedSourceSize;
        uint8_t method;
        const std::string* unpacked;  // what GetFile gives; nullptr: the content
    } cases[] = {
        {"t.zpk", "data.bin", Noise(2048), 1, 0, 0, nullptr},
        {"t.zpk", "data.bin", Noise(2049), 1, 0, 1, nullptr},  // even when it does not get smaller
        {"t.ZPK", "data.txt", text, 1, 0, 1, nullptr},
        {"t.zpk", "song.MP3", text, 1, 0, 0, nullptr},
        {"t.zpk", "pic.Jpg", text, 1, 0, 0, nullptr},
        {"t.zpk", "noext", text, 1, 0, 0, nullptr},
        {"t.zpk", "dot.", text, 1, 0, 0, nullptr},
        {"t.zpk", "data.txt", text, 0, 0, 0, nullptr},
        {"t.wpk", "data.txt", text, 1, 0, 2, nullptr},
        {"t.dat", "song.mp3", text, 1, 0, 2, nullptr},
        {"t.wpk", "data.bin", Noise(2048), 1, 0, 2, nullptr},
        {"t.wpk", "pre.zpk", preLzss, 0, text.size(), 1, &text},
        {"t.zpk", "pre.wpk", preBlock, 0, text.size(), 2, &text},
        {"t.zpk", "pre.zpk", preLzss, 1, text.size(), 1, &text},  // too small to pack: stored as it is
        {"t.zpk", "pre.ZPK", preLzss, 0, text.size(), 0, nullptr},
        {"t.wpk", "empty.txt", "", 1, 0, 2, nullptr},
    };
    // The table shows how the method is picked. In a .zpk, packing is LZSS and needs more than
    // 2048 bytes: 2048 are stored, 2049 are packed. Names ending in .MP3 or .Jpg, or lacking an
    // extension, are stored as well. Other archives use method 2 for whatever is to be packed,
    // even an empty file. With a packed source size, the source's own extension names the method,
    // and there case matters: "pre.ZPK" counts as plain data.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + c.source + " compress " + std::to_string(c.compress));
        testenv::WriteFile(c.source, c.content);
        CArchive writer;
        ASSERT_EQ(writer.OpenNew(c.archive), 1);
        ASSERT_EQ(writer.AddFile(c.source, "entry", c.compress, c.packedSourceSize), 1);
        writer.Close();

        Bytes bytes = Of(testenv::ReadFile(c.archive));
        // The entry is called "entry", so its data begins at 11 + 5 = 16. An empty file may add
        // nothing beyond that.
        ASSERT_GE(bytes.size(), 16u);
        SChunkHdr head = SChunkHdr::Load(bytes.data());
        EXPECT_EQ(head.method, c.method);
        EXPECT_EQ(head.nameLength, 5);
        EXPECT_EQ(head.compressedSize, bytes.size() - 16);
        const std::string& unpacked = c.unpacked ? *c.unpacked : c.content;
        EXPECT_EQ(head.unpackedSize, unpacked.size());
        // Stored data and sources packed beforehand must be copied byte for byte. For data packed
        // here the exact bytes are left open, and only the unpacked result is compared below.
        if (c.method == 0 || c.unpacked) {
            EXPECT_EQ(Str(Bytes(bytes.begin() + 16, bytes.end())), c.content);
        }

        CArchive reader;
        ASSERT_EQ(reader.CreateSearchTable(c.archive), 1);
        EXPECT_EQ(Get(reader, "ENTRY"), unpacked);
        reader.Close();
        // Archive names are found without regard to case, so a leftover t.ZPK could be opened in
        // place of the next case's t.zpk.
        std::filesystem::remove(c.archive);
    }
}

// Archives come from download mirrors: names must not leave the target.
TEST_F(ArchiveTest, ExtractRefusesNamesOutsideTarget) {
    // Covers absolute paths, drive letters, climbing with either separator, and climbing only
    // after entering a folder. The last name holds a zero byte, and its length of 8 is passed
    // because the string would otherwise end at "ok".
    const std::string escaped = Dir() + "/escaped.txt";
    const std::string names[] = {
        escaped, "\\escaped.txt", "C:escaped.txt", "c:\\escaped.txt", "../escaped.txt", "../../escaped.txt",
        "in/../../escaped.txt", "in\\..\\..\\escaped.txt", "..", std::string("ok\0/../x", 8),
    };
    // The target lies two folders deep, so a name climbing by one or two levels still lands below
    // Dir(), where FilesBelow would list it.
    std::filesystem::create_directories("a/b");
    for (const std::string& name : names) {
        for (int createFolders : {0, 1}) {
            for (const char* target : {"a/b", static_cast<const char*>(nullptr)}) {
                SCOPED_TRACE(name + (target ? " into a/b" : " into the current folder") + " create folders " +
                             std::to_string(createFolders));
                // The round with a null target leaves the process in a/b, so each round has to
                // return before it writes a.wpk.
                ASSERT_EQ(chdir(Dir().c_str()), 0);
                Write("a.wpk", Entry(2, 2, 0, "first", Of("ok")) + Entry(3, 3, 0, name, Of("bad")));
                if (!target) {
                    ASSERT_EQ(chdir("a/b"), 0);
                }
                CArchive archive;
                EXPECT_EQ(archive.ExtractArchive((Dir() + "/a.wpk").c_str(), target, 1, 0, createFolders), 0);
                EXPECT_EQ(FilesBelow(Dir()), (std::vector<std::string>{"a.wpk", "a/b/first"}));
                // Removed so that the next round has to write "first" itself; a file left from
                // this one would hide a failure.
                std::filesystem::remove(Dir() + "/a/b/first");
            }
        }
    }
}

TEST_F(ArchiveTest, ExtractSkipsTargetItCannotWriteAndKeepsArchive) {
    // A kernel setting that nobody may write, root included: the existing
    // target is readable but opening it for writing fails.
    const char* kReadOnly = "/proc/sys/kernel/osrelease";
    const std::string before = testenv::ReadFile(kReadOnly);
    ASSERT_FALSE(before.empty()) << kReadOnly << " is not readable here";
    // Logging has to be on before the extraction, since the message in the log is the only sign
    // that names the skipped file: the call itself returns 1.
    testenv::EnableLogging();
    Write("a.wpk", Entry(3, 3, 0, "locked.txt", Of("new")) + Entry(4, 4, 0, "next.txt", Of("next")));
    std::filesystem::create_directory("out");
    std::filesystem::create_symlink(kReadOnly, "out/locked.txt");

    CArchive archive;
    // A target that cannot be written is passed over and the next entry still comes out. The
    // archive is kept although deletion was asked for, so the skipped file is not lost.
    EXPECT_EQ(archive.ExtractArchive("a.wpk", "out", 1, 0, 0), 1);
    EXPECT_EQ(testenv::ReadFile(kReadOnly), before);
    EXPECT_TRUE(std::filesystem::is_symlink("out/locked.txt"));
    EXPECT_EQ(testenv::ReadFile("out/next.txt"), "next");
    EXPECT_TRUE(std::filesystem::exists("a.wpk"));
    EXPECT_NE(testenv::ReadFile("logs/log.txt").find("ERROR CArchive::ExtractArchive Could not write out/locked.txt"),
              std::string::npos);
}

// Each file is written beside its target and renamed over it: whoever has
// the old file open keeps it, the permission bits carry over, and a file of
// another name beside it ("<name>.tmp", here a link leading out of the
// folder) is neither written through nor taken.
TEST_F(ArchiveTest, ExtractReplacesTargetsBesideThem) {
    Write("a.wpk", Entry(3, 3, 0, "prog", Of("new")) + Entry(4, 4, 0, "data.txt", Of("data")));
    std::filesystem::create_directory("out");
    testenv::WriteFile("out/prog", "old");
    // A mode with execute bits and nothing for others is unlikely to arise by default, so finding
    // it again shows that it was taken from the old file.
    std::filesystem::permissions("out/prog", std::filesystem::perms(0750));
    testenv::WriteFile("outside.txt", "outside");
    std::filesystem::create_symlink(Dir() + "/outside.txt", "out/data.txt.tmp");
    FILE* held = std::fopen("out/prog", "rb");
    ASSERT_NE(held, nullptr);

    CArchive archive;
    EXPECT_EQ(archive.ExtractArchive("a.wpk", "out", 1, 0, 0), 1);
    char seen[8] = {};
    // The handle was opened before the extraction. Reading the old 3 bytes through it shows that
    // the file was replaced by a new one and not overwritten in place.
    EXPECT_EQ(std::fread(seen, 1, sizeof seen, held), 3u);
    std::fclose(held);
    EXPECT_STREQ(seen, "old");
    EXPECT_EQ(testenv::ReadFile("out/prog"), "new");
    EXPECT_EQ(std::filesystem::status("out/prog").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0750));
    EXPECT_EQ(testenv::ReadFile("out/data.txt"), "data");
    EXPECT_EQ(testenv::ReadFile("outside.txt"), "outside");
    EXPECT_TRUE(std::filesystem::is_symlink("out/data.txt.tmp"));
    // The link leads to a regular file and would be listed by FilesBelow, so it goes first. What
    // remains must be the two entries, with no temporary file beside them.
    std::filesystem::remove("out/data.txt.tmp");
    EXPECT_EQ(FilesBelow("out"), (std::vector<std::string>{"data.txt", "prog"}));
    EXPECT_FALSE(std::filesystem::exists("a.wpk"));
}

// This system knows a program by its mode: programs and scripts come out
// runnable wherever they can be read, other files do not.
TEST_F(ArchiveTest, ExtractMakesProgramsRunnable) {
    // The literal is split because a hex escape would otherwise swallow the E that follows. The
    // length of 8 is given because the last byte is zero.
    const std::string elf("\x7f" "ELF\x02\x01\x01\x00", 8);
    Write("a.wpk", Entry(8, 8, 0, "prog", Of(elf)) + Entry(9, 9, 0, "run.sh", Of("#!/bin/sh")) +
                       Entry(4, 4, 0, "data.txt", Of("data")) + Entry(3, 3, 0, "ELF", Of("ELF")));
    std::filesystem::create_directory("out");
    CArchive archive;
    ASSERT_EQ(archive.ExtractArchive("a.wpk", "out", 0, 0, 0), 1);
    using std::filesystem::perms;
    auto mode = [](const char* name) { return std::filesystem::status(name).permissions() & perms::all; };
    // The plain file's mode serves as the base, so the test holds under any umask that leaves
    // files readable. Each read bit brings its execute bit: 0644 becomes 0755 and 0640 becomes
    // 0750.
    const perms read = mode("out/data.txt");
    EXPECT_EQ(read & (perms::owner_exec | perms::group_exec | perms::others_exec), perms::none);
    const perms runnable = read | ((read & perms::owner_read) != perms::none ? perms::owner_exec : perms::none) |
                           ((read & perms::group_read) != perms::none ? perms::group_exec : perms::none) |
                           ((read & perms::others_read) != perms::none ? perms::others_exec : perms::none);
    EXPECT_EQ(mode("out/prog"), runnable);
    EXPECT_EQ(mode("out/run.sh"), runnable);
    // The letters ELF without the leading 0x7f byte do not make a program, neither as content nor
    // as a name.
    EXPECT_EQ(mode("out/ELF"), read);
}

TEST_F(ArchiveTest, ExtractStopsWhenTargetCannotBeCreated) {
    Write("a.wpk", Entry(1, 1, 0, "f/x.txt", Of("x")) + Entry(1, 1, 0, "after.txt", Of("y")));
    for (int createFolders : {0, 1}) {
        std::filesystem::remove_all("out");
        std::filesystem::create_directory("out");
        // A file named f blocks the folder that "f/x.txt" needs. Unlike a target that cannot be
        // written, this ends the extraction: after.txt is not written, and the result is 0.
        testenv::WriteFile("out/f", "a file where a folder is needed");
        CArchive archive;
        EXPECT_EQ(archive.ExtractArchive("a.wpk", "out", 1, 0, createFolders), 0) << createFolders;
        EXPECT_EQ(FilesBelow("out"), std::vector<std::string>{"f"});
        EXPECT_TRUE(std::filesystem::exists("a.wpk"));
    }
}

TEST_F(ArchiveTest, ExtractUnscramblesFonts) {
    // Appends the 13-byte mark and then scrambles text and mark together, in place. That gives 4 +
    // 13 = 17 bytes for the font and 3 + 13 = 16 for the document, the sizes used in the entries
    // below.
    auto scrambled = [](std::string s) {
        s += "XICRYPTEDFILE";
        xEncrypt(s.data(), s.size());
        return Of(s);
    };
    const Bytes font = scrambled("FONT"), doc = scrambled("DOC");
    Write("a.wpk", Entry(17, 17, 0, "fonts\\Face.ttf", font) + Entry(16, 16, 0, "doc.bin", doc) +
                       Entry(4, 4, 0, "plain.ttf", Of("TTF!")));
    for (int unscrambleAll : {0, 1}) {
        std::filesystem::remove_all("out");
        CArchive archive;
        ASSERT_EQ(archive.ExtractArchive("a.wpk", "out", 0, unscrambleAll, 0), 1);
        // A .ttf is unscrambled whatever the switch says, and the mark is dropped from the result.
        // Other files are unscrambled only when the switch is set, and a font without the mark
        // passes through unchanged.
        EXPECT_EQ(testenv::ReadFile("out/fonts/Face.ttf"), "FONT");
        EXPECT_EQ(testenv::ReadFile("out/doc.bin"), unscrambleAll ? "DOC" : Str(doc));
        EXPECT_EQ(testenv::ReadFile("out/plain.ttf"), "TTF!");
    }
}

TEST_F(ArchiveTest, CreateDirectory) {
    CArchive archive;
    // The last part of the path is taken as a file name and is not created; only the folders
    // before it are. A path without a separator, such as "nofolder", therefore succeeds with
    // nothing to do.
    EXPECT_EQ(archive.CreateDirectory("a/b/c/file", 0), 1);
    EXPECT_TRUE(std::filesystem::is_directory("a/b/c"));
    EXPECT_FALSE(std::filesystem::exists("a/b/c/file"));
    EXPECT_EQ(archive.CreateDirectory(Dir() + "/abs/x", 0), 1);
    EXPECT_TRUE(std::filesystem::is_directory("abs"));
    EXPECT_EQ(archive.CreateDirectory("A/B/d/file", 0), 1);  // existing folders found without regard to case
    EXPECT_TRUE(std::filesystem::is_directory("a/b/d"));
    EXPECT_EQ(archive.CreateDirectory("nofolder", 0), 1);
    testenv::WriteFile("f", "");
    // A file stands where the folder f would have to be, so the call fails.
    EXPECT_EQ(archive.CreateDirectory("f/g/h", 0), 0);
}

TEST(ArchiveRef, CountsAndOwnsItsArchive) {
    ArchiveRef ref;
    EXPECT_EQ(ref.GetArchive(), nullptr);
    // The count starts at zero. RemoveRef returns true once no reference is left: two added, the
    // first removal leaves 1 and gives false, the second leaves 0 and gives true.
    ref.AddRef();
    ref.AddRef();
    EXPECT_FALSE(ref.RemoveRef());
    EXPECT_TRUE(ref.RemoveRef());
    EXPECT_TRUE(ref.RemoveRef());  // below 1 stays below 1

    ref.SetArchive(new CArchive);
    ref.SetArchive(new CArchive);  // the first one goes
    {
        ArchiveRef copy = ref;  // copies share the archive; it is deleted once
        ArchiveRef other;
        other = copy;
        EXPECT_EQ(other.GetArchive(), ref.GetArchive());
    }
    // The inner copies are gone by now, but ref still holds the archive, so it must be alive and
    // usable.
    EXPECT_FALSE(ref.GetArchive()->IsOpen());
}

} // namespace
