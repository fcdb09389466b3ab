// The language files: the offered languages, the chosen language written in
// the scrambled form, and the product id with the notice of a language
// version that is gone, shown by the message box on the GUI test bench.
#include "lobbykit/config/languagefiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"
#include "basekit/resources/languagehandler.h"
#include "lobbykit/dialogs/messagedialog.h"
#include "tests/lobbykit/languagepeer.h"
#include "tests/lobbykit/soundtest.h"
#include "tests/support/guibench.h"
#include "tests/support/syscallfault.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;
using common::LanguageIsoXrs;
using common::LanguagesXrs;
using common::ProductIdXrs;

class LanguageFilesTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        fs::create_directories("xrs");
    }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    static bool Logged(const std::string& line) { return Log().find(line + "\n") != std::string::npos; }
};

TEST_F(LanguageFilesTest, LanguagesByNameInByteOrderTheFirstCodeOfANameWinning) {
    testenv::WriteFile("xrs/config_languages.xrs",
                       "{ = Languages\n"
                       " Language = english, en\n"
                       " ; a comment\n"
                       " Language = Deutsch, de\n"
                       " Language = English, uk\n"
                       " Language = Deutsch, at\n"     // the name has its code already
                       " Language = Halb\n"            // no code: passed over
                       " Other = Francais, fr\n"
                       " Language = Allemand, de\n"
                       " Language = Liste, {de, at}\n"   // a list is no code: passed over
                       " Language = {a, b}, fr\n"        // nor a name
                       "}\n");
    LanguagesXrs languages;
    EXPECT_EQ(languages.GetLanguages(), (std::vector<std::string>{"Allemand", "Deutsch", "English", "english"}));
    EXPECT_EQ(languages.GetIsoLanguage("Deutsch"), "de");
    EXPECT_EQ(languages.GetIsoLanguage("english"), "en");
    EXPECT_EQ(languages.GetIsoLanguage("Halb"), "");
    EXPECT_EQ(languages.GetIsoLanguage("Francais"), "");
    EXPECT_EQ(languages.GetLanguage("de"), "Allemand");  // the first in byte order
    EXPECT_EQ(languages.GetLanguage("uk"), "English");
    EXPECT_EQ(languages.GetLanguage("at"), "");
    EXPECT_EQ(languages.GetLanguage("fr"), "");
}

TEST_F(LanguageFilesTest, AFailedLoadIsLoggedAndTriedAgain) {
    LanguagesXrs languages;
    EXPECT_TRUE(languages.GetLanguages().empty());
    EXPECT_TRUE(Logged("common.languagesxrs - ERROR LanguagesXrs::Load(): Failed to load (xrs/config_languages.xrs)"))
        << Log();
    testenv::WriteFile("xrs/config_languages.xrs", "{ = Other\n}\n");
    EXPECT_EQ(languages.GetLanguage("en"), "");
    EXPECT_TRUE(Logged("common.languagesxrs - ERROR LanguagesXrs::Load: unable to enter chunk (Languages)")) << Log();
    testenv::WriteFile("xrs/config_languages.xrs", "{ = Languages\n Language = English, en\n}\n");
    EXPECT_EQ(languages.GetLanguage("en"), "English");

    LanguageIsoXrs iso;
    EXPECT_EQ(iso.GetLanguageIso(), "");
    EXPECT_TRUE(
        Logged("common.languageisoxrs - ERROR LanguageIsoXrs::Load(): Failed to load (xrs/config_language_iso.xrs)"))
        << Log();
    testenv::WriteFile("xrs/config_language_iso.xrs", "{ = LanguageIso\n LANGUAGE = en\n}\n");
    EXPECT_EQ(iso.GetLanguageIso(), "");
    EXPECT_TRUE(Logged("common.languageisoxrs - ERROR LanguageIsoXrs::Load: Unable to retrieve item(LANGUAGE_ISO)"))
        << Log();
    // A list where the code stands is no code: written back, it would read
    // as another value.
    testenv::WriteFile("xrs/config_language_iso.xrs", "{ = LanguageIso\n LANGUAGE_ISO = {en, Le}\n}\n");
    LanguageIsoXrs listed;
    EXPECT_EQ(listed.GetLanguageIso(), "");
    EXPECT_EQ(testenv::Count(Log(), "Unable to retrieve item(LANGUAGE_ISO)"), 2u) << Log();
}

