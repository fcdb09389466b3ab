// The engine's network error codes and their names.
#include "platform/browser/neterrors.h"

#include "platform/browser/webbackend.h"

namespace platform {
namespace web {
namespace {

// Both lookups below read this one table, so a pair added to it works in both directions.
struct CodeName {
    int code;
    const char* name;
};

// The names leave out "net::", because NetErrorCode strips that prefix before it compares. Each
// lookup returns the first match, so a code or name entered twice would hide its later entry. The
// order matters for nothing else.
constexpr CodeName kErrorNames[] = {
    {0, "ERR_NONE"},
    {-2, "ERR_FAILED"},
    {-3, "ERR_ABORTED"},
    {-4, "ERR_INVALID_ARGUMENT"},
    {-5, "ERR_INVALID_HANDLE"},
    {-6, "ERR_FILE_NOT_FOUND"},
    {-7, "ERR_TIMED_OUT"},
    {-8, "ERR_FILE_TOO_BIG"},
    {-9, "ERR_UNEXPECTED"},
    {-10, "ERR_ACCESS_DENIED"},
    {-11, "ERR_NOT_IMPLEMENTED"},
    {-100, "ERR_CONNECTION_CLOSED"},
    {-101, "ERR_CONNECTION_RESET"},
    {-102, "ERR_CONNECTION_REFUSED"},
    {-103, "ERR_CONNECTION_ABORTED"},
    {-104, "ERR_CONNECTION_FAILED"},
    {-105, "ERR_NAME_NOT_RESOLVED"},
    {-106, "ERR_INTERNET_DISCONNECTED"},
    {-107, "ERR_SSL_PROTOCOL_ERROR"},
    {-108, "ERR_ADDRESS_INVALID"},
    {-109, "ERR_ADDRESS_UNREACHABLE"},
    {-110, "ERR_SSL_CLIENT_AUTH_CERT_NEEDED"},
    {-111, "ERR_TUNNEL_CONNECTION_FAILED"},
    {-112, "ERR_NO_SSL_VERSIONS_ENABLED"},
    {-113, "ERR_SSL_VERSION_OR_CIPHER_MISMATCH"},
    {-114, "ERR_SSL_RENEGOTIATION_REQUESTED"},
    {-200, "ERR_CERT_COMMON_NAME_INVALID"},
    {-201, "ERR_CERT_DATE_INVALID"},
    {-202, "ERR_CERT_AUTHORITY_INVALID"},
    {-203, "ERR_CERT_CONTAINS_ERRORS"},
    {-204, "ERR_CERT_NO_REVOCATION_MECHANISM"},
    {-205, "ERR_CERT_UNABLE_TO_CHECK_REVOCATION"},
    {-206, "ERR_CERT_REVOKED"},
    {-207, "ERR_CERT_INVALID"},
    {-213, "ERR_CERT_END"},
    {-300, "ERR_INVALID_URL"},
    {-301, "ERR_DISALLOWED_URL_SCHEME"},
    {-302, "ERR_UNKNOWN_URL_SCHEME"},
    {-310, "ERR_TOO_MANY_REDIRECTS"},
    {-311, "ERR_UNSAFE_REDIRECT"},
    {-312, "ERR_UNSAFE_PORT"},
    {-320, "ERR_INVALID_RESPONSE"},
    {-321, "ERR_INVALID_CHUNKED_ENCODING"},
    {-322, "ERR_METHOD_NOT_SUPPORTED"},
    {-323, "ERR_UNEXPECTED_PROXY_AUTH"},
    {-324, "ERR_EMPTY_RESPONSE"},
    {-325, "ERR_RESPONSE_HEADERS_TOO_BIG"},
    {-400, "ERR_CACHE_MISS"},
    {-501, "ERR_INSECURE_RESPONSE"},
};

}  // namespace

// The result points to a string literal, so it stays valid for the life of the program and is not
// to be freed. Check it for null before making a std::string of it. Code 0 has a name, ERR_NONE,
// and does not give null.
const char* NetErrorName(int code) {
    for (const CodeName& entry : kErrorNames) {
        if (entry.code == code) return entry.name;
    }
    return nullptr;
}

int NetErrorCode(const std::string& text) {
    // The compare looks at no more than the first five characters, and a shorter or empty text
    // just compares unequal. "net::ERR_ABORTED" becomes "ERR_ABORTED", which gives -3.
    const std::string name = text.compare(0, 5, "net::") == 0 ? text.substr(5) : text;
    for (const CodeName& entry : kErrorNames) {
        // The whole name must match, case included; a text with anything after the name falls
        // through to kErrorFailed.
        if (name == entry.name) return entry.code;
    }
    return kErrorFailed;
}

}  // namespace web
}  // namespace platform
