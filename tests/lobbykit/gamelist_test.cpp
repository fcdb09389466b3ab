// The game list on catalogue, status and limit files written by the tests.
// The module statuses are read once per process, so each test runs in a
// child process of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "lobbykit/business/gamelist.h"
#include "tests/common/inchild.h"
#include "tests/support/testenv.h"

namespace {

using common::GameList;

// Game = name, module, id, limit path.
std::string Game(const char* name, const char* module, long id, const char* limits) {
    return std::string("{ = Game\n  name = ") + name + "\n  module = " + module + "\n  id = " + std::to_string(id) +
           "\n  limitpath = \"" + limits + "\"\n}\n";
}

// The items must end in a line feed, because the closing brace of the inner chunk follows them
// directly. The test of broken files leaves out one or the other of these two chunk levels.
std::string Limits(const std::string& items) { return "{ = Data\n { = OfflineLimits\n" + items + " }\n}\n"; }

class GameListTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        // mkdir also fails when the directory exists, so each test needs a working directory of
        // its own that is still empty here.
        ASSERT_EQ(mkdir("xrs", 0700), 0);
        ASSERT_EQ(mkdir("limits", 0700), 0);
        testenv::WriteFile("modstatus.lst",
                           "modstatus = Roulette, 1\nmodstatus = Blackjack, 1\nmodstatus = Baccarat, 1\n"
                           "modstatus = Poker, 1\nmodstatus = Keno, 1\nmodstatus = Fruit, 1\nmodstatus = Zero, 1\n"
                           "modstatus = Lower, 1\n");
        // Display order (game index): Roulette 1 ... Lower 8; the games
        // file lists them in another order.
        testenv::WriteFile("games.xrs", Game("Fruit", "fruit.so", 20, "limits/good.xrs") +
                                            Game("Baccarat", "baccarat.so", 10, "limits/second.xrs") +
                                            Game("Roulette", "roulette.so", 3, "limits/short.xrs") +
                                            Game("Blackjack", "blackjack.so", 10, "limits/good.xrs") +
                                            Game("Poker", "poker.so", 4, "") +
                                            Game("Keno", "keno.so", 6, "limits/none.xrs") +
                                            Game("Zero", "zero.so", 0, "limits/good.xrs") +
                                            Game("Lower", "lower.so", 30, "limits/good.xrs"));
        // The index runs on across the three chunks, so Fruit is 6, Zero 7 and Lower 8. Lower
        // stands under a category that differs from the first only in case.
        testenv::WriteFile("xrs/config_game_order.xrs",
                           "{ = GameOrder\n  Category = TABLEGAMES\n  Game = Roulette\n  Game = Blackjack\n"
                           "  Game = Baccarat\n  Game = Poker\n  Game = Keno\n}\n"
                           "{ = GameOrder\n  Category = SLOTS\n  Game = Fruit\n  Game = Zero\n}\n"
                           "{ = GameOrder\n  Category = tablegames\n  Game = Lower\n}\n");
        // The good and second files differ in every value, so a result shows which of the two
        // games with id 10 supplied it. No file is written for Keno's path, limits/none.xrs.
        testenv::WriteFile("limits/good.xrs", Limits("minBet = 5\nmaxBet = 500\ntimeLimit = 60\n"));
        testenv::WriteFile("limits/second.xrs", Limits("minBet = 7\nmaxBet = 700\ntimeLimit = 70\n"));
        testenv::WriteFile("limits/short.xrs", Limits("minBet = 2\nmaxBet = 200\n"));
    }
    // Searches the whole log as plain text, so a message from any earlier step of the same test
    // counts too.
    static bool Logged(const std::string& text) {
        return testenv::ReadFile("logs/log.txt").find(text) != std::string::npos;
    }
    static std::vector<long> Ids(const GameList& list) {
        std::vector<long> ids;
        for (const GamestxtCFVModule* game : list.GetGames()) ids.push_back(game->GetGameid());
        return ids;
    }
    // An id without limits reads as three zeros, which keeps it distinct from one that got the
    // defaults 1, 1000, 5400.
    static std::vector<long> LimitsOf(const GameList& list, int id) {
        const GameList::OfflineLimit& limits = list.GetOfflineLimits(id);
        return {limits.minBet, limits.maxBet, limits.timeLimit};
    }
};

