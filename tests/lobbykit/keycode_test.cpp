// The campaign key code: "cam.cas" byte for byte, the fixed code, the
// validation switch, the 100 blanks of a client without a code, and the
// campaign code and visitor id handed out.
#include "lobbykit/config/keycode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lobbykit/config/configmainxrs.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/support/syscallfault.h"
#include "tests/support/testenv.h"

namespace {

using common::KeyCode;

// Valid codes of the prefix DEMO: campaign CAMP without and with the
// visitor group 9999.
const char kDemoCode[] = "C3DEZCAMPZQ";
const char kDemoCodeWithVisitor[] = "C3DEZ9999ZCAMPZ4";

class KeyCodeTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        Configure(false, "", true);
    }
    void TearDown() override {
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        FoundationTest::TearDown();
    }
    // The configuration the key code reads, read afresh.
    static void Configure(bool mandatory, const std::string& fixedCode, bool validation) {
        std::filesystem::create_directories("xrs");
        testenv::WriteFile("xrs/config_common_main.xrs",
                           std::string("{ = Config\n KEYCODE_MANDATORY = ") + (mandatory ? "TRUE" : "FALSE") +
                               "\n KEYCODE_BACKDOOR = \"" + fixedCode + "\"\n KEYCODE_VALIDATION = " +
                               (validation ? "TRUE" : "FALSE") + "\n CASINO_PREFIX = DEMO\n}\n");
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
    }
    static std::string Record(const std::string& code) { return code + std::string(100 - code.size(), '\0'); }
    static std::string Stored() { return testenv::ReadFile("cam.cas"); }
    static std::string Get(const KeyCode& keyCode) {
        std::string out = "unchanged";
        return keyCode.GetKeyCode(out) ? out : "none";
    }
    static std::string Campaign(const KeyCode& keyCode) {
        std::string out = "unchanged";
        return keyCode.GetCampaignCode(out) ? out : "none";
    }
    static std::string Visitor(const KeyCode& keyCode) {
        std::string out = "unchanged";
        return keyCode.GetVisitorId(out) ? out : "none";
    }
};

TEST_F(KeyCodeTest, AValidCodeIsStoredInUpperCaseAsAHundredBytesAndReadBack) {
    KeyCode keyCode;
    ASSERT_TRUE(keyCode.Init());
    ASSERT_TRUE(keyCode.SetKeyCode("c3de-z9999-zcamp-z4"));  // blanks and hyphens may stand between symbols
    EXPECT_EQ(Stored(), Record("C3DE-Z9999-ZCAMP-Z4"));
    EXPECT_FALSE(std::filesystem::exists("cam.cas.tmp"));
    EXPECT_EQ(Get(keyCode), "C3DE-Z9999-ZCAMP-Z4");

    KeyCode next;  // the next start of the client
    ASSERT_TRUE(next.Init());
    EXPECT_EQ(Get(next), "C3DE-Z9999-ZCAMP-Z4");
    EXPECT_EQ(Visitor(next), "E1780");  // 9999 in the code alphabet is 31^4 - 1
    EXPECT_FALSE(Campaign(next).empty());
    EXPECT_NE(Campaign(next), "none");
    EXPECT_NE(Campaign(next), "C3DE-Z9999-ZCAMP-Z4");  // decoded, not the code itself
}

TEST_F(KeyCodeTest, AnInvalidCodeIsRefusedWhileValidationIsOnAndLeavesTheFileAlone) {
    KeyCode keyCode;
    keyCode.Init();
    ASSERT_TRUE(keyCode.SetKeyCode(kDemoCode));
    for (const char* code : {"C3DEZCAMPZA", "AZBZP" /* another casino */, "", "hello"}) {
        EXPECT_FALSE(keyCode.SetKeyCode(code)) << code;
    }
    EXPECT_EQ(Stored(), Record(kDemoCode));
    EXPECT_EQ(Get(keyCode), kDemoCode);

    Configure(false, "", false);  // validation off: every code counts
    ASSERT_TRUE(keyCode.SetKeyCode("hello"));
    EXPECT_EQ(Stored(), Record("HELLO"));
    EXPECT_EQ(Campaign(keyCode), "HELLO");  // it decodes to nothing: the code itself
    EXPECT_EQ(Visitor(keyCode), "");
}

