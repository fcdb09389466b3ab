#pragma once
// The socket ticker: services every socket of the calling thread from the
// frame's idle time. It waits with at most the time the frame would have
// slept, turns readiness into the event flags of the sockets' records and
// notifies their callbacks. All sockets are waited on at once, however
// many. Before
// and after the wait it lets the thread's remote comm clients move their
// packets (unless SocketBase::SetTickRemoteClients(false)); a client that
// moved something cuts the wait short.
#include <vector>

#include "wirekit/export.h"

class CCommRemoteClient;
class SocketBase;
class xCommCtx;

// The frame's wait callback: services all sockets and remote comm clients
// of the calling thread and returns after at most about waitMs
// milliseconds.
WIREKIT_API void SocketTicker(unsigned long waitMs);
// Services one remote comm client and waits up to waitMs for its socket.
WIREKIT_API void SocketTicker(unsigned long waitMs, CCommRemoteClient& client);
// Waits up to waitMs for events of one socket; returns at once when the
// socket waits for nothing.
WIREKIT_API void SocketTicker(unsigned long waitMs, SocketBase& socket);
// Makes the context's registry hold exactly the records of the given
// sockets, then services them.
WIREKIT_API void SocketTicker(unsigned long waitMs, xCommCtx& context, std::vector<SocketBase*>& sockets);

// No other multiplexing mode exists.
WIREKIT_API bool EfficientSocketMultiplex();
WIREKIT_API void InactivateEfficientSocketMultiplex();

// Installs the socket ticker as the application frame's wait callback, or
// removes it when it is the one installed. Does nothing without process
// globals.
WIREKIT_API void InstallSocketTickerAsWaitCallback(bool install);