TEST_F(GameListTest, ListsGamesWithAnIdInIndexOrder) {
    InChild([] {
        GameList list;
        ASSERT_TRUE(list.Init(false));
        // Roulette 3, Blackjack 10, Baccarat 10, Poker 4, Keno 6, Fruit 20, Lower 30: both games
        // with id 10 stay in the list, and Zero's place is skipped.
        EXPECT_EQ(Ids(list), (std::vector<long>{3, 10, 10, 4, 6, 20, 30}));
        // Game id 0 is not listed and found by neither lookup.
        EXPECT_EQ(list.GetModule(0), nullptr);
        EXPECT_EQ(list.GetModule(std::string("zero.so")), nullptr);
        // The first of two games with one id, in index order.
        ASSERT_NE(list.GetModule(10), nullptr);
        // The games file names Baccarat before Blackjack, so this result depends on the list being
        // sorted by index before the lookup.
        EXPECT_STREQ(list.GetModule(10)->GetModName(), "Blackjack");
        ASSERT_NE(list.GetModule(std::string("baccarat.so")), nullptr);
        // The module name reaches the second game of a shared id, which the lookup by id never
        // returns.
        EXPECT_EQ(list.GetModule(std::string("baccarat.so"))->GetGameid(), 10);
        EXPECT_EQ(list.GetModule(99), nullptr);
        EXPECT_EQ(list.GetModule(std::string("")), nullptr);
        // Without the limits there are none.
        EXPECT_EQ(LimitsOf(list, 10), (std::vector<long>{0, 0, 0}));
        EXPECT_TRUE(list.SortGameList());
    });
}

TEST_F(GameListTest, OfflineLimitsOfTableGames) {
    InChild([] {
        GameList list;
        ASSERT_TRUE(list.Init(true));
        EXPECT_EQ(LimitsOf(list, 10), (std::vector<long>{5, 500, 60}));  // the first game of the id
        // The file does give 2 and 200, but one absent value discards them all: the defaults
        // replace the set as a whole.
        EXPECT_EQ(LimitsOf(list, 3), (std::vector<long>{1, 1000, 5400}));  // no "timeLimit"
        EXPECT_EQ(LimitsOf(list, 6), (std::vector<long>{1, 1000, 5400}));  // no file
        // An empty path leaves the id without an entry, whereas a path to a file that does not
        // exist, as for Keno, brings the defaults.
        EXPECT_EQ(LimitsOf(list, 4), (std::vector<long>{0, 0, 0}));        // no limit path
        // Fruit names the same readable file as Blackjack, so only its category keeps the limits
        // out.
        EXPECT_EQ(LimitsOf(list, 20), (std::vector<long>{0, 0, 0}));       // not a table game
        EXPECT_EQ(LimitsOf(list, 30), (std::vector<long>{0, 0, 0}));       // the category in other case
        EXPECT_TRUE(Logged("readOfflineLimitFiles: Could not read limits from limits/short.xrs."));
        EXPECT_TRUE(Logged("readOfflineLimitFiles: Could not read limits from limits/none.xrs."));
        EXPECT_TRUE(Logged("readOfflineLimitFiles: setting to default: 1,1000,5400. (Only used in fun mode)"));
        // Holds only while reading a good file logs nothing that contains its path.
        EXPECT_FALSE(Logged("limits/good.xrs"));

        // Without the limits, the map stays as it was.
        testenv::WriteFile("limits/good.xrs", Limits("minBet = 9\nmaxBet = 900\ntimeLimit = 90\n"));
        ASSERT_TRUE(list.Init(false));
        EXPECT_EQ(LimitsOf(list, 10), (std::vector<long>{5, 500, 60}));
        // Reading the limits again replaces the entry from the first call, 5, 500, 60, with the
        // file's new values.
        ASSERT_TRUE(list.Init(true));
        EXPECT_EQ(LimitsOf(list, 10), (std::vector<long>{9, 900, 90}));
        // After three calls of Init there are still seven games, so each call rebuilds the list
        // instead of adding to it.
        EXPECT_EQ(Ids(list), (std::vector<long>{3, 10, 10, 4, 6, 20, 30}));
    });
}

TEST_F(GameListTest, BrokenLimitFilesGetTheDefaults) {
    InChild([] {
        const struct {
            const char* name;
            std::string content;
        } cases[] = {
            {"no data chunk", "{ = Other\n { = OfflineLimits\n minBet = 5\n }\n}\n"},
            {"no limits chunk", "{ = Data\n minBet = 5\n}\n"},
            {"text value", Limits("minBet = five\nmaxBet = 500\ntimeLimit = 60\n")},
            {"garbage", "\x01\x02{{{ = \n"},
        };
        // All cases share one child process, which works because the limit files, unlike the
        // module statuses, are read again on each Init(true). The new list per case keeps out
        // limits from the case before.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            testenv::WriteFile("limits/good.xrs", c.content);
            GameList list;
            ASSERT_TRUE(list.Init(true));
            // Baccarat has the same id and an intact file with 7, 700, 70, yet it does not step
            // in: Blackjack comes first and its defaults stand.
            EXPECT_EQ(LimitsOf(list, 10), (std::vector<long>{1, 1000, 5400}));
            EXPECT_EQ(LimitsOf(list, 20), (std::vector<long>{0, 0, 0}));
        }
    });
}

}  // namespace
