// Player-protection settings: reading replies, writing settings and
// requests, and the limit tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/playerprotection.h"
#include "tests/support/testenv.h"

namespace {

// A limit type is id, name, active flag; a period type is id, name, number of days, active flag.
// Each list holds one inactive entry, and limit type 3 is left out so that the tests can use it as
// an unknown id.
const char kTypes[] =
    "{ = LimitTypes\n"
    " LimitType = 1, loss, 1\n"
    " LimitType = 2, wager, 0\n"
    "}\n"
    "{ = PeriodTypes\n"
    " PeriodType = 1, daily, 1, 1\n"
    " PeriodType = 2, weekly, 7, 1\n"
    " PeriodType = 3, monthly, 30, 0\n"
    "}\n";
// The third value of Flags switches the session limit. The first line is 26 characters long with
// its newline, and two tests skip it with kFlags + 26 to put their own Flags item in front of the
// rest, so a change to that line must change the 26 as well.
const char kFlags[] =
    "Flags = TRUE, FALSE, TRUE\n"
    "LossLim = TRUE, FALSE, FALSE\n"
    "WagerLim = FALSE, FALSE, FALSE, TRUE\n"
    "Editable = TRUE\n";
// The fields are limit type, period type, required, maximum, default, current limit, current
// value, pending limit, the date it takes effect, and waiting for confirmation. An amount of -1
// means not set. The loss limit is already used up (120 against 100), while the wager limit has
// room (50.5 against 300) and a pending change to 250.
const char kLimits[] =
    "{ = Limits\n"
    " Limit = 1, 1, 1, 500, 100, 100, 120, -1, \"\", FALSE\n"
    " Limit = 2, 2, 0, -1, -1, 300, 50.5, 250, \"2026-12-15 00:00\", TRUE\n"
    "}\n";
// SessLim holds the current minutes, the pending minutes, the date the pending value takes effect
// and whether it waits for confirmation.
const char kSession[] =
    "SessLim = 90, 60, \"2026-12-16\", TRUE\n"
    "RealChk = TRUE, 30\n";

std::string Reply() { return std::string(kTypes) + kFlags + kLimits + kSession; }

// Gives the tests helpers to turn text into a container and back, to look for logged errors and to
// print amounts. A failed ASSERT inside Load() returns from Load() only, so the test that called
// it goes on.
class PlayerProtectionTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        // Logged() reads the log file, so logging has to be on before a test makes a read fail.
        testenv::EnableLogging();
    }
    // A container holding text, the cursor on its first item.
    static void Load(CNDRX& ndrx, const std::string& text) { ASSERT_EQ(ndrx.Import(text.c_str(), -1), 1) << text; }
    static std::string Export(CNDRX& ndrx) {
        // The size is asked for first, and the buffer gets one byte more than that, which the
        // capacity passed to Export() includes. The last resize cuts the string to the reported
        // size, so that it compares equal to plain text.
        long size = 0;
        ndrx.ExportSize(&size);
        std::string text(static_cast<size_t>(size) + 1, '\0');
        EXPECT_EQ(ndrx.Export(&text[0], size + 1, &size, false), 1);
        text.resize(static_cast<size_t>(size));
        return text;
    }
    // The module, the level and the closing newline are part of the search text, so a message that
    // merely begins the same way does not match. The whole file is searched: a hit tells that the
    // line was logged, not that it was the last one.
    bool Logged(const std::string& message) {
        return testenv::ReadFile("logs/log.txt").find("basekit.playerprotection - ERROR " + message + "\n") !=
               std::string::npos;
    }
    // Amounts are compared as text without trailing zeros, so 12.50 reads as "12.5" and 200 as
    // "200", with no rounding that could hide a wrong digit.
    static std::string Text(const xmoney& m) { return m.ToStringRemoveTrailingZerosAndDecimal(-1, -1, xmoney::ROUND_NONE); }
};

