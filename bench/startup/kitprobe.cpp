// A program that links basekit and the platform layer, makes one call into
// each and returns: the start-up cost of loading them (and whatever they
// load at start; libraries opened on first use by features it does not call
// are not part of it).
#include <string>

#include "basekit/foundation/codecs/base64.h"
#include "platform/clock.h"

int main() {
    std::string text;
    const unsigned char data[] = {'o', 'k'};
    const bool encoded = Base64::Encode(data, sizeof data, text) == Base64::B64_OK;
    return encoded && text == "b2s=" && platform::UnixTime() > 0 ? 0 : 1;
}
