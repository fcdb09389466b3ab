// Image decoders: the first byte picks the format (png, jpg, gif, bmp, tga,
// ico), the rest is the file. Whatever decodes must keep to the size caps
// and fill a bitmap of its size exactly.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "basekit/render/bitmapmanager.h"
#include "platform/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const int kFormats[] = {platform::IMAGE_PNG, platform::IMAGE_JPG, platform::IMAGE_GIF,
                                   platform::IMAGE_BMP, platform::IMAGE_TGA, platform::IMAGE_ICO};
    int format = kFormats[data[0] % 6];
    platform::Image image;
    if (platform::DecodeImage(data + 1, size - 1, format, image) != platform::DecodeResult::Ok) return 0;
    if (!platform::ImageSizeAllowed(image.width, image.height)) std::abort();
    if (image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) std::abort();
    Bitmap* bitmap = BitmapManager::Instance().Create(image.width, image.height);
    if (!bitmap) return 0;
    std::memcpy(static_cast<void*>(bitmap->GetImage()), image.pixels.data(), image.pixels.size());
    BitmapManager::Instance().Destroy(bitmap);
    return 0;
}
