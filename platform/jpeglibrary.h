#pragma once
// The JPEG functions the image layer calls, from libjpeg-turbo opened with
// the first JPEG decoded or encoded.
#include <cstddef>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "platform/systemlib.h"

#define PLATFORM_JPEG_FUNCTIONS(X)                                                                                   \
    X(jpeg_std_error)                                                                                                \
    X(jpeg_CreateDecompress) X(jpeg_destroy_decompress) X(jpeg_mem_src) X(jpeg_read_header) X(jpeg_start_decompress) \
        X(jpeg_read_scanlines) X(jpeg_finish_decompress) X(jpeg_CreateCompress) X(jpeg_destroy_compress)             \
            X(jpeg_mem_dest) X(jpeg_set_defaults) X(jpeg_set_quality) X(jpeg_start_compress) X(jpeg_write_scanlines) \
                X(jpeg_finish_compress)

namespace platform {

PLATFORM_SYSTEM_LIBRARY(JpegLibrary, "libjpeg.so.62", PLATFORM_JPEG_FUNCTIONS)

// Only valid once JpegLibrary::Get() gave the table.
inline const JpegLibrary& Jpeg() { return *JpegLibrary::Get(); }

}  // namespace platform
