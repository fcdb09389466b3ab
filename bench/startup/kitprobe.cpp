// A program that links basekit and the platform layer and returns: the
// start-up cost of loading them (and whatever they load).
#include "basekit/foundation/codecs/md5.h"

int main() {
    CMD5 md5;
    char hex[33];
    md5.DigestBase16(hex, reinterpret_cast<const unsigned char*>(""), 0);
    return hex[0] == 'd' ? 0 : 1;
}