TEST_F(PlayerProtectionTest, ReadsAWholeReply) {
    CNDRX ndrx;
    Load(ndrx, Reply());
    PPSettings s;
    // The four switches ask for the limits, the session limit, the reality check, and the types
    // with their flags, in that order.
    ASSERT_TRUE(s.ReadFromNdrx(ndrx, true, true, true, true));

    ASSERT_EQ(s.GetLimitTypes().size(), 2u);
    EXPECT_EQ(s.GetLimitType(2)->GetName(), "wager");
    EXPECT_FALSE(s.GetLimitType(2)->IsActive());
    EXPECT_TRUE(s.GetLimitType(1)->IsActive());
    // The argument is an id and not an index, and an id that was not in the reply gives a null
    // pointer. Inactive types are still found, as type 2 above shows.
    EXPECT_EQ(s.GetLimitType(3), nullptr);
    ASSERT_EQ(s.GetPeriodTypes().size(), 3u);
    EXPECT_EQ(s.GetPeriodType(2)->GetNoOfDays(), 7u);
    EXPECT_FALSE(s.GetPeriodType(3)->IsActive());

    EXPECT_TRUE(s.SelfExclusionEnabled());
    EXPECT_FALSE(s.UseIndirectSelfExclusion());
    EXPECT_TRUE(s.SessionLimitEnabled());
    EXPECT_TRUE(s.LossLimitsEnabled());
    EXPECT_FALSE(s.WagerLimitsEnabled());  // only the fourth wager flag is set
    EXPECT_TRUE(s.IsEditAllowed());

    ASSERT_EQ(s.GetLimits().size(), 2u);
    const PPLimitSettings* loss = s.GetLimitSettings(1, 1);
    ASSERT_NE(loss, nullptr);
    EXPECT_TRUE(loss->IsRequired());
    // The maximum, the default, the current limit and the current value are separate fields. The
    // default and the current limit are both 100 in this reply, so only the 500 and the 120 would
    // show two fields being swapped.
    EXPECT_EQ(Text(loss->GetMaxValue()), "500");
    EXPECT_EQ(Text(loss->GetDefaultValue()), "100");
    EXPECT_EQ(Text(loss->GetCurValue()), "120");
    EXPECT_FALSE(loss->HasPendingLimit());
    const PPLimitSettings* wager = s.GetLimitSettings(2, 2);
    ASSERT_NE(wager, nullptr);
    EXPECT_EQ(Text(wager->GetCurValue()), "50.5");
    EXPECT_EQ(wager->GetPendingEffectiveFrom(), "2026-12-15 00:00");
    EXPECT_TRUE(wager->IsWaitingForConfirm());
    // Both ids have to match: type 2 has a limit for period 2 but none for period 1.
    EXPECT_EQ(s.GetLimitSettings(2, 1), nullptr);

    EXPECT_EQ(s.GetSessionLimitMinutes(), 90u);
    EXPECT_EQ(s.GetPendingSessionLimitMinutes(), 60u);
    EXPECT_EQ(s.GetPendingSessionLimEffectiveFrom(), "2026-12-16");
    EXPECT_TRUE(s.IsSessionLimitWaitingConfirm());
    EXPECT_TRUE(s.IsSessionLimitSame(60));  // the pending value counts
    EXPECT_FALSE(s.IsSessionLimitSame(90));
    EXPECT_EQ(s.GetRealityCheckMinutes(), 30u);
    EXPECT_FALSE(s.RealityCheckEnabled());
    EXPECT_FALSE(s.UserHasRealityCheck());

    // The message starts out filled to show that the call overwrites it. The daily loss limit
    // locks the user because its value of 120 has passed the limit of 100, and the names returned
    // are those of that limit.
    std::string message = "old", type, period;
    EXPECT_TRUE(PPSettings::IsUserLocked(s.GetLimits(), message, type, period));
    EXPECT_EQ(message, "");
    EXPECT_EQ(type, "loss");
    EXPECT_EQ(period, "daily");
    // A read leaves the restart mode at 1. The failure cases further down expect the same, so a
    // caller can go on using the container after either outcome.
    EXPECT_EQ(ndrx.GetRestartMode(), 1);
}

