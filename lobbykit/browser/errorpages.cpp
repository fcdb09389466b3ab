/*
 * Builds the HTML shown in place of a page that failed to load or whose certificate was refused,
 * and the texts used in it. A certificate error becomes a table, which is wrapped into an error
 * page and loaded as a data address; a plain load error becomes an HTML string that the caller
 * loads itself. Addresses, names and error texts come from outside and are escaped where they
 * enter the markup, while finished markup is passed on as it is.
 */
#include "lobbykit/browser/errorpages.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "basekit/foundation/codecs/base64.h"
#include "basekit/foundation/formats/xstring.h"
#include "platform/browser/neterrors.h"
#include "platform/percentencode.h"

namespace browser {
namespace {

struct BitName {
    uint32_t bit;
    const char* name;
};

// The order here is the order of the output. A bit without an entry, such as 0x8, adds no line.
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

// Fills a table cell that has no value. It is markup already and must not go through xHtmlEscape.
constexpr const char* kNothing = "&nbsp;";

// Seconds since 1970 of a time taken apart, months outside 1 to 12 carried
// into the year as the C library's timegm does.
int64_t SecondsOf(const platform::web::WebTime& t) {
    int64_t year = t.year, month = int64_t(t.month) - 1;
    // The month counts from 0 here. Month 14 is 13, which adds a year and leaves February; month 0
    // is -1, which takes a year off and leaves December.
    year += month >= 0 ? month / 12 : (month - 11) / 12;
    month = (month % 12 + 12) % 12 + 1;
    // Days from 1970-01-01 to the first of that month (proleptic Gregorian).
    year -= month <= 2;
    // Rounds down for negative years too: -1 gives (-1 - 399) / 400 = -1, so yearOfEra stays
    // within 0 to 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Years are counted from March, which puts the leap day last: March gives 2 / 5 = 0 days,
    // April 155 / 5 = 31.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1970-01-01 counts as January of year 1969: era 4 gives 584388 and dayOfEra is 135080,
    // together 719468, so the result is 0.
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
    const char* name = platform::web::NetErrorName(code);
    // A code without a name gives null, which must not reach std::string.
    return name ? name : "UNKNOWN";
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
    // Null and empty differ: a missing value fills the cell with kNothing, an empty one gives
    // empty text.
    if (!bytes) return kNothing;
    // Encode takes an unsigned length, so a size that might not fit is answered with empty text
    // instead of being cut.
    if (bytes->empty() || bytes->size() > UINT_MAX / 2) return std::string();
    std::string text;
    Base64::Encode(bytes->data(), static_cast<unsigned>(bytes->size()), text);
    // Line breaks are removed so that the text can be part of an address.
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

std::string CertTimeText(const platform::web::WebTime& time) {
    // A time exactly at the start of 1970 counts as unspecified, just like one with all fields 0.
    if (IsUnset(time) || SecondsOf(time) == 0) return "Unspecified";
    // The month is not carried over here: 13 prints as "Invalid", although SecondsOf accepts it.
    const char* month = time.month >= 1 && time.month <= 12 ? kMonths[time.month - 1] : "Invalid";
    char text[96];
    std::snprintf(text, sizeof text, "%s %d, %d %02d:%02d:%02d", month, time.day, time.year, time.hour, time.minute,
                  time.second);
    return text;
}

std::string LoggableUrl(const std::string& url) {
    const size_t cut = url.find_first_of("?#");
    // "page?id=7" and "page#top" both become "page?**********", so the log shows that something
    // was cut but not what.
    return cut == std::string::npos ? url : url.substr(0, cut) + "?**********";
}

std::string ErrorPageUrl(const std::string& url, int code, const std::string& other) {
    const std::string link = xHtmlEscape(url);
    std::string page = "<html><head><title>Page failed to load</title></head><body bgcolor=\"white\">"
                       "<h3>Page failed to load.</h3>URL: <a href=\"" +
                       link + "\">" + link + "</a><br/>Error: " + NetErrorName(code) + " (" + std::to_string(code) +
                       ")";
    // Inserted as markup without escaping: the caller must have escaped any outside text in it, as
    // CertificateTable does for the names.
    if (!other.empty()) page += "<br/>" + other;
    page += "</body></html>";
    // Base64 may contain +, / and =, which have meanings of their own in an address, hence the
    // percent encoding.
    return "data:text/html;base64," + platform::PercentEncode(Base64Of(page), "!'()*-._~");
}

void ShowErrorPage(platform::web::View& view, const std::string& frame, const std::string& url, int code,
                   const std::string& other) {
    view.LoadUrl(frame, ErrorPageUrl(url, code, other));
}

std::string CertificateTable(const platform::web::CertificateRecord& certificate) {
    // A certificate without a serial number gives a null pointer, which Base64OfBytes turns into a
    // blank cell.
    const std::vector<uint8_t>* serial = certificate.serial ? &*certificate.serial : nullptr;
    std::string table = "X.509 Certificate Information:<table border=1 width=\"96%\" style=\"word-wrap: "
                        "break-word;\"><tr><th>Field</th><th>Value</th></tr>";
    table += "<tr><td>Subject</td><td>" + NameOrNothing(certificate.subject) +
             "</td></tr><tr><td>Issuer</td><td>" + NameOrNothing(certificate.issuer) +
             "</td></tr><tr><td>Serial #*</td><td>" + Base64OfBytes(serial) +
             "</td></tr><tr><td>Status</td><td>" + CertStatusNames(certificate.status) +
             "</td></tr><tr><td>Valid Start</td><td>" + CertTimeText(certificate.validStart) +
             "</td></tr><tr><td>Valid Expiry</td><td>" + CertTimeText(certificate.validExpiry) + "</td></tr>";
    // The chains are shown in pairs and the shorter one sets the count: three DER and two PEM
    // entries give two pairs.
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

// Returns plain HTML, not a data address like ErrorPageUrl, so that the caller can load it under
// the failed address.
std::string LoadErrorPage(const std::string& failedUrl, const std::string& errorText, int code) {
    return "<html><body bgcolor=\"white\"><h2>Failed to load URL " + xHtmlEscape(failedUrl) + " with error " +
           xHtmlEscape(errorText) + " (" + std::to_string(code) + ").</h2></body></html>";
}

} // namespace browser
