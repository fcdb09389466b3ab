// Player protection against the scripted back office: reading the
// settings, changing the limits, the session limit and the reality check
// with the marks that refuse a second change, confirming, and
// self-exclusion.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/playerprotection.h"
#include "tests/lobbykit/playerfixture.h"

namespace {

using namespace playerfixture;

// Drives the player's protection requests against a scripted back office and compares the messages
// posted, the requests sent and the marks left on the player. A test goes online, sets the
// logged-in flag directly, scripts an answer and usually reads the settings first, since the limit
// and session changes fail without them. Requests and answers pass while frames run, so results
// are awaited rather than checked at once. The marks "L", "S" and "R" show which changes are
// blocked, and much of the code checks when they are set and when they come off again.
const PPNewLimit kDailyLoss100(1, 1, xmoney(100L));  // the daily loss limit as it is
// The arguments are limit type (1 loss, 2 wager), period (1 daily, 2 weekly) and amount. This one
// and the daily loss of 100 equal what WriteLimits reports, so asking for them changes nothing; 80
// and 900 differ from the reported 100 and 1000.
const PPNewLimit kWeeklyLoss500(1, 2, xmoney(500L));
const PPNewLimit kDailyLoss80(1, 1, xmoney(80L));
const PPNewLimit kDailyWager900(2, 1, xmoney(900L));

PPLimitSettings Limit(unsigned long type, unsigned long period, long current) {
    PPLimitSettings limit;
    limit.limitTypeId = type;
    limit.periodTypeId = period;
    limit.curLimit = xmoney(current);
    limit.curValue = xmoney(0L);
    return limit;
}

// The limits part of an answer: daily and weekly loss, daily wager.
void WriteLimits(CNDRX& reply, long dailyLoss = 100) {
    // A changed dailyLoss lets the answer to a change report the new limit, as the 80 in
    // LimitChanges does.
    PPLimitSettings::WriteToNdrx({Limit(1, 1, dailyLoss), Limit(1, 2, 500), Limit(2, 1, 1000)}, reply);
}

// A whole settings answer: both limit types, two periods, the session
// limit on at 60 minutes, no reality check.
void WriteSettings(CNDRX& reply) {
    // The answer begins with the name of the request it belongs to; the parts follow it.
    ndrx::NewItem(reply, "PPGetSettings");
    PPLimitType::WriteToNdrx({PPLimitType(1, "loss", true), PPLimitType(2, "wager", true)}, reply);
    PPPeriodType::WriteToNdrx({PPPeriodType(1, "daily", 1, true), PPPeriodType(2, "weekly", 7, true)}, reply);
    PPFlags flags;
    flags.lossLimit[0] = flags.wagerLimit[0] = flags.sessionLimitEnabled = flags.selfExclusionEnabled = true;
    PPSettings::WriteFlagsToNdrx(flags, false, true, reply);
    WriteLimits(reply);
    // The 60 minutes matter to the session limit test: asking for 60 is no change, while 30 or 20
    // is.
    PPSettings::WriteSessionLimitToNdrx(60, 0, "", false, reply);
    PPSettings::WriteRealityCheckToNdrx(false, 0, reply);
}

// The first item of the request and the items after it, as text.
std::string Sent(const std::string& text) {
    // Expected and recorded requests both go through this import and export, so they are compared
    // as items and not by their spacing.
    CNDRX request;
    request.Import(text.c_str());
    std::string out;
    if (!request.ExportText(out)) return "";
    return out;
}

// Adds to the player fixture a logged-in start, a settings read and a way to collect exactly the
// messages one step brings.
class PlayerProtectionTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        RecordAlso("Player.PP.");
    }
    // Online and logged in, with the settings answer of WriteSettings.
    backoffice::BackOffice& LoggedIn() {
        backoffice::BackOffice& back = Online();
        back.Answer("PPGetSettings", [](CNDRX&, CNDRX& reply) { WriteSettings(reply); });
        // No log-in takes place; the flag alone opens the guarded requests. Peer::Reset clears it,
        // so tests that reset the player set it again.
        Peer::SetLoggedIn(ThePlayer(), true);
        return back;
    }
    // Reads the settings and forgets the messages.
    void ReadSettings() {
        // Forced, so that the back office is asked even when a copy of the settings is there
        // already.
        ASSERT_TRUE(ThePlayer().RequestPPSettings(true));
        ASSERT_TRUE(Run([&] { return !messages().empty(); }));
        ASSERT_EQ(messages(), (Names{"Player.PP.SettingsRetrieved"}));
        ClearMessages();
    }
    // Frames until count messages came, then a few more that must bring none.
    Names Await(size_t count) {
        // A shortfall is reported but does not end the test; the messages that did come are
        // returned for the comparison. The extra frames catch a message too many, and the clearing
        // lets the next Await count from zero.
        EXPECT_TRUE(Run([&] { return messages().size() >= count; }));
        for (int i = 0; i < 20; ++i) Frame();
        Names got = messages();
        ClearMessages();
        return got;
    }
    // Counts since the office was made, not since the last step, so a later check has to allow for
    // the earlier requests.
    size_t Sends(const std::string& item) { return office->Requests(item).size(); }
};

