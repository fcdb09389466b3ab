#pragma once
// A whole Ogg file with a Theora video stream held in memory: the codec
// headers are parsed at load, then one frame after the other decodes
// straight into 32-bit pixels. Other logical streams (sound) are ignored.
// Callers rewind and read again to loop a video.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "basekit/export.h"

class Bitmap;

class BASEKIT_API OggStream {
public:
    OggStream();
    ~OggStream();
    OggStream(const OggStream&) = delete;
    OggStream& operator=(const OggStream&) = delete;

    // Loads the language variant of name from an open archive or the disk
    // (unscrambling a scrambled disk file) and parses its Theora headers.
    // A null name unloads and returns true.
    bool LoadMediaStream(const char* name);
    // The same from bytes in memory (a copy is kept); name is for the log.
    bool LoadMediaImage(const unsigned char* data, size_t size, const char* name);
    void UnloadMediaStream();

    // Decodes the next frame into target (targetWidth x targetHeight pixels,
    // at least the frame size). False at the end of the video, on a decoding
    // error and for a missing or too small target; true without a stream.
    bool ReadNextFrame(uint32_t* target, int targetWidth, int targetHeight);
    // The same into the pixels of a bitmap.
    bool ReadNextFrame(Bitmap* target);
    // Back to the first frame; the result of parsing the headers again.
    bool Rewind();

    // The visible picture.
    int VideoWidth() const;
    int VideoHeight() const;
    float GetFps() const;

private:
    struct Decoder;

    bool ParseHeaders();
    void ClearDecoder();
    int readPage(int size);
    // Hands every page the sync layer holds to the Theora stream; false when there was none.
    bool FeedPages();

    std::vector<unsigned char> image_;
    size_t readPos_ = 0;
    std::unique_ptr<Decoder> dec_;
    zr::log::Log log_{"render.video.oggstream"};
};

