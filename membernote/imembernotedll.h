#pragma once
// The interface of the messaging library: one XMPP connection to the
// player-message server. Users get it from CreateMemberNoteDLL and give it
// back to DeleteMemberNoteDLL; they need no header of the XMPP component
// and link nothing of it. The library reports back through a listener that
// the user implements and owns.
//
// Threads: a listener operation runs on the thread on which the connection
// reports the event (its receive thread), so a listener only queues work.
#include <string>

#include "membernote/export.h"

class MEMBERNOTE_API IMemberNoteEventListener {
public:
    // A message arrived from the configured domain; text is never empty.
    virtual void PM_MessageReceived(const std::string& text) = 0;
    // The logged-in connection ended: the component's status code and reason.
    virtual void PM_Disconnected(const int& code, const std::string& reason) = 0;

protected:
    // The library never deletes a listener.
    ~IMemberNoteEventListener() = default;
};

class MEMBERNOTE_API IMemberNoteDLL {
public:
    virtual ~IMemberNoteDLL() = default;
    // Drops the old connection, bridge and listener, then sets up the
    // connection to server:port (through a local TLS bridge when useSsl).
    virtual void Prepare(const std::string& server, int port, const std::string& resource, bool useSsl) = 0;
    // Logs the user in; returns once the session is up or has failed.
    virtual bool Connect(const std::string& user, const std::string& password) = 0;
    virtual int Disconnect() = 0;
    virtual bool IsConnected() = 0;
    // The keep-alive: called every 100 ms, it sends white space to a
    // logged-in server every five minutes.
    virtual void Tick() = 0;
    virtual bool SendMessage(const std::string& recipient, const std::string& firstText,
                             const std::string& secondText) = 0;
    virtual const char* GetLastError() = 0;
    virtual void SetListener(IMemberNoteEventListener* listener) = 0;
    virtual int SetOption(int value) = 0;
    virtual bool Register(const std::string& target, const std::string& username, const std::string& password) = 0;
    virtual void SetLogging(bool on, const std::string& path) = 0;
    // The messaging domain: the user's address and the only senders taken.
    virtual const char* SetDomain(const std::string& domain) = 0;
};

// A new interface object; null when memory runs out.
extern "C" MEMBERNOTE_API IMemberNoteDLL* CreateMemberNoteDLL();
// Destroys an object of CreateMemberNoteDLL; null is ignored.
extern "C" MEMBERNOTE_API void DeleteMemberNoteDLL(IMemberNoteDLL* object);