// ---- guards ----

TEST_F(PlayerProtectionTest, EveryRequestNeedsTheLogin) {
    // Online but without the logged-in flag, so that the refusals below come from the missing
    // login and not from a missing connection.
    Online();
    const std::vector<std::pair<const char*, std::function<bool(Player&)>>> requests = {
        {"RequestPPSettings", [](Player& p) { return p.RequestPPSettings(false); }},
        {"PPSetNewLimits", [](Player& p) { return p.PPSetNewLimits({kDailyLoss80}); }},
        {"PPSetNewSessionLimit", [](Player& p) { return p.PPSetNewSessionLimit(30); }},
        {"PPSetNewRealityCheck", [](Player& p) { return p.PPSetNewRealityCheck(true); }},
        {"PPConfirmPendingLimits", [](Player& p) { return p.PPConfirmPendingLimits(true); }},
        {"PPConfirmLoginNoSettings", [](Player& p) { return p.PPConfirmLoginNoSettings(); }},
        {"PPGetNumSelfExclusions", [](Player& p) { return p.PPGetNumSelfExclusions(); }},
        {"PPLimitedSelfExclusionAvailable", [](Player& p) { return p.PPLimitedSelfExclusionAvailable(); }},
        {"PPSetSelfExcluded", [](Player& p) { return p.PPSetSelfExcluded(1); }},
    };
    // A request refused for want of a login returns false and posts nothing, unlike later
    // refusals, which return true and post a failure message.
    for (const auto& [name, request] : requests) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(request(ThePlayer()));
        EXPECT_TRUE(Logged(std::string(name) + "(): not logged in"));
    }
    // Frames pass first, so that a request sent by mistake would have time to show up at the
    // office.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_TRUE(office->Requests().empty());
    EXPECT_TRUE(messages().empty());
    // The choice is logged even though the request itself was refused.
    EXPECT_TRUE(Logged("Confirm pending limits: yes"));
}

// ---- reading the settings ----

