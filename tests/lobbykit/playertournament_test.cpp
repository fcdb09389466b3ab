// The player's tournament requests (registration, withdraw, rebuy) and
// their replies against the scripted back office.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "tests/lobbykit/playerfixture.h"

namespace {

using namespace playerfixture;

class PlayerTournamentTest : public PlayerTest {
protected:
    // Online() comes before any test body because the tests use office directly. The login is set
    // on the player without an exchange, as registration and withdraw are refused without it.
    void SetUp() override {
        PlayerTest::SetUp();
        RecordAlso("Player.Tournament");
        Online();
        Peer::SetLoggedIn(ThePlayer(), true);
    }
    // Sends the request and waits for its one message.
    std::string Reply(const std::function<bool()>& request) {
        // The request is handed over as a function so that old messages are cleared before it is
        // sent; otherwise the wait could end on one of them.
        ClearMessages();
        EXPECT_TRUE(request());
        EXPECT_TRUE(Run([&] { return !messages().empty(); }, 6000));
        // A failed wait does not end the test, so the empty list must be caught before front().
        return messages().empty() ? "" : messages().front();
    }
};

TEST_F(PlayerTournamentTest, RequestsCarryTheirItemsAndDoneRepliesTheTicket) {
    // Each of the three replies has its own number and ticket, 5 with T-1 up to 7 with T-3, so a
    // message built from the wrong reply would show.
    office->Answer("TournamentRegistration",
                   [](CNDRX&, CNDRX& reply) { ndrx::NewItem(reply, "TournamentRegistration", "OK", 5L, "T-1"); });
    EXPECT_EQ(Reply([] { return ThePlayer().TournamentRegistration(5, true); }),
              "Player.TournamentRegistration.Done 5 T-1");
    office->Answer("TournamentWithdraw",
                   [](CNDRX&, CNDRX& reply) { ndrx::NewItem(reply, "TournamentWithdraw", "OK", 6L, "T-2"); });
    EXPECT_EQ(Reply([] { return ThePlayer().TournamentWithdraw(6); }), "Player.TournamentWithdraw.Done 6 T-2");
    office->Answer("TournamentRebuy",
                   [](CNDRX&, CNDRX& reply) { ndrx::NewItem(reply, "TournamentRebuy", "OK", 7L, "T-3"); });
    EXPECT_EQ(Reply([] { return ThePlayer().TournamentRebuy(7, false); }), "Player.TournamentRebuy.Done 7 T-3");

    const std::vector<std::string> requests = office->Requests();
    // The requests are indexed below in the order they were sent, so a missing one must stop the
    // test here.
    ASSERT_EQ(requests.size(), 3u);
    CNDRX request;
    request.Import(requests[0].c_str());
    // The strings are read from the item that was found, so each import is followed by FindItem
    // before any GetString. The number comes first and the flag second, written as "TRUE" or
    // "FALSE".
    ASSERT_TRUE(request.FindItem("TournamentRegistration"));
    EXPECT_STREQ(request.GetString(0), "5");
    EXPECT_STREQ(request.GetString(1), "TRUE");
    request.Import(requests[1].c_str());
    ASSERT_TRUE(request.FindItem("TournamentWithdraw"));
    // A withdraw carries its number alone, without a flag.
    EXPECT_EQ(request.GetNumStrings(), 1);
    request.Import(requests[2].c_str());
    ASSERT_TRUE(request.FindItem("TournamentRebuy"));
    EXPECT_STREQ(request.GetString(1), "FALSE");
}

TEST_F(PlayerTournamentTest, RefusalsAndMalformedReplies) {
    const std::string longText(1025, 'x');
    // With 33 characters, one limit is too long to be taken, and that spoils the whole Locked
    // message: the reply is reported as Failed LOCKED, as if the limits were absent.
    const std::string longLimit(33, 'L');
    struct Case {
        const char* item;
        std::function<void(CNDRX&)> fill;
        const char* message;
    };
    // The same status leads to different messages by request. LOCKED with readable limits gives
    // Locked for registration and rebuy, but Failed for a withdraw. TOOMANYREGISTRATIONS has its
    // own message for registration and is a plain failure for the other two.
    const std::vector<Case> cases = {
        {"TournamentRegistration",
         [](CNDRX& r) {
             ndrx::NewItem(r, "TournamentRegistration", "LOCKED", 5L, "");
             ndrx::NewItem(r, "LockedLimits", "day", "week", "month");
         },
         "Player.TournamentRegistration.Locked day week month"},
        {"TournamentRegistration", [](CNDRX& r) { ndrx::NewItem(r, "TournamentRegistration", "LOCKED", 5L, ""); },
         "Player.TournamentRegistration.Failed LOCKED"},
        {"TournamentRegistration",
         [&](CNDRX& r) {
             ndrx::NewItem(r, "TournamentRegistration", "LOCKED", 5L, "");
             ndrx::NewItem(r, "LockedLimits", "day", longLimit, "month");
         },
         "Player.TournamentRegistration.Failed LOCKED"},
        {"TournamentRegistration",
         [](CNDRX& r) { ndrx::NewItem(r, "TournamentRegistration", "TOOMANYREGISTRATIONS", 5L, ""); },
         "Player.TournamentRegistration.TooManyRegistrations 5"},
        {"TournamentRegistration", [](CNDRX& r) { ndrx::NewItem(r, "TournamentRegistration", "FULL", 5L, ""); },
         "Player.TournamentRegistration.Failed FULL"},
        // A status or ticket beyond 1024 bytes, or a reply cut short, is
        // no reply.
        {"TournamentRegistration", [&](CNDRX& r) { ndrx::NewItem(r, "TournamentRegistration", longText, 5L, ""); },
         "Player.TournamentRegistration.Failed unknown"},
        {"TournamentRegistration",
         [&](CNDRX& r) { ndrx::NewItem(r, "TournamentRegistration", "OK", 5L, longText); },
         "Player.TournamentRegistration.Failed unknown"},
        {"TournamentRegistration", [](CNDRX& r) { ndrx::NewItem(r, "TournamentRegistration", "OK"); },
         "Player.TournamentRegistration.Failed unknown"},
        {"TournamentWithdraw",
         [](CNDRX& r) {
             ndrx::NewItem(r, "TournamentWithdraw", "LOCKED", 6L, "");
             ndrx::NewItem(r, "LockedLimits", "day", "week", "month");
         },
         "Player.TournamentWithdraw.Failed LOCKED"},
        {"TournamentWithdraw", [](CNDRX& r) { ndrx::NewItem(r, "TournamentWithdraw", "TOOMANYREGISTRATIONS", 6L, ""); },
         "Player.TournamentWithdraw.Failed TOOMANYREGISTRATIONS"},
        {"TournamentRebuy",
         [](CNDRX& r) {
             ndrx::NewItem(r, "TournamentRebuy", "LOCKED", 7L, "");
             // Empty limits are accepted and keep their places, which is why the expected message
             // has two spaces before "loss" and one after it.
             ndrx::NewItem(r, "LockedLimits", "", "loss", "");
         },
         "Player.TournamentRebuy.Locked  loss "},
        {"TournamentRebuy", [](CNDRX& r) { ndrx::NewItem(r, "TournamentRebuy", "TOOMANYREGISTRATIONS", 7L, ""); },
         "Player.TournamentRebuy.Failed TOOMANYREGISTRATIONS"},
    };
    for (const Case& c : cases) {
        // The answer is set per item, so each case replaces the one before it for the same
        // request. The copy of fill keeps the answer independent of the loop variable.
        office->Answer(c.item, [fill = c.fill](CNDRX&, CNDRX& reply) { fill(reply); });
        const std::string item = c.item;
        EXPECT_EQ(Reply([&] {
                      // The numbers 5, 6 and 7 match those in the replies above.
                      if (item == "TournamentRegistration") return ThePlayer().TournamentRegistration(5, false);
                      if (item == "TournamentWithdraw") return ThePlayer().TournamentWithdraw(6);
                      return ThePlayer().TournamentRebuy(7, true);
                  }),
                  c.message);
    }
}

TEST_F(PlayerTournamentTest, WaitingRequestIsNotSentAgainAndLoggedOutIsRefused) {
    // The office keeps the request unanswered, so the player goes on waiting while the second call
    // is made.
    office->Hold("TournamentRebuy");
    EXPECT_TRUE(ThePlayer().TournamentRebuy(7, true));
    // The repeated call returns true as well, although it sends nothing.
    EXPECT_TRUE(ThePlayer().TournamentRebuy(7, true));
    ASSERT_TRUE(RunUntilRequests(1));
    // A second rebuy would have twenty frames to reach the office before the held ones are
    // counted.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(office->HeldCount("TournamentRebuy"), 1);

    // Logged out, both calls return false and log the reason. The held rebuy stays the one request
    // the office has seen.
    Peer::SetLoggedIn(ThePlayer(), false);
    EXPECT_FALSE(ThePlayer().TournamentRegistration(5, true));
    EXPECT_FALSE(ThePlayer().TournamentWithdraw(5));
    for (const char* line : {"TournamentRegistration(): not logged in", "TournamentWithdraw(): not logged in"}) {
        EXPECT_TRUE(Logged(line)) << line;
    }
    EXPECT_EQ(office->Requests().size(), 1u);
}

}  // namespace
