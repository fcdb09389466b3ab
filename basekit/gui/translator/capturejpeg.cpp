/*
 * Turns a captured bitmap file into a JPEG file. The size check, the whole read, the decoding, the
 * encoding and the writing run in that order, and the first step that fails logs the path and ends
 * the conversion.
 */
#include "basekit/gui/translator/capturejpeg.h"

#include <cstdint>
#include <vector>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"
#include "platform/image.h"

namespace languagetool {

namespace {
ZR_MODULE_LOG(Logger, "gui.languagetool")
} // namespace

bool ConvertCaptureToJpeg(const std::string& bmpPath, const std::string& jpgPath, int quality) {
    unsigned long size = 0;
    // An oversized file is refused here, before a buffer of its size is allocated.
    if (!xFileSize(bmpPath.c_str(), &size) || size == 0 || size > platform::kMaxImageBytes + 1024) {
        return Logger().Error("LanguageTool: could not read the capture %s.", bmpPath.c_str()) != 0;
    }
    std::vector<uint8_t> bytes(size);
    if (!xReadFile(bmpPath.c_str(), bytes.data(), size)) {
        return Logger().Error("LanguageTool: could not read the capture %s.", bmpPath.c_str()) != 0;
    }
    platform::Image image;
    if (platform::DecodeImage(bytes.data(), bytes.size(), platform::IMAGE_BMP, image) != platform::DecodeResult::Ok) {
        return Logger().Error("LanguageTool: could not decode the capture %s.", bmpPath.c_str()) != 0;
    }
    std::vector<uint8_t> jpeg;
    if (!platform::EncodeJpeg(image, quality, jpeg) ||
        !xWriteFile(jpgPath.c_str(), jpeg.data(), static_cast<unsigned long>(jpeg.size()))) {
        // A failed write may leave part of a file, so the target is deleted; this also removes a
        // JPEG that already stood at that path.
        xFileDelete(jpgPath.c_str());
        return Logger().Error("LanguageTool: could not write %s.", jpgPath.c_str()) != 0;
    }
    return true;
}

} // namespace languagetool
