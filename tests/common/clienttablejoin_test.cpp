// How a client table joins against a scripted server on in-process nodes,
// on the manual clock: the time request with its resends, the attach with
// the table node's packets held until the replay ends, the restore of a
// crashed seat, and the presentation acknowledgement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "tests/common/testclient.h"

using namespace protocol;

namespace {

using Texts = std::vector<std::string>;

// The exported text of a message holding what add adds.
std::string MessageText(const std::function<long(CNDRX&)>& add) {
    CNDRX message;
    EXPECT_TRUE(add(message));
    return Text(message);
}
std::string Msg(const char* value) {
    return MessageText([&](CNDRX& out) { return ndrx::NewItem(out, "Msg", value); });
}

class ClientJoinTest : public ClientTableTest {
protected:
    static bool Send(CCommNode& node, const std::function<long(CNDRX&)>& add) {
        return ScriptedServer::Send(node, add);
    }
    // Every message queued on the client's node, fetched or not, in order.
    static Texts Queued(CCommNode& node) {
        Texts texts;
        while (node.IsDataAvailable(true) && node.RecvNDRXPacket()) {
            texts.push_back(Text(node.recvNDRX));
            node.RecvNDRXFree();
        }
        return texts;
    }
    long Poll(TestClient& client) {
        clock.Advance(10);
        return client.ClientHandler();
    }
    // Synchronised and the attach asked for; nothing answered yet.
    void Attached(TestClient& client, ScriptedServer& server) {
        Synchronise(client, server);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(Poll(client), 1);
        ASSERT_NE(ScriptedServer::Drain(*server.alloc).find(kRequestReconnect), std::string::npos);
        ASSERT_NE(client.reconnectNode, nullptr);
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

} // namespace

TEST_F(ClientJoinTest, LivePacketsBeforeTheOwnGreetingGiveWayToTheReplay) {
    TestClient client;
    ScriptedServer server;
    Start(client);
    EXPECT_EQ(client.holdingTablePackets, 1);  // from construction on
    ASSERT_TRUE(SendMsg(*server.tableNode, "P0"));
    Attached(client, server);
    ASSERT_FALSE(HasFatalFailure());
    CCommNode& own = server.Reconnect(kPlayer);
    ASSERT_TRUE(SendMsg(own, "R1"));
    ASSERT_TRUE(SendMsg(*server.tableNode, "P1"));
    ASSERT_TRUE(Send(*server.tableNode, [](CNDRX& out) { return AddHello(out, 600); }));
    ASSERT_TRUE(SendMsg(own, "R2"));
    ASSERT_TRUE(SendMsg(*server.tableNode, "P2"));
    ASSERT_TRUE(Send(*server.tableNode, [](CNDRX& out) { return AddHello(out, kPlayer); }));
    ASSERT_TRUE(SendMsg(*server.tableNode, "P3"));
    EXPECT_EQ(client.heldPackets.size(), 6u);
    EXPECT_EQ(client.reconnectNode->NumQueued(), 0u);
    ASSERT_TRUE(Send(own, [](CNDRX& out) { return AddReconnectEnd(out); }));
    EXPECT_EQ(client.holdingTablePackets, 0);
    EXPECT_TRUE(client.heldPackets.empty());
    // The replay as it came, then the own greeting and what followed it,
    // then the end of the replay.
    const Texts expected{Msg("R1"), Msg("R2"), MessageText([](CNDRX& out) { return AddHello(out, kPlayer); }),
                         Msg("P3"), MessageText([](CNDRX& out) { return AddReconnectEnd(out); })};
    EXPECT_EQ(Queued(*client.tableNode), expected);

    // Late packets of the reconnect node are neither kept nor passed on.
    ASSERT_TRUE(SendMsg(own, "late"));
    EXPECT_EQ(client.reconnectNode->NumQueued(), 0u);
    EXPECT_EQ(client.tableNode->NumQueued(), 0u);
}

TEST_F(ClientJoinTest, WithoutTheOwnGreetingNothingLiveIsReplayed) {
    TestClient client;
    ScriptedServer server;
    Start(client);
    Attached(client, server);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(SendMsg(*server.tableNode, "P1"));
    ASSERT_TRUE(Send(*server.tableNode, [](CNDRX& out) { return AddHello(out, 600); }));
    ASSERT_TRUE(Send(*server.tableNode, [](CNDRX& out) { return AddReconnectEnd(out); }));
    EXPECT_TRUE(client.heldPackets.empty());
    EXPECT_EQ(Queued(*client.tableNode), Texts{MessageText([](CNDRX& out) { return AddReconnectEnd(out); })});
}

TEST_F(ClientJoinTest, JoinedOnceTheReplayHasEnded) {
    TestClient client;
    ScriptedServer server;
    Start(client);
    Join(client, server);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.IsReconnecting(), 0);
    EXPECT_EQ(client.reconnectNode, nullptr);
    EXPECT_EQ(xIsEnableUserWantToQuit(), 1);
    EXPECT_EQ(client.Take(), Texts{"reconnect end"});
    // A second "ReconnectEnd" is not the peek's: the round's handling drops it.
    ASSERT_TRUE(Send(*server.tableNode, [](CNDRX& out) { return AddReconnectEnd(out); }));
    ASSERT_EQ(Poll(client), 1);
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.Take(), Texts{});
    EXPECT_EQ(client.tableNode->NumQueued(), 0u);
    // Not in restore mode: nothing is sent back.
    EXPECT_EQ(ScriptedServer::Drain(*server.tableNode), "");
}

