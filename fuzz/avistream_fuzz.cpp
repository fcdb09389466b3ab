// AVI reader: chunk walking and frame index of an outside file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "basekit/video/avistream.h"

// Writes the input to a file, because LoadAVI takes a path, and reads frames and stream properties
// only if the load succeeds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The process id keeps parallel runs in one folder from overwriting each other's file.
    static const std::string path = "avistream_fuzz." + std::to_string(getpid()) + ".avi";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    AviStream avi;
    if (avi.LoadAVI(path.c_str())) {
        std::vector<unsigned char> buffer(size + 1);
        // Asks for frames 0, 7, 14 and 21, however many the file has.
        for (unsigned long i = 0; i < 4; ++i) avi.ReadFrame(i * 7, buffer.data(), buffer.size());
        avi.ReadFrame(avi.NumberOfFrames() + 5, buffer.data(), buffer.size());
        avi.VideoFCC();
        avi.GetFps();
        avi.SuggestedBufSize();
    }
    std::remove(path.c_str());
    return 0;
}
