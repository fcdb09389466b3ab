#pragma once
// What the HTTP clients share: request texts built from parameters, the
// response header parsed line by line, the client error codes with their
// texts and the download log, and the expansion of host lists with ranges.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/tick.h"
#include "wirekit/export.h"

// Error codes of the HTTP clients (0 or negative).
enum THTTPErrorCode : int32_t {
    HTTP_ERROR_NONE = 0,
    HTTP_ERROR_STARTUP = -1,
    HTTP_ERROR_CONNECT = -2,
    HTTP_ERROR_BAD_PARAMETERS = -3,
    HTTP_ERROR_PARSE = -4,
    HTTP_ERROR_DISCONNECTED = -5,
    HTTP_ERROR_MAX_RECONNECTS = -6,
    HTTP_ERROR_FILE_READ = -7,
    HTTP_ERROR_FILE_WRITE = -8,
    HTTP_ERROR_OUT_OF_MEMORY = -9,
    HTTP_ERROR_CONNECT_TIMEOUT = -10,
    HTTP_ERROR_NETWORK_TIMEOUT = -11,
    HTTP_ERROR_UNAUTHORIZED = -12,
    HTTP_ERROR_UNKNOWN = -13,
};

// Status codes of a response; the values are the status numbers.
enum THTTPStatusCode : int32_t {
    HTTP_STATUS_NONE = -1,         // no status line yet
    HTTP_STATUS_PARSE_FAILED = -2, // the status line could not be parsed
    HTTP_STATUS_CONTINUE = 100,
    HTTP_STATUS_SWITCHING_PROTOCOLS = 101,
    HTTP_STATUS_OK = 200,
    HTTP_STATUS_CREATED = 201,
    HTTP_STATUS_ACCEPTED = 202,
    HTTP_STATUS_NON_AUTHORITATIVE = 203,
    HTTP_STATUS_NO_CONTENT = 204,
    HTTP_STATUS_RESET_CONTENT = 205,
    HTTP_STATUS_PARTIAL_CONTENT = 206,
    HTTP_STATUS_MULTIPLE_CHOICES = 300,
    HTTP_STATUS_MOVED_PERMANENTLY = 301,
    HTTP_STATUS_FOUND = 302,
    HTTP_STATUS_SEE_OTHER = 303,
    HTTP_STATUS_NOT_MODIFIED = 304,
    HTTP_STATUS_USE_PROXY = 305,
    HTTP_STATUS_TEMPORARY_REDIRECT = 307,
    HTTP_STATUS_BAD_REQUEST = 400,
    HTTP_STATUS_UNAUTHORIZED = 401,
    HTTP_STATUS_PAYMENT_REQUIRED = 402,
    HTTP_STATUS_FORBIDDEN = 403,
    HTTP_STATUS_NOT_FOUND = 404,
    HTTP_STATUS_METHOD_NOT_ALLOWED = 405,
    HTTP_STATUS_NOT_ACCEPTABLE = 406,
    HTTP_STATUS_PROXY_AUTHENTICATION_REQUIRED = 407,
    HTTP_STATUS_REQUEST_TIMEOUT = 408,
    HTTP_STATUS_CONFLICT = 409,
    HTTP_STATUS_GONE = 410,
    HTTP_STATUS_LENGTH_REQUIRED = 411,
    HTTP_STATUS_PRECONDITION_FAILED = 412,
    HTTP_STATUS_REQUEST_ENTITY_TOO_LARGE = 413,
    HTTP_STATUS_REQUEST_URI_TOO_LONG = 414,
    HTTP_STATUS_UNSUPPORTED_MEDIA_TYPE = 415,
    HTTP_STATUS_RANGE_NOT_SATISFIABLE = 416,
    HTTP_STATUS_EXPECTATION_FAILED = 417,
    HTTP_STATUS_INTERNAL_SERVER_ERROR = 500,
    HTTP_STATUS_NOT_IMPLEMENTED = 501,
    HTTP_STATUS_BAD_GATEWAY = 502,
    HTTP_STATUS_SERVICE_UNAVAILABLE = 503,
    HTTP_STATUS_GATEWAY_TIMEOUT = 504,
    HTTP_STATUS_VERSION_NOT_SUPPORTED = 505,
};

// Builds GET and POST request texts. The text of the last request built
// stays in the object; the create operations return its characters.
class WIREKIT_API CHTTPRequestString {
public:
    CHTTPRequestString() = default;

    void SetHttpVersion(float version) { m_fHttpVersion = version; }
    float GetHttpVersion() const { return m_fHttpVersion; }

    void AddParameter(const std::string& name, const std::string& value);
    unsigned long GetNumOfParam() const { return static_cast<unsigned long>(m_parameters.size()); }
    // The line gets its "\r\n" here.
    void AddPostHeaderParameter(const std::string& line);
    // Removes the parameters and the post header lines.
    void Clear();

