/*
 * Lets a test drive comm objects by hand: the overrides with fixed results report success, while
 * the test sets the connected flag and moves packets through the inherited lists itself.
 */
#pragma once
// A comm object without transport: the test plays the transport.
#include <list>
#include <string>

#include "wirekit/comm/commbase.h"

class TestComm : public CCommBase {
public:
    explicit TestComm(const char* className = "TestComm") : className_(className) {}
    bool IsPrivate() override { return true; }
    bool Handler() override { return true; }
    const char* GetClassNameA() override { return className_.c_str(); }
    bool IsConnected() override { return connected; }

    // The base class's own list by reference, so splicing or erasing here changes the object's
    // queue; removing a pointer does not free its packet.
    std::list<SXPacket*>& Incoming() { return m_incoming; }
    std::list<SXPacket*>& Outgoing() { return m_outgoing; }

    bool connected = true;

private:
    // Own copy of the name, which keeps the pointer from GetClassNameA valid after the
    // constructor's argument is gone.
    std::string className_;
};

// A connection without transport, always up; the test moves its packets.
class TestRemote : public CCommRemoteClientBase {
public:
    TestRemote() { SetPacketTypes(false, true); }
    bool IsConnected() override { return connected; }
    bool Handler() override { return true; }
    bool Startup() override { return true; }
    bool Closedown() override { return true; }
    bool Connect() override { return true; }
    void Disconnect() override {}
    bool ConnectHandler(bool& c) override { return c = true; }
    bool SetConnectFromServer(CCommRemoteServerBase*) override { return true; }
    bool IsFlushed() override { return true; }
    void SetEncryption(bool) override {}

    bool connected = true;
};