TEST_F(LanguageFilesTest, TheChosenLanguageIsWrittenScrambledAndReadBack) {
    soundtest::CopyBrandKit();
    LanguageIsoXrs iso;
    EXPECT_EQ(iso.GetLanguageIso(), "en");  // the kit's plain file

    ASSERT_TRUE(iso.SetLanguageIso("en", true));
    EXPECT_FALSE(iso.IsLanguageChanged());
    fs::permissions(LanguageIsoXrs::kFileName, fs::perms::owner_read);  // read-only: cleared first
    ASSERT_TRUE(iso.SetLanguageIso("de", true));
    EXPECT_TRUE(iso.IsLanguageChanged());
    EXPECT_EQ(iso.GetLanguageIso(), "de");

    // The container's text and the marker, each byte combined with the
    // foundation's scramble byte.
    std::string expected = "{ = LanguageIso\n LANGUAGE_ISO = de\n}\nXICRYPTEDFILE";
    for (char& c : expected) c = static_cast<char>(c ^ 0xA7);
    const std::string stored = testenv::ReadFile(LanguageIsoXrs::kFileName);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(xIsCrypt(stored.data(), stored.size()), 1);
    EXPECT_FALSE(fs::exists(std::string(LanguageIsoXrs::kFileName) + ".tmp"));
    LanguageIsoXrs next;
    EXPECT_EQ(next.GetLanguageIso(), "de");

    // Without saving only the code in memory changes.
    ASSERT_TRUE(iso.SetLanguageIso("fr", false));
    EXPECT_TRUE(iso.IsLanguageChanged());
    EXPECT_EQ(iso.GetLanguageIso(), "fr");
    EXPECT_EQ(testenv::ReadFile(LanguageIsoXrs::kFileName), expected);
    EXPECT_FALSE(iso.SetLanguageIso("", true));
    EXPECT_EQ(iso.GetLanguageIso(), "fr");
}

TEST_F(LanguageFilesTest, ACodeSetBeforeTheFirstReadIsNotReadOver) {
    testenv::WriteFile("xrs/config_language_iso.xrs", "{ = LanguageIso\n LANGUAGE_ISO = en\n}\n");
    LanguageIsoXrs iso;
    ASSERT_TRUE(iso.SetLanguageIso("de", false));
    EXPECT_TRUE(iso.IsLanguageChanged());  // compared with the file's code
    EXPECT_EQ(iso.GetLanguageIso(), "de");
    LanguageIsoXrs same;
    ASSERT_TRUE(same.SetLanguageIso("en", false));
    EXPECT_FALSE(same.IsLanguageChanged());
}

TEST_F(LanguageFilesTest, AFailedWriteLeavesTheOldFile) {
    const std::string old = "{ = LanguageIso\n LANGUAGE_ISO = en\n}\n";
    testenv::WriteFile(LanguageIsoXrs::kFileName, old);
    // The new file cannot be made beside the old one.
    const syscallfault::Ended ended = syscallfault::InChild(syscallfault::Creating(), EACCES, [&] {
        LanguageIsoXrs iso;
        EXPECT_FALSE(iso.SetLanguageIso("de", true));
        EXPECT_TRUE(Logged("common.languageisoxrs - ERROR CryptFile(): file.Open returned error.")) << Log();
    });
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(testenv::ReadFile(LanguageIsoXrs::kFileName), old);
}

