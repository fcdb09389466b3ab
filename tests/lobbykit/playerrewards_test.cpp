// The rewards (granted and pending bonus bags) and the player's win and
// loss against the scripted back office.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "lobbykit/business/player/rewards.h"
#include "tests/lobbykit/playerfixture.h"

namespace {

using namespace playerfixture;
using common::BonusBag;
using common::PendingBonusBag;
using common::Rewards;

// Amounts are compared as text with two decimals, so a sent "10.5" reads back as "10.50".
std::string Money(const xmoney& m) { return m.ToString(-1, 2, xmoney::ROUND_NONE); }

// A granted bag: every value given, the state and the two lists chosen.
void WriteBonusBag(CNDRX& reply, int n, long state, const std::string& list, const std::string& text = "Welcome") {
    // The numbers follow from n, so a test can tell which bag a record came from: bag 1 carries 11
    // and 21, bag 2 carries 12 and 22. The chosen list is the bag's own; the list beside the last
    // two amounts is fixed as "x,y".
    ndrx::NewItem(reply, ("BonusBag" + std::to_string(n)).c_str(), 10L + n, 20L + n, text, std::string(2000, 'L'),
                  "Second", "s1", "s2", "s3", 1L, "EUR", "10.5", "20", "-30.25", list, state, "1.25", "2.5", "x,y");
}

// A pending bag: kind and state chosen, the fourth short text given.
void WritePendingBag(CNDRX& reply, int n, long state, long kind, const std::string& list,
                     const std::string& shortText4 = "s4") {
    // The one list is written three times, and shortText4 stands between the second and the third.
    // A text there that can't be read therefore leaves two lists before it and one after it.
    ndrx::NewItem(reply, ("PendingBonusBag" + std::to_string(n)).c_str(), 1L, 2L, 3L, "Pending", "long", "Other", "p1",
                  "p2", "p3", state, kind, "USD", "7", list, "1", "2", list, shortText4, "3", "4", list);
}

class PlayerRewardsTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        RecordAlso("Player.QTS");
    }
    // Online, the rewards answered by fill.
    void Answer(std::function<void(CNDRX&)> fill) {
        // A test may call this several times: the first call goes online, later ones keep the same
        // office and change just its answer.
        if (!office) Online();
        // The callback is captured by value because the office runs it later, when a request
        // arrives. Locals that a test's own lambda captures by reference must live until then.
        office->Answer("QTSGetRewards", [fill](CNDRX&, CNDRX& reply) { fill(reply); });
    }
    // Asks for the rewards and waits for the answer's message.
    std::string Request() {
        // Without this, a message left from an earlier request would end the wait below at once
        // and be returned as the new answer.
        ClearMessages();
        EXPECT_TRUE(ThePlayer().QTSRequestRewards());
        EXPECT_TRUE(Run([&] { return !messages().empty(); }, 6000));
        // EXPECT_TRUE does not stop the test when the wait runs out, and front() on an empty
        // vector is undefined.
        return messages().empty() ? "" : messages().front();
    }
    // Fetched from the player on each call, so a check made after a further request does not rest
    // on an older reference.
    const Rewards& Got() { return *ThePlayer().QTSGetRewards(); }
};