TEST_F(PlayerProtectionTest, WritesSettingsInTheReplyForm) {
    CNDRX in;
    Load(in, Reply());
    PPSettings s;
    ASSERT_TRUE(s.ReadFromNdrx(in, true, true, true, true));
    CNDRX out;
    ASSERT_TRUE(s.WriteToNdrx(out));
    // The reply's own text, but for the quotes that the date does not need.
    EXPECT_EQ(Export(out), std::string(kTypes) + kFlags + kLimits +
                               "SessLim = 90, 60, 2026-12-16, TRUE\n"
                               "RealChk = TRUE, 30\n");
    // What was written reads back to the same settings.
    PPSettings back;
    ASSERT_TRUE(back.ReadFromNdrx(out, true, true, true, true));
    CNDRX again;
    ASSERT_TRUE(back.WriteToNdrx(again));
    // Comparing two exports covers every field that is written, without a getter for each one.
    EXPECT_EQ(Export(again), Export(out));

    // Without a session limit there is no SessLim item.
    CNDRX noSession;
    // Only the third flag differs from the full reply. The SessLim item is still in the input
    // through kSession, so its absence from the output comes from the flag and not from missing
    // data.
    Load(noSession, std::string(kTypes) + "Flags = TRUE, FALSE, FALSE\n" + (kFlags + 26) + kLimits + kSession);
    PPSettings off;
    ASSERT_TRUE(off.ReadFromNdrx(noSession, true, true, true, true));
    CNDRX written;
    ASSERT_TRUE(off.WriteToNdrx(written));
    EXPECT_EQ(Export(written).find("SessLim"), std::string::npos);
    // Switching the session limit off must leave the reality check alone.
    EXPECT_NE(Export(written).find("RealChk = TRUE, 30\n"), std::string::npos);
}

TEST_F(PlayerProtectionTest, RequestItems) {
    CNDRX ndrx;
    // All of these writers are static and append to the same container, so the order of the calls
    // is the order of the items in the expected text.
    ASSERT_TRUE(PPSettings::WriteNewSessionLimitToNdrx(45, ndrx));
    ASSERT_TRUE(PPSettings::WriteNewRealityCheckToNdrx(true, ndrx));
    ASSERT_TRUE(PPNewLimit::WriteToNdrx({PPNewLimit(1, 1, xmoney("12.50")), PPNewLimit(2, 3, xmoney(200))}, ndrx));
    // An empty date is written as a pair of quotes, which keeps the field count at four.
    ASSERT_TRUE(PPSettings::WriteSessionLimitToNdrx(10, 20, "", false, ndrx));
    ASSERT_TRUE(PPSettings::WriteRealityCheckToNdrx(false, 15, ndrx));
    EXPECT_EQ(Export(ndrx),
              "NewSessLim = 45\n"
              "NewRealChk = TRUE\n"
              "{ = NewLimits\n"
              " NewLimit = 1, 1, 12.5\n"
              " NewLimit = 2, 3, 200\n"
              "}\n"
              "SessLim = 10, 20, \"\", FALSE\n"
              "RealChk = FALSE, 15\n");

    // The container that was just filled is read in place, so it is first set back to its main
    // chunk, where the items and the NewLimits chunk are.
    ndrx.MainChunk();
    unsigned long minutes = 0;
    bool check = false;
    EXPECT_TRUE(PPSettings::ReadNewSessionLimitFromNdrx(ndrx, minutes));
    EXPECT_EQ(minutes, 45u);
    EXPECT_TRUE(PPSettings::ReadNewRealityCheckFromNdrx(ndrx, check));
    EXPECT_TRUE(check);
    std::vector<PPNewLimit> all, wager;
    // The last argument picks a limit type, and -1 takes them all. The second call finds the chunk
    // again after the first has gone through it, and keeps just the entry of type 2.
    EXPECT_TRUE(PPNewLimit::ReadFromNdrx(ndrx, all, -1));
    EXPECT_TRUE(PPNewLimit::ReadFromNdrx(ndrx, wager, 2));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(Text(all[0].newLimit), "12.5");
    ASSERT_EQ(wager.size(), 1u);
    EXPECT_EQ(wager[0].periodTypeId, 3u);
}

