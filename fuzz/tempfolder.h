#pragma once
// Fuzz targets that read files: a private temporary folder, made and
// entered on the first call and removed at exit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzfiles {

// base: where the folder is made; the system's temporary folder when null.
inline void EnterTempFolder(const char* prefix, const char* base = nullptr) {
    static const bool entered = [prefix, base] {
        namespace fs = std::filesystem;
        const fs::path parent = base ? fs::path(base) : fs::temp_directory_path();
        static std::string folder = (parent / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder, ec);
        });
        return true;
    }();
    (void)entered;
}

inline void WriteFile(const char* path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path, "wb");
    if (!file) std::abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

}  // namespace fuzzfiles
