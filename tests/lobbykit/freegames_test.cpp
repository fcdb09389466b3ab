// Free games against the scripted application server of backoffice.h (the
// real connection online on loopback): the offers' request and answer, the
// runs of sibling fields, the activation's results and messages, the
// failures and a copy. Time is the test clock's.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/games/freegames.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/connection/connection.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/connectionpeer.h"
#include "tests/lobbykit/freegamespeer.h"
#include "tests/lobbykit/gamelistpeer.h"
#include "tests/lobbykit/messagesniffer.h"
#include "tests/lobbykit/onlinetest.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/support/testenv.h"
#include "timer/timer.h"

namespace {

using common::Connection;
using common::FreeGameRound;
using common::FreeGamesBusiness;
using FreeGamesPeer = common::FreeGamesTestPeer;
using Names = std::vector<std::string>;

// Each service name is used twice: to script the server's answer and to look up the requests it
// received, so both sides have to use the same text.
constexpr char kOffers[] = "APPMODFreeGames.GetAvailableFreeGames";
constexpr char kActivate[] = "APPMODFreeGames.ActivateOffer";
constexpr int32_t kPlayerId = 4711;
// Compared with the index that StateIndex returns, so the values have to follow the numbering of
// the states in FreeGamesBusiness.
enum { kIdle = 0, kWaitingForOffers = 1, kWaitingForActivation = 2 };

// The fields of one offer's run, in the order of the answer.
std::string OfferRun(int freeGameId, int gameId, int status, const char* skip = "") {
    // The order matters: status comes last, and the tests of missing fields depend on what follows
    // it being the next offer's run.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"free_game_id", std::to_string(freeGameId)},
        {"game_id", std::to_string(gameId)},
        {"round_count", "20"},
        {"rounds_left", "15"},
        {"offer_start", "2026-12-01"},
        {"offer_end", "2026-12-31"},
        {"credits_per_line", "2"},
        {"line_count", "25"},
        {"denomination", "0.05"},
        {"status", std::to_string(status)},
    };
    std::string xml;
    for (const auto& [key, value] : fields) {
        // Compares contents, not pointers, because key is a std::string. A skipped field loses its
        // tags as well as its value, so the reader meets a missing element rather than an empty
        // one.
        if (key != skip) xml += "<" + key + ">" + value + "</" + key + ">";
    }
    return xml;
}

// Puts one known game, number 12, into the global game list and records the messages, so that a
// test can drive the member games through whole exchanges. The player and the game list are
// singletons that outlive a test, which is why TearDown has to take the game out again.
class FreeGamesTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        common::PlayerTestPeer::SetId(common::Player::Instance(), kPlayerId);
        roulette_.SetGameid(12);
        roulette_.SetShowName("Roulette");
        // The list receives the address of a fixture member, not a game of its own making.
        common::GameListTestPeer::Add(common::GameList::Instance(), &roulette_);
        sniffer_ = std::make_unique<testmsg::Sniffer>();
        games.Init();
    }
    void TearDown() override {
        // Has to happen while roulette_ still exists; otherwise the list would carry a dangling
        // pointer into the next test.
        common::GameListTestPeer::Clear(common::GameList::Instance());
        sniffer_.reset();
        OnlineTest::TearDown();
    }
    // Only the member games is ticked here; a copy made inside a test has to be ticked by that
    // test.
    void TickBusiness() override { games.Tick(); }
    // The offers of an answer with that body.
    const std::vector<FreeGameRound>& Offers(const std::string& body) {
        // The answer is scripted before the request goes out, so the server has it ready when
        // asked.
        office->Service(kOffers, body);
        games.RequestFreeGameOffers();
        EXPECT_EQ(FreeGamesPeer::StateIndex(games), kWaitingForOffers);
        // Earlier calls have left their own messages in the sniffer. With two already seen, the
        // wait below ends at the third, not at once.
        const size_t before = Seen("FreeGames.OffersUpdated");
        EXPECT_TRUE(Run([&] { return Seen("FreeGames.OffersUpdated") > before; }));
        EXPECT_EQ(FreeGamesPeer::StateIndex(games), kIdle);
        // A reference to the list inside games, so a later answer changes what the caller sees;
        // take a copy to reorder or keep it.
        return games.GetOffers();
    }
    // The messages of free games and the game executer, in delivery order.
    Names Messages() const {
        Names found;
        for (const std::string& line : sniffer_->seen) {
            // rfind with position 0 can match only at the start of the line, which makes it a
            // prefix test.
            if (line.rfind("FreeGames.", 0) == 0 || line.rfind("GameExecuter.", 0) == 0) found.push_back(line);
        }
        return found;
    }
    size_t Seen(const std::string& name) const {
        size_t count = 0;
        // A line counts if it is the bare name or the name followed by the parameter separator:
        // "FreeGames.OfferActivated|7|0" counts for "FreeGames.OfferActivated", but a longer name
        // with the same beginning does not. The comparison adds 0 or 1.
        for (const std::string& line : sniffer_->seen) count += line == name || line.rfind(name + "|", 0) == 0;
        return count;
    }
    FreeGamesBusiness games;

