// Texts of the Winsock error codes that every log line of the networking
// library shows.
#include <map>
#include <string>

#include "platform/socket.h"
#include "wirekit/sockets/socketbase.h"

namespace {

// Builds the table on the first call and returns the same one from then on. A function-local
// static is initialised once even when several threads arrive together, and it exists as soon as
// it is asked for, so code that runs during static initialisation can look up errors too. The
// table is const and never changes after that, so lookups need no lock.
const std::map<int, std::string>& Texts() {
    // To add a code, add a row; the order of rows is free, because the map sorts by code. If two
    // constants had the same number, the map would keep the row that comes first and drop the
    // other without a message. Each text starts with the constant's own name, so a log line shows
    // the symbol to search for as well as the explanation; a new row should keep that form.
    static const std::map<int, std::string> texts = {
        {WSAEINTR, "WSAEINTR: A blocking operation was interrupted by a call to WSACancelBlockingCall."},
        {WSAEBADF, "WSAEBADF: The file handle supplied is not valid."},
        {WSAEACCES, "WSAEACCES: An attempt was made to access a socket in a way forbidden by its access permissions."},
        {WSAEFAULT, "WSAEFAULT: The system detected an invalid pointer address in a call argument."},
        {WSAEINVAL, "WSAEINVAL: An invalid argument was supplied."},
        {WSAEMFILE, "WSAEMFILE: Too many open sockets."},
        {WSAEWOULDBLOCK, "WSAEWOULDBLOCK: A non-blocking socket operation could not be completed immediately."},
        {WSAEINPROGRESS, "WSAEINPROGRESS: A blocking operation is currently executing."},
        {WSAEALREADY, "WSAEALREADY: An operation was attempted on a non-blocking socket that already had an operation in progress."},
        {WSAENOTSOCK, "WSAENOTSOCK: An operation was attempted on something that is not a socket."},
        {WSAEDESTADDRREQ, "WSAEDESTADDRREQ: A required address was omitted from an operation on a socket."},
        {WSAEMSGSIZE, "WSAEMSGSIZE: A message sent on a datagram socket was larger than the internal message buffer."},
        {WSAEPROTOTYPE, "WSAEPROTOTYPE: A protocol was specified that does not support the semantics of the socket type."},
        {WSAENOPROTOOPT, "WSAENOPROTOOPT: An unknown, invalid or unsupported option or level was specified."},
        {WSAEPROTONOSUPPORT, "WSAEPROTONOSUPPORT: The requested protocol has not been configured into the system."},
        {WSAESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT: The support for the specified socket type does not exist in this address family."},
        {WSAEOPNOTSUPP, "WSAEOPNOTSUPP: The attempted operation is not supported for the type of object referenced."},
        {WSAEPFNOSUPPORT, "WSAEPFNOSUPPORT: The protocol family has not been configured into the system."},
        {WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT: An address incompatible with the requested protocol was used."},
        {WSAEADDRINUSE, "WSAEADDRINUSE: Only one usage of each socket address is normally permitted."},
        {WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL: The requested address is not valid in its context."},
        {WSAENETDOWN, "WSAENETDOWN: A socket operation encountered a dead network."},
        {WSAENETUNREACH, "WSAENETUNREACH: A socket operation was attempted to an unreachable network."},
        {WSAENETRESET, "WSAENETRESET: The connection has been broken due to keep-alive activity detecting a failure."},
        {WSAECONNABORTED, "WSAECONNABORTED: An established connection was aborted by the software in your host machine."},
        {WSAECONNRESET, "WSAECONNRESET: An existing connection was forcibly closed by the remote host."},
        {WSAENOBUFS, "WSAENOBUFS: No buffer space was available or a queue was full."},
        {WSAEISCONN, "WSAEISCONN: A connect request was made on an already connected socket."},
        {WSAENOTCONN, "WSAENOTCONN: The socket is not connected."},
        {WSAESHUTDOWN, "WSAESHUTDOWN: The socket had already been shut down in that direction."},
        {WSAETOOMANYREFS, "WSAETOOMANYREFS: Too many references to some kernel object."},
        {WSAETIMEDOUT, "WSAETIMEDOUT: The connected party did not properly respond after a period of time."},
        {WSAECONNREFUSED, "WSAECONNREFUSED: No connection could be made because the target machine actively refused it."},
        {WSAELOOP, "WSAELOOP: Cannot translate name."},
        {WSAENAMETOOLONG, "WSAENAMETOOLONG: Name component or name was too long."},
        {WSAEHOSTDOWN, "WSAEHOSTDOWN: The destination host is down."},
        {WSAEHOSTUNREACH, "WSAEHOSTUNREACH: A socket operation was attempted to an unreachable host."},
        {WSAENOTEMPTY, "WSAENOTEMPTY: Cannot remove a directory that is not empty."},
        {WSAEPROCLIM, "WSAEPROCLIM: Too many applications are using Windows Sockets at once."},
        {WSAEUSERS, "WSAEUSERS: Ran out of quota."},
        {WSAEDQUOT, "WSAEDQUOT: Ran out of disk quota."},
        {WSAESTALE, "WSAESTALE: File handle reference is no longer available."},
        {WSAEREMOTE, "WSAEREMOTE: Item is not available locally."},
        {WSASYSNOTREADY, "WSASYSNOTREADY: The network subsystem is unavailable."},
        {WSAVERNOTSUPPORTED, "WSAVERNOTSUPPORTED: The requested Windows Sockets version is not supported."},
        {WSANOTINITIALISED, "WSANOTINITIALISED: Windows Sockets has not been initialised successfully."},
        {WSAEDISCON, "WSAEDISCON: The remote party has initiated a graceful shutdown."},
        {WSAECANCELLED, "WSAECANCELLED: The call has been cancelled."},
        {WSAEINVALIDPROCTABLE, "WSAEINVALIDPROCTABLE: The procedure call table is invalid."},
        {WSAEINVALIDPROVIDER, "WSAEINVALIDPROVIDER: The requested service provider is invalid."},
        {WSAEPROVIDERFAILEDINIT, "WSAEPROVIDERFAILEDINIT: The requested service provider could not be loaded or initialised."},
        {WSASYSCALLFAILURE, "WSASYSCALLFAILURE: A system call that should never fail has failed."},
        {WSASERVICE_NOT_FOUND, "WSASERVICE_NOT_FOUND: No such service is known."},
        {WSATYPE_NOT_FOUND, "WSATYPE_NOT_FOUND: The specified class was not found."},
        {WSA_E_NO_MORE, "WSA_E_NO_MORE: No more results can be returned."},
        {WSA_E_CANCELLED, "WSA_E_CANCELLED: The lookup call was cancelled while it was still processing."},
        {WSAEREFUSED, "WSAEREFUSED: A database query failed because it was actively refused."},
        {WSAHOST_NOT_FOUND, "WSAHOST_NOT_FOUND: No such host is known."},
        {WSATRY_AGAIN, "WSATRY_AGAIN: A temporary failure in name resolution occurred; try again later."},
        {WSANO_RECOVERY, "WSANO_RECOVERY: A non-recoverable error occurred during a database lookup."},
        {WSANO_DATA, "WSANO_DATA: The requested name is valid, but no data of the requested type was found."},
        {WSA_QOS_RECEIVERS, "WSA_QOS_RECEIVERS: At least one reserve has arrived."},
        {WSA_QOS_NO_SENDERS, "WSA_QOS_NO_SENDERS: There are no senders."},
        {WSA_QOS_NO_RECEIVERS, "WSA_QOS_NO_RECEIVERS: There are no receivers."},
        {WSA_QOS_REQUEST_CONFIRMED, "WSA_QOS_REQUEST_CONFIRMED: The reserve has been confirmed."},
        {WSA_QOS_ADMISSION_FAILURE, "WSA_QOS_ADMISSION_FAILURE: An error occurred due to lack of resources."},
        {WSA_QOS_POLICY_FAILURE, "WSA_QOS_POLICY_FAILURE: The request was rejected for administrative reasons."},
        {WSA_QOS_BAD_STYLE, "WSA_QOS_BAD_STYLE: An unknown or conflicting style was encountered."},
        {WSA_QOS_BAD_OBJECT, "WSA_QOS_BAD_OBJECT: A problem was found with some part of the filter or provider-specific buffer."},
        {WSA_QOS_TRAFFIC_CTRL_ERROR, "WSA_QOS_TRAFFIC_CTRL_ERROR: A problem was found with some part of the FLOWSPEC."},
        {WSA_QOS_GENERIC_ERROR, "WSA_QOS_GENERIC_ERROR: A general quality-of-service error."},
        {WSA_QOS_ESERVICETYPE, "WSA_QOS_ESERVICETYPE: An invalid or unrecognised service type was found in the FLOWSPEC."},
        {WSA_QOS_EFLOWSPEC, "WSA_QOS_EFLOWSPEC: An invalid or inconsistent FLOWSPEC was found."},
        {WSA_QOS_EPROVSPECBUF, "WSA_QOS_EPROVSPECBUF: An invalid provider-specific buffer was found."},
        {WSA_QOS_EFILTERSTYLE, "WSA_QOS_EFILTERSTYLE: An invalid filter style was used."},
        {WSA_QOS_EFILTERTYPE, "WSA_QOS_EFILTERTYPE: An invalid filter type was used."},
        {WSA_QOS_EFILTERCOUNT, "WSA_QOS_EFILTERCOUNT: An incorrect number of FILTERSPECs was given."},
        {WSA_QOS_EOBJLENGTH, "WSA_QOS_EOBJLENGTH: An object with an invalid length field was specified."},
        {WSA_QOS_EFLOWCOUNT, "WSA_QOS_EFLOWCOUNT: An incorrect number of flow descriptors was specified."},
        {WSA_QOS_EUNKOWNPSOBJ, "WSA_QOS_EUNKOWNPSOBJ: An unrecognised object was found in the provider-specific buffer."},
        {WSA_QOS_EPOLICYOBJ, "WSA_QOS_EPOLICYOBJ: An invalid policy object was found in the provider-specific buffer."},
        {WSA_QOS_EFLOWDESC, "WSA_QOS_EFLOWDESC: An invalid flow descriptor was found in the flow descriptor list."},
        {WSA_QOS_EPSFLOWSPEC, "WSA_QOS_EPSFLOWSPEC: An invalid or inconsistent FLOWSPEC was found in the provider-specific buffer."},
        {WSA_QOS_EPSFILTERSPEC, "WSA_QOS_EPSFILTERSPEC: An invalid FILTERSPEC was found in the provider-specific buffer."},
        {WSA_QOS_ESDMODEOBJ, "WSA_QOS_ESDMODEOBJ: An invalid shape discard mode object was found in the provider-specific buffer."},
        {WSA_QOS_ESHAPERATEOBJ, "WSA_QOS_ESHAPERATEOBJ: An invalid shaping rate object was found in the provider-specific buffer."},
        {WSA_QOS_RESERVED_PETYPE, "WSA_QOS_RESERVED_PETYPE: A reserved policy element was found in the provider-specific buffer."},
    };
    // Handed out by reference, so a lookup does not copy the table. The reference stays good until
    // static objects are destroyed at process exit.
    return texts;
}

} // namespace

// Looks up a code the caller already holds and leaves the thread's last error unread, so it suits
// codes that were saved earlier or came from elsewhere. WSAECONNRESET, for example, gives the text
// that starts with "WSAECONNRESET:". A code without a row, such as 0, gives "Unknown error"; the
// number is not part of that text, so a caller that needs it must log it separately.
std::string WinSockGetError(int code) {
    // Bound as a reference on purpose: a plain auto would copy the whole map on every call.
    const auto& texts = Texts();
    // find leaves the table as it is when the code is missing; operator[] would want to insert an
    // empty text and is not available on a const map.
    auto it = texts.find(code);
    // The end test has to come before the iterator is used. The caller receives its own string, so
    // it may keep or change it without touching the table.
    return it == texts.end() ? std::string("Unknown error") : it->second;
}

// Reads the calling thread's last error at the moment of the call, so it belongs directly after
// the socket call that failed; another socket call in between can replace the code. The code is
// fetched before the lookup starts, so building the table on first use cannot change which error
// is reported. A caller that needs both the number and the text should fetch the code once and
// pass it to the other overload, so that the two are sure to match.
std::string WinSockGetError() { return WinSockGetError(platform::WSAGetLastError()); }
