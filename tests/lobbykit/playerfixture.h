#pragma once
// The fixture of the player session's tests: the client online against the
// scripted back office of backoffice.h (the real connection on loopback) or
// the practice servers in the process, a recorder of the requests'
// messages, and the main loop driven frame by frame on the test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxget.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "lobbykit/business/player.h"
#include "lobbykit/config/languagefiles.h"
#include "lobbykit/connection/connection.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/connectionpeer.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/support/testenv.h"
#include "timer/timer.h"
#include "wirekit/comm/commnode.h"
#include "xml/paramio.h"

namespace playerfixture {

using common::Connection;
using common::Player;
using Peer = common::PlayerTestPeer;
using Waiting = Player::Waiting;
using Names = std::vector<std::string>;

inline Player& ThePlayer() { return Player::Instance(); }
inline Connection& Conn() { return Connection::Instance(); }

// The messages of the player's requests, in the order delivered.
class Recorder : public msgcoord::Subscriber {
public:
    void HandleMessage(const msgcoord::Message& message) override {
        const bool recorded = std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
            return message.Name().rfind(prefix, 0) == 0;
        });
        if (message.Name() == "Disconnected" || recorded) messages.push_back(message.ToString());
    }
    Names messages;
    // The messages recorded besides "Disconnected", by the start of the name.
    Names prefixes{"Test."};
};

class PlayerTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        use_ = std::make_unique<fakecluster::UseContext>(clientContext_);
        msgcoord::Coordinator::Instance().ProcessQueue();
        common::ConnectionTestPeer::Reset(Conn());
        Peer::Reset(ThePlayer());
        recorder_.AddSniffer();
    }
    void TearDown() override {
        common::ProductIdXrs::Instance().Reload();
        Peer::Reset(ThePlayer());
        common::ConnectionTestPeer::Reset(Conn());
        office.reset();
        common::InitParams& params = common::InitParams::Instance();
        params.mainServerHosts.clear();
        params.appServerHosts.clear();
        params.mainServerPort = 0;
        params.appServerPort = 0;
        params.proxyConfig = common::ProxyConfig();
        msgcoord::Coordinator::Instance().ProcessQueue();
        timer::Timer::Instance().Tick(::Tick(true));
        use_.reset();
        FoundationTest::TearDown();
    }

    // One pass of the main loop: time passes, the back office runs, the
    // client's sockets are serviced, the connection and the player tick,
    // the alarms fire and the messages are delivered.
    void Frame(uint32_t ms = 10) {
        clock.Advance(ms);
        ::Tick now(true);
        now.Update();
        if (office) office->Step();
        SocketTicker(0);
        Conn().Tick();
        ThePlayer().Tick();
        timer::Timer::Instance().Tick(now);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    template <class Done>
    bool Run(Done done, int frames = 3000, uint32_t ms = 10) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame(ms);
        }
        return done();
    }
    // The back office, reached by the real connection.
    backoffice::BackOffice& Online() {
        office = std::make_unique<backoffice::BackOffice>();
        office->Connect();
        msgcoord::Coordinator::Instance().ProcessQueue();
        EXPECT_TRUE(Run([] { return Conn().GetInfoNode() != nullptr; })) << testenv::ReadFile("logs/log.txt");
        // The user process learns of the client's node a few frames later.
        for (int i = 0; i < 10; ++i) Frame();
        return *office;
    }
    // Frames until the back office holds that many requests.
    bool RunUntilRequests(size_t count) {
        return Run([&] { return office->Requests().size() >= count; });
    }

    static bool Logged(const std::string& text) {
        return testenv::ReadFile("logs/log.txt").find(text) != std::string::npos;
    }
    static bool Active(Waiting waiting) { return Peer::TimerOf(ThePlayer(), waiting).IsActive(); }
    const Names& messages() const { return recorder_.messages; }
    void ClearMessages() { recorder_.messages.clear(); }
    // Messages whose names start so are recorded too.
    void RecordAlso(const std::string& prefix) { recorder_.prefixes.push_back(prefix); }

    std::unique_ptr<backoffice::BackOffice> office;

private:
    xCommCtx clientContext_;
    std::unique_ptr<fakecluster::UseContext> use_;
    Recorder recorder_;
};

// A reply of the back office: the item, then "Success" with a number.
inline backoffice::Reply Succeed(const char* item, long value) {
    return [item, value](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, item);
        ndrx::NewItem(reply, "Success", value);
    };
}

// Polls for item and publishes "Test.<item> <first value of Success>".
inline Peer::ReadReply Publishing(const std::string& item) {
    return [item](CNDRX& reply) {
        msgcoord::Message message("Test." + item);
        int32_t value = -1;
        if (reply.FindItem("Success") && ndrx::Get(reply, 0, value)) message.AddArgument(value);
        msgcoord::Coordinator::Instance().SendAsync(message);
    };
}

}  // namespace playerfixture
