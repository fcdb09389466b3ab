// Arbitrary text as the two dates of a player message: the expiry
// ("%d-%d-%d %d:%d") and the arrival stamp ("%m/%d/%Y %I:%M:%S %p"). Both
// readers take any text; an arrival stamp written for a time of the years
// 1970 to 9999 reads back as that time, to the minute.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lobbykit/business/messages/membernote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace note = common::membernote;
    const std::string text(reinterpret_cast<const char*>(data), size);
    note::ConvertDateString(text.c_str());
    const int64_t arrival = note::ConvertDateStringNew(text.c_str());

    // The first eight bytes, and what the text read as, as times.
    int64_t raw = 0;
    std::memcpy(&raw, data, size < sizeof raw ? size : sizeof raw);
    for (int64_t t : {raw, arrival}) {
        const int64_t seconds = static_cast<int64_t>(static_cast<uint64_t>(t) % UINT64_C(253402300800));
        const std::string stamp = note::FormatArrivalTime(seconds);
        if (note::ConvertDateStringNew(stamp.c_str()) != seconds - seconds % 60) std::abort();
    }
    return 0;
}
