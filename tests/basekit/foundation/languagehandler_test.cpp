/*
 * Checks how LanguageHandler turns a file name into its variant below language\_<code>, and when
 * it returns the name as given. The answer depends on the language code, on the files on disk and
 * on a map of installed files that, once it has entries, must list the variant. The tests fill
 * that map either directly through the peer class or by sending a message through the coordinator
 * and processing its queue. Fixture tests work on a handler of their own; the last test looks at
 * the process-wide one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>
#include <string>

#include "basekit/resources/languagehandler.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/resources/virtualfilemanager.h"
#include "platform/fs.h"
#include "tests/support/testenv.h"

// Reaches the handler's private parts: a handler of its own per test, and
// the file map as the server map would fill it.
class LanguageHandlerTestPeer {
public:
    static std::unique_ptr<LanguageHandler> Make() {
        // std::make_unique could not call a private constructor, so the peer calls new itself.
        return std::unique_ptr<LanguageHandler>(new LanguageHandler);
    }
    // Sets the read flag along with the entry, and does so even if the handler turns the entry
    // down, for example for the flag "FALSE".
    static void AddInstalledFile(LanguageHandler& h, const std::string& flag,
                                 const std::string& path) {
        h.AddInstalledFile(flag, path);
        h.m_filemapRead = true;
    }
    static void MarkFilemapRead(LanguageHandler& h) { h.m_filemapRead = true; }
    static const std::set<std::string>& Filemap(const LanguageHandler& h) { return h.m_filemap; }
};

namespace {

const char kStringFile[] = "xrs/String_Main.xrs";
// The form in which a variant is returned: lower case with backslashes, whatever the spelling of
// the request or of the file on disk.
const char kOnDisk[] = "language\\_de\\xrs\\string_main.xrs";

class LanguageHandlerTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        handler = LanguageHandlerTestPeer::Make();
        handler->SetCurrentLanguage("de");
    }
    // The folders are made from the outside in, as each needs its parent. A failed ASSERT leaves
    // this helper only, and the calling test goes on.
    static void MakeFile(const std::string& path) {
        ASSERT_TRUE(platform::MakeDirectory("language"));
        ASSERT_TRUE(platform::MakeDirectory("language/_de"));
        ASSERT_TRUE(platform::MakeDirectory("language/_de/xrs"));
        testenv::WriteFile(path, "x");
    }
    std::unique_ptr<LanguageHandler> handler;
};

TEST_F(LanguageHandlerTest, EmptyCodeAnswersEveryNameUnchanged) {
    MakeFile("language/_/xrs/string_main.xrs");
    handler->SetCurrentLanguage("");
    EXPECT_EQ(handler->GetLanguageIso(), "");
    // The names come back exactly as given, with their case and their mixed separators; the
    // lower-case form with backslashes belongs to variants alone.
    for (const char* name : {kStringFile, "", "a\\B.wav", "language/_de/x"}) {
        EXPECT_EQ(handler->GetLanguageFilename(name), name);
    }
}

TEST_F(LanguageHandlerTest, VariantOnDisk) {
    EXPECT_EQ(handler->GetLanguageIso(), "de");
    // No variant exists yet, so the request is answered with its own slash and capitals.
    EXPECT_EQ(handler->GetLanguageFilename(kStringFile), kStringFile);
    // The file layer finds the variant whatever the case on disk.
    MakeFile("language/_de/xrs/String_MAIN.xrs");
    EXPECT_EQ(handler->GetLanguageFilename(kStringFile), kOnDisk);
    EXPECT_EQ(handler->GetLanguageFilename("xrs\\STRING_MAIN.XRS"), kOnDisk);
    EXPECT_EQ(handler->GetLanguageFilename("xrs/Other.xrs"), "xrs/Other.xrs");
    // A folder of that name is no variant.
    EXPECT_EQ(handler->GetLanguageFilename("XRS"), "XRS");
}

TEST_F(LanguageHandlerTest, FileMapMustListTheVariant) {
    MakeFile("language/_de/xrs/string_main.xrs");
    // A map that has been read but is empty leaves the disk to decide.
    LanguageHandlerTestPeer::MarkFilemapRead(*handler);
    EXPECT_EQ(handler->GetLanguageFilename(kStringFile), kOnDisk);

    // With one entry the map is no longer empty and begins to decide: the variant of kStringFile
    // is on disk but not listed, so the plain name is returned. The next entry lists it in another
    // case and with slashes, and it is found again.
    LanguageHandlerTestPeer::AddInstalledFile(*handler, "TRUE", "Language/_de/XRS/other.xrs");
    EXPECT_EQ(handler->GetLanguageFilename(kStringFile), kStringFile);
    LanguageHandlerTestPeer::AddInstalledFile(*handler, "true", "LANGUAGE/_DE/xrs/String_Main.xrs");
    EXPECT_EQ(handler->GetLanguageFilename(kStringFile), kOnDisk);
    // Listed, but not on disk.
    EXPECT_EQ(handler->GetLanguageFilename("xrs/other.xrs"), "xrs/other.xrs");
}

TEST_F(LanguageHandlerTest, OnlyInstalledFilesJoinTheMap) {
    // The flag has to be the whole word TRUE in any case, so "TRUE1" fails, and an empty path is
    // turned down even with a good flag. Accepted paths are stored in lower case with backslashes.
    struct Case {
        const char* flag;
        const char* path;
        bool added;
    } cases[] = {
        {"TRUE", "a/B.xrs", true},  {"True", "c\\d.xrs", true}, {"FALSE", "e.xrs", false},
        {"TRUE", "", false},        {"", "f.xrs", false},       {"TRUE1", "g.xrs", false},
    };
    for (const Case& c : cases) LanguageHandlerTestPeer::AddInstalledFile(*handler, c.flag, c.path);
    EXPECT_EQ(LanguageHandlerTestPeer::Filemap(*handler),
              (std::set<std::string>{"a\\b.xrs", "c\\d.xrs"}));
}

TEST_F(LanguageHandlerTest, FilemapMessageLeavesTheMapAsItWasWhenNotToBeRead) {
    testenv::EnableLogging();
    // One entry from the start tells a map that was left alone from one that was emptied.
    LanguageHandlerTestPeer::AddInstalledFile(*handler, "TRUE", "kept.xrs");
    // Each case misses one condition: the argument "TRUE", the file srvmap.lst, or a validate
    // value of 0. The argument must match in case, so "true" is refused here, although the same
    // spelling is accepted as the flag of a file.
    struct Case {
        std::vector<std::string> arguments;
        bool serverMap;
        uint8_t validate;
    } cases[] = {
        {{}, true, 0},
        {{"FALSE"}, true, 0},
        {{"true"}, true, 0},
        {{"TRUE"}, false, 0},
        {{"TRUE"}, true, 1},
    };
    for (const Case& c : cases) {
        if (c.serverMap) testenv::WriteFile("srvmap.lst", "{ module base\n}\n");
        if (!c.serverMap) std::remove("srvmap.lst");
        glb->validate = c.validate;
        msgcoord::Message message("FilemapClient.Success");
        message.AddArgumentList(c.arguments);
        msgcoord::Coordinator::Instance().SendAsync(message);
        // The message was sent asynchronously, so the queue has to be worked off before the map is
        // checked.
        msgcoord::Coordinator::Instance().ProcessQueue();
        EXPECT_EQ(LanguageHandlerTestPeer::Filemap(*handler), std::set<std::string>{"kept.xrs"});
    }
    EXPECT_EQ(testenv::ReadFile("logs/log.txt").find("srvmap.lst"), std::string::npos);

    // With everything in place the handler reads the "File" items of the
    // server map's module chunks.
    glb->validate = 0;
    testenv::WriteFile("srvmap.lst",
                       "Version = 3\n"
                       "{ = module, base\n"
                       " File = TRUE, \"Language/_DE/xrs/String_Main.xrs\"\n"
                       " File = FALSE, \"language/_de/xrs/missing.xrs\"\n"
                       " ; File = TRUE, commented.xrs\n"
                       " Size = 12\n"
                       "}\n"
                       "{ = other\n"
                       " File = TRUE, not_a_module.xrs\n"
                       "}\n"
                       "{ = module, games\n"
                       " File = TRUE, games/blackjack.wpk\n"
                       "}\n");
    msgcoord::Message message("FilemapClient.Success");
    message.AddArgument("TRUE");
    msgcoord::Coordinator::Instance().SendAsync(message);
    msgcoord::Coordinator::Instance().ProcessQueue();
    // Of the five File lines two join the map: the FALSE one, the one after the semicolon and the
    // one in the chunk that is no module stay out. Quotes are removed, and "kept.xrs" shows that
    // reading adds to the map instead of replacing it.
    EXPECT_EQ(LanguageHandlerTestPeer::Filemap(*handler),
              (std::set<std::string>{"kept.xrs", "language\\_de\\xrs\\string_main.xrs", "games\\blackjack.wpk"}));

    // A handler that is gone receives nothing more.
    handler.reset();
    // The same message as before, now with its receiver destroyed. A subscription left behind
    // would make ProcessQueue call into freed memory.
    msgcoord::Coordinator::Instance().SendAsync(message);
    msgcoord::Coordinator::Instance().ProcessQueue();
}

TEST(LanguageHandlerInstance, OneProcessWideHandler) {
    EXPECT_EQ(&LanguageHandler::Instance(), &LanguageHandler::Instance());
    // Holds as long as no other test in this process sets a language on the shared handler; the
    // tests above set theirs on separate ones.
    EXPECT_EQ(LanguageHandler::Instance().GetLanguageIso(), "");
    EXPECT_FALSE(VirtualFileManager::Instance().FileExists("language/_de/xrs/string_main.xrs"));
}

} // namespace
