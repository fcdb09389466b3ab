#pragma once
// A reader of RIFF AVI files: indexes the video chunks ("00dc", "00db") of
// the file and hands out the raw data of a frame by number. Nothing here
// decodes those frames.
#include <cstdint>
#include <string>
#include <vector>

#include "basekit/foundation/files/file.h"
#include "basekit/export.h"

class BASEKIT_API AviStream : public CFile {
public:
    // "strh": chunk id and size, then the stream header.
    struct StreamHeader {
        uint32_t chunkId = 0, chunkSize = 0;
        uint32_t type = 0, handler = 0, flags = 0;
        uint16_t priority = 0, language = 0;
        uint32_t initialFrames = 0, scale = 0, rate = 0, start = 0, length = 0;
        uint32_t suggestedBufferSize = 0, quality = 0, sampleSize = 0;
        int16_t frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
    };
    // "avih": chunk id and size, then the main header.
    struct MainHeader {
        uint32_t chunkId = 0, chunkSize = 0;
        uint32_t microSecPerFrame = 0, maxBytesPerSec = 0, paddingGranularity = 0, flags = 0;
        uint32_t totalFrames = 0, initialFrames = 0, streams = 0, suggestedBufferSize = 0;
        uint32_t width = 0, height = 0;
        uint32_t reserved[4] = {};
    };
    struct FrameEntry {
        unsigned long offset = 0;  // of the frame data in the file
        unsigned long size = 0;
    };

    AviStream();
    // Copies the headers and the index and opens the same file again.
    AviStream(const AviStream& other);
    AviStream& operator=(const AviStream& other);
    ~AviStream() override;

    bool LoadAVI(const char* path);
    void UnLoadAVI();

    unsigned long VideoWidth() const;
    unsigned long VideoHeight() const;
    // The handler FourCC of the last stream header; "DEAD" without a stream.
    unsigned long VideoFCC() const;
    float GetFps() const;
    unsigned long NumberOfFrames() const;
    unsigned long SuggestedBufSize() const;

    // Copies the frame (the last one when frameNum lies beyond it) into
    // buffer; its size, or 0 when bufSize is too small or nothing was read.
    unsigned long ReadFrame(unsigned long frameNum, void* buffer, unsigned long bufSize);

private:
    void reset();
    bool analyzeFile();
    bool iterateChunks();
    bool doChunk(uint32_t id);
    bool skipChunk();
    bool wordAlignFile();
    bool read4(uint32_t& value);
    bool fileSkip(unsigned long n);
    unsigned long filePos();
    bool readRecord(unsigned char (&record)[64]);
    static unsigned long lckidToNumber(uint16_t lckid);

    std::string m_path;
    StreamHeader m_streamHeader;
    MainHeader m_mainHeader;
    unsigned long m_moviOffset = 0;
    unsigned long m_frameCount = 0;
    unsigned long m_maxFrameSize = 0;
    bool m_hasStream = false;
    std::vector<FrameEntry> m_index;
};
