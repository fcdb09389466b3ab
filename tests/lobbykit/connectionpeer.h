#pragma once
// Reaches the private parts of the connection: the process's connection put
// back as it was made, and its current state.
#include <memory>
#include <new>

#include "lobbykit/connection/connection.h"
#include "wirekit/comm/commnode.h"

namespace common {

class ConnectionTestPeer {
public:
    // The states by their index (the order of registration).
    enum State {
        kIdle = 0,
        kChooseClusterNode = 1,
        kConnectToMainServer = 2,
        kConnectToMainServerPoll = 3,
        kGetUserProcessPoll = 4,
        kConnectToProcessPoll = 5,
        kConnectToUserhandler = 6,
        kConnectToUserhandlerPoll = 7,
        kError = 8,
    };

    // Releases everything (without sending what is queued) and starts
    // afresh: flags, state and subscriptions as at construction.
    static void Reset(Connection& connection) {
        connection.~Connection();
        new (&connection) Connection;
    }
    static int StateOf(Connection& connection) { return connection.m_states.GetStateIndex(); }
    static long ServerType(const Connection& connection) { return connection.m_serverType; }
    // As the log-in test's answer leaves it: a main server (1) or a user handler (2).
    static void SetServerType(Connection& connection, long type) { connection.m_serverType = type; }
    // The connection reached a user process through this information node
    // (and an application server): an in-process node pair of a test.
    static void AttachInfoNode(Connection& connection, std::unique_ptr<CCommNode> node) {
        connection.m_infoNode = std::move(node);
        connection.m_connectedToUserProcess = true;
        connection.m_connectedToAppServer = true;
    }
};

}  // namespace common