private:
    // Held by pointer so that it can be created after the base SetUp and dropped before the base
    // TearDown.
    std::unique_ptr<testmsg::Sniffer> sniffer_;
    GamestxtCFVModule roulette_;
};

TEST_F(FreeGamesTest, OffersAreReadFromTheirRunsAndSortedByStatus) {
    backoffice::BackOffice& back = Online();
    // The statuses 3, 1 and 2 belong to the offers 1, 2 and 3. The highest status comes first, so
    // the expected order of ids is 1, 3, 2.
    const auto& offers = Offers("<count>3</count>" + OfferRun(1, 12, 3) + OfferRun(2, 99, 1) + OfferRun(3, 12, 2));
    ASSERT_EQ(offers.size(), 3u);
    EXPECT_EQ(offers[0].freeGameId, 1);
    EXPECT_EQ(offers[1].freeGameId, 3);
    EXPECT_EQ(offers[2].freeGameId, 2);
    const FreeGameRound& first = offers[0];
    EXPECT_EQ(first.gameId, 12);
    EXPECT_EQ(first.gameName, "Roulette");
    EXPECT_EQ(first.roundCount, 20);
    EXPECT_EQ(first.roundsLeft, 15);
    EXPECT_EQ(first.offerStart, "2026-12-01");
    EXPECT_EQ(first.offerEnd, "2026-12-31");
    EXPECT_EQ(first.creditsPerLine, 2);
    EXPECT_EQ(first.lineCount, 25);
    EXPECT_EQ(first.denomination.ToString(-1, 2, xmoney::ROUND_NONE), "0.05");
    EXPECT_EQ(first.status, 3);
    // A game the list does not hold keeps an empty name.
    EXPECT_EQ(offers[2].gameName, "");

    // The request names the player and the database connection.
    const auto requests = back.ServiceRequests(kOffers);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].xml.find("<cust_id>4711</cust_id>"), std::string::npos) << requests[0].xml;
    EXPECT_NE(requests[0].xml.find("DBConnection"), std::string::npos) << requests[0].xml;

    // The lookup goes by free game id, not by position: offer 3 stands at index 1.
    EXPECT_EQ(games.GetOfferInformation(3).gameId, 12);
    // An unknown id yields a default round instead of an error. Its status is 1, which a real
    // offer can have too, so the id of 0 is what tells them apart.
    const FreeGameRound unknown = games.GetOfferInformation(42);
    EXPECT_EQ(unknown.freeGameId, 0);
    EXPECT_EQ(unknown.gameId, 0);
    EXPECT_EQ(unknown.status, 1);
}

TEST_F(FreeGamesTest, MissingFieldsAreLookedForInTheNextRun) {
    Online();
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::vector<int>> offers;  // free game id, line count, status, by free game id
    } cases[] = {
        {"no count", OfferRun(1, 12, 3), {}},
        {"count 0", "<count>0</count>" + OfferRun(1, 12, 3), {}},
        // The first run's status is the second run's; the second offer is
        // then read from that last field on: only the status is found.
        {"status found in the next run", "<count>2</count>" + OfferRun(1, 12, 0, "status") + OfferRun(2, 12, 3),
         {{0, 0, 3}, {1, 25, 3}}},
        // Missing from the last run: the default, and 0 for the status.
        {"last run lacks fields", "<count>1</count>" + OfferRun(5, 12, 2, "line_count"), {{5, 0, 2}}},
        {"last run lacks its status", "<count>1</count>" + OfferRun(5, 12, 0, "status"), {{5, 25, 0}}},
    };
    // The cases share one games object, so they also show that an answer replaces the previous
    // offers: the third case leaves two, the fourth expects one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Offers of equal status come in no particular order.
        std::vector<FreeGameRound> offers = Offers(c.body);
        // Sorting by id gives a fixed order to compare; in the third case both offers have status
        // 3. It works on the copy, not on the list in games.
        std::sort(offers.begin(), offers.end(),
                  [](const FreeGameRound& a, const FreeGameRound& b) { return a.freeGameId < b.freeGameId; });
        ASSERT_EQ(offers.size(), c.offers.size());
        for (size_t i = 0; i < offers.size(); ++i) {
            EXPECT_EQ(offers[i].freeGameId, c.offers[i][0]) << i;
            EXPECT_EQ(offers[i].lineCount, c.offers[i][1]) << i;
            EXPECT_EQ(offers[i].status, c.offers[i][2]) << i;
        }
    }
    // One message for each of the five cases, including the two whose answers yield no offers.
    EXPECT_EQ(Seen("FreeGames.OffersUpdated"), 5u);
}

