// Whole answers of a POST from outside, as the POST client checks them: the
// text up to the first zero byte goes to a response as its status line,
// header lines and body included. Parsing never reads past the text, and
// what it accepts is consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wirekit/http/httpmessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string answer(input.c_str());
    CHTTPResponse response;
    const int rc = response.ParseLine(answer.c_str());
    if (rc != HTTP_ERROR_NONE && rc != HTTP_ERROR_PARSE) std::abort();
    const int code = response.StatusCode();
    if (rc == HTTP_ERROR_NONE) {
        if (code < 0 || code > 999 || answer.compare(0, 5, "HTTP/") != 0) std::abort();
        const size_t reason = std::strlen(response.ReasonPhrase());
        if (reason > answer.size() || answer.compare(answer.size() - reason, reason, response.ReasonPhrase()) != 0) {
            std::abort();
        }
    } else if (code != HTTP_STATUS_PARSE_FAILED) {
        std::abort();
    }
    return 0;
}
