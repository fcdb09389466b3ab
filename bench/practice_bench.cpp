// The practice user process: a log-in and a "GetUserInfo" request through
// the nodes, as the player session sends them and a fresh server answers
// them from the user file; beside a bare node round trip of the same
// request and reply packets (a server node that reads each request and
// sends the recorded reply), and a bare CDBConn::GetUserInfo on the same
// file. The log-in checks a salted password hash, which takes most of its
// time; "GetUserInfo" alone through the nodes shows the rest.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "bench/tempfolder.h"
#include "db/dbconn.h"
#include "db/password.h"
#include "lobbykit/practice/upserver.h"
#include "tests/lobbykit/practiceclient.h"
#include "tests/support/threadrecord.h"
#include "wirekit/comm/commnode.h"

namespace {

constexpr long kNodeId = 1111;

long AddLogin(CNDRX& out) { return ndrx::NewItem(out, "Login", "alice", "secret1", "", "", ""); }
long AddGetUserInfo(CNDRX& out) { return ndrx::NewItem(out, "GetUserInfo"); }

// A practice folder with one player, the password stored as its hash.
class PracticeFolder {
public:
    PracticeFolder() {
        EnsureThreadRecord();
        c2dbUser user;
        user.id = 4711;
        user.cash = xmoney(250);
        practice::SetText(user.userName, "alice");
        practice::SetText(user.password, db::password::Hash("secret1").c_str());
        practice::SetText(user.nickName, "Ali");
        practice::SetText(user.country, "SE");
        practice::SetText(user.town, "Lund");
        practice::SetText(user.birthDate, "19900102");
        ok = practice::WriteUserFile({user});
    }
    bench::Folder folder{"practice-bench"};
    bool ok = false;
};

// One request out, one tick of the server, the reply in: false when no
// reply came.
bool RoundTrip(practice::ClientNode& client, common::UPServer& server, long (*add)(CNDRX&)) {
    if (!client.Send(add)) return false;
    server.Ticker();
    return client.Replies().size() == 1;
}

void BM_PracticeLoginAndUserInfo(benchmark::State& state) {
    PracticeFolder practice;
    practice::ClientNode client;
    if (!practice.ok || !client.Ready()) return state.SkipWithError("no practice folder");
    for (auto _ : state) {
        state.PauseTiming();
        auto server = std::make_unique<common::UPServer>();
        server->StartUp(111111, kNodeId);
        state.ResumeTiming();
        if (!RoundTrip(client, *server, AddLogin) || !RoundTrip(client, *server, AddGetUserInfo)) {
            return state.SkipWithError("no reply");
        }
        state.PauseTiming();
        server.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PracticeLoginAndUserInfo)->Unit(benchmark::kMillisecond);

void BM_PracticeUserInfo(benchmark::State& state) {
    PracticeFolder practice;
    practice::ClientNode client;
    common::UPServer server;
    server.StartUp(111111, kNodeId);
    if (!practice.ok || !client.Ready() || !RoundTrip(client, server, AddLogin)) {
        return state.SkipWithError("no practice session");
    }
    for (auto _ : state) {
        if (!RoundTrip(client, server, AddGetUserInfo)) return state.SkipWithError("no reply");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PracticeUserInfo);

// The same request and reply packets between two bare nodes: the server
// node reads each request into its container and sends the reply text the
// practice server sent for it.
void BM_BareNodeLoginAndUserInfo(benchmark::State& state) {
    std::vector<std::string> replies;
    {
        PracticeFolder practice;
        practice::ClientNode client;
        common::UPServer server;
        server.StartUp(111111, kNodeId);
        for (auto add : {AddLogin, AddGetUserInfo}) {
            client.Send(add);
            server.Ticker();
            const std::vector<std::string> got = client.Replies();
            if (got.size() != 1) return state.SkipWithError("no reply to record");
            replies.push_back(got[0]);
        }
    }
    EnsureThreadRecord();
    practice::ClientNode client;
    CCommNode server(false, "InfoNode");
    server.SetId(kNodeId);
    server.SetObjName("UserProcessInfoNode");
    if (!client.Ready() || !server.InitCommNode(CNODE_SERVER)) return state.SkipWithError("no nodes");
    auto answer = [&](const std::string& reply) {
        if (server.IsDataAvailable(false) && server.RecvNDRXPacket()) {
            server.recvNDRX.RestartMode(1);
            benchmark::DoNotOptimize(server.recvNDRX.FindItem("Login"));
            server.RecvNDRXFree();
        }
        std::string text = reply;
        server.SendInit();
        server.SendPacket(&text[0], static_cast<unsigned long>(text.size()), false);
    };
    for (auto _ : state) {
        client.Send(AddLogin);
        answer(replies[0]);
        if (client.Replies().size() != 1) return state.SkipWithError("no reply");
        client.Send(AddGetUserInfo);
        answer(replies[1]);
        if (client.Replies().size() != 1) return state.SkipWithError("no reply");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareNodeLoginAndUserInfo);

void BM_DbGetUserInfo(benchmark::State& state) {
    PracticeFolder practice;
    CDBConn db;
    db.Init();
    c2dbUser user;
    for (auto _ : state) {
        long found = 0;
        if (!db.GetUserInfo(4711, &user, found, nullptr) || !found) return state.SkipWithError("no user");
        benchmark::DoNotOptimize(user.id);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbGetUserInfo);

} // namespace
