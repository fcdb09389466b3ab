#pragma once
// The contract between a host's game executer and a demo game module: a
// library that the host loads by the name the game catalogue gives it
// ("module" of its "Game" chunk, through platform::LoadLibrary) and whose
// one exported C function, kGameModuleEntry, hands out the module's
// GameModule. Through it the host opens the game's tables and polls them
// once per frame, on the main thread.
//
// Everything the module hands out lives in the module's code: the host
// destroys every table before it releases the library.
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "basekit/foundation/process/globals.h"

class CClientTableBase;
class CCommRemoteClient;
class CServerTableBase;

namespace demo {

// The exported entry point: extern "C" demo::GameModule* GetGameModule().
constexpr char kGameModuleEntry[] = "GetGameModule";
// GameModule::GetVersion of the modules that follow this header.
constexpr long kGameModuleVersion = 2;

// The player whose client table is opened.
struct ClientStart {
    long playerId = 0;
    std::string userName;
    // Below 0 the player plays through the table's window. Otherwise the
    // table (still with its window) sits down on the first free seat and
    // bets by itself every round with this choice of the game (the wheel:
    // 0 red, 1 black, anything else both in turn).
    long autoPlay = -1;
};

// One round that the client's player played.
struct RoundResult {
    long outcome = 0;  // the game's outcome (the wheel: the pocket)
    xmoney stake;
    xmoney won;
};

// A table as the host sees it: the player's client table and, for a
// practice table, its server table in the same process.
class GameTable {
public:
    virtual ~GameTable() = default;
    // One frame: the server table (when it runs here), the table's direct
    // connection (when it has one), then the client table. False once the
    // table is over: the player left, or the table or its connection
    // failed (logged); the host then destroys it.
    virtual bool Poll() = 0;
    // The rounds the player played at this table, oldest first.
    virtual std::vector<RoundResult> GetResults() const = 0;
    virtual CClientTableBase& GetClient() = 0;
    // Null when the table is served elsewhere.
    virtual CServerTableBase* GetServer() = 0;
};

// A standalone table server: the server table listening on its own port
// for the players' direct connections.
class TableServer {
public:
    virtual ~TableServer() = default;
    // The port the table listens on.
    virtual unsigned short GetPort() const = 0;
    // One frame: the sockets and the table. False once the table ended.
    virtual bool Poll() = 0;
    virtual CServerTableBase& GetServer() = 0;
};

class GameModule {
public:
    // kGameModuleVersion.
    virtual long GetVersion() const = 0;
    virtual const char* GetGameName() const = 0;
    // The game's id in the catalogue.
    virtual long GetGameId() const = 0;
    // The link of the game's table with that id.
    virtual CGameLink GetTableLink(long tableId) const = 0;

    // A practice table: the server table of the table record that the
    // practice start-up stored under tableId in the local file database
    // ("c2table.db"), opened for the player as its creator, and his client
    // table beside it on the in-process nodes. Null (logged) when either
    // cannot be opened.
    virtual std::unique_ptr<GameTable> OpenPracticeTable(long tableId, const ClientStart& player) = 0;

    // The table record stored under tableId opened as a standalone table
    // server for its owner, logging into the log queue (not 0). It needs
    // the server's files in the working folder ("games.cfg" with the
    // table-token key, readable by its owner alone). Null (logged) when it
    // cannot be opened.
    virtual std::unique_ptr<TableServer> OpenTableServer(long tableId, long owner, long logQueue) = 0;

    // The player's client table on a direct connection to the standalone
    // table server at host:port, which identifies itself with token (from
    // GameStartupCommBase::MakeClientToken). Null (logged) when the
    // connection cannot be started; a server that refuses the token ends
    // the table (Poll answers false).
    virtual std::unique_ptr<GameTable> JoinTable(long tableId, const ClientStart& player, const std::string& host,
                                                 unsigned short port, const std::string& token) = 0;

    // The player's client table at the casino's table tableId, on the
    // player's own connection to the casino (the connection's comm object):
    // the table's nodes reach the casino's table server through the
    // player's user process, which has told the table who the player is.
    // Null (logged) without a connection or when the table cannot be
    // opened; the table ends (Poll answers false) once the connection is
    // down.
    virtual std::unique_ptr<GameTable> JoinCasinoTable(long tableId, const ClientStart& player,
                                                       CCommRemoteClient* connection) = 0;

protected:
    ~GameModule() = default;
};

using GetGameModuleFunction = GameModule* (*)();

}  // namespace demo
