/*
 * Encodes one BGRA picture as both a PNG and a JPEG, and reads files back into memory whole.
 * WriteImageFiles registers its new folder with RemoveAtExit before it writes anything, then
 * returns the path, from which callers can build the names they pass to ReadAll. A failed open,
 * PNG write or read aborts the process, which skips the removal at exit.
 */
#pragma once
// Image files for the load benchmarks: a BGRA picture written once as
// "bench.png" and as "bench.jpg" (quality 90) into a temporary folder of its
// own, removed at exit.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace bench {

inline void RemoveAtExit(const std::string& folder) {
    // The initializer runs once, so one exit handler serves all folders. The list is never freed
    // because the handler still reads it during exit.
    static std::vector<std::string>* folders = [] {
        auto* list = new std::vector<std::string>;
        std::atexit([] {
            std::error_code ec;
            for (const std::string& f : *folders) std::filesystem::remove_all(f, ec);
        });
        return list;
    }();
    folders->push_back(folder);
}

// Writes the picture (width x height BGRA, rows packed) and returns the folder.
inline std::string WriteImageFiles(const char* prefix, const std::vector<uint8_t>& pixels, int width, int height) {
    std::string folder = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(folder.data())) std::abort();
    RemoveAtExit(folder);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_BGRA;
    // A row stride of 0 tells libpng that the rows are packed.
    if (!png_image_write_to_file(&image, (folder + "/bench.png").c_str(), 0, pixels.data(), 0, nullptr)) std::abort();
    FILE* out = std::fopen((folder + "/bench.jpg").c_str(), "wb");
    if (!out) std::abort();
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 4;
    // jpeg_set_defaults reads the input colour space, so it must be set before that call.
    cinfo.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // next_scanline moves on with each row written; at width 640, row 2 starts at byte 5120.
        JSAMPROW row = const_cast<uint8_t*>(&pixels[size_t(cinfo.next_scanline) * size_t(width) * 4]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
    return folder;
}

inline std::vector<unsigned char> ReadAll(const std::string& path) {
    std::vector<unsigned char> data(std::filesystem::file_size(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(data.data(), 1, data.size(), f) != data.size()) std::abort();
    std::fclose(f);
    return data;
}

} // namespace bench
