#pragma once
// A test of lobby business against the scripted back office of
// backoffice.h: the client's own comm context, the connection and the
// player put back as made around each test, and the main loop one Frame
// at a time on the test clock. A test adds its business objects' ticks by
// overriding TickBusiness. OnlineTestOn<Base> runs on another fixture with
// the manual clock (the GUI test bench).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/connection/connection.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/connectionpeer.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/support/testenv.h"
#include "timer/timer.h"

template <class Base>
class OnlineTestOn : public Base {
protected:
    using Base::clock;

    static common::Connection& Conn() { return common::Connection::Instance(); }

    void SetUp() override {
        Base::SetUp();
        testenv::EnableLogging();
        use_ = std::make_unique<fakecluster::UseContext>(clientContext_);
        msgcoord::Coordinator::Instance().ProcessQueue();
        common::ConnectionTestPeer::Reset(Conn());
        common::PlayerTestPeer::Reset(common::Player::Instance());
    }
    void TearDown() override {
        common::PlayerTestPeer::Reset(common::Player::Instance());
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
        Base::TearDown();
    }

    // What the business tick runs after the connection.
    virtual void TickBusiness() {}

    // One pass of the main loop: time passes, the back office runs, the
    // client's sockets are serviced, the connection and the business tick,
    // the alarms fire and the messages are delivered.
    void Frame(uint32_t ms = 10) {
        clock.Advance(ms);
        ::Tick now(true);
        now.Update();
        if (office) office->Step();
        SocketTicker(0);
        Conn().Tick();
        TickBusiness();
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

    static bool Logged(const std::string& text) {
        return testenv::ReadFile("logs/log.txt").find(text) != std::string::npos;
    }

    std::unique_ptr<backoffice::BackOffice> office;

private:
    xCommCtx clientContext_;
    std::unique_ptr<fakecluster::UseContext> use_;
};

using OnlineTest = OnlineTestOn<FoundationTest>;