TEST_F(PlayerProtectionTest, SettingsAreReadThenAnsweredFromTheCopy) {
    LoggedIn();
    ASSERT_TRUE(ThePlayer().RequestPPSettings(false));
    EXPECT_TRUE(ThePlayer().RequestPPSettings(false));  // on its way: nothing more
    EXPECT_EQ(Await(1), (Names{"Player.PP.SettingsRetrieved"}));
    EXPECT_EQ(Sends("PPGetSettings"), 1u);
    const PPLimitSettings* daily = ThePlayer().GetPPSettings().GetLimitSettings(1, 1);
    ASSERT_NE(daily, nullptr);
    EXPECT_EQ(daily->GetCurLimit(), xmoney(100L));
    EXPECT_EQ(ThePlayer().GetPPSettings().GetSessionLimitMinutes(), 60u);
    EXPECT_EQ(Peer::PPMarks(ThePlayer()), "---");

    // The copy answers at once, also without the login; force reads again.
    Peer::SetLoggedIn(ThePlayer(), false);
    EXPECT_TRUE(ThePlayer().RequestPPSettings(false));
    EXPECT_EQ(Await(1), (Names{"Player.PP.SettingsRetrieved"}));
    Peer::SetLoggedIn(ThePlayer(), true);
    EXPECT_TRUE(ThePlayer().RequestPPSettings(true));
    // A read under way sets all three marks, which blocks every kind of change until its answer
    // arrives and clears them.
    EXPECT_EQ(Peer::PPMarks(ThePlayer()), "LSR");
    EXPECT_EQ(Await(1), (Names{"Player.PP.SettingsRetrieved"}));
    EXPECT_EQ(Sends("PPGetSettings"), 2u);
    EXPECT_EQ(Peer::PPMarks(ThePlayer()), "---");

    // An answer that cannot be read leaves the settings not read, and the
    // next request asks again.
    office->AnswerText("PPGetSettings", "PPGetSettings\n{ = LimitTypes\n}\n");
    // The answer holds nothing but an empty list of limit types. After the failure the marks stay
    // on, so changes remain blocked until a read succeeds.
    EXPECT_TRUE(ThePlayer().RequestPPSettings(true));
    EXPECT_EQ(Await(1), (Names{"Player.PP.RequestFailed"}));
    EXPECT_EQ(Peer::PPMarks(ThePlayer()), "LSR");
    EXPECT_TRUE(ThePlayer().RequestPPSettings(false));
    EXPECT_EQ(Await(1), (Names{"Player.PP.RequestFailed"}));
    // Two reads came before, and both failed attempts went out as well. The unforced one was sent
    // because the failed read left no copy to answer from.
    EXPECT_EQ(Sends("PPGetSettings"), 4u);
}

// ---- the loss and wager limits ----

