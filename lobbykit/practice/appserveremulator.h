#pragma once
// common::AppServerEmulator: the application server of practice play, in
// the client itself. It is the in-process peer of the connection's
// AppServerRequest (a loop-back channel), reads each request when ticked
// and answers "APPMODGameServer.GetPlayerInfo" from the local file
// database; every other service gets the error node
// "<service>:Error" = "Unknown module error.".
//
// Tick runs one step of the exchange: prepare (state 0), receive (1),
// answer (2) and send (3). Receiving and sending each run at most once per
// minimum frame time of the application frame (every tick when it is 0),
// and nothing waits: a tick with no request returns at once.
#include <cstdint>

#include "basekit/foundation/threads/tick.h"
#include "db/dbconn.h"
#include "lobbykit/export.h"
#include "wirekit/appserver/appservercomm.h"
#include "wirekit/appserver/appserverconnectinfo.h"

namespace zr {
namespace xml {
class ParamIO;
}
} // namespace zr

namespace common {

class LOBBYKIT_API AppServerEmulator : public AppServerComm {
public:
    AppServerEmulator();
    // A channel and its state belong to one emulator: no copies.
    AppServerEmulator(const AppServerEmulator&) = delete;
    AppServerEmulator& operator=(const AppServerEmulator&) = delete;
    // Exit; a failure is logged.
    ~AppServerEmulator() override;

    // Connects the database, frames as AppServerRequest does and joins the
    // peer through a loop-back (the peer joins back with its own
    // RegisterLoopBack). False, logged, at the first step that fails.
    bool Init(AppServerComm& peer);
    // One step of the exchange; false (logged) on a failure.
    bool Tick();
    // Leaves the channel, the connection information and the database:
    // every step runs; false when any failed.
    bool Exit();

    // The step Tick runs next (0 to 3).
    uint32_t GetState() const { return m_state; }

private:
    bool Answer();
    // Fills answer for a request of "APPMODGameServer.GetPlayerInfo"; false
    // (logged) when the player is not there.
    bool GetPlayerInfo(zr::xml::ParamIO& request, zr::xml::ParamIO& answer);

    uint32_t m_state = 0;
    CDBConn m_db;
    AppServerConnectInfo m_connectInfo;
    ::Tick m_lastReceive{true};
    ::Tick m_lastSend{true};
};

} // namespace common
