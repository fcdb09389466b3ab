/*
 * Tests how the game catalogue is put together from the module states, games.xrs, the order file
 * and the jackpot file, with or without a module list. The fixture writes these four files, and a
 * test may replace or remove some of them before it calls ReadGames, which does all the reading.
 * The results are then checked through the sorted list of names and through single descriptors
 * found by name. Module states and display strings live in shared instances, so they are not tied
 * to one CGames object.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "basekit/resources/stringlist.h"
#include "common/update/games.h"
#include "common/update/modstatus.h"
#include "common/update/modulehandler.h"
#include "tests/common/inchild.h"
#include "tests/common/testtable.h"

namespace {

// Three games with less and less detail: Poker fills nearly every field and has a flash chunk,
// Slots has a web chunk, and Extra has just a name. Poker also carries the edge cases: a module
// name that is too long, a show name that is a string id, and a join_root_resource with one text
// instead of two.
const char* const kGames =
    "{ = Game\n"
    "  name = Poker\n"
    "  module = poker_module_name_that_is_longer_than_fifty_characters_x\n"
    "  id = 7\n"
    "  respath = res\\poker\n"
    "  Description = \"Texas hold'em\"\n"
    "  Showname = STR_POKER\n"
    "  ShowInPracticeMode = FALSE\n"
    "  gametype = TABLEGAME\n"
    "  tabletype = 1\n"
    "  seats = 9\n"
    "  maxrooms = 4\n"
    "  { = game_selection\n"
    "    { = multiplay_view\n"
    "      join_resource = join.xrs, JoinDialog\n"
    "      join_root_resource = root.xrs\n"
    "    }\n"
    "  }\n"
    "  { = game_preview\n"
    "    promo_image1 = promo.png, 1, 2, 3, 4\n"
    "    promo_text = \"Play now\"\n"
    "  }\n"
    "  { = flash\n"
    "    server = flash.example, 843, x\n"
    "    background = 1, 2, 3, 4\n"
    "  }\n"
    "}\n"
    "{ = Game\n"
    "  name = Slots\n"
    "  Showname = \"Lucky Slots\"\n"
    "  { = web\n"
    "    gameName = slots\n"
    "    vendorId = v1\n"
    "  }\n"
    "}\n"
    "{ = Game\n"
    "  name = Extra\n"
    "}\n";

// Unknown and Missing match no game from the other files, so they show that such names use up no
// position. Slots is listed in two categories, which shows which listing counts.
const char* const kOrder =
    "{ = GameOrder\n"
    "  Category = Cards\n"
    "  Game = Poker\n"
    "  Game = Unknown\n"
    "  Game = Slots\n"
    "}\n"
    "{ = GameOrder\n"
    "  Category = Machines\n"
    "  Game = Slots\n"
    "  Game = Extra\n"
    "}\n"
    "{ = DownloadOrder\n"
    "  Game = Missing\n"
    "  Game = Slots\n"
    "  Game = Poker\n"
    "}\n";

// Only the first line is usable: the second lacks its third value and the last names a game that
// does not exist.
const char* const kJackpots =
    "{ = Jackpots\n"
    "  Jackpot = Poker, \"bad beat\", 1000\n"
    "  Jackpot = Poker, only two\n"
    "  Jackpot = Nobody, x, y\n"
    "}\n";

class GamesTest : public CommonTest {
protected:
    void SetUp() override {
        CommonTest::SetUp();
        // mkdir fails if xrs is already there, so every test must start in a directory without it.
        ASSERT_EQ(mkdir("xrs", 0700), 0);
        testenv::WriteFile("games.xrs", kGames);
        testenv::WriteFile("xrs/config_game_order.xrs", kOrder);
        testenv::WriteFile("xrs/config_jackpots.xrs", kJackpots);
        // Extra is absent here, while Gone and Install appear in neither games.xrs nor the order
        // file. The differences between the sources show which one brings a game in or drops it.
        testenv::WriteFile("modstatus.lst",
                           "modstatus = Main, 1\nmodstatus = Poker, 1\nmodstatus = Slots, 0\n"
                           "modstatus = Gone, 1\nmodstatus = Install, 1\n");
    }
    // Keeps the order of the catalogue, so comparing the result checks the sorting as well as the
    // selection.
    static std::vector<std::string> Names(const CGames& games) {
        std::vector<std::string> names;
        for (const auto& game : games.GetGames()) names.push_back(game->GetModName());
        return names;
    }
};

TEST_F(GamesTest, WithoutModuleListTheCatalogueShowsOrderedInstalledGames) {
    InChild([] {
        // Gives the id STR_POKER a text, which is what Poker's show name must turn into.
        ResourceStrings::StringListManager::GetSharedInstance().SetString("STR_POKER", "Poker Deluxe", "");
        // The language passed here appears in the catalogue as Lang_de, a name none of the input
        // files contains.
        CGames games("de");
        EXPECT_EQ(games.ReadGames(nullptr, 0), 1);
        // "Gone" and "Install" are in no order chunk; the kept names
        // stay; "Extra" comes from games.xrs alone. Games without a
        // download order come first.
        EXPECT_EQ(Names(games), (std::vector<std::string>{"Extra", "Lang_de", "Main", "Slots", "Poker"}));
        const GamestxtCFVModule* poker = games.Find("Poker");
        ASSERT_NE(poker, nullptr);
        // The name in games.xrs has 56 characters; the first 50 are kept.
        EXPECT_STREQ(poker->GetDllmodule(), "poker_module_name_that_is_longer_than_fifty_charac");
        EXPECT_EQ(poker->GetGameid(), 7);
        EXPECT_STREQ(poker->GetRespath(), "res\\poker");
        EXPECT_STREQ(poker->GetModDesc(), "Texas hold'em");
        EXPECT_STREQ(poker->GetShowName(), "Poker Deluxe");
        EXPECT_FALSE(poker->get_show_in_practice_mode());
        EXPECT_EQ(poker->GetGameType(), GamestxtCFVModule::GAMETYPE_TABLEGAME);
        EXPECT_EQ(poker->GetTableType(), TABLETYPE_CASH);
        EXPECT_EQ(poker->GetSeats(), 9);
        EXPECT_EQ(poker->GetMaxNumberOfRooms(), 4);
        EXPECT_EQ(poker->GetMultiJoinRes(), GamestxtCFVModule::ResPair("join.xrs", "JoinDialog"));
        // A resource item without its second text is not taken.
        EXPECT_EQ(poker->GetMultiJoinRootRes(), GamestxtCFVModule::ResPair());
        EXPECT_EQ(poker->GetPromoClip1().image, "promo.png");
        // Of the numbers 1, 2, 3, 4 after the image name, the second is read back from position
        // and the third from last, so the list is split over two arrays.
        EXPECT_EQ(poker->GetPromoClip1().position[2][1], 2);
        EXPECT_EQ(poker->GetPromoClip1().last[0], 3);
        EXPECT_STREQ(poker->GetPromoText(), "Play now");
        ASSERT_TRUE(poker->IsFlashGame());
        EXPECT_EQ(poker->GetFlashInfo().serverHost, "flash.example");
        EXPECT_EQ(poker->GetFlashInfo().serverPort, 843);
        EXPECT_EQ(poker->GetFlashInfo().background, 0x04010203u);
        EXPECT_FALSE(poker->IsWebGame());
        // Listed in one chunk only, and second among the existing
        // names of the download order.
        EXPECT_STREQ(poker->GetCategory(), "Cards");
        EXPECT_EQ(poker->GetGameIndex(), 1);
        EXPECT_EQ(poker->GetOrder(), 2);
        // The jackpot line with only two values is skipped without harming the complete one. The
        // amount stays text.
        ASSERT_EQ(poker->GetJackpots().size(), 1u);
        EXPECT_EQ(poker->GetJackpots()[0].first, "bad beat");
        EXPECT_EQ(poker->GetJackpots()[0].second, "1000");

        const GamestxtCFVModule* slots = games.Find("Slots");
        ASSERT_NE(slots, nullptr);
        // The last listing wins; an unknown show name shows as it stands.
        EXPECT_STREQ(slots->GetCategory(), "Machines");
        // The index counts the listings of known games from 1 across all chunks: Poker 1, Slots 2,
        // Slots again 3, Extra 4. Unknown gets no number, and the later 3 replaces the 2.
        EXPECT_EQ(slots->GetGameIndex(), 3);
        EXPECT_EQ(slots->GetOrder(), 1);
        EXPECT_STREQ(slots->GetShowName(), "Lucky Slots");
        EXPECT_TRUE(slots->get_show_in_practice_mode());
        ASSERT_TRUE(slots->IsWebGame());
        EXPECT_EQ(slots->GetWebInfo().gameName, "slots");
        EXPECT_EQ(slots->GetWebInfo().vendorId, "v1");
        // Repeated listings stay in this list, so a game's index is its position here, counted
        // from 1.
        EXPECT_EQ(games.GetGameOrder(), (std::vector<std::string>{"Poker", "Slots", "Slots", "Extra"}));
    });
}

TEST_F(GamesTest, WithModuleListOnlyItsGamesComeWithTheirFiles) {
    for (int dropUnpacked : {1, 0}) {
        SCOPED_TRACE(dropUnpacked);
        InChild([dropUnpacked] {
            CFVModuleHandler modules;
            // The fifth argument comes back as the packed size and the last one as the forced
            // download flag, which is set for Main alone.
            ASSERT_EQ(modules.AddModule("Main", "Main program", "c", "main.wpk", 10, 1, 1, 1), 1);
            ASSERT_EQ(modules.AddModule("Poker", "", "c", "poker.wpk", 20, 2, 1, 0), 1);
            ASSERT_EQ(modules.AddModule("Slots", "Slot machines", "c", "", 0, 0, 1, 0), 1);
            ASSERT_EQ(modules.AddModule("Roulette", "", "c", "roulette.wpk", 0, 0, 1, 0), 1);
            ASSERT_EQ(modules.AddModule("Install", "", "c", "install.wpk", 0, 0, 1, 0), 1);
            // Shared has 2 where the games have 1. It supplies a file but does not become a
            // catalogue entry itself.
            ASSERT_EQ(modules.AddModule("Shared", "", "c", "", 0, 0, 2, 0), 1);
            // The numbers differ so that a mixed-up field would show: 11 returns as the normal CRC
            // and 14 as the packed size, and for the shared file 21 and 23 return as its two CRCs.
            ASSERT_EQ(modules.AddNormalFile("Poker", 1, "poker.dll", 1, 11, 1, 12, 1, "poker.dll.wpk", 1, 13, 1, 14),
                      1);
            ASSERT_EQ(modules.AddNormalFile("Shared", 1, "cards.xrs", 1, 21, 1, 22, 1, "cards.xrs.wpk", 1, 23, 1, 24),
                      1);
            // Poker refers to the file by name only; its details have to be found in the entry
            // made for Shared.
            ASSERT_EQ(modules.AddIndirectFile("Poker", "cards.xrs"), 1);
            // Install and Extra are listed here, so their absence from the catalogue cannot come
            // from the order file. There is no DownloadOrder chunk either, so no game gets a place
            // from one.
            testenv::WriteFile("xrs/config_game_order.xrs",
                               "{ = GameOrder\n Game = Poker\n Game = Slots\n Game = Roulette\n"
                               " Game = Extra\n Game = Install\n}\n");

            CGames games("en");
            games.ReadGames(&modules, dropUnpacked);
            // "Roulette" is new to the table: dirty, and in the catalogue;
            // "Gone" is not in the list, "Extra" only in games.xrs.
            EXPECT_EQ(CNDRXModStatus::Instance().GetFlagForThisModule("Roulette"), GAME_DIRTY);
            // The flag affects only Slots, whose packed file name is empty and whose stored state
            // is 0.
            std::vector<std::string> wanted = {"Main", "Poker", "Roulette"};
            if (!dropUnpacked) wanted = {"Main", "Poker", "Roulette", "Slots"};
            EXPECT_EQ(Names(games), wanted);
            const GamestxtCFVModule* main = games.Find("Main");
            EXPECT_STREQ(main->GetModPackedFileName(), "main.wpk");
            EXPECT_STREQ(main->GetModDesc(), "Main program");
            EXPECT_EQ(main->GetModForceDownload(), 1);
            const GamestxtCFVModule* poker = games.Find("Poker");
            EXPECT_EQ(poker->GetModPackedFileSize(), 20);
            ASSERT_EQ(poker->normalItems.GetCount(), 1);
            const SFVersionDownloadItem* file = poker->normalItems.GetAt(0);
            EXPECT_STREQ(file->GetNormalFileName(), "poker.dll");
            // The local destination gets the download folder in front, while the remote name stays
            // as it was declared.
            EXPECT_STREQ(file->GetDestinationPackedFileName(), "download\\poker.dll.wpk");
            EXPECT_EQ(file->normalCRC, 11);
            EXPECT_EQ(file->packedSize, 14);
            ASSERT_EQ(poker->indirectItems.GetCount(), 1);
            const SFVersionDownloadItem* shared = poker->indirectItems.GetAt(0);
            EXPECT_STREQ(shared->GetRemotePackedFileName(), "cards.xrs.wpk");
            EXPECT_EQ(shared->normalCRC, 21);
            EXPECT_EQ(shared->packedCRC, 23);
        });
    }
}

TEST_F(GamesTest, MissingResourceFilesAreLoggedAndSkipped) {
    InChild([this] {
        ASSERT_EQ(remove("games.xrs"), 0);
        ASSERT_EQ(remove("xrs/config_game_order.xrs"), 0);
        // This file can still be loaded but lacks its chunk, so it takes a different error path
        // from the two removed files.
        testenv::WriteFile("xrs/config_jackpots.xrs", "{ = Other\n}\n");
        CGames games("en");
        // Extra disappears because games.xrs was its only source, while Gone and Install, dropped
        // in the first test, now stay.
        games.ReadGames(nullptr, 0);
        // Nothing is dropped without an order file.
        EXPECT_EQ(Names(games), (std::vector<std::string>{"Gone", "Install", "Lang_en", "Main", "Poker", "Slots"}));
        EXPECT_TRUE(Logged("CGames::AddGameInfo: Could not Load games.xrs"));
        // The log shows the path with a backslash, although the test itself uses a forward slash.
        EXPECT_TRUE(Logged("CGames::ReadGameOrder: Could not Load xrs\\config_game_order.xrs"));
        EXPECT_TRUE(Logged("CGames::ReadJackpots: Could not find chunk jackpots in xrs\\config_jackpots.xrs"));
    });
}

}  // namespace