TEST_F(FreeGamesTest, ActivationResultsPublishTheirMessages) {
    backoffice::BackOffice& back = Online();
    // The activation's answer carries no game id. The 12 in the expected NewGame message comes
    // from this offer, found by its id 7.
    Offers("<count>1</count>" + OfferRun(7, 12, 1));
    // Result 0 publishes NewGame and then OfferActivated; the other results publish OfferActivated
    // alone. Result 100 appends the lock time and limit, while result 7 leaves out the limit even
    // though the answer has one. An empty answer reads as id 0 and result 0, hence the zeros in
    // its messages.
    struct Case {
        const char* name;
        std::string body;
        Names messages;
    } cases[] = {
        {"started", "<free_game_id>7</free_game_id><result>0</result>",
         {"GameExecuter.NewGame|12|2|1|1 1 1 0 0 0 0 1 1 1 1|0|-1|0|0|0|7", "FreeGames.OfferActivated|7|0"}},
        {"player protection",
         "<free_game_id>7</free_game_id><result>100</result><pplocked_til_time>2026-12-16 10:00</pplocked_til_time>"
         "<pplocked_limit>50.00</pplocked_limit>",
         {"FreeGames.OfferActivated|7|100|2026-12-16 10:00|50.00|"}},
        {"refused", "<free_game_id>7</free_game_id><result>7</result><pplocked_limit>1</pplocked_limit>",
         {"FreeGames.OfferActivated|7|7"}},
        {"nothing", "", {"GameExecuter.NewGame|0|2|1|1 1 1 0 0 0 0 1 1 1 1|0|-1|0|0|0|0", "FreeGames.OfferActivated|0|0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        back.Service(kActivate, c.body);
        // Marks where this case's messages begin; the list already holds OffersUpdated from the
        // setup and the messages of earlier cases.
        const size_t before = Messages().size();
        games.ActivateFreeGame(7);
        EXPECT_EQ(FreeGamesPeer::StateIndex(games), kWaitingForActivation);
        // From the second case on, the first condition is already met, and the number of messages
        // decides when the wait ends.
        ASSERT_TRUE(Run([&] { return Seen("FreeGames.OfferActivated") > 0 && Messages().size() >= before + c.messages.size(); }));
        const Names all = Messages();
        // Compares the whole tail, so an extra message or a changed order fails as well as a
        // missing one.
        EXPECT_EQ(Names(all.begin() + static_cast<long>(before), all.end()), c.messages);
        EXPECT_EQ(FreeGamesPeer::StateIndex(games), kIdle);
    }
    const auto requests = back.ServiceRequests(kActivate);
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests[0].xml.find("<free_game_id>7</free_game_id>"), std::string::npos) << requests[0].xml;
    EXPECT_NE(requests[0].xml.find("<cust_id>4711</cust_id>"), std::string::npos) << requests[0].xml;
}

// An exchange that fails is logged and keeps its state; the next request
// that can be sent replaces it.
TEST_F(FreeGamesTest, AFailedExchangeKeepsItsState) {
    backoffice::BackOffice& back = Online();
    back.Silent(kOffers);
    games.RequestFreeGameOffers();
    // Waits until the request has reached the server, so that the failure hits an exchange under
    // way and not one still to be sent.
    ASSERT_TRUE(Run([&] { return !back.ServiceRequests(kOffers).empty(); }));
    // The server goes away under the exchange.
    office.reset();
    ASSERT_TRUE(Run([] { return Logged("FreeGamesBusiness::WaitingForOffers: AskTicker returned error."); }));
    // A few more frames show that the state does not fall back to idle, and no update is
    // published, after the error has been logged.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(FreeGamesPeer::StateIndex(games), kWaitingForOffers);
    EXPECT_EQ(Seen("FreeGames.OffersUpdated"), 0u);

    // Goes from one waiting state straight to the other, without passing through idle.
    games.ActivateFreeGame(3);
    EXPECT_EQ(FreeGamesPeer::StateIndex(games), kWaitingForActivation);
}

TEST_F(FreeGamesTest, ACopyRunsItsOwnStates) {
    Online();
    Offers("<count>1</count>" + OfferRun(7, 12, 1));
    FreeGamesBusiness copy(games);
    // The copy's states have to belong to the copy, and those of the source must stay with the
    // source; a pointer copied as it is would leave both working on one object.
    EXPECT_EQ(FreeGamesPeer::Owner(copy), &copy);
    EXPECT_EQ(FreeGamesPeer::Owner(games), &games);
    EXPECT_EQ(copy.GetOfferInformation(7).gameName, "Roulette");
    // Assignment is checked separately from copy construction, on an object that never had Init
    // called; it has to be able to tick afterwards.
    FreeGamesBusiness assigned;
    assigned = games;
    EXPECT_EQ(FreeGamesPeer::Owner(assigned), &assigned);
    EXPECT_EQ(FreeGamesPeer::StateIndex(assigned), kIdle);
    EXPECT_TRUE(assigned.Tick());
}

}  // namespace