// The records come in the order of the bags' numbers, whatever the order
// of their items.
TEST_F(PlayerRewardsTest, BagsAreReadInTheirOrder) {
    Answer([](CNDRX& reply) {
        // After the status come the two counts, granted bags first: 2 granted, 1 pending.
        ndrx::NewItem(reply, "QTSGetRewards", "OK", 2L, 1L);
        WriteBonusBag(reply, 2, 5, "");
        // State 9 has no value of its own here and reads as REWARDSTATE_OTHER, while 5 and 2 keep
        // theirs. The list "a,,b," gives four entries, since the gap between two commas and the
        // end after the last comma each count as an empty one.
        WriteBonusBag(reply, 1, 9, "a,,b,");
        // The kind is sent as 7 and expected back as 2, unlike the state beside it, which is kept
        // as sent.
        WritePendingBag(reply, 1, 2, 7, "12,13");
    });
    EXPECT_EQ(Request(), "Player.QTSGetRewards.Success");
    ASSERT_EQ(Got().bonusBags.size(), 2u);
    ASSERT_EQ(Got().pendingBonusBags.size(), 1u);
    const BonusBag& first = Got().bonusBags[0];
    EXPECT_EQ(first.number1, 11);
    EXPECT_EQ(first.number2, 21);
    EXPECT_EQ(first.texts.text1, "Welcome");
    EXPECT_EQ(first.texts.longText.size(), 2000u);
    EXPECT_EQ(first.texts.text2, "Second");
    EXPECT_EQ(first.texts.shortText3, "s3");
    EXPECT_TRUE(first.flag);
    EXPECT_EQ(first.code, "EUR");
    EXPECT_EQ(Money(first.amount1), "10.50");
    EXPECT_EQ(Money(first.amount3), "-30.25");
    EXPECT_EQ(first.list, (Names{"a", "", "b", ""}));
    EXPECT_EQ(first.state, common::REWARDSTATE_OTHER);
    EXPECT_EQ(Money(first.amounts.first), "1.25");
    EXPECT_EQ(Money(first.amounts.second), "2.50");
    EXPECT_EQ(first.amounts.list, (Names{"x", "y"}));
    EXPECT_EQ(Got().bonusBags[1].number1, 12);
    EXPECT_EQ(Got().bonusBags[1].state, common::REWARDSTATE_5);
    // An empty text gives no entries at all, not one empty entry.
    EXPECT_TRUE(Got().bonusBags[1].list.empty());

    const PendingBonusBag& pending = Got().pendingBonusBags[0];
    EXPECT_EQ(pending.number3, 3);
    EXPECT_EQ(pending.texts.shortText1, "p1");
    EXPECT_EQ(pending.state, common::REWARDSTATE_2);
    EXPECT_EQ(pending.kind, 2);
    EXPECT_EQ(pending.code, "USD");
    EXPECT_EQ(Money(pending.amount), "7.00");
    EXPECT_EQ(pending.list, (Names{"12", "13"}));
    EXPECT_EQ(pending.shortText4, "s4");
    EXPECT_EQ(Money(pending.amounts2.first), "3.00");
    EXPECT_EQ(pending.amounts2.list, (Names{"12", "13"}));
    // One request item brings both the granted and the pending bags.
    EXPECT_EQ(office->RequestItems(), (Names{"QTSGetRewards"}));
}

TEST_F(PlayerRewardsTest, FailedAnswers) {
    struct Case {
        const char* name;
        std::function<void(CNDRX&)> fill;
        const char* message;
        // The granted records expected after the failure. One player runs through all cases, so a
        // 0 after the first case also shows that its two records are gone.
        size_t granted;
        const char* log;
    };
    // A failure message ends with the status that was read, so "Failed OK" means the back office
    // agreed but its reply could not be read in full. A status of 41 characters is not taken, and
    // "unknown" stands in its place. The last case announces 4000000000 bags, more than a signed
    // 32-bit number holds, in a reply of one item; no records are made for them.
    const std::vector<Case> cases = {
        {"second bag missing",
         [](CNDRX& r) {
             // Two bags are announced and one is written. The result still holds two records, so
             // the size follows the announced count.
             ndrx::NewItem(r, "QTSGetRewards", "OK", 2L, 0L);
             WriteBonusBag(r, 1, 0, "a");
         },
         "Player.QTSGetRewards.Failed OK", 2, "Failed to read Item BonusBag2"},
        {"refused", [](CNDRX& r) { ndrx::NewItem(r, "QTSGetRewards", "Denied", 1L, 0L); },
         "Player.QTSGetRewards.Failed Denied", 0, nullptr},
        {"status too long", [](CNDRX& r) { ndrx::NewItem(r, "QTSGetRewards", std::string(41, 'S'), 0L, 0L); },
         "Player.QTSGetRewards.Failed unknown", 0, nullptr},
        {"a count missing", [](CNDRX& r) { ndrx::NewItem(r, "QTSGetRewards", "OK", 0L); },
         "Player.QTSGetRewards.Failed OK", 0, nullptr},
        {"more bags than the reply holds", [](CNDRX& r) { ndrx::NewItem(r, "QTSGetRewards", "OK", 4000000000ul, 0L); },
         "Player.QTSGetRewards.Failed OK", 0, "4000000000 and 0 bags announced in a reply of 1 items"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.fill);
        EXPECT_EQ(Request(), c.message);
        EXPECT_EQ(Got().bonusBags.size(), c.granted);
        EXPECT_TRUE(Got().pendingBonusBags.empty());
        if (c.log) {
            EXPECT_TRUE(Logged(c.log));
        }
    }
    // The missing bag is a record of defaults.
    Answer(cases[0].fill);
    // The later cases emptied the rewards, so the first answer is fetched again; its message was
    // already checked in the loop.
    Request();
    ASSERT_EQ(Got().bonusBags.size(), 2u);
    EXPECT_EQ(Got().bonusBags[0].number1, 11);
    EXPECT_EQ(Got().bonusBags[1].number1, 0);
    EXPECT_TRUE(Got().bonusBags[1].texts.text1.empty());
}

