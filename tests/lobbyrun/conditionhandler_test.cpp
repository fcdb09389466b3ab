/*
 * Feeds condition definitions to the condition handler and checks which messages come out as
 * events arrive and time passes. The text is written to a file and loaded, or parsed into a
 * container and handed over directly. After that, tests run lists of steps that send messages,
 * advance the time and compare the output, or call the handler from code. Steps build on each
 * other within a list, because fulfilled events and running alarms carry over from one step to the
 * next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "basekit/resources/resdata.h"
#include "lobbyrun/flow/conditionhandler.h"
#include "tests/lobbyrun/flowdriver.h"
#include "tests/lobbyrun/peers.h"

namespace {

using flowtest::Advance;
using flowtest::Expect;
using flowtest::Script;
using flowtest::Send;
using lobbyrun::condition::ConditionHandlerTestPeer;

// The conditions of the tests.
const char* const kConditions = R"({ = Conditions
 ; events in any order, commands in file order
 { = Condition, Both
  Event = A
  Event = B
  Command = Both.Done
  Command = Both.Again
 }
 { = Condition, Twice
  Event = R
  Event = R
  Command = Twice.Done
 }
 { = Condition, Timer
  Timeout = 500, Timer.Expired
 }
 { = Condition, Late
  Event = L
  Command = Late.Done
  Timeout = 300, Late.Expired
 }
 { = Condition, Login
  Event = "Player.Login.Success alice"
  Command = Login.Done
 }
 { = Condition, Status
  Event = Zeta
  Event = Alpha
  Event = "Mid x"
 }
}
)";

class ConditionHandlerTest : public flowtest::FlowTest {
protected:
    // The file has to be written before Load reads it, and the base class set up before either. A
    // failed ASSERT here makes gtest skip the test body, so no script runs against half-loaded
    // conditions.
    void SetUp() override {
        FlowTest::SetUp();
        WriteFlow(kConditions);
        ASSERT_TRUE(conditions.Load());
        // Many scripts expect silence, and a condition lost in reading would be silent too.
        // Checking for all six first keeps those expectations meaningful; adding a condition to
        // the text above means raising this number.
        ASSERT_EQ(ConditionHandlerTestPeer::Count(conditions), 6u);
    }
};

class ConditionScriptTest : public ConditionHandlerTest, public ::testing::WithParamInterface<Script> {};

// SetUp loads the conditions anew for each script, so a script may rely on the state right after
// loading and cannot disturb the next one.
TEST_P(ConditionScriptTest, Runs) { flowtest::Run(*driver, GetParam().steps); }

// The advances are chosen around the configured times. In StartWithTimeout the second start falls
// back to 500: nothing at 100, then 100 + 400 = 500 expires. In RestartAndReset 800 has passed
// since the first start without an alarm, because the restart at 400 moved the expiry to 900. In
// TimeoutAfterFulfilment the second L is ignored, and L counts again only once the alarm at 300
// has reset the condition.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ConditionScriptTest,
    ::testing::Values(
        // Live from loading, in either order; a fulfilled condition ignores
        // its events until it is started again.
        Script{
            "AThenB",
            {Send("A"), Expect({}), Send("B"), Expect({"Both.Done", "Both.Again"}), Send("A"), Send("B"), Expect({})}},
        Script{"BThenAAfterAStart",
               {Send("A"), Send("B"), Expect({"Both.Done", "Both.Again"}), Send("Condition.Start Both"), Send("B"),
                Expect({}), Send("B"), Send("A"), Expect({"Both.Done", "Both.Again"})}},
        // Right after loading a repeated event counts twice, so it cannot be
        // fulfilled; after a reset it counts once.
        Script{"RepeatedEvent",
               {Send("R"), Send("R"), Expect({}), Send("Condition.Reset Twice"), Send("R"), Expect({"Twice.Done"})}},
        // No events: a one-shot timer.
        Script{"OneShotTimer",
               {Send("Condition.Start Timer"), Expect({}), Advance(499), Expect({}), Advance(1),
                Expect({"Timer.Expired"}), Advance(5000), Expect({})}},
        // A time-out of its own needs three arguments; with two the
        // configured one applies.
        Script{"StartWithTimeout",
               {Send("Condition.Start Timer 100 x"), Advance(100), Expect({"Timer.Expired"}),
                Send("Condition.Start Timer 100"), Advance(100), Expect({}), Advance(400), Expect({"Timer.Expired"})}},
        // A restart re-arms; a reset stops the alarm.
        Script{"RestartAndReset",
               {Send("Condition.Start Timer"), Advance(400), Send("Condition.Start Timer"), Advance(400), Expect({}),
                Advance(100), Expect({"Timer.Expired"}), Send("Condition.Start Timer"), Advance(100),
                Send("Condition.Reset Timer"), Advance(1000), Expect({})}},
        // Fulfilled, it keeps its alarm: the time-out fires and resets it.
        Script{"TimeoutAfterFulfilment",
               {Send("Condition.Start Late"), Send("L"), Expect({"Late.Done"}), Send("L"), Advance(300),
                Expect({"Late.Expired"}), Send("L"), Expect({"Late.Done"})}},
        // Arguments belong to the event text, one blank before each.
        Script{"ArgumentsMatchExactly",
               {Send("Player.Login.Success"), Send("Player.Login.Success bob"), Expect({}),
                Send("Player.Login.Success alice"), Expect({"Login.Done"})}},
        Script{"ResetAll",
               {Send("A"), Send("Condition.Start Timer"), Send("Conditions.ResetAll"), Advance(1000), Send("B"),
                Expect({}), Send("A"), Expect({"Both.Done", "Both.Again"})}},
        // Unknown names and missing arguments change nothing.
        Script{"UnknownNames",
               {Send("Condition.Start"), Send("Condition.Start Nobody 10 x"), Send("Condition.Reset"),
                Send("Condition.Reset Nobody"), Send("Condition.Debug"), Send("Condition.Debug Nobody"), Advance(100),
                Expect({})}}),
    flowtest::ScriptName);

// The file names the events as Zeta, Alpha, Mid x, so the expected order cannot come from the
// file. Zeta is sent first so that both states, OK and Waiting, appear in one listing.
TEST_F(ConditionHandlerTest, DebugListsTheEventsInTextOrder) {
    flowtest::Run(*driver, {Send("Zeta"), Send("Condition.Debug Status"),
                            Expect({"   Condition.Debug: Alpha = Waiting", "   Condition.Debug: Mid x = Waiting",
                                    "   Condition.Debug: Zeta = OK"})});
}

// The commands are awaited before the log is read, so their lines have been written by then. The
// texts are matched letter for letter, including the spelling of the first one.
TEST_F(ConditionHandlerTest, LogsTheFulfilmentAndTheCommands) {
    flowtest::Run(*driver, {Send("A"), Send("B"), Expect({"Both.Done", "Both.Again"})});
    const std::string log = Log();
    EXPECT_NE(log.find("EventHandler(): condition fore filled (Both)"), std::string::npos);
    EXPECT_NE(log.find("EventHandler(): sending message (Both.Again)"), std::string::npos);
}

TEST_F(ConditionHandlerTest, StartAndResetFromCode) {
    // The 50 given here replaces the configured 500, so a single frame of 50 is enough for the
    // expiry.
    conditions.Start("Timer", 50);
    driver->Frame(50);
    EXPECT_EQ(driver->Take(), std::vector<std::string>{"Timer.Expired"});
    conditions.Start("Timer", -1);
    conditions.Reset("Timer");
    // 1000 is twice the configured time, so an alarm that survived the reset would have shown up
    // by now.
    driver->Frame(1000);
    EXPECT_TRUE(driver->Take().empty());
}

// The commands must arrive once, not twice: if the original handler and the copy both reacted to A
// and B, the list would hold four entries instead of two. The copy has to stay alive through both
// runs, since it is the one that answers.
TEST_F(ConditionHandlerTest, CopyTakesTheSubscriptionsOver) {
    lobbyrun::condition::ConditionHandler copy(conditions);
    flowtest::Run(*driver, {Send("A"), Send("B"), Expect({"Both.Done", "Both.Again"})});
    // The copy's own conditions: the singleton no longer hears anything.
    flowtest::Run(*driver, {Send("Condition.Reset Both"), Send("A"), Send("B"), Expect({"Both.Done", "Both.Again"})});
}

// ---- reading the file ----

class ConditionSetupTest : public flowtest::FlowTest {};

TEST_F(ConditionSetupTest, BrokenFilesAreLoggedAndLeaveNoConditions) {
    struct Case {
        const char* text;  // null: no file
        const char* line;
    };
    const Case cases[] = {
        {nullptr, "Load(): Failed to load (xrs/config_casino_conditions.xrs)"},
        {"{ = States\n InitialState = X\n}\n", "Setup: unable to enter chunk (Conditions)"},
        {"{ = Conditions\n Stray = 1\n}\n", "Setup(): Unable to find condition section"},
    };
    // The three expected log lines differ, so a line left by an earlier case cannot satisfy a
    // later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Removing the file first makes the null case a real missing file. The result is ignored
        // because there may be nothing to remove.
        std::remove("xrs/config_casino_conditions.xrs");
        if (c.text) WriteFlow(c.text);
        EXPECT_FALSE(conditions.Load());
        EXPECT_EQ(ConditionHandlerTestPeer::Count(conditions), 0u);
        EXPECT_NE(Log().find(c.line), std::string::npos);
    }
}

TEST_F(ConditionSetupTest, StrayItemsAndRepeatedNamesAreIgnored) {
    // A stray item after the last condition does not make the reading
    // start over; the second condition of a name is dropped.
    WriteFlow(R"({ = Conditions
 Stray = before
 { = condition, One
  Event = E
  Command = One.Done
  Unknown = 1
  Timeout = soon, Never
 }
 { = Condition, One
  Event = F
  Command = Dropped
 }
 Stray = after
}
{ = Other
 Event = E
}
)");
    // Loading still succeeds: the stray items, the unknown key, the bad time-out and the repeated
    // name cost only themselves. The lower-case "condition" of the first section is accepted as
    // well.
    ASSERT_TRUE(conditions.Load());
    EXPECT_EQ(ConditionHandlerTestPeer::Count(conditions), 1u);
    // F belongs to the dropped definition and must do nothing. The long advance shows that the
    // unreadable time-out left no alarm behind after the start, and E then proves that the first
    // definition still works.
    flowtest::Run(*driver, {Send("F"), Send("Condition.Start One"), Advance(100000), Expect({}), Send("E"),
                            Expect({"One.Done"})});
    const std::string log = Log();
    EXPECT_NE(log.find("Setup(): Items after the last condition ignored"), std::string::npos);
    EXPECT_NE(log.find("Setup(): Condition (One) is defined twice; the first one counts"), std::string::npos);
    EXPECT_NE(log.find("Setup(): Bad timeout (soon) in condition (One)"), std::string::npos);
}

TEST_F(ConditionSetupTest, SetupReadsALoadedContainer) {
    // Setup finds the Conditions chunk by itself, so the container is passed as imported, without
    // entering a chunk first. The quoted event keeps its blank and matches the message "Go now" as
    // a whole.
    CResData data;
    ASSERT_TRUE(data.Import("{ = Conditions\n { = Condition, C\n  Event = \"Go now\"\n  Command = C.Done\n }\n}\n"));
    ASSERT_TRUE(conditions.Setup(data));
    flowtest::Run(*driver, {Send("Go now"), Expect({"C.Done"})});
}

// Time-outs are 32-bit values as the file was written for: the largest
// unsigned value is -1, no time-out.
TEST_F(ConditionSetupTest, TimeoutsAreThirtyTwoBits) {
    // 4294967295 is 2^32 - 1, which read as a signed 32-bit value is -1. 4294967296 is 2^32, one
    // more than fits, so its low 32 bits are 0.
    WriteFlow(
        "{ = Conditions\n { = Condition, Never\n  Timeout = 4294967295, Never.Expired\n }\n"
        " { = Condition, Soon\n  Timeout = 4294967296, Soon.Expired\n }\n}\n");
    ASSERT_TRUE(conditions.Load());
    // Neither start may lead to an alarm, so Soon.Expired is missing from the last list too.
    // Starting Never again with 20 shows that a condition without a time-out of its own can still
    // be given one.
    flowtest::Run(*driver, {Send("Condition.Start Never"), Send("Condition.Start Soon"), Advance(1), Expect({}),
                            Send("Condition.Start Never 20 x"), Advance(20), Expect({"Never.Expired"})});
}

} // namespace
