#pragma once
// A screen capture (the renderer's ".bmp") converted into a JPEG file.
#include <string>

#include "basekit/export.h"

namespace languagetool {

// The quality of the translator tool's screenshots.
constexpr int kJpegQuality = 85;

// Reads the bitmap file whole, decodes it and writes it as a JPEG of the
// quality. False with a logged reason, and no JPEG, when the bitmap cannot
// be read or decoded or the JPEG cannot be written.
BASEKIT_API bool ConvertCaptureToJpeg(const std::string& bmpPath, const std::string& jpgPath, int quality = kJpegQuality);

} // namespace languagetool