// Five lists of 5000 characters are read whole; a text one character too
// long makes its bag unreadable from there on: what came before it is
// kept, what comes after it is not taken.
TEST_F(PlayerRewardsTest, TextsAtAndBeyondTheirLimits) {
    // The loop stops at exactly 5000 characters, 1000 times "abcd,". Split, that is 1000 words and
    // the empty entry after the last comma, hence the 1001 below.
    std::string list;
    while (list.size() < 5000) list += "abcd,";
    ASSERT_EQ(list.size(), 5000u);
    Answer([&](CNDRX& r) {
        ndrx::NewItem(r, "QTSGetRewards", "OK", 1L, 1L);
        ndrx::NewItem(r, "BonusBag1", 1L, 2L, "t", "l", "t2", "a", "b", "c", 0L, "12345", "1", "2", "3", list, 0L, "4",
                      "5", list);
        // 31 characters are one too many for this text; ALargestRewardsReplyIsReadWhole sends 30
        // and succeeds.
        WritePendingBag(r, 1, 1, 0, list, std::string(31, 'Z'));
    });
    EXPECT_EQ(Request(), "Player.QTSGetRewards.Failed OK");
    ASSERT_EQ(Got().bonusBags.size(), 1u);
    EXPECT_EQ(Got().bonusBags[0].list.size(), 1001u);
    EXPECT_EQ(Got().bonusBags[0].amounts.list.size(), 1001u);
    EXPECT_EQ(Got().bonusBags[0].code, "12345");
    ASSERT_EQ(Got().pendingBonusBags.size(), 1u);
    const PendingBonusBag& pending = Got().pendingBonusBags[0];
    EXPECT_EQ(pending.kind, 0);
    EXPECT_EQ(pending.list.size(), 1001u);
    EXPECT_EQ(pending.amounts1.list.size(), 1001u);
    EXPECT_TRUE(pending.shortText4.empty());
    EXPECT_TRUE(pending.amounts2.list.empty());
    // The amounts "3" and "4" were sent, but they stand behind the overlong text, so the default
    // remains.
    EXPECT_EQ(Money(pending.amounts2.first), "0.00");
    EXPECT_TRUE(Logged("Failed to read Item PendingBonusBag1"));
}

// The rewards are emptied by every request, also one that is not sent
// because the first is still on its way.
TEST_F(PlayerRewardsTest, ARequestEmptiesTheRewardsFirst) {
    Answer([](CNDRX& r) {
        ndrx::NewItem(r, "QTSGetRewards", "OK", 1L, 0L);
        WriteBonusBag(r, 1, 0, "a");
    });
    EXPECT_EQ(Request(), "Player.QTSGetRewards.Success");
    ASSERT_EQ(Got().bonusBags.size(), 1u);
    // As while a request is on its way.
    Peer::TimerOf(ThePlayer(), Waiting::QTSGetRewards).Start(Player::kPollMs, -1);
    // The call reports success although nothing is sent, since a request already counts as being
    // on its way.
    EXPECT_TRUE(ThePlayer().QTSRequestRewards());
    EXPECT_TRUE(Got().bonusBags.empty());
    // A second request would need some frames to reach the office, so the count is taken after
    // twenty of them. The one expected is that of Request() above.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(office->Requests("QTSGetRewards").size(), 1u);
}

