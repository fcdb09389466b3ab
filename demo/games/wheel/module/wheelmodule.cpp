// The demo wheel as a game module: the library "wheel" that a host loads by
// the catalogue's module name and asks through GetGameModule for the
// wheel's practice tables, its standalone table server, its client table
// on a direct connection to one, and its client table at a casino's table
// on the player's connection to the casino.
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "demo/games/wheel/gamemodule.h"
#include "demo/games/wheel/wheelclient.h"
#include "demo/games/wheel/wheelrules.h"
#include "demo/games/wheel/wheelserver.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/sockets/socketticker.h"

namespace wheel {
namespace {

ZR_MODULE_LOG(Logger, "game.wheel.module")

// The player's client table of link, on comm (null: the in-process nodes).
std::unique_ptr<WheelClient> OpenClient(const demo::ClientStart& player, const std::string& userName,
                                        const CGameLink& link, CCommRemoteClient* comm, const std::string& token) {
    auto client = std::make_unique<WheelClient>();
    // A negative value is left unset, so the client keeps its default of -1 and the player bets
    // through the window.
    if (player.autoPlay >= 0) client->SetAutoPlay(player.autoPlay);
    if (!token.empty()) client->SetClientToken(token);
    TGameParameters parameters;
    parameters.playerId = player.playerId;
    parameters.tableLink = link;
    // The pointer leads into the caller's string. Both callers pass their userName_ member,
    // declared before the client and so destroyed after it, which keeps the pointer valid for the
    // client's whole life.
    parameters.userName = userName.c_str();
    parameters.commObj = comm;
    // Any result but 1 counts as failure. Returning null then destroys the half-opened client,
    // whose destructor leaves the table if it already has a table node.
    if (client->InitializeCasinoClient(parameters, 0) != 1) {
        Logger().Error("The client table %ld of player %ld cannot be opened", link.tableId(), player.playerId);
        return nullptr;
    }
    return client;
}

// The results are copied by value, in the order the client recorded them, so the caller's list
// stays as it is when later rounds end.
std::vector<demo::RoundResult> ResultsOf(const WheelClient& client) {
    std::vector<demo::RoundResult> results;
    for (const WheelClient::Result& r : client.GetResults()) results.push_back({r.pocket, r.stake, r.won});
    return results;
}

// A practice table: the server table and the player's client table in this
// process, on the in-process nodes and the local file database.
class PracticeTable : public demo::GameTable {
public:
    // The server opens before the client, and both are given the same TableLink(tableId), which is
    // how they meet. If the client fails, the server stays in place until the destructor. Poll and
    // GetClient use the pointers unchecked, so they may be called only after Open returned true.
    bool Open(long tableId, const demo::ClientStart& player) {
        userName_ = player.userName;
        server_ = std::make_unique<WheelServer>();
        // The reserve id is set ahead of InitTable so that it is in place while the table
        // initialises.
        server_->SetReserveId(player.playerId);
        if (server_->InitTable(TableLink(tableId), 0) != 1) {
            server_.reset();
            return Logger().Error("The practice table %ld cannot be opened", tableId);
        }
        client_ = OpenClient(player, userName_, TableLink(tableId), nullptr, std::string());
        return client_ != nullptr;
    }
    // The client goes before the server it plays against. The reverse order of the members would
    // give the same result; the explicit resets keep it so if the members are ever reordered.
    ~PracticeTable() override {
        client_.reset();
        server_.reset();
    }

    // One step of the server, then one of the client, on the caller's thread. False means the
    // table is over: the server ended, the client wants to leave, or its handler returned 0. A
    // client that wants to leave is not driven again.
    bool Poll() override {
        if (server_->ServerHandler() == 0) return Logger().Error("The practice table %ld ended", server_->GetTableId());
        return !client_->WantExit() && client_->ClientHandler() != 0;
    }
    std::vector<demo::RoundResult> GetResults() const override { return ResultsOf(*client_); }
    CClientTableBase& GetClient() override { return *client_; }
    CServerTableBase* GetServer() override { return server_.get(); }

private:
    std::string userName_;
    std::unique_ptr<WheelServer> server_;
    std::unique_ptr<WheelClient> client_;
};

// The server table as a standalone table server.
class StandaloneServer : public demo::TableServer {
public:
    bool Open(long tableId, long owner, long logQueue) {
        // Unlike the practice table, which passes 0 to InitTable, a standalone server refuses to
        // start without a queue.
        if (logQueue == 0) return Logger().Error("A table server needs a log queue");
        server_.SetReserveId(owner);
        // A table that initialises without a listening port counts as a failure too, since clients
        // elsewhere could not reach it.
        if (server_.InitTable(TableLink(tableId), logQueue) != 1 || server_.GetListenPort() <= 0)
            return Logger().Error("The table server of table %ld cannot be opened", tableId);
        Logger().Info("Table %ld listens on port %ld", tableId, server_.GetListenPort());
        return true;
    }
    unsigned short GetPort() const override { return static_cast<unsigned short>(server_.GetListenPort()); }
    bool Poll() override {
        // The sockets are ticked before the table's own step, so that the step can work on what
        // has just arrived.
        SocketTicker(0);
        return server_.ServerHandler() != 0;
    }
    CServerTableBase& GetServer() override { return server_; }

private:
    WheelServer server_;
};

// The player's client table of a table served elsewhere.
class ServedTable : public demo::GameTable {
public:
    // This destructor runs after the members of a derived class are gone. A class that owns its
    // connection must therefore call CloseClient in its own destructor, as JoinedTable does.
    ~ServedTable() override { client_.reset(); }
    std::vector<demo::RoundResult> GetResults() const override { return ResultsOf(*client_); }
    CClientTableBase& GetClient() override { return *client_; }
    CServerTableBase* GetServer() override { return nullptr; }

protected:
    bool OpenClient(long tableId, const demo::ClientStart& player, CCommRemoteClient* connection,
                    const std::string& token) {
        tableId_ = tableId;
        userName_ = player.userName;
        // The qualifier is needed: inside the class the member OpenClient hides the free function
        // of the same name.
        client_ = wheel::OpenClient(player, userName_, TableLink(tableId), connection, token);
        return client_ != nullptr;
    }
    bool PollClient() { return !client_->WantExit() && client_->ClientHandler() != 0; }
    // The client table goes before the connection it uses.
    void CloseClient() { client_.reset(); }