TEST_F(PlayerProtectionTest, FailuresEndTheReadAndKeepWhatWasRead) {
    const std::string noFlags = std::string(kTypes) + "LossLim = TRUE, FALSE, FALSE\n";
    // Each case asks only for the parts it is about, so that the first problem met is the one
    // named in its message. With types asked for, the read goes through LimitTypes, PeriodTypes,
    // Flags, LossLim, WagerLim and Editable in that order, and every case adds one more valid item
    // before the bad one. LossLim needs three values and WagerLim four, and 1 and 0 pass as
    // booleans. An empty Limits chunk is accepted, unlike an empty LimitTypes chunk, which is how
    // the last two cases get as far as RealChk.
    struct Case {
        std::string text;
        bool limits, session, reality, types;
        std::string message;
    } cases[] = {
        {"Flags = TRUE, TRUE, TRUE\n", false, false, false, true,
         "PPLimitType::ReadFromNdrx failed, sub chunk LimitTypes missing in ndrx"},
        {"{ = LimitTypes\n}\n{ = PeriodTypes\n PeriodType = 1, daily, 1, 1\n}\n", false, false, false, true,
         "PPLimitType::ReadFromNdrx failed, no items in ndrx"},
        {"{ = LimitTypes\n LimitType = 1, loss\n}\n", false, false, false, true,
         "PPLimitType::ReadFromNdrx failed, invalid item in ndrx"},
        {"{ = LimitTypes\n LimitType = 1, loss, 1\n}\n{ = PeriodTypes\n Other = 1\n}\n", false, false, false, true,
         "PPPeriodType::ReadFromNdrx failed, no items in ndrx"},
        {kTypes, false, false, false, true, "PPSettings::ReadFromNdrx failed, flags item missing"},
        {std::string(kTypes) + "Flags = TRUE, maybe, TRUE\n", false, false, false, true,
         "PPSettings::ReadFromNdrx failed, invalid flags item in ndrx"},
        {std::string(kTypes) + "Flags = TRUE, TRUE\n", false, false, false, true,
         "PPSettings::ReadFromNdrx failed, invalid flags item in ndrx"},
        {std::string(kTypes) + "Flags = 1, 0, 1\n", false, false, false, true,
         "PPSettings::ReadFromNdrx failed, LossLim item missing"},
        {std::string(kTypes) + "Flags = 1, 0, 1\nLossLim = 1, 0\n", false, false, false, true,
         "PPSettings::ReadFromNdrx failed, invalid LossLim item in ndrx"},
        {std::string(kTypes) + "Flags = 1, 0, 1\nLossLim = 1, 0, 0\n", false, false, false, true,
         "PPSettings::ReadFromNdrx failed, WagerLim item missing"},
        {std::string(kTypes) + "Flags = 1, 0, 1\nLossLim = 1, 0, 0\nWagerLim = 1, 1, 1\n", false, false, false, true,
         "PPSettings::ReadFromNdrx failed, invalid WagerLim item in ndrx"},
        {std::string(kTypes) + "Flags = 1, 0, 1\nLossLim = 1, 0, 0\nWagerLim = 1, 1, 1, 1\n", false, false, false,
         true, "PPSettings::ReadFromNdrx failed, Editable item missing"},
        {std::string(kTypes) + "Flags = 1, 0, 1\nLossLim = 1, 0, 0\nWagerLim = 1, 1, 1, 1\nEditable = -\n", false,
         false, false, true, "PPSettings::ReadFromNdrx failed, invalid Editable item in ndrx"},
        {"", true, false, false, false, "PPLimitSettings::ReadFromNdrx failed, sub chunk Limits missing in ndrx"},
        {"{ = Limits\n Limit = 1, 1, 1, 500, 100, 100, 120, -1, \"\"\n}\n", true, false, false, false,
         "PPLimitSettings::ReadFromNdrx failed, invalid item in ndrx"},
        {"{ = Limits\n Limit = 1, 1, 1, 5x0, 100, 100, 120, -1, \"\", FALSE\n}\n", true, false, false, false,
         "PPLimitSettings::ReadFromNdrx failed, invalid item in ndrx"},
        {"{ = Limits\n}\nRealChk = TRUE\n", true, false, true, false,
         "PPSettings::ReadRealityCheckFromNdrx failed, invalid RealChk item in ndrx"},
        {"{ = Limits\n}\n", true, false, true, false,
         "PPSettings::ReadRealityCheckFromNdrx failed, RealChk item missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CNDRX ndrx;
        // The case with no text leaves the container as constructed instead of importing an empty
        // string.
        if (!c.text.empty()) Load(ndrx, c.text);
        PPSettings s;
        EXPECT_FALSE(s.ReadFromNdrx(ndrx, c.limits, c.session, c.reality, c.types));
        EXPECT_TRUE(Logged(c.message));
        EXPECT_EQ(ndrx.GetRestartMode(), 1);
    }

    // Types and flags read before a missing session limit stay.
    CNDRX ndrx;
    Load(ndrx, std::string(kTypes) + kFlags + kLimits);
    PPSettings s;
    EXPECT_FALSE(s.ReadFromNdrx(ndrx, true, true, true, true));
    // One failure logs two lines: the inner reader names the missing item, then ReadFromNdrx names
    // the part it was reading.
    EXPECT_TRUE(Logged("PPSettings::ReadSessionLimitFromNdrx failed, SessLim item missing"));
    EXPECT_TRUE(Logged("PPSettings::ReadFromNdrx failed to read session limit settings"));
    EXPECT_EQ(s.GetLimitTypes().size(), 2u);
    // The limits are read before the session limit, so they are in place although the call as a
    // whole returned false.
    EXPECT_EQ(s.GetLimits().size(), 2u);
    EXPECT_TRUE(s.IsEditAllowed());
}

TEST_F(PlayerProtectionTest, NewLimitsReplaceThoseOfTheirTypeAndUnknownTypesAreDropped) {
    CNDRX first;
    Load(first, Reply());
    PPSettings s;
    // The types have to be read here, because the later reads do not ask for them and rely on the
    // ones kept in s to tell known limits from unknown ones.
    ASSERT_TRUE(s.ReadFromNdrx(first, true, false, false, true));

    // An empty "Limits" chunk keeps the current limits of every known type.
    CNDRX empty;
    Load(empty, "{ = Limits\n}\n");
    ASSERT_TRUE(s.ReadFromNdrx(empty, true, false, false, false));
    EXPECT_EQ(s.GetLimits().size(), 2u);

    // New wager limits replace the wager limits only; type 3 is unknown.
    CNDRX update;
    Load(update,
         "{ = Limits\n"
         " Limit = 3, 1, 0, -1, -1, 10, 0, -1, \"\", FALSE\n"
         " ; a comment line between the items\n"
         " Limit = 2, 1, 0, -1, -1, 70, 0, -1, \"\", FALSE\n"
         " Limit = 2, 3, 0, -1, -1, 90, 0, -1, \"\", FALSE\n"
         "}\n");
    // The limit of the unknown type 3 is skipped without making the read fail, and so is the
    // comment line.
    ASSERT_TRUE(s.ReadFromNdrx(update, true, false, false, false));
    std::vector<std::string> order;
    for (const PPLimitSettings& l : s.GetLimits()) {
        order.push_back(std::to_string(l.limitTypeId) + "/" + std::to_string(l.periodTypeId));
    }
    // The loss limit 1/1 was not mentioned in the update and stays in front. The old wager limit
    // 2/2 is gone although the update has no entry for period 2: replacement goes by limit type,
    // not by type and period.
    EXPECT_EQ(order, (std::vector<std::string>{"1/1", "2/1", "2/3"}));

    // A "Flags" item with the session limit off clears the session minutes,
    // even when the session-limit part is not asked for.
    CNDRX withSession;
    Load(withSession, Reply());
    // The session minutes have to be set first, or the clearing below would prove nothing.
    ASSERT_TRUE(s.ReadFromNdrx(withSession, false, true, false, true));
    EXPECT_EQ(s.GetSessionLimitMinutes(), 90u);
    CNDRX sessionOff;
    Load(sessionOff, std::string(kTypes) + "Flags = TRUE, FALSE, FALSE\n" + (kFlags + 26));
    ASSERT_TRUE(s.ReadFromNdrx(sessionOff, false, false, false, true));
    EXPECT_FALSE(s.SessionLimitEnabled());
    EXPECT_EQ(s.GetSessionLimitMinutes(), 0u);
    EXPECT_EQ(s.GetPendingSessionLimEffectiveFrom(), "");
    // The earlier reply had 60 minutes pending, and a pending value is what this test compares
    // with, so a match with 0 shows that the pending minutes were cleared too.
    EXPECT_TRUE(s.IsSessionLimitSame(0));
}

TEST_F(PlayerProtectionTest, LimitTests) {
    // Builds a limit of type 1 and period 1 from text amounts. The arguments are the maximum, the
    // current limit, the value used so far and the pending limit; a null pending leaves the
    // pending fields as the constructor set them.
    auto limit = [](const char* max, const char* cur, const char* value, const char* pending, bool required) {
        PPLimitSettings l;
        l.limitTypeId = 1;
        l.periodTypeId = 1;
        l.required = required;
        l.maxValue = xmoney(max);
        l.curLimit = xmoney(cur);
        l.curValue = xmoney(value);
        if (pending) {
            l.pendingLimit = xmoney(pending);
            l.pendingEffectiveFrom = "tomorrow";
        }
        return l;
    };
    // What remains is the limit less the value used, but not below zero: 100 - 120 gives 0 and 100
    // - 30.25 gives 69.75. A limit of -1 or 0 counts as not set, and the answer is then -1, which
    // must not be taken for an amount.
    const struct {
        PPLimitSettings l;
        const char* remaining;
    } remaining[] = {
        {limit("-1", "100", "120", nullptr, false), "0"},
        {limit("-1", "100", "30.25", nullptr, false), "69.75"},
        {limit("-1", "-1", "30", nullptr, false), "-1"},
        {limit("-1", "0", "0", nullptr, false), "-1"},
    };
    for (const auto& r : remaining) EXPECT_EQ(Text(r.l.GetRemainingValue()), r.remaining);

    const PPLimitSettings requiredMax = limit("500", "100", "0", nullptr, true);
    const PPLimitSettings free = limit("-1", "100", "0", nullptr, false);
    const PPLimitSettings requiredNoMax = limit("0", "100", "0", nullptr, true);
    // A required limit refuses -1, since that would remove it, and a value equal to the maximum
    // still passes. A maximum of 0 or -1 sets no upper bound, so 1000 passes for requiredMax's
    // counterpart without a maximum.
    const struct {
        const PPLimitSettings* l;
        const char* value;
        bool valid;
    } valid[] = {
        {&requiredMax, "0", true},     {&requiredMax, "500", true},  {&requiredMax, "501", false},
        {&requiredMax, "-1", false},   {&free, "-1", true},          {&free, "99999", true},
        {&requiredNoMax, "-1", false}, {&requiredNoMax, "1000", true},
    };
    for (const auto& v : valid) EXPECT_EQ(v.l->IsLimitValueValid(xmoney(v.value)), v.valid) << v.value;
    EXPECT_FALSE(limit("500", "600", "0", nullptr, true).IsLimitValueValid());
    EXPECT_TRUE(limit("500", "600", "0", "50", true).IsLimitValueValid());  // the pending limit is tested

    const PPLimitSettings pending = limit("-1", "100", "0", "50", false);
    // With a change pending, a new value is compared with the pending 50 and not with the current
    // 100.
    EXPECT_TRUE(pending.IsLimitValueSame(xmoney(50)));
    EXPECT_FALSE(pending.IsLimitValueSame(xmoney(100)));
    const PPLimitSettings unset = limit("-1", "-1", "0", nullptr, false);
    EXPECT_FALSE(unset.IsLimitValueSame(xmoney(0)));  // -1 and 0 are both unset, but differ
    EXPECT_TRUE(unset.IsLimitValueSame(xmoney(-1)));

    PPSettings::Limits limits = {limit("-1", "100", "40", nullptr, false)};
    PPLimitSettings dailyWager = limit("-1", "-1", "0", nullptr, false);
    dailyWager.limitTypeId = 2;
    limits.push_back(dailyWager);
    xmoney loss, wager;
    // The results are what remains of the daily limits: 100 - 40 = 60 for loss, and -1 for wager
    // because its limit is not set. With no limits at all the call returns false.
    EXPECT_TRUE(PPSettings::GetDailyResults(limits, loss, wager));
    EXPECT_EQ(Text(loss), "60");
    EXPECT_EQ(Text(wager), "-1");
    EXPECT_FALSE(PPSettings::GetDailyResults({}, loss, wager));
    std::string message, type, period;
    // An unset limit does not lock the user, and the loss limit still has 60 left.
    EXPECT_FALSE(PPSettings::IsUserLocked(limits, message, type, period));

    // These lookups are static and need no settings object; this test has read no reply. An id
    // without a name gives an empty string.
    EXPECT_EQ(PPSettings::GetLimitTypeName(2), "wager");
    EXPECT_EQ(PPSettings::GetLimitTypeName(3), "");
    EXPECT_EQ(PPSettings::GetLimitPeriodName(3), "monthly");
    EXPECT_EQ(PPSettings::GetLimitPeriodName(0), "");
}

TEST_F(PlayerProtectionTest, NewLimitTestsUseTheMatchingLimit) {
    CNDRX ndrx;
    Load(ndrx, Reply());
    PPSettings s;
    ASSERT_TRUE(s.ReadFromNdrx(ndrx, true, true, true, true));
    // The pair of ids picks the stored limit first, then its own rules apply: limit 1/1 has a
    // maximum of 500, so 500 passes and 501 does not.
    EXPECT_TRUE(s.IsLimitValueValid(PPNewLimit(1, 1, xmoney(500))));
    EXPECT_FALSE(s.IsLimitValueValid(PPNewLimit(1, 1, xmoney(501))));
    EXPECT_FALSE(s.IsLimitValueValid(PPNewLimit(1, 2, xmoney(1))));  // no such limit
    // Limit 2/2 has 300 in force and 250 pending, and the pending one decides. A pair without a
    // stored limit is never the same, whatever its amount.
    EXPECT_TRUE(s.IsLimitValueSame(PPNewLimit(2, 2, xmoney(250))));
    EXPECT_FALSE(s.IsLimitValueSame(PPNewLimit(2, 1, xmoney(250))));

    // The copy must own its data: clearing the source afterwards leaves the copy's limits and
    // session minutes as they were.
    PPSettings copy(s);
    s.Clear();
    EXPECT_TRUE(s.GetLimits().empty());
    EXPECT_FALSE(s.IsEditAllowed());
    EXPECT_EQ(copy.GetLimits().size(), 2u);
    EXPECT_EQ(copy.GetSessionLimitMinutes(), 90u);
}

} // namespace
