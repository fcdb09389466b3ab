#pragma once
// The fixture of the player session's tests: the client online against the
// scripted back office of backoffice.h (the real connection on loopback,
// onlinetest.h) or the practice servers in the process, a recorder of the
// requests' messages, and the main loop driven frame by frame on the test
// clock.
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
#include "basekit/foundation/formats/xmoney.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/languagefiles.h"
#include "lobbykit/connection/connection.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/connectionpeer.h"
#include "tests/lobbykit/onlinetest.h"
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

// The amount with every decimal it holds.
inline std::string AmountText(const xmoney& amount) { return amount.ToString(-1, -1, xmoney::ROUND_NONE); }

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

class PlayerTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        recorder_.AddSniffer();
    }
    void TearDown() override {
        common::ProductIdXrs::Instance().Reload();
        OnlineTest::TearDown();
    }
    void TickBusiness() override { ThePlayer().Tick(); }

    // Frames until the back office holds that many requests.
    bool RunUntilRequests(size_t count) {
        return Run([&] { return office->Requests().size() >= count; });
    }

    static bool Active(Waiting waiting) { return Peer::TimerOf(ThePlayer(), waiting).IsActive(); }
    const Names& messages() const { return recorder_.messages; }
    void ClearMessages() { recorder_.messages.clear(); }
    // Messages whose names start so are recorded too.
    void RecordAlso(const std::string& prefix) { recorder_.prefixes.push_back(prefix); }

private:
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
