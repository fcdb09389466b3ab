// A screencast frame as the engine sends it: base64 text of a JPEG or PNG
// picture (the first byte chooses which).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/browser/screencastframe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    platform::SetImageLimits(1024, 16u << 20);
    platform::Image image;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    platform::web::DecodeScreencastFrame(text, (data[0] & 1) != 0, image);
    return 0;
}
