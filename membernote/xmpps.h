#pragma once
// The wrapper of the XMPP component "ipwssl6.dll" (platform/xmpps.h): the
// component handle, its properties and methods by number, and one virtual
// handler per event number (1 to 13), which the component's callback calls
// on the component's receive thread. The base's handlers do nothing.
//
// Without the plug-in every call fails: Set and Do return
// kErrorNoComponent, Get returns 0 and the last error says why.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "membernote/export.h"
#include "platform/xmpps.h"

namespace membernote {

// The component's six entry points.
struct MEMBERNOTE_API XmppsEntryPoints {
    platform::XmppsCreateFunc create = nullptr;
    platform::XmppsDestroyFunc destroy = nullptr;
    platform::XmppsSetFunc set = nullptr;
    platform::XmppsGetFunc get = nullptr;
    platform::XmppsDoFunc invoke = nullptr;
    platform::XmppsGetLastErrorFunc getLastError = nullptr;
};

// The entry points of "ipwssl6.dll", loaded once on first use; null when
// the plug-in or one of its entry points is missing.
MEMBERNOTE_API const XmppsEntryPoints* LoadXmpps();

// Event records, fields in the component's order. Texts are never null.
struct MEMBERNOTE_API XMPPSEventParams {  // events without a record of their own
    int fieldCount;
    void** fields;
    int* lengths;
};
struct MEMBERNOTE_API XMPPSConnectedEventParams {
    int statusCode;
    const char* description;
};
struct MEMBERNOTE_API XMPPSDisconnectedEventParams {
    int statusCode;
    const char* description;
};
struct MEMBERNOTE_API XMPPSErrorEventParams {
    int errorCode;
    const char* description;
};
struct MEMBERNOTE_API XMPPSIQEventParams {
    const char* iq;
    const char* id;
    const char* iqType;
};
struct MEMBERNOTE_API XMPPSMessageInEventParams {
    const char* from;
    const char* messageType;
    const char* subject;
    const char* messageText;
};
struct MEMBERNOTE_API XMPPSPITrailEventParams {
    int direction;
    const char* pi;
};
struct MEMBERNOTE_API XMPPSSSLServerAuthenticationEventParams {
    const char* certEncoded;
    const char* certSubject;
    const char* certIssuer;
    const char* status;
    int accept;          // answer
    int lenCertEncoded;  // the byte length of certEncoded, stored by the callback
};
struct MEMBERNOTE_API XMPPSSSLStatusEventParams {
    const char* message;
};
struct MEMBERNOTE_API XMPPSSubscriptionRequestEventParams {
    const char* from;
    const char* text;
    int accept;  // answer
};

class MEMBERNOTE_API XMPPS {
public:
    // Creates the component with the callback below and this object as its
    // context; entryPoints null: the plug-in is missing.
    explicit XMPPS(const XmppsEntryPoints* entryPoints);
    XMPPS(const XMPPS&) = delete;
    XMPPS& operator=(const XMPPS&) = delete;

    // The event handlers, in the order of the event numbers.
    virtual int FireEvent1(XMPPSEventParams& e);
    virtual int FireConnected(XMPPSConnectedEventParams& e);
    virtual int FireEvent3(XMPPSEventParams& e);
    virtual int FireDisconnected(XMPPSDisconnectedEventParams& e);
    virtual int FireError(XMPPSErrorEventParams& e);
    virtual int FireIQ(XMPPSIQEventParams& e);
    virtual int FireMessageIn(XMPPSMessageInEventParams& e);
    virtual int FirePITrail(XMPPSPITrailEventParams& e);
    virtual int FireEvent9(XMPPSEventParams& e);
    virtual int FireSSLServerAuthentication(XMPPSSSLServerAuthenticationEventParams& e);
    virtual int FireSSLStatus(XMPPSSSLStatusEventParams& e);
    virtual int FireSubscriptionRequest(XMPPSSubscriptionRequestEventParams& e);
    virtual int FireEvent13(XMPPSEventParams& e);
    // Destroys the component.
    virtual ~XMPPS();

protected:
    int SetNumber(int property, int index, intptr_t value);
    int SetText(int property, int index, const std::string& value);
    intptr_t GetNumber(int property, int index = 0);
    std::string GetText(int property, int index = 0);
    // answer (when not null) receives the method's answer text ("" when none).
    int Invoke(int method, std::initializer_list<const char*> arguments, const char** answer = nullptr);
    const char* GetLastErrorText();
    // Destroys the component now (a derived class does so before its own
    // members go, so that no event reaches it during its destruction).
    void DestroyComponent();

private:
    static int EventCallback(void* context, int event, int fieldCount, void** fields, int* lengths);

    const XmppsEntryPoints* entryPoints_;
    void* component_ = nullptr;
};

} // namespace membernote
