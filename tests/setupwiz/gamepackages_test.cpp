// The game packages: read from "xrs/config_installer_gamepackages.xrs" with
// their display names in the current language, and the modules a package
// gives with the mandatory ones and the language's module.
#include "setupwiz/presentation/gamepackages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basekit/resources/stringlist.h"
#include "lobbykit/config/languagefiles.h"
#include "tests/support/testenv.h"

namespace {

using installer::GamePackages;
using Names = std::vector<std::string>;

// Each test writes its own package file, reads it through the one `packages` object and compares
// names and module lists exactly, order included. The language and the string table are
// process-wide, so SetUp sets both anew for each test; one test leaves the language at "de".
class GamePackagesTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        // The package file lies in this directory, relative to the working directory, so it must
        // exist before Write is called.
        std::filesystem::create_directories("xrs");
        common::LanguageIsoXrs::Instance().SetLanguageIso("en", false);
        auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
        // Two identifiers share the text "Table games" so that a test can have two packages of one
        // display name. CONST_PKG_UNKNOWN is left out on purpose: a test uses it as an identifier
        // without text.
        strings.SetString("CONST_PKG_TABLES", "Table games", "");
        strings.SetString("CONST_PKG_WHEEL", "Wheel only", "");
        strings.SetString("CONST_PKG_TWIN", "Table games", "");
    }
    void TearDown() override {
        // The string table is a shared instance, so texts left in it would still be there for the
        // next test in the same process.
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        FoundationTest::TearDown();
    }
    static void Write(const std::string& text) { testenv::WriteFile(GamePackages::kFileName, text); }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    // The closing line break makes the message match only up to its end, so a longer message that
    // merely starts the same does not count.
    static bool Logged(const std::string& line) {
        return Log().find("installer.gamepackages - ERROR " + line + "\n") != std::string::npos;
    }
    // Keeps the order of the packages, and keeps empty and repeated names, so the tests can see
    // both.
    static Names NamesOf(const GamePackages& packages) {
        Names names;
        for (const auto& package : packages.GetPackages()) names.push_back(package.GetName());
        return names;
    }
    GamePackages packages;
};

TEST_F(GamePackagesTest, GivesAPackagesModulesWithTheMandatoryOnesEachOnceAndTheLanguageModule) {
    Write("{ = GamePackages\n"
          " { = Mandatory\n  Module = Main\n  Module = Installer\n  Module = Main\n }\n"
          " { = GamePackage, CONST_PKG_TABLES\n  Module = Roulette\n  Module = Main\n  Module = Roulette\n }\n"
          " { = GamePackage, CONST_PKG_WHEEL\n  Module = Wheel\n }\n"
          "}\n");
    ASSERT_TRUE(packages.Init(GamePackages::kFileName));
    EXPECT_EQ(NamesOf(packages), (Names{"Table games", "Wheel only"}));
    // Roulette, Main, Roulette becomes Roulette, Main: the first place of a repeated module
    // counts, even before mandatory modules are added.
    EXPECT_EQ(packages.GetPackages()[0].GetModules(), (Names{"Roulette", "Main"}));
    // The package's own modules come first, then the mandatory ones it lacks (Main is there
    // already, so only Installer), then the language module.
    EXPECT_EQ(packages.GetModules("Table games", true), (Names{"Roulette", "Main", "Installer", "Lang_en"}));
    EXPECT_EQ(packages.GetModules("Wheel only", true), (Names{"Wheel", "Main", "Installer", "Lang_en"}));
    EXPECT_EQ(packages.GetModules("Wheel only", false), (Names{"Wheel"}));
    // No package of that name: nothing, not even the mandatory modules.
    EXPECT_EQ(packages.GetModules("Wheel", true), Names{});
    EXPECT_EQ(packages.GetModules("", true), Names{});
}

