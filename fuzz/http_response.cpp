// HTTP response heads from outside: every line of the input (split at line
// feeds, a carriage return before them dropped) goes to one response, the
// first as its status line; each line also goes to a response whose status
// line was accepted. Parsing never reads past a line, and what it accepts
// is consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wirekit/http/httpmessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    CHTTPResponse response;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();

        int rc = response.ParseLine(line.c_str());
        if (rc != 0 && rc != HTTP_ERROR_PARSE) std::abort();
        int code = response.StatusCode();
        if (code != HTTP_STATUS_PARSE_FAILED && (code < 0 || code > 999)) std::abort();

        CHTTPResponse header;
        if (header.ParseLine("HTTP/1.1 200 OK") != 0) std::abort();
        rc = header.ParseLine(line.c_str());
        if (rc != 0 && rc != HTTP_ERROR_PARSE) std::abort();
        if (header.StatusCode() != HTTP_STATUS_OK) std::abort();
        if (!header.IsPartial() && (header.RangeFirst() != 0 || header.RangeLast() != 0) && rc == 0) std::abort();
        start = end + 1;
    }
    return 0;
}
