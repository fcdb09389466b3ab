// Arbitrary date texts through every layout of the date and time format,
// in several zones: the first byte picks the layout (also ones that do not
// exist), the second the zone, the sides and the formats; the rest is the
// text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "lobbykit/format/datetimeformat.h"

namespace {

const char* const kZones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static int zone = -1;
    const int wanted = data[1] & 3;
    if (zone != wanted) {
        zone = wanted;
        setenv("TZ", kZones[zone], 1);
        tzset();
    }
    common::DateTimeFormat format;
    format.SetLocal(data[1] & 4);
    format.SetDFormat(static_cast<common::DateTimeFormat::DateFormat>((data[1] >> 3) % 3));
    format.SetTFormat(static_cast<common::DateTimeFormat::TimeFormat>((data[1] >> 5) & 1));
    // Every value the layout type can hold: the seven layouts and 7, which none names.
    const int layout = data[0] % 8;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string shown = format.Convert(text, static_cast<common::DateTimeFormat::InputFormat>(layout),
                                             data[1] & 0x40, data[1] & 0x80);
    // A date and a time of at most 63 characters each, or the text itself.
    if (shown != text && shown.size() > 127) __builtin_trap();
    return 0;
}