TEST_F(GamePackagesTest, TheFirstPackageOfANameWinsAndAnIdentifierWithoutTextGivesAnEmptyName) {
    Write("{ = GamePackages\n"
          " { = GamePackage, CONST_PKG_TABLES\n  Module = Roulette\n }\n"
          " { = GamePackage, CONST_PKG_UNKNOWN\n  Module = Poker\n }\n"
          " { = GamePackage, CONST_PKG_TWIN\n  Module = Blackjack\n }\n"
          "}\n");
    ASSERT_TRUE(packages.Init(GamePackages::kFileName));
    // The second "Table games" stays in the list, but a lookup by name gives the first one's
    // Roulette, not Blackjack.
    EXPECT_EQ(NamesOf(packages), (Names{"Table games", "", "Table games"}));
    // Without a "Mandatory" chunk only the language module is added.
    EXPECT_EQ(packages.GetModules("Table games", true), (Names{"Roulette", "Lang_en"}));
    // An empty name finds a package here because one has it; in the test above no package did, and
    // the same lookup gave nothing.
    EXPECT_EQ(packages.GetModules("", false), (Names{"Poker"}));
}

TEST_F(GamePackagesTest, TheLanguageModuleFollowsTheLanguageOfTheLastInit) {
    // The package lists Lang_de itself, so under "en" both language modules appear, and under "de"
    // the added one must not repeat it.
    Write("{ = GamePackages\n { = GamePackage, CONST_PKG_WHEEL\n  Module = Wheel\n  Module = Lang_de\n }\n}\n");
    ASSERT_TRUE(packages.Init(GamePackages::kFileName));
    EXPECT_EQ(packages.GetModules("Wheel only", true), (Names{"Wheel", "Lang_de", "Lang_en"}));
    common::LanguageIsoXrs::Instance().SetLanguageIso("de", false);
    // The file is read again after the switch; what GetModules gives between the two is not
    // tested.
    ASSERT_TRUE(packages.Init(GamePackages::kFileName));
    EXPECT_EQ(packages.GetModules("Wheel only", true), (Names{"Wheel", "Lang_de"}));
}

TEST_F(GamePackagesTest, FailuresAreLoggedAndKeepWhatWasReadBefore) {
    struct Case {
        const char* text;  // null: no file
        Names names;
        const char* error;
    };
    // The same object runs through the cases in this order. The fourth leaves "Wheel only" behind,
    // so the empty list expected from the fifth also shows that Init drops the packages of an
    // earlier read. The fourth is used again below by its index.
    const Case cases[] = {
        {nullptr, {}, "Init: Could not load file xrs/config_installer_gamepackages.xrs"},
        {"{ = Packages\n}\n", {}, "Init: Could not enter chunk \"GamePackages\""},
        {"{ = GamePackages\n { = Mandatory\n  Module\n }\n}\n", {}, "Init(): Failed to read module name"},
        {"{ = GamePackages\n { = GamePackage, CONST_PKG_WHEEL\n  Module = Wheel\n }\n { = GamePackage\n }\n}\n",
         {"Wheel only"},
         "GamePackage::Init: Failed to read package name"},
        {"{ = GamePackages\n { = GamePackage, CONST_PKG_WHEEL\n  Module\n }\n}\n", {},
         "GamePackage::Init: Failed to read module name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "no file");
        // Takes away the previous case's file, so that the case with null text really finds none;
        // removing a missing file is no error.
        std::filesystem::remove(GamePackages::kFileName);
        if (c.text) Write(c.text);
        EXPECT_FALSE(packages.Init(GamePackages::kFileName));
        EXPECT_EQ(NamesOf(packages), c.names);
        EXPECT_TRUE(Logged(c.error)) << Log();
    }
    // A package that fails is logged twice: by its own Init, checked in the cases, and by the Init
    // that reads the whole file.
    EXPECT_TRUE(Logged("Init: Failed to init package"));
    // A package read before the failure gives its modules, without the
    // language module that only a whole read adds.
    Write(cases[3].text);
    // Read again because the last case left no packages.
    EXPECT_FALSE(packages.Init(GamePackages::kFileName));
    EXPECT_EQ(packages.GetModules("Wheel only", true), (Names{"Wheel"}));
}

}  // namespace