TEST_F(PlayerProtectionTest, LimitChanges) {
    // One row is one call of PPSetNewLimits on a fresh player. A null answer means the change must
    // be settled without the back office, and log is a line that has to appear, or null.
    struct Case {
        const char* name;
        bool readFirst;  // the settings were read before
        std::list<PPNewLimit> limits;
        std::function<void(CNDRX&)> answer;  // null: nothing is sent
        Names messages;
        const char* log;
    };
    // Builds an answer from its status and three optional parts: the day's results, the notice of
    // an exceeded limit, and the limits themselves with the daily loss now at 80.
    auto answer = [](const char* status, bool results, bool exceeded, bool limits) {
        return [=](CNDRX& reply) {
            ndrx::NewItem(reply, "PPSetNewLimits", status);
            if (results) ndrx::NewItem(reply, "PPDailyResultsUpdated", xmoney("12.5"), xmoney(30L));
            if (exceeded) ndrx::NewItem(reply, "PPLimitsExceeded", "loss", "daily", "80");
            if (limits) WriteLimits(reply, 80);
        };
    };
    // The rows show how an answer is taken apart. A status other than OK stops everything after
    // it. The day's results are posted before the limits are read, so they go out even when the
    // limits then fail. An exceeded notice without the day's results is dropped. A status of 33
    // characters makes the whole message bad and is reported as unknown.
    const std::vector<Case> cases = {
        {"before a settings read", false, {kDailyLoss80}, nullptr, {"Player.PP.SetNewLimitsFailed"}, nullptr},
        {"unchanged", true, {kDailyLoss100, kWeeklyLoss500}, nullptr, {"Player.PP.SettingsUpdated"}, nullptr},
        {"both extra items",
         true,
         {kDailyLoss80},
         answer("OK", true, true, true),
         {"Player.PP.UpdateBetLimits 12.5000000000 30.0000000000", "Player.PP.LimitExceeded loss 80 daily",
          "Player.PP.SettingsUpdated"},
         nullptr},
        {"only the day's results",
         true,
         {kDailyLoss80},
         answer("OK", true, false, true),
         {"Player.PP.UpdateBetLimits 12.5000000000 30.0000000000", "Player.PP.SettingsUpdated"},
         nullptr},
        {"only the limits exceeded",
         true,
         {kDailyLoss80},
         answer("OK", false, true, true),
         {"Player.PP.SettingsUpdated"},
         nullptr},
        {"refused",
         true,
         {kDailyLoss80},
         answer("LimitTooHigh", true, true, true),
         {"Player.PP.SetNewLimitsFailed LimitTooHigh"},
         nullptr},
        {"limits unreadable",
         true,
         {kDailyLoss80},
         answer("OK", true, false, false),
         {"Player.PP.UpdateBetLimits 12.5000000000 30.0000000000", "Player.PP.SetNewLimitsFailed FailedGetLimits"},
         nullptr},
        {"status too long",
         true,
         {kDailyLoss80},
         answer("123456789012345678901234567890123", true, true, true),
         {"Player.PP.SetNewLimitsFailed unknown"},
         "Player::WaitingForPPSetNewLimits: Bad PPSetNewLimits message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The office is made once and kept for all rows, while the player is made afresh each
        // time, so no settings or marks carry over.
        if (!office) LoggedIn();
        Peer::Reset(ThePlayer());
        Peer::SetLoggedIn(ThePlayer(), true);
        if (c.readFirst) ReadSettings();
        if (c.answer) office->Answer("PPSetNewLimits", [&](CNDRX&, CNDRX& reply) { c.answer(reply); });
        // The office keeps the requests of earlier rows, so only the difference tells what this
        // row sent.
        const size_t before = Sends("PPSetNewLimits");
        EXPECT_TRUE(ThePlayer().PPSetNewLimits(c.limits));
        EXPECT_EQ(Await(c.messages.size()), c.messages);
        EXPECT_EQ(Sends("PPSetNewLimits") - before, c.answer ? 1u : 0u);
        // Refused and unreadable answers take the mark off too, so another change can follow at
        // once. The reality check behaves differently.
        EXPECT_EQ(Peer::PPMarks(ThePlayer()), "---");
        if (c.log) {
            EXPECT_TRUE(Logged(c.log));
        }
    }
    // Only the limits that change go out, in the order given.
    ASSERT_FALSE(office->Requests("PPSetNewLimits").empty());
    // The last request came from the last row, which asked for a daily loss of 80.
    EXPECT_EQ(Sent(office->Requests("PPSetNewLimits").back()),
              Sent("PPSetNewLimits\n{ = NewLimits\n NewLimit = 1, 1, 80\n}\n"));
    Peer::Reset(ThePlayer());
    Peer::SetLoggedIn(ThePlayer(), true);
    ReadSettings();
    office->Hold("PPSetNewLimits");
    // The daily loss of 100 equals the limit just read and is left out. The wager of 900 and the
    // loss of 80 stay, in their given order, and the held answer keeps the "L" mark visible.
    ASSERT_TRUE(ThePlayer().PPSetNewLimits({kDailyWager900, kDailyLoss100, kDailyLoss80}));
    ASSERT_TRUE(Run([&] { return office->HeldCount("PPSetNewLimits") == 1; }));
    EXPECT_EQ(Peer::PPMarks(ThePlayer()), "L--");
    EXPECT_EQ(Sent(office->Requests("PPSetNewLimits").back()),
              Sent("PPSetNewLimits\n{ = NewLimits\n NewLimit = 2, 1, 900\n NewLimit = 1, 1, 80\n}\n"));
}

// A limit that cannot be written is not sent, and leaves the node free for
// the next request.
TEST_F(PlayerProtectionTest, ALimitThatCannotBeWrittenIsNotSent) {
    LoggedIn();
    ReadSettings();
    // The type id is 2 to the power of 33, which needs more than 32 bits, and writing it into the
    // request fails.
    const PPNewLimit tooLarge(1ul << 33, 1, xmoney(5L));
    // This failure shows as a false return and a log line. The mark must not stay behind, or the
    // valid change below would be blocked.
    EXPECT_FALSE(ThePlayer().PPSetNewLimits({tooLarge}));
    EXPECT_TRUE(Logged("PPSetNewLimits(): Unable to write new limits to infoNode."));
    EXPECT_EQ(Peer::PPMarks(ThePlayer()), "---");
    EXPECT_TRUE(ThePlayer().PPSetNewLimits({kDailyLoss80}));
    ASSERT_TRUE(Run([&] { return Sends("PPSetNewLimits") == 1; }));
}

// ---- the session limit ----

TEST_F(PlayerProtectionTest, SessionLimitChanges) {
    backoffice::BackOffice& back = LoggedIn();
    // Without settings there is nothing to compare the 30 with, so the change fails with a message
    // although the call returns true.
    EXPECT_TRUE(ThePlayer().PPSetNewSessionLimit(30));
    EXPECT_EQ(Await(1), (Names{"Player.PP.SetNewSessionLimitFailed"}));
    ReadSettings();
    // 60 is the limit already in force. Success is posted at once, without the minutes that an
    // answered change carries.
    EXPECT_TRUE(ThePlayer().PPSetNewSessionLimit(60));
    EXPECT_EQ(Await(1), (Names{"Player.PP.SessionLimitUpdated"}));

    // A second change while the first is on its way sends nothing.
    back.Answer("PPSetNewSessionLimit", [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "PPSetNewSessionLimit", "OK");
        PPSettings::WriteSessionLimitToNdrx(30, 0, "", false, reply);
    });
    back.Hold("PPSetNewSessionLimit");
    EXPECT_TRUE(ThePlayer().PPSetNewSessionLimit(30));
    // With a session change of its own under way, the call returns true but posts nothing, not
    // even a failure. The 45 is lost; it is not sent later.
    EXPECT_TRUE(ThePlayer().PPSetNewSessionLimit(45));
    ASSERT_TRUE(Run([&] { return back.HeldCount("PPSetNewSessionLimit") == 1; }));
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(Peer::PPMarks(ThePlayer()), "-S-");
    // Only the first value went out.
    EXPECT_EQ(Sent(back.Requests("PPSetNewSessionLimit").at(0)), Sent("PPSetNewSessionLimit\nNewSessLim = 30\n"));
    EXPECT_EQ(back.Release("PPSetNewSessionLimit"), 1);
    // The 30 comes from the session limit inside the answer.
    EXPECT_EQ(Await(1), (Names{"Player.PP.SessionLimitUpdated 30"}));
    EXPECT_EQ(Sends("PPSetNewSessionLimit"), 1u);
    EXPECT_EQ(Peer::PPMarks(ThePlayer()), "---");

    // While a read of the settings is on its way, a change is refused.
    back.Hold("PPGetSettings");
    EXPECT_TRUE(ThePlayer().RequestPPSettings(true));
    // The same mark is set here, but by a settings read, and this time the change is refused with
    // a message.
    EXPECT_TRUE(ThePlayer().PPSetNewSessionLimit(90));
    EXPECT_EQ(Await(1), (Names{"Player.PP.SetNewSessionLimitFailed"}));

    // Refused answers, and one whose session limit cannot be read.
    back.Release("PPGetSettings");
    // This read brings the limit back to 60, so the 20 asked for below counts as a change each
    // time.
    EXPECT_EQ(Await(1), (Names{"Player.PP.SettingsRetrieved"}));
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"PPSetNewSessionLimit = TooShort\n", "Player.PP.SetNewSessionLimitFailed TooShort"},
        {"PPSetNewSessionLimit = OK\n", "Player.PP.SetNewSessionLimitFailed FailedGetSessionLimit"},
        {"PPSetNewSessionLimit\n", "Player.PP.SetNewSessionLimitFailed unknown"},
    };
    // Each refusal has its own text: the back office's status, a fixed one when OK comes without a
    // session limit, and unknown when there is no status at all. The mark comes off every time,
    // which lets the next round send again.
    for (const auto& [answer, message] : refusals) {
        SCOPED_TRACE(message);
        back.AnswerText("PPSetNewSessionLimit", answer);
        EXPECT_TRUE(ThePlayer().PPSetNewSessionLimit(20));
        EXPECT_EQ(Await(1), (Names{message}));
        EXPECT_EQ(Peer::PPMarks(ThePlayer()), "---");
    }
    EXPECT_TRUE(Logged("Player::WaitingForPPSetNewSessionLimit: Bad PPSetNewSessionLimit message"));
}

