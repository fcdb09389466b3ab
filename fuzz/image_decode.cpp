// Image decoders: the first byte picks the format (png, jpg, gif, bmp, tga,
// ico), the rest is the file. Whatever decodes must keep to the size caps
// and fill a bitmap of its size exactly; decoded straight into a buffer of
// the caller's, the same file gives the same result and the same pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "basekit/render/bitmapmanager.h"
#include "platform/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const int kFormats[] = {platform::IMAGE_PNG, platform::IMAGE_JPG, platform::IMAGE_GIF,
                                   platform::IMAGE_BMP, platform::IMAGE_TGA, platform::IMAGE_ICO};
    int format = kFormats[data[0] % 6];
    platform::Image image;
    const platform::DecodeResult result = platform::DecodeImage(data + 1, size - 1, format, image);

    std::vector<uint8_t> buffer;
    platform::Image direct;
    direct.into = [&](int width, int height) {
        if (!platform::ImageSizeAllowed(width, height)) std::abort();
        buffer.assign(static_cast<size_t>(width) * height * 4, 0xCD);
        return buffer.data();
    };
    if (platform::DecodeImage(data + 1, size - 1, format, direct) != result) std::abort();
    if (result != platform::DecodeResult::Ok) return 0;
    if (direct.width != image.width || direct.height != image.height) std::abort();
    if (!direct.pixels.empty() ? direct.pixels != image.pixels : buffer != image.pixels) std::abort();

    if (!platform::ImageSizeAllowed(image.width, image.height)) std::abort();
    if (image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) std::abort();
    Bitmap* bitmap = BitmapManager::Instance().Create(image.width, image.height);
    if (!bitmap) return 0;
    std::memcpy(static_cast<void*>(bitmap->GetImage()), image.pixels.data(), image.pixels.size());
    BitmapManager::Instance().Destroy(bitmap);
    return 0;
}