    long tableId_ = 0;

private:
    std::string userName_;
    std::unique_ptr<WheelClient> client_;
};

// The player's client table on a direct connection to a table server.
class JoinedTable : public ServedTable {
public:
    bool Open(long tableId, const demo::ClientStart& player, const std::string& host, unsigned short port,
              const std::string& token) {
        connection_ = std::make_unique<CCommRemoteClient>();
        connection_->SetObjName("ClientCommToTable");
        connection_->SetPacketTypes(true, true);
        connection_->SetRemoteLocation(host.c_str(), port);
        // The connection need not be up when this returns true: Poll finishes the attempt through
        // ConnectHandler. The client table is opened on it at once.
        if (!connection_->Startup() || !connection_->Connect())
            return Logger().Error("No connection to the table server %s:%u", host.c_str(), port);
        return OpenClient(tableId, player, connection_.get(), token);
    }
    // Without this call connection_ would be destroyed first and the client, held by the base
    // class, would be left with a dangling pointer.
    ~JoinedTable() override { CloseClient(); }

    bool Poll() override {
        SocketTicker(0, *connection_);
        // While connected_ is false, ConnectHandler drives the attempt and sets the flag; from
        // then on IsConnected watches for a loss. The client is polled in both phases, and a
        // failure in either ends the table.
        if (!connected_) {
            if (!connection_->ConnectHandler(connected_)) return Logger().Error("The table server cannot be reached");
        } else if (!connection_->IsConnected()) {
            return Logger().Error("The table server closed the connection of table %ld", tableId_);
        }
        return PollClient();
    }

private:
    std::unique_ptr<CCommRemoteClient> connection_;
    bool connected_ = false;
};

// The player's client table at a casino's table, on the player's
// connection to the casino (owned by the lobby's connection).
class CasinoTable : public ServedTable {
public:
    // The connection must already be up, as nothing here starts one. The table keeps a plain
    // pointer, so the connection has to outlive it.
    bool Open(long tableId, const demo::ClientStart& player, CCommRemoteClient* connection) {
        connection_ = connection;
        if (!connection_ || !connection_->IsConnected())
            return Logger().Error("No connection to the casino for table %ld", tableId);
        return OpenClient(tableId, player, connection_, std::string());
    }

    // No sockets are ticked here; this poll checks the borrowed connection and then steps the
    // client.
    bool Poll() override {
        if (!connection_->IsConnected())
            return Logger().Error("The connection to the casino of table %ld is gone", tableId_);
        return PollClient();
    }

private:
    CCommRemoteClient* connection_ = nullptr;
};

// The module holds no state of its own. Its four openers share one pattern: build the object, call
// its Open, and on false return null, which destroys whatever was half built. On success the
// caller owns the result.
class WheelModule : public demo::GameModule {
public:
    long GetVersion() const override { return demo::kGameModuleVersion; }
    const char* GetGameName() const override { return kGameName; }
    long GetGameId() const override { return kGameId; }
    CGameLink GetTableLink(long tableId) const override { return TableLink(tableId); }

    std::unique_ptr<demo::GameTable> OpenPracticeTable(long tableId, const demo::ClientStart& player) override {
        auto table = std::make_unique<PracticeTable>();
        if (!table->Open(tableId, player)) return nullptr;
        return table;
    }
    std::unique_ptr<demo::TableServer> OpenTableServer(long tableId, long owner, long logQueue) override {
        auto server = std::make_unique<StandaloneServer>();
        if (!server->Open(tableId, owner, logQueue)) return nullptr;
        return server;
    }
    std::unique_ptr<demo::GameTable> JoinTable(long tableId, const demo::ClientStart& player, const std::string& host,
                                               unsigned short port, const std::string& token) override {
        auto table = std::make_unique<JoinedTable>();
        if (!table->Open(tableId, player, host, port, token)) return nullptr;
        return table;
    }
    std::unique_ptr<demo::GameTable> JoinCasinoTable(long tableId, const demo::ClientStart& player,
                                                     CCommRemoteClient* connection) override {
        auto table = std::make_unique<CasinoTable>();
        if (!table->Open(tableId, player, connection)) return nullptr;
        return table;
    }
};

} // namespace
} // namespace wheel

// C linkage keeps the name unmangled for a lookup by name, and the visibility attribute exports it
// even from a build that hides symbols. The module is built on the first call and belongs to the
// library: the host must not delete it, nor use it after unloading the library.
extern "C" __attribute__((visibility("default"))) demo::GameModule* GetGameModule() {
    static wheel::WheelModule module;
    return &module;
}