// ---- the reality check ----

// The settings type never reports a reality check: "off" is always the
// value it has, and an accepted change reports 0 minutes. A refused change
// blocks every further one until the settings are read again.
TEST_F(PlayerProtectionTest, ARefusedRealityCheckBlocksUntilTheSettingsAreRead) {
    backoffice::BackOffice& back = LoggedIn();
    ReadSettings();
    // Off is already the value held, so the change is reported as done and nothing is sent.
    EXPECT_TRUE(ThePlayer().PPSetNewRealityCheck(false));
    EXPECT_EQ(Await(1), (Names{"Player.PP.RealityCheckUpdated"}));
    EXPECT_EQ(Sends("PPSetNewRealityCheck"), 0u);

    back.AnswerText("PPSetNewRealityCheck", "PPSetNewRealityCheck = Denied\n");
    EXPECT_TRUE(ThePlayer().PPSetNewRealityCheck(true));
    EXPECT_EQ(Await(1), (Names{"Player.PP.SetNewRealityCheckFailed Denied"}));
    EXPECT_EQ(Sent(back.Requests("PPSetNewRealityCheck").at(0)), Sent("PPSetNewRealityCheck\nNewRealChk = TRUE\n"));
    EXPECT_EQ(Peer::PPMarks(ThePlayer()), "--R");
    // Tried twice to show that a blocked attempt does not lift the mark. The message has no reason
    // after it because the back office was not asked.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(ThePlayer().PPSetNewRealityCheck(true));
        EXPECT_EQ(Await(1), (Names{"Player.PP.SetNewRealityCheckFailed"}));
    }
    EXPECT_EQ(Sends("PPSetNewRealityCheck"), 1u);

    // An unforced request is enough to lift the mark.
    EXPECT_TRUE(ThePlayer().RequestPPSettings(false));
    EXPECT_EQ(Await(1), (Names{"Player.PP.SettingsRetrieved"}));
    // The 45 minutes in this answer do not reach the message, which reports 0.
    back.AnswerText("PPSetNewRealityCheck", "PPSetNewRealityCheck = OK\nRealChk = TRUE, 45\n");
    EXPECT_TRUE(ThePlayer().PPSetNewRealityCheck(true));
    EXPECT_EQ(Await(1), (Names{"Player.PP.RealityCheckUpdated 0"}));
    EXPECT_EQ(Peer::PPMarks(ThePlayer()), "---");

    // An "OK" whose interval cannot be read fails, and stays marked too.
    back.AnswerText("PPSetNewRealityCheck", "PPSetNewRealityCheck = OK\n");
    // Asking for true counts as a change again although it was just accepted, because the settings
    // still say off.
    EXPECT_TRUE(ThePlayer().PPSetNewRealityCheck(true));
    EXPECT_EQ(Await(1), (Names{"Player.PP.SetNewRealityCheckFailed FailedGetRealityCheckInterval"}));
    EXPECT_EQ(Peer::PPMarks(ThePlayer()), "--R");
}

