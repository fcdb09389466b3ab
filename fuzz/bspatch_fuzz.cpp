// Arbitrary bytes as a BSDIFF40 patch against a fixed old file, in a
// temporary folder entered once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "common/update/bspatch.h"

namespace {

namespace fs = std::filesystem;

void EnterFolder() {
    static const bool entered = [] {
        static std::string folder = (fs::temp_directory_path() / "bspatch-fuzz-XXXXXX").string();
        if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder, ec);
        });
        FILE* old = std::fopen("old", "wb");
        if (!old) std::abort();
        for (int i = 0; i < 4096; ++i) std::fputc((i * 7) ^ (i >> 5), old);
        std::fclose(old);
        // Keeps the new file's buffer within the fuzzer's memory limit.
        SetBsdiffMaxNewSize(16u << 20);
        return true;
    }();
    (void)entered;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnterFolder();
    FILE* patch = std::fopen("patch", "wb");
    if (!patch) std::abort();
    if (size) std::fwrite(data, 1, size, patch);
    std::fclose(patch);
    const char* text = nullptr;
    ApplyBsdiffPatch("old", "new", "patch", &text);
    return 0;
}
