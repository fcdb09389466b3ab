// Arbitrary answers to the player session: packets through an in-process
// pair of information nodes (the user process's end sends, the
// connection's end receives) while every waiting operation of the player
// is armed (and the three real-money game start-up tasks wait for their
// answers), and arbitrary XML for the two other kinds of wait (an
// application-server answer, and an integration answer in an "XML" item).
// Each family of requests arms its own waits (the player-protection
// answers, the rewards with their bonus bags and the win and loss, the
// account family's user-info reader and its application-server answers, the
// balances, the QTS game session, the portal addresses and identifiers, the
// game starts and ends, the reconnect answers with the interrupted instant
// games, the featured, recent and favourite games, the six
// integration-cashier waits and the chat configuration, and the tournament
// registration, withdraw and rebuy replies run as the player's own); the
// request pattern's own info-node poll runs here on a timer of its own.
// After the timer rounds no packet may stay held: the node must offer the
// rest.
//
// Input: records of a length byte and that many payload bytes, one packet
// each; what follows the last whole record is the XML.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxget.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "lobbykit/business/games/gamestartupcomm.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/tasks/taskmanager.h"
#include "platform/clock.h"
#include "tests/lobbykit/connectionpeer.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/support/threadrecord.h"
#include "timer/timer.h"
#include "wirekit/appserver/appservercommdata.h"
#include "wirekit/comm/commnode.h"
#include "xml/paramio.h"

namespace {

using common::Player;
using Peer = common::PlayerTestPeer;
using Waiting = Player::Waiting;

constexpr unsigned long kNodeId = 3333;

// Reads every value of the reply item the way the families do.
void ReadAll(CNDRX& reply) {
    for (long i = 0; i < 16; ++i) {
        int32_t number = 0;
        uint32_t unsignedNumber = 0;
        bool flag = false;
        xmoney money;
        std::string text;
        ndrx::Get(reply, i, number);
        ndrx::Get(reply, i, unsignedNumber);
        ndrx::Get(reply, i, flag);
        ndrx::Get(reply, i, money);
        ndrx::Get(reply, i, text);
    }
    if (reply.FindItem("Success")) reply.GetString(0);
}

void ReadDocument(zr::xml::ParamIO& document) {
    std::string value;
    document.FindNodeValue((document.GetRootTag() + ":value").c_str(), value);
    document.FindNodeAttribute((document.GetRootTag() + ":value").c_str(), "id", value);
}

struct World {
    World() {
        EnsureThreadRecord();
        platform::SetClock(&clock);
        server = std::make_unique<CCommNode>(false, "InfoNode");
        server->SetId(kNodeId);
        server->SetObjName("UserProcessInfoNode");
        if (!server->InitCommNode(CNODE_SERVER)) std::abort();
        auto client = std::make_unique<CCommNode>(false, "InfoNode");
        client->SetId(kNodeId);
        client->SetObjName("ClientInfoNode");
        if (!client->InitCommNode(CNODE_CLIENT)) std::abort();
        client->recvNDRX.RestartMode(1);
        node = client.get();
        common::ConnectionTestPeer::AttachInfoNode(common::Connection::Instance(), std::move(client));

        Player& player = Player::Instance();
        for (int i = 0; i < Player::kWaitingCount; ++i) Peer::TimerOf(player, static_cast<Waiting>(i)).Start(100, -1);
        // The login's, the logout's, the terms' and the account requests' own
        // waits read their replies.
        const char* items[] = {"UsernameCheck"};
        const Waiting waits[] = {Waiting::UsernameCheckResponse};
        for (size_t i = 0; i < sizeof items / sizeof *items; ++i) {
            polls.push_back(std::make_unique<Peer::Wait>(player, waits[i], Peer::InfoNodePoll(items[i], ReadAll)));
        }
    }
    // One frame of the timers.
    void Round() {
        clock.Advance(100);
        ::Tick now(true);
        now.Update();
        timer::Timer::Instance().Tick(now);
        msgcoord::Coordinator::Instance().ProcessQueue();
        // Tasks that ended are let go.
        common::TaskManager::Instance().Update();
    }
    // The start-up tasks wait afresh: create, join and ask to join. Their
    // requests are dropped at the server's end.
    void ArmStartupTasks() {
        startupTasks.clear();
        startupTasks.emplace_back(new common::GameStartupCommForReal(common::GameStartupParameters()));
        startupTasks.emplace_back(new common::GameStartupCommForReal(77));
        startupTasks.emplace_back(new common::GameStartupCommForReal(78, "text"));
        while (server->IsDataAvailable(false)) {
            if (!server->RecvNDRXPacket()) break;
            server->RecvNDRXFree();
        }
    }

    platform::ManualClock clock;
    std::unique_ptr<CCommNode> server;
    CCommNode* node = nullptr;
    std::vector<std::unique_ptr<Peer::Wait>> polls;
    std::vector<SmartPointer<common::Task>> startupTasks;
};

World& TheWorld() {
    static World* world = new World;
    return *world;
}

bool SendRaw(CCommNode& node, const uint8_t* data, size_t size) {
    std::vector<char> copy(data, data + size);
    copy.push_back('\0');
    return node.SendInit() && node.SendPacket(copy.data(), static_cast<unsigned long>(size), true) == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = TheWorld();
    Player& player = Player::Instance();
    // Waits whose answer came stop; every one is armed again.
    for (int i = 0; i < Player::kWaitingCount; ++i) {
        timer::RepeatableTimer& timer = Peer::TimerOf(player, static_cast<Waiting>(i));
        if (!timer.IsActive()) timer.Start(100, -1);
    }
    world.ArmStartupTasks();

    // The balance request of every casino waits for its plain or its QTS
    // answer; the QTS balance waits convert only outside a game session.
    Peer::SetBalanceRequestViaQts(player, (size & 1) != 0);
    Peer::SetQtsCurrentGameId(player, (size & 2) != 0 ? 7 : 0);

    size_t at = 0;
    while (at < size && at + 1 + data[at] <= size) {
        SendRaw(*world.server, data + at + 1, data[at]);
        at += 1 + data[at];
    }
    const std::string xml(reinterpret_cast<const char*>(data + at), size - at);
    world.server->SendInit();
    ndrx::NewItem(world.server->sendNDRX, "XML", xml);
    world.server->SendNDRXPacket(false);

    AppServerCommData answer;
    answer.SetXML(xml.c_str(), static_cast<unsigned long>(xml.size()), false);
    Peer::ReadAppServerAnswer(answer, [](zr::xml::ParamIO* document) {
        if (document) ReadDocument(*document);
    });
    // The account family's answers of the application server.
    for (Waiting waiting : {Waiting::CreateRealResponse, Waiting::UsernameCheckResponse, Waiting::LicenseUrlResponse,
                            Waiting::SelfExclusionUrlResponse}) {
        zr::xml::ParamIO document(":");
        document.readString(xml);
        Peer::ReadAccountAnswer(player, waiting, &document);
    }

    for (int round = 0; round < 4; ++round) world.Round();

    // Nothing is held: a waiting packet can still be looked at, and taken.
    CCommNode& node = *world.node;
    while (node.NumQueued() > 0) {
        if (!node.SnoopIsDataAvailable()) __builtin_trap();
        if (!node.SnoopDeletePacket()) __builtin_trap();
    }
    return 0;
}