// ---- confirming and self-exclusion ----

TEST_F(PlayerProtectionTest, ConfirmingIsOnlyTakenOff) {
    backoffice::BackOffice& back = LoggedIn();
    // The answer is awaited only to be removed from the node: the waiting operation ends, the
    // queue is empty and no message is posted.
    back.AnswerText("PPConfirmPendingLimits", "PPConfirmPendingLimits = OK\n");
    EXPECT_TRUE(ThePlayer().PPConfirmPendingLimits(false));
    EXPECT_TRUE(Logged("Confirm pending limits: no"));
    EXPECT_TRUE(Active(Waiting::PPConfirmPending));
    ASSERT_TRUE(Run([] { return !Active(Waiting::PPConfirmPending); }));
    EXPECT_EQ(Sent(back.Requests("PPConfirmPendingLimits").at(0)), Sent("PPConfirmPendingLimits = FALSE\n"));
    EXPECT_EQ(Conn().GetInfoNode()->NumQueued(), 0u);

    // This request starts no waiting operation at all, so its arrival at the office is the only
    // sign of it.
    EXPECT_TRUE(ThePlayer().PPConfirmLoginNoSettings());
    for (int i = 0; i < Player::kWaitingCount; ++i) EXPECT_FALSE(Active(static_cast<Waiting>(i)));
    ASSERT_TRUE(Run([&] { return Sends("PPConfirmLoginNoSettings") == 1; }));
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_TRUE(messages().empty());
}

