#include "lobbykit/browser/errorpages.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "basekit/foundation/codecs/base64.h"
#include "basekit/foundation/formats/xstring.h"
#include "platform/percentencode.h"

namespace browser {
namespace {

struct CodeName {
    int code;
    const char* name;
};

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

struct BitName {
    uint32_t bit;
    const char* name;
};

constexpr BitName kStatusNames[] = {
    {0x1, "CERT_STATUS_COMMON_NAME_INVALID"},
    {0x2, "CERT_STATUS_DATE_INVALID"},
    {0x4, "CERT_STATUS_AUTHORITY_INVALID"},
    {0x10, "CERT_STATUS_NO_REVOCATION_MECHANISM"},
    {0x20, "CERT_STATUS_UNABLE_TO_CHECK_REVOCATION"},
    {0x40, "CERT_STATUS_REVOKED"},
    {0x80, "CERT_STATUS_INVALID"},
    {0x100, "CERT_STATUS_WEAK_SIGNATURE_ALGORITHM"},
    {0x400, "CERT_STATUS_NON_UNIQUE_NAME"},
    {0x800, "CERT_STATUS_WEAK_KEY"},
    {0x2000, "CERT_STATUS_PINNED_KEY_MISSING"},
    {0x4000, "CERT_STATUS_NAME_CONSTRAINT_VIOLATION"},
    {0x8000, "CERT_STATUS_VALIDITY_TOO_LONG"},
    {0x10000, "CERT_STATUS_IS_EV"},
    {0x20000, "CERT_STATUS_REV_CHECKING_ENABLED"},
    {0x80000, "CERT_STATUS_SHA1_SIGNATURE_PRESENT"},
    {0x100000, "CERT_STATUS_CT_COMPLIANCE_FAILED"},
};

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

constexpr const char* kNothing = "&nbsp;";

// Seconds since 1970 of a time taken apart, months outside 1 to 12 carried
// into the year as the C library's timegm does.
int64_t SecondsOf(const platform::web::WebTime& t) {
    int64_t year = t.year, month = int64_t(t.month) - 1;
    year += month >= 0 ? month / 12 : (month - 11) / 12;
    month = (month % 12 + 12) % 12 + 1;
    // Days from 1970-01-01 to the first of that month (proleptic Gregorian).
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = era * 146097 + dayOfEra - 719468 + (int64_t(t.day) - 1);
    return days * 86400 + int64_t(t.hour) * 3600 + int64_t(t.minute) * 60 + t.second;
}

bool IsUnset(const platform::web::WebTime& t) {
    return t.year == 0 && t.month == 0 && t.day == 0 && t.hour == 0 && t.minute == 0 && t.second == 0;
}

std::string Base64Of(const std::string& text) {
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    return Base64OfBytes(&bytes);
}

std::string NameOrNothing(const std::string& name) { return name.empty() ? kNothing : xHtmlEscape(name); }

} // namespace

std::string NetErrorName(int code) {
    for (const CodeName& entry : kErrorNames) {
        if (entry.code == code) return entry.name;
    }
    return "UNKNOWN";
}

std::string CertStatusNames(uint32_t status) {
    std::string names;
    for (const BitName& entry : kStatusNames) {
        if (status & entry.bit) {
            names += entry.name;
            names += "<br/>";
        }
    }
    return names.empty() ? kNothing : names;
}

std::string Base64OfBytes(const std::vector<uint8_t>* bytes) {
    if (!bytes) return kNothing;
    if (bytes->empty() || bytes->size() > UINT_MAX / 2) return std::string();
    std::string text;
    Base64::Encode(bytes->data(), static_cast<unsigned>(bytes->size()), text);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

std::string CertTimeText(const platform::web::WebTime& time) {
    if (IsUnset(time) || SecondsOf(time) == 0) return "Unspecified";
    const char* month = time.month >= 1 && time.month <= 12 ? kMonths[time.month - 1] : "Invalid";
    char text[96];
    std::snprintf(text, sizeof text, "%s %d, %d %02d:%02d:%02d", month, time.day, time.year, time.hour, time.minute,
                  time.second);
    return text;
}

std::string LoggableUrl(const std::string& url) {
    const size_t cut = url.find_first_of("?#");
    return cut == std::string::npos ? url : url.substr(0, cut) + "?**********";
}

std::string ErrorPageUrl(const std::string& url, int code, const std::string& other) {
    const std::string link = xHtmlEscape(url);
    std::string page = "<html><head><title>Page failed to load</title></head><body bgcolor=\"white\">"
                       "<h3>Page failed to load.</h3>URL: <a href=\"" +
                       link + "\">" + link + "</a><br/>Error: " + NetErrorName(code) + " (" + std::to_string(code) +
                       ")";
    if (!other.empty()) page += "<br/>" + other;
    page += "</body></html>";
    return "data:text/html;base64," + platform::PercentEncode(Base64Of(page), "!'()*-._~");
}

void ShowErrorPage(platform::web::View& view, const std::string& frame, const std::string& url, int code,
                   const std::string& other) {
    view.LoadUrl(frame, ErrorPageUrl(url, code, other));
}

std::string CertificateTable(const platform::web::CertificateRecord& certificate) {
    const std::vector<uint8_t>* serial = certificate.serial ? &*certificate.serial : nullptr;
    std::string table = "X.509 Certificate Information:<table border=1 width=\"96%\" style=\"word-wrap: "
                        "break-word;\"><tr><th>Field</th><th>Value</th></tr>";
    table += "<tr><td>Subject</td><td>" + NameOrNothing(certificate.subject) +
             "</td></tr><tr><td>Issuer</td><td>" + NameOrNothing(certificate.issuer) +
             "</td></tr><tr><td>Serial #*</td><td>" + Base64OfBytes(serial) +
             "</td></tr><tr><td>Status</td><td>" + CertStatusNames(certificate.status) +
             "</td></tr><tr><td>Valid Start</td><td>" + CertTimeText(certificate.validStart) +
             "</td></tr><tr><td>Valid Expiry</td><td>" + CertTimeText(certificate.validExpiry) + "</td></tr>";
    const size_t rows = std::min(certificate.derChain.size(), certificate.pemChain.size());
    for (size_t i = 0; i < rows; ++i) {
        table += "<tr><td>DER Encoded*</td><td style=\"max-width:600px;\">" +
                 Base64OfBytes(&certificate.derChain[i]) +
                 "</td></tr><tr><td>PEM Encoded*</td><td style=\"max-width:600px;\">" +
                 Base64OfBytes(&certificate.pemChain[i]) + "</td></tr>";
    }
    table += "</table> * Displayed value is base64 encoded.";
    return table;
}

void BuildCertificateTable(platform::web::View& view, const std::string& frame, int code,
                           const std::string& requestUrl, const platform::web::CertificateRecord& certificate) {
    ShowErrorPage(view, frame, requestUrl, code, CertificateTable(certificate));
}

std::string LoadErrorPage(const std::string& failedUrl, const std::string& errorText, int code) {
    return "<html><body bgcolor=\"white\"><h2>Failed to load URL " + xHtmlEscape(failedUrl) + " with error " +
           xHtmlEscape(errorText) + " (" + std::to_string(code) + ").</h2></body></html>";
}

} // namespace browser
