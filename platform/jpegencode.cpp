// The JPEG encoder of the image layer (libjpeg-turbo).
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "platform/image.h"
#include "platform/jpeglibrary.h"

namespace platform {
namespace {

// JpegExit casts the library's pointer to base back to the whole struct, so base must stay the
// first member.
struct JpegError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// The library requires error_exit not to return. The jump lands in Compress, where setjmp then
// yields 1.
void JpegExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void JpegMessage(j_common_ptr) {}

// The library's output buffer; the caller frees it whether or not the
// compression got through (it lives outside the frame that jumps).
struct Output {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

bool Compress(const Image& image, int quality, Output& output) {
    // Jpeg() dereferences the table, so this check has to precede the first call through it.
    if (!JpegLibrary::Get()) return false;
    jpeg_compress_struct cinfo;
    JpegError error;
    cinfo.err = Jpeg().jpeg_std_error(&error.base);
    error.base.error_exit = JpegExit;
    error.base.output_message = JpegMessage;
    // Armed before the compressor is created, so an error in any later library call ends here. The
    // jump unwinds nothing, so keep objects with destructors out of this frame.
    if (setjmp(error.jump)) {
        Jpeg().jpeg_destroy_compress(&cinfo);
        return false;
    }
    Jpeg().jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    Jpeg().jpeg_mem_dest(&cinfo, &output.buffer, &output.size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 4;
    // Matches the byte order of Image; the fourth byte is ignored. jpeg_set_defaults reads this
    // field, so it must be set first.
    cinfo.in_color_space = JCS_EXT_BGRX;
    Jpeg().jpeg_set_defaults(&cinfo);
    Jpeg().jpeg_set_quality(&cinfo, quality, TRUE);
    Jpeg().jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(image.width) * 4;
    // The library advances next_scanline with each row written. At width 3 the stride is 12, so
    // row 2 starts at byte 24.
    while (cinfo.next_scanline < cinfo.image_height) {
        // The library only reads the rows.
        JSAMPROW row = const_cast<uint8_t*>(image.pixels.data() + stride * cinfo.next_scanline);
        Jpeg().jpeg_write_scanlines(&cinfo, &row, 1);
    }
    Jpeg().jpeg_finish_compress(&cinfo);
    Jpeg().jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool EncodeJpeg(const Image& image, int quality, std::vector<uint8_t>& out) {
    out.clear();
    if (image.width < 1 || image.height < 1 || !ImageSizeAllowed(image.width, image.height)) return false;
    // Compress reads rows by width and height alone, so the buffer must match exactly: 2 by 3
    // pixels need 24 bytes. A picture decoded through into has empty pixels and is refused here.
    if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) return false;
    if (quality < 1) quality = 1;
    if (quality > 100) quality = 100;
    Output output;
    const bool ok = Compress(image, quality, output);
    if (ok && output.buffer) out.assign(output.buffer, output.buffer + output.size);
    std::free(output.buffer);
    return ok && !out.empty();
}

}  // namespace platform