TEST_F(KeyCodeTest, TheFixedCodeIsTakenInAnyCaseWithoutValidation) {
    Configure(false, "Open-Sesame", true);
    KeyCode keyCode;
    keyCode.Init();
    ASSERT_TRUE(keyCode.SetKeyCode("oPEN-sESAME"));
    EXPECT_EQ(Get(keyCode), "OPEN-SESAME");
    EXPECT_EQ(Stored(), Record("OPEN-SESAME"));
    EXPECT_EQ(Campaign(keyCode), "none");  // validation is on and it decodes to nothing
    EXPECT_EQ(Visitor(keyCode), "");
}

TEST_F(KeyCodeTest, OnlyTheFirstHundredCharactersCount) {
    Configure(false, "", false);
    KeyCode keyCode;
    keyCode.Init();
    const std::string code = std::string(99, 'a') + "bcdefghijklmnopqrstuvwxyz" + std::string(26, 'q');
    ASSERT_EQ(code.size(), 150u);
    ASSERT_TRUE(keyCode.SetKeyCode(code));
    const std::string cut = std::string(99, 'A') + "B";
    EXPECT_EQ(Stored(), cut);  // no terminator: 100 bytes exactly
    KeyCode next;
    next.Init();
    EXPECT_EQ(Get(next), cut);

    // The fixed code is compared after the cut: one of 101 characters never matches.
    Configure(false, std::string(101, 'x'), true);
    KeyCode fixed;
    fixed.Init();
    EXPECT_FALSE(fixed.SetKeyCode(std::string(101, 'x')));
}

TEST_F(KeyCodeTest, WithoutAFileTheCodeIsAHundredBlanksUnlessItIsMandatory) {
    Configure(false, "", false);
    KeyCode keyCode;
    ASSERT_TRUE(keyCode.Init());
    EXPECT_EQ(Get(keyCode), std::string(100, ' '));
    EXPECT_EQ(Campaign(keyCode), std::string(100, ' '));
    EXPECT_FALSE(std::filesystem::exists("cam.cas"));  // nothing written

    Configure(false, "", true);
    KeyCode validating;
    validating.Init();
    EXPECT_EQ(Campaign(validating), "none");

    Configure(true, "", true);
    KeyCode mandatory;
    ASSERT_TRUE(mandatory.Init());
    EXPECT_EQ(Get(mandatory), "none");
    EXPECT_EQ(Campaign(mandatory), "none");
    EXPECT_EQ(Visitor(mandatory), "none");
}

TEST_F(KeyCodeTest, TheFileIsReadAsOneLineOfAtMostAHundredCharacters) {
    Configure(true, "", false);
    const struct {
        std::string file;
        std::string code;  // "none": no code
    } cases[] = {
        {Record("ABC"), "ABC"},
        {"ABC", "ABC"},                            // no padding
        {"abc", "abc"},                            // as stored
        {"ABC\nDEF", "ABC\n"},                     // one line, its line feed kept
        {std::string(120, 'K'), std::string(100, 'K')},
        {std::string(100, '\0'), ""},              // an empty code, stored
        {"", "none"},                              // nothing to read
    };
    for (const auto& c : cases) {
        testenv::WriteFile("cam.cas", c.file);
        KeyCode keyCode;
        keyCode.Init();
        EXPECT_EQ(Get(keyCode), c.code) << c.file;
    }
}

TEST_F(KeyCodeTest, AFailedWriteKeepsTheOldFileAndTheNewCodeInMemory) {
    KeyCode keyCode;
    keyCode.Init();
    ASSERT_TRUE(keyCode.SetKeyCode(kDemoCode));
    // The new file cannot be made beside the old one.
    const syscallfault::Ended ended = syscallfault::InChild(syscallfault::Creating(), EACCES, [&] {
        EXPECT_TRUE(keyCode.SetKeyCode(kDemoCodeWithVisitor));
        EXPECT_EQ(Get(keyCode), kDemoCodeWithVisitor);
        EXPECT_NE(testenv::ReadFile("logs/log.txt").find("common.keycode - ERROR Save: Unable to write cam.cas."),
                  std::string::npos)
            << testenv::ReadFile("logs/log.txt");
    });
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(Stored(), Record(kDemoCode));
}

}  // namespace
