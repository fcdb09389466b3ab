// Screencast frames: base64 text decoded, then the picture file.
#include "platform/browser/screencastframe.h"

namespace platform {
namespace web {
namespace {

// The padding sign '=' also gives -1, so one that DecodeBase64 has not cut off beforehand makes
// the text invalid.
int Sextet(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

bool DecodeBase64(const std::string& text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    size_t size = text.size();
    // Padding is cut only from a text whose length is a multiple of 4: "QQ==" shrinks to "QQ",
    // while "QQ=" keeps its sign and fails in Sextet.
    if (size % 4 == 0 && size >= 2 && text[size - 1] == '=') size -= text[size - 2] == '=' ? 2 : 1;
    // A single left-over character carries 6 bits, too few for a byte.
    if (size % 4 == 1) return false;
    bytes.reserve(size / 4 * 3 + 2);
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < size; ++i) {
        const int v = Sextet(static_cast<unsigned char>(text[i]));
        // The groups decoded before the bad character stay in bytes, so callers must go by the
        // result.
        if (v < 0) return false;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            bytes.push_back(static_cast<uint8_t>(bits >> 16));
            bytes.push_back(static_cast<uint8_t>(bits >> 8));
            bytes.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // Two left-over characters hold 12 bits, of which the low 4 are dropped: "QQ" gives 16 * 64 +
    // 16 = 1040, and 1040 >> 4 is 65. Three hold 18 bits, two bytes and 2 spare bits.
    if (count == 2) bytes.push_back(static_cast<uint8_t>(bits >> 4));
    if (count == 3) {
        bytes.push_back(static_cast<uint8_t>(bits >> 10));
        bytes.push_back(static_cast<uint8_t>(bits >> 2));
    }
    return true;
}

bool DecodeScreencastFrame(const std::string& base64, bool png, Image& image) {
    std::vector<uint8_t> file;
    // An empty text decodes successfully to no bytes, so emptiness needs its own test.
    if (!DecodeBase64(base64, file) || file.empty()) return false;
    return DecodeImage(file.data(), file.size(), png ? IMAGE_PNG : IMAGE_JPG, image) == DecodeResult::Ok;
}

}  // namespace web
}  // namespace platform
