// Pictures of arbitrary size copied to arbitrary places of a bitmap of
// arbitrary size: only the overlap may be touched (the sanitizer watches
// both buffers, allocated to their exact sizes).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lobbykit/browser/paintcopy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t v[8] = {};
    std::memcpy(v, data, size < sizeof v ? size : sizeof v);
    // Picture and target sides up to 64 (negative ones stay to be refused);
    // places and clips as they come.
    const int width = v[0] % 65, height = v[1] % 65, targetWidth = v[2] % 65, targetHeight = v[3] % 65;
    std::vector<uint8_t> picture(width > 0 && height > 0 ? size_t(width) * height * 4 : 0, 0xAB);
    std::vector<uint8_t> target(targetWidth > 0 && targetHeight > 0 ? size_t(targetWidth) * targetHeight * 4 : 0);
    browser::CopyPicture(picture.empty() ? nullptr : picture.data(), width, height, v[4], v[5], v[6], v[7],
                         target.empty() ? nullptr : target.data(), targetWidth, targetHeight);
    return 0;
}