// The product id of the English version of the kit, and its notice.
class ProductIdTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        soundtest::CopyBrandKit();
        LanguageHandlerTestPeer::Reset(LanguageHandler::Instance());
        LanguageHandler::Instance().SetCurrentLanguage("en");
    }
    void TearDown() override {
        LanguageHandlerTestPeer::Reset(LanguageHandler::Instance());
        GuiBenchTest::TearDown();
    }
    CDialog* Box() {
        for (CWindowBase* window : Manager().GetWindowList()) {
            if (auto* dialog = dynamic_cast<CDialog*>(window)) return dialog;
        }
        return nullptr;
    }
    std::vector<std::string> Closed() {
        std::vector<std::string> out;
        for (const std::string& line : TakePublished()) {
            if (line.rfind(ProductIdXrs::kClosedMessage, 0) == 0) out.push_back(line);
        }
        return out;
    }
    size_t Count(const std::string& line) const {
        const std::string log = LogText();
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }
    static constexpr const char* kEnglishFile = "language/_en/xrs/config_product_id.xrs";
};

TEST_F(ProductIdTest, TheLanguageCopyGivesTheProductId) {
    ProductIdXrs productId;
    EXPECT_EQ(productId.GetProductId(), "1001");
    EXPECT_FALSE(productId.GetlanguagemessageDialog_show());
    EXPECT_EQ(Box(), nullptr);
    // Read once: a changed file is read again only after Reload.
    testenv::WriteFile(kEnglishFile, "{ = ProductId\n PRODUCT_ID = 2002\n}\n");
    EXPECT_EQ(productId.GetProductId(), "1001");
    productId.Reload();
    EXPECT_EQ(productId.GetProductId(), "2002");
}

TEST_F(ProductIdTest, AGoneLanguageVersionShowsTheNoticeAtEveryLoad) {
    const std::string kept = testenv::ReadFile(kEnglishFile);
    fs::remove(kEnglishFile);
    fs::remove("xrs/config_product_id.xrs");
    Render::Instance().EnableFlipScreen(false);
    ProductIdXrs productId;
    TakePublished();

    EXPECT_EQ(productId.GetProductId(), "");
    EXPECT_TRUE(productId.GetlanguagemessageDialog_show());
    EXPECT_TRUE(Render::Instance().IsFlipEnabled());
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->GetID(), common::MessageDialog::kWindow);
    EXPECT_EQ(Count("common.productidxrs - ERROR ProductIdXrs::Load(): Failed to load (xrs/config_product_id.xrs)\n"),
              1u);

    // The box as the player sees it: its title and a text of several lines,
    // one OK button.
    constexpr int kX = 220, kY = 210;
    constexpr uint32_t kTitleBar = 0xFF141A2C, kBackground = 0xFF364268, kGreen = 0xFF288C3C;
    Redraw();
    const testenv::Picture back = Back();
    const render::Rectangle<int> title = InkBox(back, render::Rectangle<int>(kX, kY, 360, 32), kTitleBar);
    EXPECT_GT(title.width, 60);
    const render::Rectangle<int> text = InkBox(back, render::Rectangle<int>(kX + 80, kY + 40, 278, 92), kBackground);
    EXPECT_GT(text.height, 40);  // several lines
    EXPECT_EQ(back.At(kX + 180, kY + 151), kGreen);  // OK
    EXPECT_EQ(back.At(kX + 72, kY + 138), kBackground);  // no Yes

    // A second load while the box is open shows no second box.
    EXPECT_EQ(productId.GetProductId(), "");
    EXPECT_NE(LogText().find("common.messagedialog - ERROR Show: Message box is already showing.\n"),
              std::string::npos);
    EXPECT_EQ(Count("ProductIdXrs::Load(): Failed to load"), 2u);

    MoveTo(kX + 180, kY + 151);
    LeftDown(kX + 180, kY + 151);
    LeftUp(kX + 180, kY + 151);
    EXPECT_EQ(Closed(), (std::vector<std::string>{"ConnectingView.UnableToConnectDialogClosed OK"}));
    EXPECT_EQ(Box(), nullptr);

    // Every load shows it again while the file is missing.
    EXPECT_EQ(productId.GetProductId(), "");
    EXPECT_NE(Box(), nullptr);
    soundtest::Deliver("MessageDialog.Button.Ok", {});
    EXPECT_EQ(Box(), nullptr);

    testenv::WriteFile(kEnglishFile, kept);
    EXPECT_EQ(productId.GetProductId(), "1001");
    EXPECT_EQ(Box(), nullptr);
}

}  // namespace
