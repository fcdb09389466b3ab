// Ids from resource files mapped to messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/resources/messagedispatcher.h"
#include "basekit/resources/resdata.h"
#include "tests/support/testenv.h"

namespace {

// Records the text of each delivered message in order of arrival, so a test can compare the whole
// sequence at once.
class Collector : public msgcoord::Subscriber {
public:
    void HandleMessage(const msgcoord::Message& message) override { seen.push_back(message.ToString()); }
    std::vector<std::string> seen;
};

class DispatcherTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        // FIRST_EVENT stands in both Other and Events, so a reader that ignores the chunk name
        // would pick up Wrong. UNKNOWN_EVENT has no entry under Defines and therefore no id.
        testenv::WriteFile("events.xrs",
                           "{ = Defines\n"
                           " FIRST_EVENT = 101\n"
                           " SECOND_EVENT = 102\n"
                           "}\n"
                           "{ = Data\n"
                           " { = Other\n"
                           "  { = FIRST_EVENT\n"
                           "   Message = Wrong\n"
                           "  }\n"
                           " }\n"
                           " { = Events\n"
                           "  ; the events of the lobby\n"
                           "  Ignored = 1\n"
                           "  { = FIRST_EVENT\n"
                           "   Message = Some.Message, Argument1, \"Argument 2\"\n"
                           "   Note = not a message\n"
                           "   message = Other.Message\n"
                           "  }\n"
                           "  { = UNKNOWN_EVENT\n"
                           "   Message = Never\n"
                           "  }\n"
                           "  { = SECOND_EVENT\n"
                           "   Message = Third.Message\n"
                           "  }\n"
                           " }\n"
                           "}\n");
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // loaded resources.
        ASSERT_TRUE(resources.Load("events.xrs"));
        collector.AddSniffer();
    }
    CResData resources;
    Collector collector;
};

TEST_F(DispatcherTest, ReadsTheNamedChunkAndDispatchesInFileOrder) {
    msgcoord::MessageDispatcher dispatcher;
    ASSERT_TRUE(dispatcher.ReadConfig(resources, "Events"));
    EXPECT_EQ(resources.GetRestartMode(), 1);
    // Id 101 yields two messages, one for each message line of its chunk. The key matches in
    // either case, and the Note line is skipped.
    EXPECT_TRUE(dispatcher.Dispatch(101));
    EXPECT_TRUE(dispatcher.Dispatch(102));
    // The collector is compared only after the queue has been processed.
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(collector.seen,
              (std::vector<std::string>{"Some.Message Argument1 Argument 2", "Other.Message", "Third.Message"}));

    // The copy is asked for an id that has no messages: Dispatch returns false and logs an info
    // line, not an error.
    msgcoord::MessageDispatcher copy(dispatcher);
    EXPECT_FALSE(copy.Dispatch(103));
    EXPECT_NE(testenv::ReadFile("logs/log.txt")
                  .find("messagesystem.messagedispatcher - INFO MessageDispatcher::Dispatch: No messages associated with ID 103."),
              std::string::npos);
}

TEST_F(DispatcherTest, AMissingChunkLeavesTheTableEmpty) {
    msgcoord::MessageDispatcher dispatcher;
    // This entry shows that ReadConfig discards the old table even when the chunk is missing. It
    // still returns true, so its result does not tell whether anything was read.
    dispatcher.AddMessage(101, msgcoord::Message("Old"));
    EXPECT_TRUE(dispatcher.ReadConfig(resources, "Missing"));
    EXPECT_FALSE(dispatcher.Dispatch(101));
    // A database that was never loaded behaves like one without the chunk.
    CResData empty;
    EXPECT_TRUE(dispatcher.ReadConfig(empty, "Events"));
    EXPECT_FALSE(dispatcher.Dispatch(101));
}

TEST_F(DispatcherTest, ResourceDatabaseLoadAndDefines) {
    long id = 0;
    EXPECT_EQ(resources.GetResId("SECOND_EVENT", &id), 1);
    EXPECT_EQ(id, 102);
    // Define names are case-sensitive, unlike the message keys in an event chunk. An unknown name,
    // a null name and a null output pointer all give 0.
    EXPECT_EQ(resources.GetResId("second_event", &id), 0);
    EXPECT_EQ(resources.GetResId(nullptr, &id), 0);
    EXPECT_EQ(resources.GetResId("SECOND_EVENT", nullptr), 0);
    // Events lies inside the Data chunk, so the search runs between entering and leaving it.
    ASSERT_TRUE(resources.EnterDataChunk());
    EXPECT_TRUE(resources.FindSubChunk("Events"));
    EXPECT_TRUE(resources.ExitDataChunk());

    CResData other;
    EXPECT_FALSE(other.Load("nothing.xrs"));
    testenv::WriteFile("bad.xrs", "K = \x01\n");
    EXPECT_FALSE(other.Load("bad.xrs"));
    // After failed loads there is no data chunk to enter.
    EXPECT_FALSE(other.EnterDataChunk());
    const std::string log = testenv::ReadFile("logs/log.txt");
    EXPECT_NE(log.find("gui.control.resdata - ERROR CResData::Load - Could not find \"nothing.xrs\"."), std::string::npos);
    EXPECT_NE(log.find("gui.control.resdata - ERROR CResData::Load - Import failed (bad.xrs)"), std::string::npos);
}

} // namespace
