// XIFF files from outside: every chunk is found, entered and read, in both
// byte orders, and nothing reads outside its chunk.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "basekit/foundation/formats/xiff.h"

namespace {

int steps = 0;

void Walk(CXIFF& x, int level) {
    if (!x.FirstChunk()) return;
    for (int n = 0; n < 32 && ++steps < 2000; ++n) {
        unsigned long header = 0;
        if (!x.GetPos(&header, 0)) return;
        if (level < CXIFF::kMaxDepth && x.EnterChunk()) {
            unsigned long size = 0;
            if (x.GetSize(&size) && size <= 4096) {
                std::string data(size, '\0');
                x.Read(&data[0], size);
            }
            Walk(x, level + 1);
            if (!x.ExitChunk()) std::abort();
        }
        if (!x.Seek(static_cast<long>(header), CFile::kFromStart) || !x.NextChunk()) return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One scratch file per process, removed at exit.
    static const struct Scratch {
        std::string path = "/tmp/xiff_fuzz_" + std::to_string(getpid()) + ".xiff";
        ~Scratch() { std::remove(path.c_str()); }
    } scratch;
    const std::string& path = scratch.path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    for (long order : {CFile::kLittleEndian, CFile::kBigEndian}) {
        CXIFF x;
        if (!x.Open(path.c_str(), CFile::kRead | order)) continue;
        steps = 0;
        Walk(x, 1);
        long length = 0;
        if (x.FindChunk("A", &length, 0) && x.EnterChunk()) {
            unsigned long chunkSize = 0;
            // A window of length 0 runs to the end of the file, so only sized chunks compare.
            if (length > 0 && (!x.GetSize(&chunkSize) || chunkSize != static_cast<unsigned long>(length))) std::abort();
        }
    }
    return 0;
}
