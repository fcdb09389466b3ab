// Date texts from servers and files: the month-name form, the UTC
// date-time conversion, YYYYMMDD and the stream form.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "basekit/foundation/formats/datetime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool zoned = [] {
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        return true;
    }();
    (void)zoned;
    std::string text(reinterpret_cast<const char*>(data), size);
    TDate date{};
    GetDateFromString(text, date);
    std::string local = ConvertDateTimeStringToLocaltime(text);
    if (local.size() > 63) std::abort();
    BDate d(text.c_str());
    char out[12];
    d.GetDate(out);
    BDateTime v;
    std::istringstream in(text);
    in >> v;
    std::ostringstream o;
    o << v;
    return 0;
}