TEST_F(ClientJoinTest, TheTimeRequestIsResentAndGivenUp) {
    TestClient client;
    ScriptedServer server;
    Start(client);
    ASSERT_EQ(Poll(client), 1);
    // An answer for another player: the table's mode, but no answer.
    ASSERT_TRUE(server.AnswerTime(600, 4));
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.GetTableMode(), 4);
    EXPECT_EQ(client.timeDiffAnswered, 0);
    const auto requests = [&] {
        return Count(ScriptedServer::Drain(*server.alloc), kRequestTimeDiff + std::string("\n"));
    };
    EXPECT_EQ(requests(), 1);
    clock.Advance(9970);
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(requests(), 0);
    clock.Advance(10);
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(requests(), 1);
    EXPECT_TRUE(Logged("TimeDiffReq resent after 10"));
    clock.Advance(19990);
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(requests(), 0);
    clock.Advance(10);
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(requests(), 1);  // twenty seconds later
    clock.Advance(29990);
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(client.exitState, 0);
    ASSERT_EQ(Poll(client), 1);  // thirty seconds after the last one
    EXPECT_EQ(client.exitState, 3);
    EXPECT_EQ(client.WantExit(), 1);
    EXPECT_TRUE(Logged("CClientTableBase::WaitTimeDiffAnswer: Request Timeout!"));
    EXPECT_TRUE(Logged("game.general.clienttablebase - INFO No Answer on ReqTimeDiff, exit game.."));

    // The interval is the process's and starts again after the time-out.
    TestClient next;
    ScriptedServer nextServer(78);
    Start(next, 0, kPlayer, 78);
    ASSERT_EQ(Poll(next), 1);
    ScriptedServer::Drain(*nextServer.alloc);
    clock.Advance(10000);
    ASSERT_EQ(Poll(next), 1);
    EXPECT_EQ(Count(ScriptedServer::Drain(*nextServer.alloc), "RequestTimeDiff\n"), 1);
}

TEST_F(ClientJoinTest, BrokenAnswersOfTheJoin) {
    {
        TestClient client;
        ScriptedServer server;
        Start(client);
        ASSERT_EQ(Poll(client), 1);
        ASSERT_TRUE(Send(*server.alloc, [](CNDRX& out) {
            return ndrx::NewItem(out, kRequestTimeDiffAnswer) && ndrx::NewItem(out, kId, kPlayer) &&
                   ndrx::NewItem(out, kAnswer, 1L);
        }));
        ASSERT_EQ(Poll(client), 1);
        EXPECT_TRUE(Logged("Can't get tabletype"));
        EXPECT_EQ(client.exitState, 3);
    }
    {
        // Answered, but the measurement gets no answer of its own.
        TestClient client;
        ScriptedServer server;
        Start(client);
        ASSERT_EQ(Poll(client), 1);
        ASSERT_TRUE(server.AnswerTime(kPlayer));
        ASSERT_EQ(Poll(client), 1);
        EXPECT_EQ(client.timeDiffAnswered, 1);
        clock.Advance(CTimeDiffClient::kAnswerTimeout + 1);
        EXPECT_EQ(Poll(client), 0);
        EXPECT_EQ(client.HasTimeDiffTimedout(), 1);
    }
    TestClient client;
    ScriptedServer server;
    Start(client);
    Attached(client, server);
    ASSERT_FALSE(HasFatalFailure());
    // Another player's answer: Answer 1 counts as none.
    ASSERT_TRUE(Send(*server.alloc, [](CNDRX& out) { return AddReconnectAnswer(out, 600); }));
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.joined, 0);
    ASSERT_TRUE(Send(*server.alloc, [](CNDRX& out) {
        return ndrx::NewItem(out, kRequestReconnectAnswer) && ndrx::NewItem(out, kId, kPlayer);
    }));
    EXPECT_EQ(Poll(client), 0);
    EXPECT_TRUE(Logged("Can't get answer"));
    EXPECT_TRUE(Logged("ClientHandler:WaitReconnect"));
}

