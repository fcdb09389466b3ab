#pragma once
// The XMPP component "ipwssl6.dll" as the messaging library calls it: six
// entry points looked up by name, a handle with numbered properties and
// methods, and numbered events reported through a callback. Our stand-in
// plug-in (platform/plugins/xmpps) runs the connection over gloox; it offers
// the numbers below and no others.
//
// Values cross as untyped words: numbers and flags as intptr_t, texts as
// zero-terminated C strings. A text that the component hands out (a
// property, an answer, the last error) stays valid until the same thread
// calls the component again.
#include <cstdint>

namespace platform {

// An event of the component, reported on its receive thread: the context
// given to XMPPS_Create, the event number, the event's fields (see
// XmppsEvent) and beside them the byte length of each text field (0 for
// numbers). Answers go back through the fields that an event names as
// answers. Returns the handler's result (0: nothing to report).
using XmppsEventFunc = int (*)(void* context, int event, int fieldCount, void** fields, int* lengths);

// XMPPS_Create: a new component that reports its events to callback with
// context; null when none can be made.
using XmppsCreateFunc = void* (*)(XmppsEventFunc callback, void* context);
// XMPPS_Destroy: ends the component's connection, waits for its thread and
// frees it. 0.
using XmppsDestroyFunc = int (*)(void* component);
// XMPPS_Set: sets a property at an index (0 for single values): numbers as
// (const void*)(intptr_t)value, texts as C strings (length -1, or the byte
// count). 0 or an error code.
using XmppsSetFunc = int (*)(void* component, int property, int index, const void* value, int length);
// XMPPS_Get: a property at an index: a number as (void*)(intptr_t), a text
// as a C string; length (when not null) receives the text's byte count.
// Null, with the last error set, for an unknown property or index.
using XmppsGetFunc = void* (*)(void* component, int property, int index, int* length);
// XMPPS_Do: calls a method with its text arguments. answer (when not null)
// receives the method's answer text, or null. 0 or an error code.
using XmppsDoFunc = int (*)(void* component, int method, int argc, const char* const* argv, const char** answer);
// XMPPS_GetLastError: the text of the component's last error ("" when none).
using XmppsGetLastErrorFunc = const char* (*)(void* component);

namespace xmpps {

// Properties.
enum Property : int {
    kConnected = 5,      // read: non-zero while a session is logged in
    kFirewallHost = 6,   // proxy host
    kFirewallPort = 8,   // proxy port
    kFirewallType = 9,   // 0: none; 1: an HTTP tunnel (CONNECT) through the proxy
    kServerPort = 11,    // the server's port
    kServer = 12,        // the server's host name or address
    kMessageText = 14,   // the body of the next message sent
    kMessageSubject = 15,// the subject of the next message sent
    kResource = 21,      // the session's resource
    kOption30 = 30,      // stored only
    kOption32 = 32,      // stored only
    kUserInfoCount = 34, // the number of registration fields (at most kMaxUserInfo)
    kUserInfoField = 35, // index 1..count: a registration field's name ("username", "password", ...)
    kUserInfoValue = 36, // index 1..count: its value
};
constexpr int kMaxUserInfo = 16;

// Firewall (proxy) kinds.
constexpr int kFirewallNone = 0;
constexpr int kFirewallTunnel = 1;

// Methods.
enum Method : int {
    kConfig = 1,      // one text: "Key" reads a setting, "Key=value" sets it (answer: the value, or "")
    kConnect = 5,     // user, password: logs in; returns when the session is bound or has failed
    kDisconnect = 6,  // logs out and waits for the receive thread
    kRegister = 10,   // the domain: registers an account in band with the registration fields
    kSendRaw = 13,    // white space: the keep-alive
    kSendMessage = 14,// the recipient: sends a message with kMessageText and kMessageSubject
};

// Settings of kConfig.
//   "Domain"   the domain of the user's address (default: the server)
//   "Timeout"  seconds that a log-in or registration may take (default 30)
constexpr int kDefaultTimeoutSeconds = 30;

// Events and their fields (numbers count fields from 1).
enum Event : int {
    kEventConnected = 2,     // 1 status (0: logged in), 2 description
    kEventDisconnected = 4,  // 1 status, 2 reason: a logged-in session ended
    kEventError = 5,         // 1 code, 2 description
    kEventIQ = 6,            // 1 the stanza (XML), 2 id, 3 type
    kEventMessageIn = 7,     // 1 sender (full address), 2 type, 3 subject, 4 text
    kEventPITrail = 8,       // 1 direction (0 sent, 1 received), 2 the XML (secrets masked)
    kEventSSLServerAuthentication = 10,  // 1 certificate (PEM), 2 subject, 3 issuer, 4 status,
                                         // 5 accept (answer; 1 only for a verified certificate), 6 reserved
    kEventSSLStatus = 11,    // 1 message
    kEventSubscriptionRequest = 12,  // 1 sender (bare address), 2 the request's text, 3 accept (answer; 0)
};
constexpr int kFirstEvent = 1;
constexpr int kLastEvent = 13;
constexpr int kTrailSent = 0;
constexpr int kTrailReceived = 1;

// Error codes of Set, Do and the status fields of the events.
enum Error : int {
    kOk = 0,
    kErrorNoComponent = 100,      // the plug-in could not be loaded
    kErrorUnknownProperty = 101,
    kErrorBadValue = 102,
    kErrorUnknownMethod = 103,
    kErrorBadArguments = 104,
    kErrorNotConnected = 105,
    kErrorAlreadyConnected = 106,
    kErrorNoServer = 107,
    kErrorTimedOut = 108,
    kErrorConnectFailed = 109,    // refused, unknown host, unreachable
    kErrorConnectionLost = 110,   // closed or failed while in use
    kErrorStream = 111,           // the server ended the stream with an error
    kErrorTls = 112,              // negotiation failed or the certificate was refused
    kErrorAuthentication = 113,
    kErrorNoSecureLogin = 114,    // the password would travel in clear
    kErrorProxy = 115,
    kErrorLoggedOut = 116,        // ended by kDisconnect
    kErrorRegistration = 117,
    kErrorProtocol = 118,         // malformed XML or an unexpected answer
    kErrorSend = 119,
};

} // namespace xmpps
} // namespace platform