// A reply near the largest packet the connection takes, every text of
// every bag at its longest, is read whole.
TEST_F(PlayerRewardsTest, ALargestRewardsReplyIsReadWhole) {
    // A granted bag carries 12400 characters of text and a pending one 17430, so 450 of each make
    // about 13.4 million before any separators.
    constexpr long kBags = 450;
    std::string list;
    while (list.size() < 5000) list += "abcd,";
    const std::string text(100, 'T'), longText(2000, 'L'), shortText(30, 's'), amount = "1234567890.1234567890";
    Answer([&](CNDRX& r) {
        ndrx::NewItem(r, "QTSGetRewards", "OK", kBags, kBags);
        for (long n = 1; n <= kBags; ++n) {
            ndrx::NewItem(r, ("BonusBag" + std::to_string(n)).c_str(), n, n, text, longText, text, shortText, shortText,
                          shortText, 1L, "12345", amount, amount, amount, list, 3L, amount, amount, list);
            ndrx::NewItem(r, ("PendingBonusBag" + std::to_string(n)).c_str(), n, n, n, text, longText, text, shortText,
                          shortText, shortText, 4L, 1L, "12345", amount, list, amount, amount, list, shortText, amount,
                          amount, list);
        }
    });
    EXPECT_EQ(Request(), "Player.QTSGetRewards.Success");
    ASSERT_EQ(Got().bonusBags.size(), static_cast<size_t>(kBags));
    ASSERT_EQ(Got().pendingBonusBags.size(), static_cast<size_t>(kBags));
    // The last records are checked because a reply cut short would lose its end first.
    EXPECT_EQ(Got().bonusBags.back().number1, kBags);
    EXPECT_EQ(Got().pendingBonusBags.back().amounts2.list.size(), 1001u);
    EXPECT_EQ(Money(Got().pendingBonusBags.back().amount), "1234567890.12");
}

// ---- win and loss ----

TEST_F(PlayerRewardsTest, WinAndLoss) {
    struct Case {
        const char* name;
        const char* answer;
        const char* message;  // null: none
        // The player's values after the case, not the values sent: they carry over from one case
        // to the next.
        const char* win;
        const char* lost;
    };
    // An OK without a second value is a success and sets the loss to 0.00, replacing the 300.00
    // before it. The refused answer brings 1 and 2, yet 80.00 and 0.00 stay. A status of 41
    // characters changes nothing either and gives no message.
    const std::vector<Case> cases = {
        {"both", "QTSGetPlayerWinLost = OK, 1500.25, 300\n", "Player.QTSGetPlayerWinLost.Success", "1500.25", "300.00"},
        {"without the second value", "QTSGetPlayerWinLost = OK, 80\n", "Player.QTSGetPlayerWinLost.Success", "80.00",
         "0.00"},
        {"refused", "QTSGetPlayerWinLost = Denied, 1, 2\n", "Player.QTSGetPlayerWinLost.Failed", "80.00", "0.00"},
        {"status too long", "QTSGetPlayerWinLost = 12345678901234567890123456789012345678901, 1, 2\n", nullptr, "80.00",
         "0.00"},
    };
    Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        office->AnswerText("QTSGetPlayerWinLost", c.answer);
        ClearMessages();
        ThePlayer().QTSGetPlayerWinLost();
        EXPECT_TRUE(Active(Waiting::QTSGetPlayerWinLost));
        // The wait is for the end of the request and not for a message, because the last case
        // sends none.
        ASSERT_TRUE(Run([] { return !Active(Waiting::QTSGetPlayerWinLost); }));
        // Further frames let a late or surplus message arrive before the whole list is compared.
        for (int i = 0; i < 10; ++i) Frame();
        EXPECT_EQ(messages(), c.message ? Names{c.message} : Names{});
        EXPECT_EQ(Money(ThePlayer().GetQTSPlayerWin()), c.win);
        EXPECT_EQ(Money(ThePlayer().GetQTSPlayerLost()), c.lost);
    }
    EXPECT_TRUE(Logged("WaitingForQTSGetPlayerWinLost(): Successfully received the player win and lost."));
    EXPECT_TRUE(Logged("WaitingForQTSGetPlayerWInLost(): Failed to retrieve the player win and lost: Denied"));
    // No answer is left queued in the node, not even the one with the overlong status.
    EXPECT_EQ(Conn().GetInfoNode()->NumQueued(), 0u);
}

// Online() is not called here, so the connection has no info node. Both requests log this and
// start no wait.
TEST_F(PlayerRewardsTest, WithoutTheNodeNothingIsSent) {
    EXPECT_FALSE(ThePlayer().QTSRequestRewards());
    EXPECT_TRUE(Logged("QTSRequestRewards(): infoNode for connection is not created"));
    ThePlayer().QTSGetPlayerWinLost();
    EXPECT_TRUE(Logged("QTSGetPlayerWinLost(): infoNode for connection is not created"));
    EXPECT_FALSE(Active(Waiting::QTSGetRewards));
    EXPECT_FALSE(Active(Waiting::QTSGetPlayerWinLost));
}

}  // namespace
