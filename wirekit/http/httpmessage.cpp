/*
 * Builds HTTP request texts, parses the head of a response line by line, logs client errors with
 * their texts and expands host lists with number ranges. A request is joined from stored
 * parameters and header lines into one string that the object keeps. On the response side the
 * status code doubles as the parser state: the first line fed must be the status line, and later
 * lines are taken as headers. Parse failures pass through the error resolver, which logs them if
 * the shared switch is on and hands the code back.
 */
#include "wirekit/http/httpmessage.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "basekit/foundation/logging/logfile.h"
#include "basekit/foundation/formats/xstring.h"
#include "platform/clock.h"

namespace {

ZR_MODULE_LOG(Logger, "com.http")

// Lines of the download log are cut to this many characters.
constexpr size_t kMaxLogText = 1023;
constexpr const char* kFormEncoded = "application/x-www-form-urlencoded";

const char* SourceFileName() {
    const char* name = __FILE__;
    const char* slash = std::strrchr(name, '/');
    return slash ? slash + 1 : name;
}

// Lets a parser log and fail in one return statement. Callers pass their own __LINE__, so the log
// tells the failing checks apart; without a text the resolver takes the table's text for the code.
int ParseError(int sourceLine, const char* text = nullptr) {
    return HTTPErrorResolver::DoHTTPError(HTTP_ERROR_PARSE, text, nullptr, SourceFileName(), sourceLine);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One or more decimal digits at p that fit in 32 bits; p is moved past them.
// Peers send these numbers, so a value above 4294967295 is refused, not
// wrapped.
bool ReadNumber32(const char*& p, uint32_t& value) {
    if (!IsDigit(*p)) return false;
    uint64_t v = 0;
    for (; IsDigit(*p); ++p) {
        v = v * 10 + static_cast<unsigned>(*p - '0');
        // Tested after each digit, so v stays far below the 64-bit limit however long the run of
        // digits is: 4294967295 passes, 4294967296 stops here.
        if (v > UINT32_MAX) return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// The first word after leading blanks, compared without regard to case;
// false (nothing there) when the value holds no word.
bool FirstWordIs(const char* value, const char* word, bool& equal) {
    const char* p = SkipBlanks(value);
    const char* end = p;
    while (*end && !IsBlank(*end)) ++end;
    if (end == p) return false;
    size_t n = static_cast<size_t>(end - p);
    equal = n == std::strlen(word) && xStrnicmp(p, word, n) == 0;
    return true;
}

bool HasPrefix(const char* line, const char* name, const char*& value) {
    size_t n = std::strlen(name);
    // The names passed in end with their colon, so a header whose name merely begins the same does
    // not match. value points into line and still has its leading blanks.
    if (xStrnicmp(line, name, n) != 0) return false;
    value = line + n;
    return true;
}

// A 32-bit long as the original read it with atol: values beyond its range
// are held at its ends.
int64_t ReadLong32(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t v = 0;
    for (; IsDigit(*p); ++p) {
        v = v * 10 + (*p - '0');
        // The magnitude is held at 2147483648, one more than the positive maximum, so that the
        // lowest negative value can still be returned; the last line of the function brings
        // positive values down to 2147483647.
        if (v > INT64_C(0x80000000)) {
            v = INT64_C(0x80000000);
            break;
        }
    }
    if (negative) return -v;
    return v > INT32_MAX ? INT32_MAX : v;
}

void AppendRange(const std::string& entry, size_t dots, std::vector<std::string>& out) {
    std::string left = entry.substr(0, dots);
    std::string prefix;
    std::string firstText = left;
    // The last dot parts the fixed prefix from the number that counts up: "a.b.1..3" gives prefix
    // "a.b.", first 1 and last 3, hence a.b.1, a.b.2 and a.b.3. Without a dot the prefix stays
    // empty.
    size_t point = left.rfind('.');
    if (point != std::string::npos) {
        prefix = left.substr(0, point + 1);
        firstText = left.substr(point + 1);
    }
    int64_t first = ReadLong32(firstText);
    int64_t last = ReadLong32(entry.substr(dots + 2));
    if (first > last) return;
    // Ranges stand for the last number of an address; a longer one is a
    // mistake that would otherwise expand for hours.
    int64_t count = last - first + 1;
    if (count > static_cast<int64_t>(kMaxIpRangeEntries)) {
        Logger().Warning("MakeIpList: Range \"%s\" has %lld entries; only the first %lu are used.",
                         entry.c_str(), static_cast<long long>(count), kMaxIpRangeEntries);
        // Both ends count, hence the minus one: 1..1000 is cut to 1..256, which is 256 entries.
        last = first + static_cast<int64_t>(kMaxIpRangeEntries) - 1;
    }
    for (int64_t n = first; n <= last; ++n) out.push_back(prefix + std::to_string(n));
}

} // namespace

// ---------------------------------------------------------------------------
// CHTTPRequestString

void CHTTPRequestString::AddParameter(const std::string& name, const std::string& value) {
    m_parameters.emplace_back(name, value);
}

void CHTTPRequestString::AddPostHeaderParameter(const std::string& line) {
    m_postHeaderLines.push_back(line + "\r\n");
}

void CHTTPRequestString::Clear() {
    m_parameters.clear();
    m_postHeaderLines.clear();
}

void CHTTPRequestString::CreateParameterString(std::string& out, const char* contentType) const {
    // Only this exact type, in any case, turns on encoding; a null type or one with something
    // added, such as a charset, leaves names and values as they are.
    bool formEncoded = contentType && xStricmp(contentType, kFormEncoded) == 0;
    bool first = true;
    for (const auto& [name, value] : m_parameters) {
        if (!first) out += '&';
        first = false;
        if (!name.empty()) {
            out += formEncoded ? xURLEncode(name) : name;
            out += '=';
        }
        out += formEncoded ? xURLEncode(value) : value;
    }
}

void CHTTPRequestString::AddParameterString(std::string& out, const char* contentType) const {
    CreateParameterString(out, contentType);
    out += "\r\n";
}

std::string CHTTPRequestString::VersionText() const {
    char text[64];
    std::snprintf(text, sizeof text, "HTTP/%.1f", static_cast<double>(m_fHttpVersion));
    return text;
}

// Heads are built in full, whatever their length.
const char* CHTTPRequestString::CreateGetRequest(const char* path) {
    // Assigning starts the text afresh, so the pointer returned by an earlier create call must no
    // longer be used. The result is the request line alone; header lines and the blank line that
    // ends a head are not part of it.
    m_request = "GET ";
    if (path) m_request += path;
    if (!m_parameters.empty()) {
        m_request += '?';
        CreateParameterString(m_request, kFormEncoded);
    }
    m_request += ' ';
    m_request += VersionText();
    m_request += "\r\n";
    return m_request.c_str();
}

const char* CHTTPRequestString::CreatePostRequest(const char* host, const char* path, const char* contentType,
                                                  const char* soapAction) {
    const char* type = xStrHasContent(contentType) ? contentType : kFormEncoded;
    // The body is built first because its byte count goes into the head: a=1&b=2 gives
    // Content-length 7.
    std::string body;
    CreateParameterString(body, type);

    m_request = "POST ";
    m_request += path ? path : "";
    m_request += ' ';
    m_request += VersionText();
    m_request += "\r\nHost: ";
    m_request += host ? host : "";
    m_request += "\r\nContent-type: ";
    m_request += type;
    m_request += "\r\nConnection: close\r\nContent-length: ";
    m_request += std::to_string(body.size());
    m_request += "\r\n";
    if (xStrHasContent(soapAction)) {
        m_request += "SOAPAction: \"";
        m_request += soapAction;
        m_request += "\"\r\n";
    }
    for (const std::string& line : m_postHeaderLines) m_request += line;
    m_request += "\r\n";
    m_request += body;
    return m_request.c_str();
}

std::string CHTTPRequestString::URLEncode(const char* text) { return xURLEncode(text); }

// ---------------------------------------------------------------------------
// CHTTPResponse

int CHTTPResponse::ParseLine(const char* line) {
    if (!line) line = "";
    // Both parser states are negative and three digits give 0 to 999, so a parsed status can't be
    // mistaken for one of them. A null line counts as empty: it fails as a status line but passes
    // as a header.
    if (m_statusCode == HTTP_STATUS_PARSE_FAILED) return ParseError(__LINE__);
    if (m_statusCode == HTTP_STATUS_NONE) return ParseStatusLine(line);
    return ParseHeaderLine(line);
}

// "HTTP/" major "." minor " " three digits " " reason phrase.
int CHTTPResponse::ParseStatusLine(const char* line) {
    m_statusCode = HTTP_STATUS_PARSE_FAILED;  // a failure sticks
    uint32_t major = 0, minor = 0;
    const char* p = line;
    // 13 is the length of the shortest form, as in "HTTP/1.0 200 " with an empty reason; the blank
    // after the code is required.
    bool ok = std::strlen(line) >= 13 && std::strncmp(line, "HTTP/", 5) == 0;
    if (ok) {
        p += 5;
        // The order matters: each test runs only if the one before it passed, so p is never read
        // beyond the terminating zero, even when long version numbers use up the 13 characters.
        ok = ReadNumber32(p, major) && *p++ == '.' && ReadNumber32(p, minor) && *p++ == ' ' && IsDigit(p[0]) &&
             IsDigit(p[1]) && IsDigit(p[2]) && p[3] == ' ';
    }
    if (!ok) {
        ParseError(__LINE__);
        return ParseError(__LINE__, "Error while parsing HTTP Status-Line");
    }
    m_majorVersion = major;
    m_minorVersion = minor;
    m_statusCode = (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
    m_reasonPhrase = p + 4;
    return HTTP_ERROR_NONE;
}

int CHTTPResponse::ParseHeaderLine(const char* line) {
    const char* value = nullptr;
    if (HasPrefix(line, "Content-Length:", value)) {
        // The whole value is checked before anything is stored, so a sign or letter anywhere
        // refuses the line and leaves the earlier length in place.
        for (const char* p = value; *p; ++p) {
            if (!IsBlank(*p) && !IsDigit(*p)) return ParseError(__LINE__);
        }
        // Read as "%lu" reads: the first run of digits after the blanks.
        const char* p = SkipBlanks(value);
        uint32_t length = 0;
        if (!ReadNumber32(p, length)) return ParseError(__LINE__);
        m_contentLength = length;
        m_hasContentLength = true;
        return HTTP_ERROR_NONE;
    }
    if (HasPrefix(line, "Connection:", value)) {
        const char* p = SkipBlanks(value);
        if (xStricmp(p, "Keep-Alive") == 0) {
            m_keepAlive = true;
        } else if (xStricmp(p, "Close") == 0) {
            m_keepAlive = false;
        } else {
            return ParseError(__LINE__);
        }
        return HTTP_ERROR_NONE;
    }
    if (HasPrefix(line, "Keep-Alive:", value)) return HTTP_ERROR_NONE;
    if (HasPrefix(line, "Transfer-Encoding:", value)) {
        // Another word, such as gzip, is no error; it just sets the flag to false. Only an empty
        // value fails.
        if (!FirstWordIs(value, "chunked", m_chunked)) return ParseError(__LINE__);
        return HTTP_ERROR_NONE;
    }
    if (HasPrefix(line, "Accept-Ranges:", value)) {
        if (!FirstWordIs(value, "bytes", m_acceptRanges)) return ParseError(__LINE__);
        return HTTP_ERROR_NONE;
    }
    if (HasPrefix(line, "Content-Range:", value)) return ParseContentRange(value);
    return HTTP_ERROR_NONE;
}

// "bytes" first "-" last "/" total, where the range or the total may be "*".
int CHTTPResponse::ParseContentRange(const char* value) {
    // Cleared first, so that a line that fails below can't leave an earlier range marked as valid.
    m_partial = false;
    const char* p = SkipBlanks(value);
    if (xStrnicmp(p, "bytes ", 6) != 0) return ParseError(__LINE__);
    p += 6;
    uint32_t first = 0, last = 0;
    bool range = false;
    if (*p == '*') {
        ++p;
    } else {
        if (!ReadNumber32(p, first) || *p++ != '-' || !ReadNumber32(p, last)) return ParseError(__LINE__);
        range = true;
    }
    if (*p++ != '/') return ParseError(__LINE__);
    uint32_t total = 0;
    bool hasTotal = false;
    if (*p == '*') {
        ++p;
    } else {
        if (!ReadNumber32(p, total)) return ParseError(__LINE__);
        hasTotal = true;
    }
    if (*p != '\0') return ParseError(__LINE__);
    // Apart from m_partial, no field changes until the value has been read to its end, so a bad
    // line can't leave half a range behind.
    m_partial = range;
    m_rangeFirst = first;
    m_rangeLast = last;
    m_totalLength = total;
    if (hasTotal) m_hasTotalLength = true;
    return HTTP_ERROR_NONE;
}

// ---------------------------------------------------------------------------
// HTTPErrorResolver

bool HTTPErrorResolver::iLoggingEnabled = false;
Tick HTTPErrorResolver::iStartTime(true);

const char* HTTPErrorResolver::ResolveError(int code) {
    static const char* const kTexts[] = {
        "No error",
        "Error during startup",
        "Could not connect to host",
        "Bad parameters passed to method",
        "Error found while parsing response",
        "Socket disconnected while reading or writing",
        "Maximum number of reconnects reached",
        "Could not read from file",
        "Could not write to file",
        "Out of memory",
        "Time-out occured while connecting to server",
        "Time-out occured while executing network operation",
        "Unauthorized request",
        "Unknown error",
    };
    constexpr int kCount = static_cast<int>(sizeof kTexts / sizeof kTexts[0]);
    // The table is indexed by the negated code, so its order must follow THTTPErrorCode: -4 picks
    // the fifth text. With 14 texts, -13 is the last code in range, and anything outside gets the
    // last text as well.
    if (code > 0 || code <= -kCount) return kTexts[kCount - 1];
    return kTexts[-code];
}

int HTTPErrorResolver::DoHTTPError(int code, const char* text, const char* where, const char* sourceFile,
                                   int sourceLine) {
    // The code comes back even with logging off, since ParseError returns the result of this call
    // as its own.
    if (!iLoggingEnabled) return code;
    std::string line;
    if (xStrHasContent(where)) {
        line = "[";
        line += where;
        line += "] --- ";
    }
    line += xStrHasContent(text) ? text : ResolveError(code);
    line += "    : ";
    line += sourceFile ? sourceFile : "";
    line += '(';
    line += std::to_string(sourceLine);
    line += ')';
    if (line.size() > kMaxLogText) line.resize(kMaxLogText);
    LogStringDo(line.c_str());
    return code;
}

void HTTPErrorResolver::LogString(const char* format, ...) {
    if (!iLoggingEnabled || !format) return;
    char text[kMaxLogText + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogStringDo(text);
}

void HTTPErrorResolver::LogStringDo(const char* text) {
    if (!iLoggingEnabled || !text) return;
    time_t now = static_cast<time_t>(platform::UnixTime());
    struct tm utc {};
    gmtime_r(&now, &utc);
    char stamp[32];
    // strftime returns the number of characters written, which becomes the length of the string,
    // so the rest of stamp is never read.
    std::string line(stamp, std::strftime(stamp, sizeof stamp, "%Y%m%d %H%M%S ", &utc));
    line += text;
    line += '\n';
    // It names hosts, logins and files: private as the other logs.
    LogFile::Append("./logs/download.log", line.data(), static_cast<int>(line.size()), true);
}

void HTTPErrorResolver::LogDelete() { std::remove("download.log"); }

// ---------------------------------------------------------------------------
// MakeIpList

void MakeIpList(const char* list, std::vector<std::string>& out) {
    if (!list) return;
    std::string text(list);
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        // Every colon makes a cut, so an empty list or two colons in a row yield empty entries,
        // and blanks are kept. out is added to, not cleared.
        std::string entry = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        size_t dots = entry.find("..");
        if (dots == std::string::npos) {
            out.push_back(entry);
        } else {
            AppendRange(entry, dots, out);
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
}