TEST_F(PlayerProtectionTest, SelfExclusion) {
    backoffice::BackOffice& back = LoggedIn();
    // The counts are asked once; after that they are answered at once.
    back.AnswerText("PPGetNumSelfExclusions", "PPGetNumSelfExclusions = 2, 5\n");
    EXPECT_TRUE(ThePlayer().PPGetNumSelfExclusions());
    EXPECT_EQ(Await(1), (Names{"Player.PP.NumSelfExclusions 2 5"}));
    // The kept counts are given out even without a login, as the settings copy is.
    Peer::SetLoggedIn(ThePlayer(), false);
    EXPECT_TRUE(ThePlayer().PPGetNumSelfExclusions());
    EXPECT_EQ(Await(1), (Names{"Player.PP.NumSelfExclusions 2 5"}));
    EXPECT_EQ(Sends("PPGetNumSelfExclusions"), 1u);
    Peer::SetLoggedIn(ThePlayer(), true);

    struct Case {
        const char* item;
        const char* answer;
        std::function<bool(Player&)> request;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"PPGetNumSelfExclusions", "PPGetNumSelfExclusions = 2\n", [](Player& p) { return p.PPGetNumSelfExclusions(); },
         "Player.PP.RequestFailed"},
        {"PPLimitedSelfExclusionAvailable", "PPLimitedSelfExclusionAvailable = TRUE\n",
         [](Player& p) { return p.PPLimitedSelfExclusionAvailable(); }, "Player.PP.LimitedSelfExclusionAvailable 1"},
        {"PPLimitedSelfExclusionAvailable", "PPLimitedSelfExclusionAvailable = FALSE\n",
         [](Player& p) { return p.PPLimitedSelfExclusionAvailable(); }, "Player.PP.LimitedSelfExclusionAvailable 0"},
        {"PPLimitedSelfExclusionAvailable", "PPLimitedSelfExclusionAvailable\n",
         [](Player& p) { return p.PPLimitedSelfExclusionAvailable(); }, "Player.PP.RequestFailed"},
        {"PPSetSelfExcluded", "PPSetSelfExcluded = Excluded\n", [](Player& p) { return p.PPSetSelfExcluded(3); },
         "Player.PP.SelfExcluded Excluded"},
        {"PPSetSelfExcluded", "PPSetSelfExcluded\n", [](Player& p) { return p.PPSetSelfExcluded(3); },
         "Player.PP.SelfExcluded"},
    };
    // The reset drops the counts kept from above, so the first row really asks again and fails
    // because its answer has one number instead of two. A missing value fails the availability
    // request, but a self-exclusion answered without text still counts as done.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Peer::Reset(ThePlayer());
        Peer::SetLoggedIn(ThePlayer(), true);
        back.AnswerText(c.item, c.answer);
        EXPECT_TRUE(c.request(ThePlayer()));
        EXPECT_EQ(Await(1), (Names{c.message}));
    }
    // The argument 3 is the whole content of the request.
    EXPECT_EQ(Sent(back.Requests("PPSetSelfExcluded").at(0)), Sent("PPSetSelfExcluded = 3\n"));
}

}  // namespace
