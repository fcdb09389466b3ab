// The demo kit as the installer reads it: every text identifier the
// installer and its pages ask for has a text in the string files the
// installer loads, in every language the kit offers; every offered
// language has its files and its module, and every game package's modules
// are modules of the demo releases.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "basekit/resources/languagehandler.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/config/languagefiles.h"
#include "lobbykit/format/dberrormessage.h"
#include "lobbyrun/tasks/dynamicresourcestrings.h"
#include "setupwiz/presentation/gamepackages.h"
#include "tests/lobbykit/soundtest.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = CASINO_SOURCE_DIR;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words that follow each occurrence of the lead in the text (letters,
// digits and '_').
std::vector<std::string> WordsAfter(const std::string& text, const std::string& lead) {
    std::vector<std::string> words;
    for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
        size_t end = at + lead.size();
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        if (end > at + lead.size()) words.push_back(text.substr(at + lead.size(), end - at - lead.size()));
    }
    return words;
}

// Every quoted text identifier ("CONST_...", "STR_...") in the installer's
// code, and the package names of the kit's package file.
std::set<std::string> AskedIdentifiers() {
    std::set<std::string> ids;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "setupwiz")) {
        if (!entry.is_regular_file() || (entry.path().extension() != ".cpp" && entry.path().extension() != ".h")) {
            continue;
        }
        const std::string text = Slurp(entry.path());
        for (const char* prefix : {"CONST_", "STR_"}) {
            for (const std::string& rest : WordsAfter(text, std::string("\"") + prefix)) {
                // Only a whole literal is an identifier.
                if (text.find(std::string("\"") + prefix + rest + "\"") != std::string::npos) ids.insert(prefix + rest);
            }
        }
    }
    // Handed on as the identifier itself, not looked up.
    ids.erase("CONST_STR_WICKET_LICENSE_UC");
    for (const std::string& id :
         WordsAfter(Slurp(kSource / "demo/brand/xrs/config_installer_gamepackages.xrs"), "{ = GamePackage, ")) {
        ids.insert(id);
    }
    return ids;
}

// The modules of the demo releases.
std::set<std::string> ReleaseModules() {
    const std::vector<std::string> names = WordsAfter(Slurp(kSource / "demo/packer/modules.lst"), "{ = module, ");
    return std::set<std::string>(names.begin(), names.end());
}

class DemoKitTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        soundtest::CopyBrandKit();
        common::LanguagesXrs::Instance().Reload();
    }
    void TearDown() override {
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        common::LanguageIsoXrs::Instance().SetLanguageIso("en", false);
        LanguageHandler::Instance().SetCurrentLanguage("en");
        FoundationTest::TearDown();
    }
    // The installer's string files of the language, as it loads them.
    static void LoadInstallerStrings(const std::string& iso) {
        common::LanguageIsoXrs::Instance().SetLanguageIso(iso, false);
        LanguageHandler::Instance().SetCurrentLanguage(iso);
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        for (const char* file : {"xrs/string_gui.xrs", "xrs/string_customer.xrs", "xrs/string_language.xrs"}) {
            lobbyrun::DynamicResourceStrings::LoadStringFile(LanguageHandler::Instance().GetLanguageFilename(file));
        }
    }
    static std::vector<std::string> OfferedIsoCodes() {
        std::vector<std::string> codes;
        common::LanguagesXrs& languages = common::LanguagesXrs::Instance();
        for (const std::string& name : languages.GetLanguages()) codes.push_back(languages.GetIsoLanguage(name));
        return codes;
    }
};

TEST_F(DemoKitTest, EveryTextTheInstallerAsksForHasItsTextInEveryOfferedLanguage) {
    const std::set<std::string> ids = AskedIdentifiers();
    // The walk finds the pages' identifiers (a sample of each page).
    for (const char* id : {"CONST_KEYCODE_ERROR_MESSAGE", "CONST_NEWPLAYER_VERFIED_PASSWORD_DOES_NOT_MATCH_PASSWORD",
                           "CONST_PLAYERINFO_NO_COUNTRY", "CONST_FINISH_DONE", "CONST_MAIN_UNABLE_TO_DOWNLOAD",
                           "CONST_PACKAGE_WHEEL"}) {
        EXPECT_EQ(ids.count(id), 1u) << id;
    }
    const std::vector<std::string> languages = OfferedIsoCodes();
    ASSERT_FALSE(languages.empty());
    for (const std::string& iso : languages) {
        SCOPED_TRACE(iso);
        LoadInstallerStrings(iso);
        for (const std::string& id : ids) {
            EXPECT_FALSE(ResourceStrings::StringListManager::GetSharedInstance().GetString(id, "").empty())
                << id << " has no text";
        }
    }
}

TEST_F(DemoKitTest, ATakenUserNameSaysThatTheNameIsTaken) {
    LoadInstallerStrings("en");
    const std::string text = common::GetDBErrorMessage(24101, "alice7", nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(text.rfind("The user name alice7 is taken. How about alice7", 0), 0u) << text;
}

TEST_F(DemoKitTest, OffersOnlyLanguagesAndPackagesTheKitHas) {
    const std::set<std::string> modules = ReleaseModules();
    ASSERT_EQ(modules.count("Wheel"), 1u);
    for (const std::string& iso : OfferedIsoCodes()) {
        SCOPED_TRACE(iso);
        for (const char* file : {"string_gui.xrs", "string_language.xrs", "config_product_id.xrs"}) {
            EXPECT_TRUE(fs::exists(kSource / "demo/brand/language" / ("_" + iso) / "xrs" / file)) << file;
        }
        EXPECT_EQ(modules.count("Lang_" + iso), 1u) << "no language module";
    }
    LoadInstallerStrings("en");
    installer::GamePackages packages;
    ASSERT_TRUE(packages.Init(installer::GamePackages::kFileName));
    ASSERT_FALSE(packages.GetPackages().empty());
    for (const auto& package : packages.GetPackages()) {
        SCOPED_TRACE(package.GetName());
        EXPECT_FALSE(package.GetName().empty());
        const std::vector<std::string> chosen = packages.GetModules(package.GetName(), true);
        ASSERT_FALSE(chosen.empty());
        for (const std::string& module : chosen) EXPECT_EQ(modules.count(module), 1u) << module << " is no module";
    }
}

}  // namespace