TEST_F(ClientJoinTest, ACreatedTableAttachesOnlyOnceItShows) {
    TestClient client;
    ScriptedServer server;
    Start(client, CClientTableBase::kFlagCreateMode);
    Synchronise(client, server);
    ASSERT_FALSE(HasFatalFailure());
    // Synchronised in create mode: in play without an attach.
    EXPECT_EQ(client.createMode, 0);
    EXPECT_EQ(client.clientState, CClientTableBase::CLIENTTABLEWAITNEWROUND);
    EXPECT_EQ(client.shown, 1);
    EXPECT_EQ(client.attachRequested, 0);
    EXPECT_EQ(ScriptedServer::Drain(*server.alloc).find(kRequestReconnect), std::string::npos);
    // The table shown, the attach follows.
    ASSERT_EQ(Poll(client), 1);
    EXPECT_NE(ScriptedServer::Drain(*server.alloc).find(kRequestReconnect), std::string::npos);
}

TEST_F(ClientJoinTest, RestoreTakesTheSeatBackAndAcknowledgesTheReplay) {
    const auto seatsReplay = [](CCommNode& own) {
        EXPECT_TRUE(ScriptedServer::Send(own, [](CNDRX& out) {
            return AddPlayerSeats(out, {{1, 0, 0, 600}, {1, 1, 1, kPlayer}});
        }));
    };
    {
        // Outside restore mode the seat list is taken off and not read.
        TestClient client;
        ScriptedServer server;
        Start(client);
        Join(client, server, seatsReplay);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(client.playerConnections[1]->playerId, 0);
        EXPECT_EQ(client.tableNode->NumQueued(), 0u);
    }
    TestClient client;
    ScriptedServer server;
    Start(client, CClientTableBase::kFlagRestoreMode);
    EXPECT_EQ(client.timerFrozen, 1);
    const int disables = client.disables;
    Join(client, server, seatsReplay);
    ASSERT_FALSE(HasFatalFailure());
    const CPlayerConnection& seat = *client.playerConnections[1];
    EXPECT_EQ(seat.playerId, kPlayer);
    EXPECT_EQ(seat.inGame, 1);
    EXPECT_EQ(seat.betFlag, 1);
    EXPECT_EQ(seat.additionalSeat, 1);
    EXPECT_EQ(client.playerConnections[0]->playerId, 0);  // only the own seat
    EXPECT_EQ(client.disables, disables + 1);
    EXPECT_EQ(ScriptedServer::Drain(*server.tableNode), MessageText([](CNDRX& out) { return AddReconnectEnd(out); }));
    // The restored round's timer stands at its whole time.
    client.SetTimeoutTime(3000, 8000);
    clock.Advance(5000);
    EXPECT_EQ(client.TimeLeft(), 8000);
    EXPECT_EQ(client.practiceMoneyState, 3);
    EXPECT_EQ(client.tournamentMoneyRequested, 1);

    // A seat list shorter than the table ends the poll.
    TestClient shortList;
    ScriptedServer shortServer(78);
    Start(shortList, CClientTableBase::kFlagRestoreMode, kPlayer, 78);
    shortList.holdingTablePackets = 0;
    ASSERT_TRUE(Send(*shortServer.tableNode, [](CNDRX& out) { return AddPlayerSeats(out, {{1, 0, 0, kPlayer}}); }));
    EXPECT_EQ(Poll(shortList), 0);
    EXPECT_TRUE(Logged("CClientTableBase::CheckChangeState couldn't get player seats"));
}

TEST_F(ClientJoinTest, PresentationDoneNeedsAnOwnSeat) {
    TestClient client;
    ScriptedServer server;
    Start(client);
    Join(client, server);
    ASSERT_FALSE(HasFatalFailure());
    ScriptedServer::Drain(*server.tableNode);
    EXPECT_EQ(client.SendPresentationDone(), 0);
    EXPECT_EQ(ScriptedServer::Drain(*server.tableNode), "");
    client.playerConnections[1]->playerId = kPlayer;
    EXPECT_EQ(client.SendPresentationDone(), 1);
    EXPECT_EQ(ScriptedServer::Drain(*server.tableNode),
              MessageText([](CNDRX& out) { return AddPresentationDone(out, kPlayer); }));
}
