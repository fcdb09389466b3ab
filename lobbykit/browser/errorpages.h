#pragma once
// The pages the browser host shows in place of one that failed: the page
// of a failed load, and the certificate page of a server certificate that
// was not accepted, with the names of the engine's error codes and
// certificate status bits and the text forms of a certificate's values.
// Stateless; texts are UTF-8.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/browser/webbackend.h"
#include "lobbykit/export.h"

namespace browser {

// The engine's name of an error code ("ERR_CERT_DATE_INVALID"); "UNKNOWN"
// for codes without one.
LOBBYKIT_API std::string NetErrorName(int code);
// The names of the status bits set, in a fixed order, each followed by
// "<br/>"; "&nbsp;" when no named bit is set.
LOBBYKIT_API std::string CertStatusNames(uint32_t status);
// Standard base64 of the bytes, without line breaks; "&nbsp;" for none.
LOBBYKIT_API std::string Base64OfBytes(const std::vector<uint8_t>* bytes);
// "March 5, 2018 07:04:09"; "Unspecified" for no time; "Invalid" in the
// month's place for a month outside 1 to 12.
LOBBYKIT_API std::string CertTimeText(const platform::web::WebTime& time);
// The address for a log line: a query or fragment, which may carry a
// session, as "?**********".
LOBBYKIT_API std::string LoggableUrl(const std::string& url);

// The page of a failed load of url, as the address the frame loads: a
// "data:text/html;base64," address of the page, the base64 text
// URI-encoded. other (HTML, may be empty) follows the error line.
LOBBYKIT_API std::string ErrorPageUrl(const std::string& url, int code, const std::string& other);
// Loads that page into a frame of the view.
LOBBYKIT_API void ShowErrorPage(platform::web::View& view, const std::string& frame, const std::string& url, int code,
                                const std::string& other);

// The table of the certificate (its names, serial, status, validity and
// chain, the binary values in base64).
LOBBYKIT_API std::string CertificateTable(const platform::web::CertificateRecord& certificate);
// The certificate page: the error page of the request with the table.
LOBBYKIT_API void BuildCertificateTable(platform::web::View& view, const std::string& frame, int code,
                                        const std::string& requestUrl,
                                        const platform::web::CertificateRecord& certificate);

// The page a frame shows after its load of failedUrl failed with the
// engine's error text and code.
LOBBYKIT_API std::string LoadErrorPage(const std::string& failedUrl, const std::string& errorText, int code);

} // namespace browser
