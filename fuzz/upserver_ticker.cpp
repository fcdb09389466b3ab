// Arbitrary packets from the player session to the practice user process:
// the first byte picks the log-in state (even: a fresh server before
// log-in; odd: a server logged in once for the whole run), the rest is the
// payload of one packet on the client node, which the server reads with
// one tick (and a second, as the next frame would). The user file is put
// back before every input, so registrations do not pile up. Requests that
// store a new password spend most of their time hashing it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "db/password.h"
#include "fuzz/tempfolder.h"
#include "lobbykit/practice/upserver.h"
#include "tests/lobbykit/practiceclient.h"
#include "tests/support/threadrecord.h"

namespace {

// The player, his password stored as its hash: only what changes a
// password hashes again.
c2dbUser Player() {
    static const std::string hash = db::password::Hash("secret1");
    c2dbUser user;
    user.id = 4711;
    user.cash = xmoney(250);
    practice::SetText(user.userName, "alice");
    practice::SetText(user.password, hash.c_str());
    practice::SetText(user.nickName, "Ali");
    return user;
}

void ResetUsers() {
    if (!practice::WriteUserFile({Player()})) std::abort();
}

// A server on its own node id with the client's end of that node.
struct Session {
    explicit Session(long nodeId) : client(nodeId) { server.StartUp(0, nodeId); }
    void Serve(const uint8_t* data, size_t size) {
        client.SendRaw(reinterpret_cast<const char*>(data), static_cast<unsigned long>(size));
        server.Ticker();
        server.Ticker();
        client.Replies();
    }
    practice::ClientNode client;
    common::UPServer server;
};

Session& LoggedIn() {
    static Session* session = [] {
        auto* made = new Session(2222);
        made->client.Send([](CNDRX& out) { return ndrx::NewItem(out, "Login", "alice", "secret1", "", "", ""); });
        made->server.Ticker();
        made->client.Replies();
        return made;
    }();
    return *session;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    EnsureThreadRecord();
    fuzzfiles::EnterTempFolder("upserver-ticker");
    if (size == 0) return 0;
    ResetUsers();
    if (data[0] & 1) {
        LoggedIn().Serve(data + 1, size - 1);
    } else {
        Session fresh(1111);
        fresh.Serve(data + 1, size - 1);
    }
    return 0;
}
