// Task files of the persistent thread pool are read back at start: any
// name and any content of a file in the queue folder is handled without
// harm, and the factory gets exactly the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "basekit/foundation/threads/threadpool.h"

namespace {

std::string g_expected;

PersistentThreadPoolTask* Factory(const void* data, unsigned long size, void*) {
    if (size != g_expected.size() || (size && std::memcmp(data, g_expected.data(), size) != 0)) abort();
    return nullptr;  // so that Init stops before any worker starts
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is a file name, a newline, and the file's content.
    const char* text = reinterpret_cast<const char*>(data);
    const char* newline = static_cast<const char*>(std::memchr(text, '\n', size));
    std::string name = newline ? std::string(text, newline) : std::string(text, size);
    g_expected = newline ? std::string(newline + 1, text + size) : std::string();

    uint32_t number = PersistentThreadPool::GetTaskNumber(name);
    if (number == 0xFFFFFFFFu) abort();

    // Files of the pool's own pattern, so that Init always reads one.
    std::string safe;
    for (char c : name) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
        if (plain && safe.size() < 64) safe += c;
    }
    std::string file = "upload-" + safe + ".task";
    mkdir("q", 0700);
    {
        std::ofstream out("q/" + file, std::ios::binary | std::ios::trunc);
        out.write(g_expected.data(), static_cast<std::streamsize>(g_expected.size()));
    }
    PersistentThreadPool pool;
    if (pool.Init(1, "q", "upload", Factory, nullptr)) abort();
    if (pool.GetSize() != 0) abort();
    unlink(("q/" + file).c_str());
    return 0;
}
