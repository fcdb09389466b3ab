/*
 * Drives AppServerRequest from Ask to an answer, an error or a time-out, against a server joined
 * by loopback or one reached through a TCP socket. Ask with an answer object waits for the result;
 * with a null answer it only starts the request, and the test then polls AskTicker with the
 * service it wants. The server's script turns each request it receives into a list of replies, and
 * an empty list means silence. Time comes from the test's clock, which the polling loops push
 * forward, so time-outs and queue ages pass without real waiting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/wirekit/testappserver.h"
#include "tests/wirekit/testsocket.h"
#include "wirekit/appserver/appserverrequest.h"
#include "xml/paramio.h"

namespace {

using namespace testappserver;
using zr::xml::ParamIO;

class RequestTest : public testsocket::SocketTest {
protected:
    void SetUp() override {
        SocketTest::SetUp();
        glb->minFrameTime = 5;  // read once by Ask, as its pause between polls
    }
    // Everything but host and port stays at its default, notably 3 retries and 30000 ms for each
    // time-out. The loopback tests use the default port; the TCP tests must pass the port their
    // server listens on.
    AppServerConnectInfo Settings(unsigned short port = 1) {
        AppServerConnectInfo info;
        EXPECT_TRUE(info.Init("127.0.0.1", port));
        return info;
    }
    static std::string Service(const ParamIO& doc) { return doc.GetRootTag(); }
    // The service name becomes the root tag and the value a child of it: "APPMODEcho" with "first"
    // gives <APPMODEcho><Value>first</Value></APPMODEcho>.
    static ParamIO Request(const std::string& service, const std::string& value = "1") {
        ParamIO doc;
        doc.write((service + ":Value").c_str(), value);
        return doc;
    }
};

class LoopBackRequestTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        request.reset(new AppServerRequest);
        server.reset(new LoopBackServer);
    }
    // Each side is registered with the other, since requests and answers travel in opposite
    // directions. The server must use the same HTTP and compression settings as the request, or it
    // could not read what arrives. It may be called again on the same pair to change the framing.
    // A failing ASSERT leaves only this function, not the test that called it.
    void Start(AppServerConnectInfo info) {
        ASSERT_TRUE(request->Init(info));
        ASSERT_TRUE(server->Init(kResponseTemplate, "POST", "\r\n\r\n", false));
        ASSERT_TRUE(request->RegisterLoopBack(server.get()));
        ASSERT_TRUE(server->RegisterLoopBack(request.get()));
        server->http = info.GetSendHTTP();
        server->compress = info.GetCompress();
    }
    // Polls as a frame would until the request is done or failed.
    AppServerRequest::E_ASK_RESULT Poll(const char* service, AppServerCommData* answer, int polls = 1000) {
        // The loop moves the clock by 1000 times 10 ms, which is 10 seconds and less than the
        // default receive time-out of 30. An error returned under default settings therefore has
        // another cause than that time-out.
        for (int i = 0; i < polls; ++i) {
            AppServerRequest::E_ASK_RESULT result = request->AskTicker(service, answer, false);
            if (result != AppServerRequest::ASK_RESULT_WORKING) return result;
            clock.Advance(10);
        }
        return AppServerRequest::ASK_RESULT_WORKING;
    }

    // Made once the test's clock is installed: the request takes its ticks
    // when it is made.
    std::unique_ptr<AppServerRequest> request;
    std::unique_ptr<LoopBackServer> server;
};

TEST_F(LoopBackRequestTest, AskReturnsTheAnswerOfItsServiceInEveryFraming) {
    struct Framing {
        bool http, compress;
    };
    // The same request and server objects go through all four framings, so each pass also shows
    // that Init can follow an earlier use.
    for (Framing f : {Framing{false, false}, Framing{true, false}, Framing{false, true}, Framing{true, true}}) {
        SCOPED_TRACE(std::to_string(f.http) + std::to_string(f.compress));
        AppServerConnectInfo info = Settings();
        info.SetSendHTTP(f.http);
        info.SetCompress(f.compress);
        Start(info);
        server->script = [](const std::string& xml) {
            return std::vector<Reply>{{Answer(RootOf(xml), "<Allowed>1</Allowed>"), ""}};
        };
        // Polled as a frame would, and blocking.
        for (const char* service : {"APPMODUser.AllowLogin", "APPMODUser.Strings"}) {
            ParamIO answer;
            // The first service is polled and the second one blocks, so both ways of waiting run
            // in each framing.
            const bool block = std::strcmp(service, "APPMODUser.Strings") == 0;
            ASSERT_TRUE(request->Ask(Request(service), &answer, block)) << service;
            EXPECT_EQ(answer.GetRootTag(), service);
            int allowed = 0;
            EXPECT_TRUE(answer.read((std::string(service) + ":Allowed").c_str(), allowed));
            EXPECT_EQ(allowed, 1);
        }
        // Exactly one request per Ask: a hidden retry would show up as a third entry.
        ASSERT_EQ(server->requests.size(), 2u);
        EXPECT_EQ(RootOf(server->requests[0]), "APPMODUser.AllowLogin");
        EXPECT_NE(server->requests[0].find("<Value>1</Value>"), std::string::npos);
        // The server lives on into the next framing, where the count has to start at zero again.
        server->requests.clear();
    }
}

TEST_F(LoopBackRequestTest, AnswersForAnotherServiceWaitInTheQueueUntilTheyAge) {
    AppServerConnectInfo info = Settings();
    info.SetRuntimeInfo(true);
    Start(info);
    server->script = [](const std::string& xml) {
        return std::vector<Reply>{{Answer(RootOf(xml), RootOf(xml) == "APPMODB" ? "<Token>t0k3n</Token>" : "x"), ""}};
    };
    // A request for B goes out first; its answer arrives while A is asked.
    ASSERT_TRUE(request->Ask(OwnedData(Answer("APPMODB", "?")), nullptr, nullptr, false));
    AppServerCommData answer;
    // The answer for B is the first to arrive. It is filed in the response queue under its root
    // tag, and the wait for A goes on because a second answer is still due.
    ASSERT_TRUE(request->Ask(OwnedData(Answer("APPMODA", "?")), "APPMODA", &answer, false));
    EXPECT_EQ(Text(answer), "<APPMODA>x</APPMODA>");
    EXPECT_TRUE(Logged("Inserting packet with service 'APPMODB' in response queue."));

    // The state dump shows the queued answer without its secrets.
    request->StateDump();
    EXPECT_TRUE(
        Logged("AppServerRequest::m_listQueueResponse::pascdQueueIn::m_pszXML: "
               "<APPMODB><Token>**********</Token></APPMODB>"));
    EXPECT_FALSE(Logged("t0k3n"));

    // B is handed out at once from the queue, without asking the server->
    AppServerCommData queued;
    EXPECT_EQ(request->AskTicker("APPMODB", &queued, false), AppServerRequest::ASK_RESULT_DONE);
    EXPECT_EQ(Text(queued), "<APPMODB><Token>t0k3n</Token></APPMODB>");
    // Still the two requests from above, so the answer came from the queue alone.
    EXPECT_EQ(server->requests.size(), 2u);

    // Another B waits no longer than the queue age.
    ASSERT_TRUE(request->Ask(OwnedData(Answer("APPMODB", "?")), nullptr, nullptr, false));
    ASSERT_TRUE(request->Ask(OwnedData(Answer("APPMODA", "?")), "APPMODA", &answer, false));
    // Pushing the clock on by the full queue age, 5000 ms by default, makes the stored answer too
    // old. The next AskTicker drops it before looking for a match, and so reports that it is still
    // working.
    clock.Advance(info.GetReceiveQueueMaxAge());
    EXPECT_EQ(request->AskTicker("APPMODB", &queued, false), AppServerRequest::ASK_RESULT_WORKING);
    EXPECT_TRUE(Logged("Garbage collecting response queued packet with service 'APPMODB'."));
    request->StateDump();
    EXPECT_TRUE(Logged("AppServerRequest::m_listQueueResponse count: 0"));
}

// The one answer to the request in flight is for another service: nothing
// more will come, so the request fails instead of waiting for ever; the
// stray answer stays queued for its own service.
TEST_F(LoopBackRequestTest, AnAnswerForAnotherServiceEndsTheRequestInFlight) {
    Start(Settings());
    server->script = [](const std::string&) { return std::vector<Reply>{{"<x/>", ""}}; };
    AppServerCommData answer;
    ASSERT_TRUE(request->Ask(OwnedData(Answer("APPMODFilemap.GetInfo", "?")), nullptr, nullptr, false));
    // The error must come from the mismatch itself, because Poll gives up after 10 seconds and the
    // receive time-out is 30.
    EXPECT_EQ(Poll("APPMODFilemap.GetInfo", &answer), AppServerRequest::ASK_RESULT_ERROR);
    EXPECT_TRUE(Logged("AppServerRequest::AskTicker(ASK_RECEIVE_QUEUE): The answer is for service 'x', not for "
                       "'APPMODFilemap.GetInfo'."));
    AppServerCommData stray;
    // The failed request did not discard the answer: asking for its own service still finds it.
    EXPECT_EQ(Poll("x", &stray), AppServerRequest::ASK_RESULT_DONE);
    EXPECT_EQ(Text(stray), "<x/>");

    // The blocking form ends too, and the next request is answered.
    server->script = [](const std::string& xml) {
        return std::vector<Reply>{{RootOf(xml) == "APPMODB" ? Answer("APPMODB", "b") : "<x/>", ""}};
    };
    EXPECT_FALSE(request->Ask(OwnedData(Answer("APPMODA", "?")), "APPMODA", &answer, true));
    // A failed Ask leaves the object ready for use; no new Init is needed.
    ASSERT_TRUE(request->Ask(OwnedData(Answer("APPMODB", "?")), "APPMODB", &answer, false));
    EXPECT_EQ(Text(answer), "<APPMODB>b</APPMODB>");
}

TEST_F(LoopBackRequestTest, BinaryPartsReachOnlyTheDataForm) {
    Start(Settings());
    // The second part of a reply is raw data that follows the XML.
    server->script = [](const std::string&) { return std::vector<Reply>{{Answer("APPMODFile", "f"), "BIN"}}; };
    AppServerCommData answer;
    ASSERT_TRUE(request->Ask(OwnedData(Answer("APPMODFile", "?")), "APPMODFile", &answer, false));
    unsigned char* raw = nullptr;
    unsigned long size = 0;
    answer.GetRaw(raw, size);
    // The text is built from pointer and size, because raw data need not end in a zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), size), "BIN");

    ParamIO document;
    // The same reply arrives as before, but an XML document has no place for the raw part. Ask
    // fails rather than dropping it silently.
    EXPECT_FALSE(request->Ask(Request("APPMODFile"), &document, false));
    EXPECT_TRUE(Logged("AppServerRequest::Ask: Answer contains binary data. Can't return that in a XML object.."));
}

TEST_F(LoopBackRequestTest, ATimeOutFailsTheRequestAndTheNextOneConnectsAnew) {
    AppServerConnectInfo info = Settings();
    info.SetReceiveTimeout(200);
    Start(info);
    bool answer = false;
    // The script reads the flag by reference, so setting it to true further down makes the same
    // server start answering.
    server->script = [&](const std::string&) {
        return answer ? std::vector<Reply>{{Answer("APPMODT", "t"), ""}} : std::vector<Reply>{};
    };
    AppServerCommData got;
    EXPECT_FALSE(request->Ask(OwnedData(Answer("APPMODT", "1")), "APPMODT", &got, false));
    EXPECT_TRUE(Logged("AppServerRequest::AskTicker(ASK_STATE_RECEIVE_TICK): Receive timeout of 200 ms reached."));
    // Ask has failed although the log counts a retry: the retry puts the state back to connecting,
    // and the next Ask carries on from there.
    EXPECT_TRUE(Logged("AppServerRequest::AskTickerError: Retry 1 of 3 at state 5."));
    EXPECT_EQ(request->GetState(), AppServerRequest::ASK_STATE_CONNECT);

    answer = true;
    ASSERT_TRUE(request->Ask(OwnedData(Answer("APPMODT", "2")), "APPMODT", &got, false));
    EXPECT_EQ(Text(got), "<APPMODT>t</APPMODT>");
}

TEST_F(LoopBackRequestTest, ProgressRunsThroughThePhases) {
    AppServerConnectInfo info = Settings();
    info.SetConnectTimeout(100);
    info.SetSendTimeout(200);
    info.SetReceiveTimeout(300);
    Start(info);
    unsigned long done = 0, total = 0;
    request->GetProgress(done, total);
    // The total is the sum of the three time-outs, 100 + 200 + 300. Progress is thus measured in
    // milliseconds of allowed waiting, and an idle request counts as complete.
    EXPECT_EQ(total, 600u);
    EXPECT_EQ(done, 600u);  // connected, and nothing asked

    // Sent and waiting for the answer that never comes.
    ASSERT_TRUE(request->Ask(OwnedData(Answer("APPMODP", "?")), nullptr, nullptr, false));
    AppServerCommData none;
    // Polls until the request has gone out and waits for its answer. The ten steps take at most
    // 100 ms, which leaves the receive time-out of 300 ms unreached.
    for (int i = 0; i < 10 && request->GetState() != AppServerRequest::ASK_RECEIVE_QUEUE; ++i) {
        clock.Advance(10);
        request->AskTicker(nullptr, &none, false);
    }
    clock.Advance(50);
    request->GetProgress(done, total);
    // The connect and send phases count in full once they are over, whatever time they really
    // took. The 50 ms just waited are added to them, so the value is at least 350 and stays below
    // 600 while the answer is missing.
    EXPECT_GE(done, 100u + 200u + 50u);
    EXPECT_LT(done, 100u + 200u + 300u);
}

TEST_F(LoopBackRequestTest, AbortEndsAWaitingAsk) {
    Start(Settings());
    // Set before the call, so the waiting loop inside Ask finds it and aborts the request instead
    // of waiting for the time-out.
    glb->quitRequest = 1;
    AppServerCommData got;
    EXPECT_FALSE(request->Ask(OwnedData(Answer("APPMODQ", "1")), "APPMODQ", &got, false));
    EXPECT_TRUE(Logged("AppServerRequest::Ask: User want to quit."));
    EXPECT_FALSE(request->Asking());
}

// Data crosses a socket here, so the loops have to serve both ends: AskTicker for the request,
// Pump for the server and SocketTicker for the sockets. Leaving one out stalls the exchange.
class TcpRequestTest : public RequestTest {
protected:
    AppServerRequest::E_ASK_RESULT Poll(AppServerRequest& request, TcpServer& server, const char* service,
                                        ParamIO* answer, int polls = 5000) {
        // Up to 5000 steps of 10 ms make 50 seconds, enough for the default 30 second time-out to
        // be reached inside the loop.
        for (int i = 0; i < polls; ++i) {
            AppServerRequest::E_ASK_RESULT result = request.AskTicker(service, answer, false);
            if (result != AppServerRequest::ASK_RESULT_WORKING) return result;
            server.Pump();
            SocketTicker(1);
            clock.Advance(10);
        }
        return AppServerRequest::ASK_RESULT_WORKING;
    }
};

TEST_F(TcpRequestTest, AFrameLostWithItsConnectionIsRecompressedAndSentAgain) {
    // The flag has to agree with SetCompress on the client: it is true here and false in the tests
    // that leave compression off.
    TcpServer server(true);
    server.end.script = [](const std::string& xml) {
        // Cuts 20 characters from the request, which is the length of <Value>first</Value>: 7 + 5
        // + 8. The values sent in this test must therefore have exactly five letters, as "again"
        // also has.
        return std::vector<Reply>{{Answer("APPMODEcho", xml.substr(xml.find("<Value>"), 20)), ""}};
    };
    AppServerConnectInfo info = Settings(server.port);
    info.SetCompress(true);
    AppServerRequest request;
    ASSERT_TRUE(request.Init(info));

    // The first request leaves history in the stream of the connection.
    ParamIO answer;
    ASSERT_TRUE(request.Ask(Request("APPMODEcho", "first"), nullptr, false));
    ASSERT_EQ(Poll(request, server, "APPMODEcho", &answer), AppServerRequest::ASK_RESULT_DONE);
    std::string value;
    EXPECT_TRUE(answer.read("APPMODEcho:Value", value));
    EXPECT_EQ(value, "first");

    // The server closes the connection before answering the second: it is
    // sent again on a new connection, which starts a new stream.
    server.end.closeBeforeAnswer = 1;
    ASSERT_TRUE(request.Ask(Request("APPMODEcho", "again"), nullptr, false));
    ASSERT_EQ(Poll(request, server, "APPMODEcho", &answer), AppServerRequest::ASK_RESULT_DONE);
    EXPECT_TRUE(answer.read("APPMODEcho:Value", value));
    EXPECT_EQ(value, "again");
    EXPECT_EQ(server.connections, 2);
    // One entry for "first" and two for "again". The last two are equal after unpacking, which
    // shows that the second sending was compressed for the new stream; data packed against the
    // history of the old one could not be read there.
    ASSERT_EQ(server.end.requests.size(), 3u);
    EXPECT_EQ(server.end.requests[1], server.end.requests[2]);
    EXPECT_TRUE(Logged("AppServerRequest::AskTickerError: Retry 1 of 3 at state 5."));
}

TEST_F(TcpRequestTest, TheFourthFailureInARowGivesUp) {
    TcpServer server(false);
    // Far more than the number of attempts, so every connection is closed before an answer.
    server.end.closeBeforeAnswer = 100;
    AppServerRequest request;
    ASSERT_TRUE(request.Init(Settings(server.port)));
    ParamIO answer;
    ASSERT_TRUE(request.Ask(Request("APPMODLost"), nullptr, false));
    EXPECT_EQ(Poll(request, server, "APPMODLost", &answer), AppServerRequest::ASK_RESULT_ERROR);
    EXPECT_TRUE(Logged("AppServerRequest::AskTickerError: Retry 3 of 3 at state 5."));
    EXPECT_TRUE(Logged("AppServerRequest::AskTickerError: Max retries reached."));
    // The first sending plus the default 3 retries. After that the state is an error and not
    // another attempt to connect.
    EXPECT_EQ(server.end.requests.size(), 4u);
    EXPECT_EQ(request.GetState(), AppServerRequest::ASK_ERROR);
}

// Whatever a hostile server sends back, every request ends: with an answer
// of its own service, an error or its time-out.
TEST_F(TcpRequestTest, GarbageForAnAnswerEndsEveryRequest) {
    for (unsigned seed = 1; seed <= 34; ++seed) {
        SCOPED_TRACE(seed);
        // The seed fixes the bytes, so a failure can be repeated from the number shown in the
        // trace.
        std::mt19937 random(seed);
        std::string garbage(64 * 1024, '\0');
        for (char& c : garbage) c = static_cast<char>(random());
        // Some runs send what looks like the start of an answer.
        if (seed % 3 == 1) garbage.replace(0, 17, "HTTP/1.1 200 OK\r\n");
        // A complete answer of 4 bytes, but for service x, with noise behind it. It is well formed
        // and still must not be handed out for the service that was asked.
        if (seed % 3 == 2) garbage = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n<x/>" + garbage;
        TcpServer server(false);
        AppServerConnectInfo info = Settings(server.port);
        // The framing alternates with every seed and the garbage changes in steps of three, so
        // each combination comes round every six seeds.
        info.SetSendHTTP(seed % 2 == 0);
        info.SetReceiveTimeout(2000);
        AppServerRequest request;
        ASSERT_TRUE(request.Init(info));
        ParamIO answer;
        ASSERT_TRUE(request.Ask(Request("APPMODFilemap.GetInfo"), nullptr, false));
        bool sent = false;
        AppServerRequest::E_ASK_RESULT result = AppServerRequest::ASK_RESULT_WORKING;
        // 2000 steps of 10 ms are 20 seconds, ten times the receive time-out set above. A request
        // still working at the end would really be stuck.
        for (int i = 0; i < 2000 && result == AppServerRequest::ASK_RESULT_WORKING; ++i) {
            result = request.AskTicker("APPMODFilemap.GetInfo", &answer, false);
            server.Pump();
            // Waits until the server has read the request, so the garbage arrives as its answer. A
            // failed SendRaw leaves the flag false and is tried again in the next pass.
            if (!sent && !server.end.requests.empty()) sent = server.end.SendRaw(garbage);
            SocketTicker(1);
            clock.Advance(10);
        }
        EXPECT_TRUE(sent);
        EXPECT_EQ(result, AppServerRequest::ASK_RESULT_ERROR);
    }
}

TEST_F(TcpRequestTest, AnHttpAnswerTricklingInByteByByte) {
    TcpServer server(false);
    const std::string body = "<APPMODSlow>done</APPMODSlow>";
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    AppServerRequest request;
    AppServerConnectInfo info = Settings(server.port);
    info.SetSendHTTP(true);
    ASSERT_TRUE(request.Init(info));
    ParamIO answer;
    ASSERT_TRUE(request.Ask(Request("APPMODSlow"), nullptr, false));
    size_t sent = 0;
    AppServerRequest::E_ASK_RESULT result = AppServerRequest::ASK_RESULT_WORKING;
    for (int i = 0; i < 5000 && result == AppServerRequest::ASK_RESULT_WORKING; ++i) {
        result = request.AskTicker("APPMODSlow", &answer, false);
        server.Pump();
        if (!server.end.requests.empty() && sent < reply.size()) {
            // One byte per pass, starting once the request has arrived. The reply has 68 bytes, a
            // header of 39 and a body of 29, so it takes about 680 ms of test time and stays clear
            // of the 30 second time-out.
            ASSERT_TRUE(server.end.SendRaw(reply.substr(sent++, 1)));
        }
        SocketTicker(1);
        clock.Advance(10);
    }
    ASSERT_EQ(result, AppServerRequest::ASK_RESULT_DONE);
    // Together with the finished result this shows that the request did not end before the last
    // byte was sent.
    EXPECT_EQ(sent, reply.size());
    std::string value;
    EXPECT_TRUE(answer.read("APPMODSlow", value));
    EXPECT_EQ(value, "done");
}

} // namespace