    // Appends the parameters, joined with '&', to out; form-encoded when the
    // content type is "application/x-www-form-urlencoded" (any case). A pair
    // without a name contributes its value alone.
    void CreateParameterString(std::string& out, const char* contentType) const;
    // The same, then "\r\n".
    void AddParameterString(std::string& out, const char* contentType) const;

    // "GET " path ["?" parameters] " HTTP/1.0\r\n".
    const char* CreateGetRequest(const char* path);
    // The request head, the post header lines, an empty line and the body
    // (the parameters in the given content type; form-encoded by default).
    const char* CreatePostRequest(const char* host, const char* path, const char* contentType,
                                  const char* soapAction);

    // A blank becomes '+', letters and digits stay, any other byte becomes
    // '%' and two lower-case hex digits.
    static std::string URLEncode(const char* text);

private:
    std::string VersionText() const;

    float m_fHttpVersion = 1.0f;
    std::string m_request;
    std::vector<std::pair<std::string, std::string>> m_parameters;
    std::vector<std::string> m_postHeaderLines;
};

// The status line and header lines of one response, fed one line at a time
// (without its "\r\n"). A status line that fails to parse makes every
// further line fail; a new object is needed for the next response.
class WIREKIT_API CHTTPResponse {
public:
    CHTTPResponse() = default;
    CHTTPResponse(const CHTTPResponse& other) = default;
    CHTTPResponse& operator=(const CHTTPResponse& other) = default;
    virtual ~CHTTPResponse() = default;

    // 0, or HTTP_ERROR_PARSE (logged through HTTPErrorResolver).
    int ParseLine(const char* line);

    THTTPStatusCode StatusCode() const { return static_cast<THTTPStatusCode>(m_statusCode); }
    const char* ReasonPhrase() const { return m_reasonPhrase.c_str(); }
    unsigned long MajorVersion() const { return m_majorVersion; }
    unsigned long MinorVersion() const { return m_minorVersion; }
    bool HasContentLength() const { return m_hasContentLength; }
    unsigned long ContentLength() const { return m_contentLength; }
    bool KeepAlive() const { return m_keepAlive; }
    bool IsChunked() const { return m_chunked; }
    bool AcceptRanges() const { return m_acceptRanges; }
    bool HasTotalLength() const { return m_hasTotalLength; }
    unsigned long TotalLength() const { return m_totalLength; }
    bool IsPartial() const { return m_partial; }
    unsigned long RangeFirst() const { return m_rangeFirst; }
    unsigned long RangeLast() const { return m_rangeLast; }

private:
    int ParseStatusLine(const char* line);
    int ParseHeaderLine(const char* line);
    int ParseContentRange(const char* value);

    uint32_t m_majorVersion = 0;
    uint32_t m_minorVersion = 0;
    int32_t m_statusCode = HTTP_STATUS_NONE;
    std::string m_reasonPhrase;
    bool m_hasContentLength = false;
    uint32_t m_contentLength = 0;
    bool m_keepAlive = false;
    bool m_chunked = false;
    bool m_acceptRanges = false;
    bool m_hasTotalLength = false;
    uint32_t m_totalLength = 0;
    bool m_partial = false;
    uint32_t m_rangeFirst = 0;
    uint32_t m_rangeLast = 0;
};

// The texts of the HTTP client error codes and the download log
// "./logs/download.log", which is written only while logging is enabled.
class WIREKIT_API HTTPErrorResolver {
public:
    static bool iLoggingEnabled;
    static Tick iStartTime;  // when the library was loaded

    // The text of the code; "Unknown error" for a code not in the table.
    static const char* ResolveError(int code);
    // Logs "[where] --- text    : file(line)" (the table text when no text
    // is given, no brackets when no where) and returns the code.
    static int DoHTTPError(int code, const char* text, const char* where, const char* sourceFile,
                           int sourceLine);
    // Formats at most 1023 characters and logs them.
    static void LogString(const char* format, ...) ZR_LOG_PRINTF(1, 2);
    // Appends the UTC time and the text as one line to the download log.
    static void LogStringDo(const char* text);

    static void SetLoggingEnabled(bool enabled) { iLoggingEnabled = enabled; }
    static void LogEnable() { iLoggingEnabled = true; }
    static void LogDisable() { iLoggingEnabled = false; }
    // Deletes "download.log" of the working folder.
    static void LogDelete();
};

// Splits the list at every ':' and appends each entry to out; an entry
// "prefix.first..last" stands for prefix.first to prefix.last. A range gives
// at most kMaxIpRangeEntries entries (the rest is left out and logged).
static constexpr unsigned long kMaxIpRangeEntries = 256;
WIREKIT_API void MakeIpList(const char* list, std::vector<std::string>& out);
