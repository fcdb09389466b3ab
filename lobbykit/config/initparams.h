#pragma once
// common::InitParams: the addresses the client needs before it connects.
// The file-map client fills it from the file-map answer unless
// presetServers is set; the client program may fill it directly (from the
// command-line block through proxyConfig.Parse and memberNoteConfig.Parse).
// The connection reads it on "Connection.ConnectRemote"; the player-message
// business reads memberNoteConfig. The fields are public: the filling code
// writes them directly. Main thread only.
#include <string>

#include "lobbykit/config/membernoteconfig.h"
#include "lobbykit/config/proxyconfig.h"
#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API InitParams {
public:
    // The process-wide record, made on first use, destroyed at exit.
    static InitParams& Instance();
    virtual ~InitParams() = default;

    long reservedNumber = 2;  // kept from the record's layout; nothing reads it
    // The servers are known already: the file-map client reports success
    // at once (with "FALSE") and neither asks nor overwrites the fields.
    bool presetServers = false;
    // The file-map client asks the test services ("_test" appended).
    bool testServers = false;
    bool reservedFlag = false;  // kept from the record's layout; nothing reads it
    // Host names of the cluster nodes, separated by blanks or '+'.
    std::string mainServerHosts;
    long mainServerPort = 0;  // comm port of the main server and of a user handler
    // Kept; the connection asks the application server on the main hosts.
    std::string appServerHosts;
    long appServerPort = 0;  // port of the application server on every node
    ProxyConfig proxyConfig;
    MemberNoteConfig memberNoteConfig;

private:
    InitParams() = default;
    InitParams(const InitParams&) = default;
    InitParams& operator=(const InitParams&) = default;
};

} // namespace common
