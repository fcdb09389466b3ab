#pragma once
// Fuzz targets that read files: a private temporary folder, made and
// entered on the first call and removed at exit. Each input runs in it
// behind an InputFolder, which gives the fuzzer its own working folder back
// between inputs: corpus folders, inputs and artifacts named relative to
// where it was started stay found.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzfiles {

// The working folder of one input, first of all in LLVMFuzzerTestOneInput
// (and around a set-up in LLVMFuzzerInitialize): it enters the folder the
// previous input ended in (nothing the first time, when the set-up enters
// the temporary folder) and, at the end of the input, notes where the
// input ended and returns to the folder the fuzzer works in.
class InputFolder {
public:
    InputFolder() : start_(std::filesystem::current_path()) {
        if (!Work().empty() && chdir(Work().c_str()) != 0) std::abort();
    }
    ~InputFolder() {
        Work() = std::filesystem::current_path().string();
        if (chdir(start_.c_str()) != 0) std::abort();
    }
    InputFolder(const InputFolder&) = delete;
    InputFolder& operator=(const InputFolder&) = delete;

private:
    static std::string& Work() {
        static std::string folder;
        return folder;
    }
    const std::filesystem::path start_;
};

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
