// Virtual files over packed archives written by CArchive.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "basekit/resources/virtualfilemanager.h"
#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/files/fileutil.h"
#include "platform/soundmem.h"
#include "tests/support/testenv.h"

namespace {

// vfm refers to the one process-wide manager, so an archive left open here would still be found by
// the next test. Each test therefore closes its archives as often as it opened them.
class VirtualFileManagerTest : public FoundationTest {
protected:
    // Packs content under name into a new archive at path, going through entry.bin, which each
    // call overwrites. The ASSERT macros leave only this helper, so a test carries on after a
    // failure in here.
    void WriteArchive(const std::string& path, const std::string& name, const std::string& content, bool scramble) {
        testenv::WriteFile("entry.bin", content);
        if (scramble) {
            // Scrambles the file in place and has to run before AddFile, so that the archive takes
            // in the scrambled bytes.
            ASSERT_EQ(xCryptFile("entry.bin"), 1);
        }
        CArchive archive;
        ASSERT_EQ(archive.OpenNew(path.c_str()), 1);
        ASSERT_EQ(archive.AddFile("entry.bin", name.c_str(), 1, 0), 1);
        archive.Close();
    }
    std::string Read(const std::string& name) {
        unsigned char* data = nullptr;
        long size = 0;
        if (!vfm.GetFile(name, data, size, false)) return "<none>";
        std::string out(reinterpret_cast<char*>(data), static_cast<size_t>(size));
        delete[] reinterpret_cast<char*>(data);
        return out;
    }
    VirtualFileManager& vfm = VirtualFileManager::Instance();
};

} // namespace

TEST_F(VirtualFileManagerTest, LanguageArchivesComeFirstAndOpensAreCounted) {
    WriteArchive("module.wpk", "sound/a.wav", "module", false);
    WriteArchive("lang.wpk", "sound/a.wav", "language", false);
    EXPECT_FALSE(vfm.FileExists("sound/a.wav"));
    ASSERT_TRUE(vfm.OpenArchive("module.wpk", false));
    ASSERT_TRUE(vfm.OpenArchive("module.wpk", false));  // a second resource file
    EXPECT_EQ(Read("sound/a.wav"), "module");
    ASSERT_TRUE(vfm.OpenArchive("lang.wpk", true));
    ASSERT_TRUE(vfm.OpenArchive("lang.wpk", true));
    EXPECT_EQ(Read("sound/a.wav"), "language");
    EXPECT_TRUE(vfm.CloseArchive("lang.wpk"));
    // One of the two opens is still outstanding, so the language archive keeps serving the name;
    // only the second close uncovers the module's entry.
    EXPECT_EQ(Read("sound/a.wav"), "language");
    vfm.CloseArchive("lang.wpk");
    EXPECT_EQ(Read("sound/a.wav"), "module");
    vfm.CloseArchive("module.wpk");
    EXPECT_TRUE(vfm.FileExists("sound/a.wav"));
    vfm.CloseArchive("module.wpk");
    EXPECT_FALSE(vfm.FileExists("sound/a.wav"));
    EXPECT_EQ(Read("sound/a.wav"), "<none>");
    // Closing a path that was never opened counts as success.
    EXPECT_TRUE(vfm.CloseArchive("never-opened.wpk"));
}

TEST_F(VirtualFileManagerTest, MissingArchivesAndEmptyPathsFail) {
    EXPECT_FALSE(vfm.OpenArchive("", false));
    EXPECT_FALSE(vfm.OpenArchive("missing.wpk", true));
    EXPECT_FALSE(vfm.FileExists("anything"));
}

TEST_F(VirtualFileManagerTest, ScrambledEntriesKeepTheirMarkerAndSoundMemoryIsUsed) {
    WriteArchive("data.wpk", "x.bin", "hello", true);
    ASSERT_TRUE(vfm.OpenArchive("data.wpk", false));
    std::string read = Read("x.bin");
    // Reading undoes the scrambling but leaves the marker at the end, and the size includes it: 5
    // bytes of text and 13 of marker give 18.
    ASSERT_EQ(read.size(), 5 + kScrambleMarkerLength);
    EXPECT_EQ(read.substr(0, 5), "hello");
    EXPECT_EQ(read.substr(5), "XICRYPTEDFILE");

    unsigned char* data = nullptr;
    long size = 0;
    // With true the buffer comes from the sound library's memory, so it must go back through
    // AIL_mem_free_lock and not delete[].
    ASSERT_TRUE(vfm.GetFile("x.bin", data, size, true));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 5), "hello");
    platform::AIL_mem_free_lock(data);
    vfm.CloseArchive("data.wpk");
}
