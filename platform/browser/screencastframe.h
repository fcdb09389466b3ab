#pragma once
// The pictures of a page's screencast: base64 text of a JPEG or PNG file,
// decoded into B, G, R, A pixels.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/image.h"

namespace platform {
namespace web {

// Standard base64 (padding optional, no other characters); false for
// anything else.
PLATFORM_API bool DecodeBase64(const std::string& text, std::vector<uint8_t>& bytes);

// A frame as the engine sends it: false when the text or the picture is
// bad (or larger than the image layer's limits).
PLATFORM_API bool DecodeScreencastFrame(const std::string& base64, bool png, Image& image);

}  // namespace web
}  // namespace platform
