/*
 * Decodes the Theora video of an Ogg file that is kept whole in image_. Loading copies the bytes
 * and runs ParseHeaders, which finds the Theora stream, reads its three headers and creates the
 * decoder context. After that, data moves in steps: readPage copies blocks from image_ into the
 * sync layer, FeedPages passes complete pages to the stream, and ReadNextFrame takes packets from
 * it, decodes one and converts the picture to pixels. The library state lives in Decoder, which
 * ClearDecoder frees and replaces, so rewinding means clearing it and parsing again from the start
 * of image_.
 */
#include "basekit/video/oggstream.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <cstring>
#include <string>

#include "basekit/resources/virtualfilemanager.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/render/bitmap.h"
#include "basekit/video/yuvconvert.h"
#include "platform/fs.h"
#include "platform/systemlib.h"

namespace {

// Video is decoded by few programs: the Ogg and Theora libraries are opened
// with the first stream.
#define OGG_FUNCTIONS(X)                                                                                              \
    X(ogg_sync_init)                                                                                                  \
    X(ogg_sync_clear) X(ogg_sync_buffer) X(ogg_sync_wrote) X(ogg_sync_pageout) X(ogg_stream_init) X(ogg_stream_clear) \
        X(ogg_stream_pagein) X(ogg_stream_packetout) X(ogg_page_bos) X(ogg_page_serialno)
PLATFORM_SYSTEM_LIBRARY(OggLibrary, "libogg.so.0", OGG_FUNCTIONS)

#define THEORA_FUNCTIONS(X)                                                                                            \
    X(th_info_init)                                                                                                    \
    X(th_info_clear) X(th_comment_init) X(th_comment_clear) X(th_decode_headerin) X(th_decode_alloc) X(th_decode_free) \
        X(th_setup_free) X(th_decode_packetin) X(th_decode_ycbcr_out)
PLATFORM_SYSTEM_LIBRARY(TheoraLibrary, "libtheoradec.so.1", THEORA_FUNCTIONS)

constexpr int kBlockSize = 4096;
// Whole files are held in memory: larger ones are refused.
constexpr size_t kMaxFileSize = 256u << 20;
// The largest encoded frame accepted from a stream header.
constexpr unsigned kMaxFrameSide = 4096;

}  // namespace

// The state of both libraries for one pass over the file. It has no destructor that frees library
// memory, so ClearDecoder has to run before a used Decoder is dropped. The ready flags and ctx
// record how far ParseHeaders got, which lets a half-finished setup be cleared as well.
struct OggStream::Decoder {
    ogg_sync_state sync;
    ogg_page page;
    ogg_packet packet;
    ogg_stream_state stream;
    th_info info;
    th_comment comment;
    th_dec_ctx* ctx = nullptr;
    const OggLibrary* ogg = nullptr;  // set with the libraries, before any state is set up
    const TheoraLibrary* theora = nullptr;
    bool syncReady = false;
    bool infoReady = false;
    bool streamReady = false;  // a Theora stream was found
    int headers = 0;           // Theora header packets seen (3 = ready)
    bool started = false;

    Decoder() {
        std::memset(&sync, 0, sizeof sync);
        std::memset(&page, 0, sizeof page);
        std::memset(&packet, 0, sizeof packet);
        std::memset(&stream, 0, sizeof stream);
        std::memset(&info, 0, sizeof info);
        std::memset(&comment, 0, sizeof comment);
    }
};

// dec_ is never null from here on, because ClearDecoder puts a new Decoder in place of the old
// one; the other methods use it without a check.
OggStream::OggStream() : dec_(std::make_unique<Decoder>()) {}

OggStream::~OggStream() { UnloadMediaStream(); }

// Frees just the parts that were set up. When a library failed to load, all flags are still false
// and ctx is null, so the function pointers are not touched. The fresh Decoder also zeroes info,
// which brings the getters back to 0.
void OggStream::ClearDecoder() {
    Decoder& d = *dec_;
    if (d.streamReady) d.ogg->ogg_stream_clear(&d.stream);
    if (d.ctx) d.theora->th_decode_free(d.ctx);
    if (d.infoReady) {
        d.theora->th_comment_clear(&d.comment);
        d.theora->th_info_clear(&d.info);
    }
    if (d.syncReady) d.ogg->ogg_sync_clear(&d.sync);
    dec_ = std::make_unique<Decoder>();
}

// Clearing a vector keeps its capacity, so shrink_to_fit asks for the memory of the file image to
// be given back too.
void OggStream::UnloadMediaStream() {
    ClearDecoder();
    image_.clear();
    image_.shrink_to_fit();
    readPos_ = 0;
}

bool OggStream::LoadMediaStream(const char* name) {
    UnloadMediaStream();
    if (!name) return true;
    const std::string resolved = LanguageHandler::Instance().GetLanguageFilename(name);

    // Archived files come as the archive holds them (it unscrambles itself).
    unsigned char* archived = nullptr;
    long archivedSize = 0;
    if (VirtualFileManager::Instance().GetFile(resolved, archived, archivedSize, false)) {
        // GetFile without sound memory returns a new[] buffer owned by the caller. It is released
        // on return, which is fine since LoadMediaImage keeps its own copy.
        const std::unique_ptr<char[]> owned(reinterpret_cast<char*>(archived));
        return LoadMediaImage(archived, archivedSize > 0 ? static_cast<size_t>(archivedSize) : 0, resolved.c_str());
    }
    std::vector<unsigned char> data;
    const platform::ReadResult r = platform::ReadWholeFile(resolved, kMaxFileSize, data);
    if (r == platform::ReadResult::kNotFound) {
        log_.Error("Failed to ogg file(%s): File not found.", resolved.c_str());
        return false;
    }
    if (r != platform::ReadResult::kOk) {
        log_.Error("Failed read ogg file data(%s).", resolved.c_str());
        return false;
    }
    if (xIsCrypt(data.data(), data.size())) {
        // The marker is cut off first, so that xDecrypt gets the payload alone and the marker does
        // not reach the Ogg parser.
        data.resize(data.size() - kScrambleMarkerLength);
        xDecrypt(data.data(), data.size());
    }
    return LoadMediaImage(data.data(), data.size(), resolved.c_str());
}

bool OggStream::LoadMediaImage(const unsigned char* data, size_t size, const char* name) {
    UnloadMediaStream();
    if (!name) name = "";
    if (!data || size == 0) {
        log_.Error("OggStream::LoadMediaStream() Failed opening ogg file '%s'", name);
        return false;
    }
    if (size > kMaxFileSize) {
        log_.Error("Failed read ogg file data(%s).", name);
        return false;
    }
    // ParseHeaders reads from image_ starting at readPos_, which the unload above has set to 0.
    image_.assign(data, data + size);
    if (!ParseHeaders()) {
        log_.Error("OggStream::LoadMediaStream() Failed loading ogg file '%s'", name);
        UnloadMediaStream();
        return false;
    }
    const th_info& ti = dec_->info;
    log_.Info("Ogg logical stream %x is Theora %dx%d %.02f fps video\n", static_cast<unsigned>(dec_->stream.serialno),
              static_cast<int>(ti.frame_width), static_cast<int>(ti.frame_height),
              static_cast<double>(ti.fps_numerator) / ti.fps_denominator);
    // Theora codes frames in whole blocks of 16 pixels and marks the visible part separately: a
    // 1920x1080 picture sits in a 1920x1088 frame. Callers see the picture size only.
    if (ti.frame_width != ti.pic_width || ti.frame_height != ti.pic_height)
        log_.Info("  Frame content is %dx%d with offset (%d,%d).\n", static_cast<int>(ti.pic_width),
                  static_cast<int>(ti.pic_height), static_cast<int>(ti.pic_x), static_cast<int>(ti.pic_y));
    switch (ti.colorspace) {
    case TH_CS_UNSPECIFIED: break;
    case TH_CS_ITU_REC_470M: log_.Info("  encoder specified ITU Rec 470M (NTSC) color.\n"); break;
    case TH_CS_ITU_REC_470BG: log_.Info("  encoder specified ITU Rec 470BG (PAL) color.\n"); break;
    default: log_.Info("warning: encoder specified unknown colorspace (%d).\n", static_cast<int>(ti.colorspace));
    }
    const th_comment& tc = dec_->comment;
    log_.Info("Encoded by %s\n", tc.vendor ? tc.vendor : "");
    if (tc.comments > 0) {
        log_.Info("theora comment header:\n");
        for (int i = 0; i < tc.comments; ++i)
            if (tc.user_comments[i]) log_.Info("\t%s\n", tc.user_comments[i]);
    }
    return true;
}

// Copies up to size bytes of the image into the sync layer and returns how many; 0 means the image
// is used up or no buffer was available. A 10000-byte image arrives in blocks of 4096, 4096 and
// 1808, then 0.
int OggStream::readPage(int size) {
    Decoder& d = *dec_;
    char* buffer = d.ogg->ogg_sync_buffer(&d.sync, size);
    if (!buffer) return 0;
    const size_t left = image_.size() - readPos_;
    const size_t n = left < static_cast<size_t>(size) ? left : static_cast<size_t>(size);
    if (n) std::memcpy(buffer, image_.data() + readPos_, n);
    readPos_ += n;
    if (d.ogg->ogg_sync_wrote(&d.sync, static_cast<long>(n)) != 0)
        log_.Error("OggStream::readPage: written bytes overflows the internal storage of the actual ogg_sync_state.");
    return static_cast<int>(n);
}

// Pages of other logical streams are offered as well; ogg_stream_pagein refuses a page whose
// serial number is not its own, which is how sound drops out.
bool OggStream::FeedPages() {
    Decoder& d = *dec_;
    bool any = false;
    // -1 reports skipped bytes before the next page: the walk goes on.
    for (int r; (r = d.ogg->ogg_sync_pageout(&d.sync, &d.page)) != 0; any = true)
        if (r > 0 && d.streamReady) d.ogg->ogg_stream_pagein(&d.stream, &d.page);
    // True after skipped bytes too, so the caller looks for a packet again before it reads more.
    return any;
}

// Works in three stages: find the Theora stream among the beginning pages, collect its remaining
// headers, then check the sizes and allocate the decoder. On failure the partial state stays in
// the Decoder for ClearDecoder to free.
bool OggStream::ParseHeaders() {
    Decoder& d = *dec_;
    d.ogg = OggLibrary::Get();
    d.theora = TheoraLibrary::Get();
    if (!d.ogg || !d.theora) {
        log_.Error("OggStream: cannot load the video decoder: %s",
                   (d.ogg ? TheoraLibrary::Error() : OggLibrary::Error()).c_str());
        return false;
    }
    d.ogg->ogg_sync_init(&d.sync);
    d.syncReady = true;
    d.theora->th_info_init(&d.info);
    d.theora->th_comment_init(&d.comment);
    d.infoReady = true;
    th_setup_info* setup = nullptr;

    // The beginning pages of all logical streams come first: find Theora's.
    bool beginning = true;
    while (beginning) {
        if (readPage(kBlockSize) == 0) break;
        while (d.ogg->ogg_sync_pageout(&d.sync, &d.page) > 0) {
            if (!d.ogg->ogg_page_bos(&d.page)) {
                // The first page that does not begin a stream ends the search, but it is already
                // out of the sync layer. It has to be handed over here, since it may hold the next
                // Theora headers.
                if (d.streamReady) d.ogg->ogg_stream_pagein(&d.stream, &d.page);
                beginning = false;
                break;
            }
            ogg_stream_state test;
            // Each beginning page gets a trial stream with its own serial number, and its first
            // packet is offered to the Theora header parser. The first stream accepted is kept;
            // the others are cleared.
            d.ogg->ogg_stream_init(&test, d.ogg->ogg_page_serialno(&d.page));
            d.ogg->ogg_stream_pagein(&test, &d.page);
            ogg_packet packet;
            if (!d.streamReady && d.ogg->ogg_stream_packetout(&test, &packet) == 1 &&
                d.theora->th_decode_headerin(&d.info, &d.comment, &setup, &packet) > 0) {
                // This is a plain struct copy, so test must not be cleared on this path: d.stream
                // now owns the buffers.
                d.stream = test;  // the state moves over with its buffers
                d.streamReady = true;
                d.headers = 1;
            } else {
                d.ogg->ogg_stream_clear(&test);
            }
        }
    }

    bool ok = true;
    // Each round tries the nearest source first: a packet from the stream, then a page from the
    // sync layer, then another block of the image. With no Theora stream found, headers is 0, the
    // loop is skipped and the missing ctx makes the result false.
    while (ok && d.headers > 0 && d.headers < 3) {
        const int got = d.ogg->ogg_stream_packetout(&d.stream, &d.packet);
        // Theora needs its three headers in one unbroken run, so a gap is fatal here, unlike in
        // ReadNextFrame.
        if (got < 0 || (got > 0 && d.theora->th_decode_headerin(&d.info, &d.comment, &setup, &d.packet) <= 0)) {
            log_.Error("Error parsing Theora stream headers; corrupt stream?\n");
            ok = false;
        } else if (got > 0) {
            ++d.headers;
        } else if (d.ogg->ogg_sync_pageout(&d.sync, &d.page) > 0) {
            d.ogg->ogg_stream_pagein(&d.stream, &d.page);
        } else if (readPage(kBlockSize) == 0) {
            log_.Error("End of file while searching for codec headers.\n");
            ok = false;
        }
    }
    // Checked before th_decode_alloc, so that a header with huge sides does not lead to a huge
    // allocation. The picture has to lie inside the coded frame because the conversion reads the
    // planes at its offset.
    if (ok && d.headers == 3 &&
        (d.info.frame_width > kMaxFrameSide || d.info.frame_height > kMaxFrameSide ||
         d.info.pic_x + d.info.pic_width > d.info.frame_width ||
         d.info.pic_y + d.info.pic_height > d.info.frame_height)) {
        log_.Error("Error parsing Theora stream headers; corrupt stream?\n");
        ok = false;
    }
    if (ok && d.headers == 3) d.ctx = d.theora->th_decode_alloc(&d.info, setup);
    // The setup data is needed only to create the context. It is freed on the error paths as well,
    // and a null pointer is accepted.
    d.theora->th_setup_free(setup);
    return ok && d.ctx;
}

// One call consumes packets until one decodes, then writes that picture. Without a context it
// returns true and leaves the target untouched.
bool OggStream::ReadNextFrame(uint32_t* target, int targetWidth, int targetHeight) {
    Decoder& d = *dec_;
    if (!d.ctx) return true;
    const int frameWidth = static_cast<int>(d.info.pic_width);
    const int frameHeight = static_cast<int>(d.info.pic_height);
    if (!target || targetWidth < frameWidth || targetHeight < frameHeight) {
        log_.Error("OggStream::ReadNextFrame: the target (%dx%d) is smaller than the frame (%dx%d).",
                   target ? targetWidth : 0, target ? targetHeight : 0, frameWidth, frameHeight);
        return false;
    }
    for (;;) {
        bool completed = false;
        while (!completed) {
            const int got = d.ogg->ogg_stream_packetout(&d.stream, &d.packet);
            if (got == 0) break;
            if (got < 0) continue;  // a gap in the data: go on with the next packet
            ogg_int64_t granule = 0;
            // A positive result means the previous picture is shown again; it counts as a frame,
            // so the timing of callers that step by GetFps stays right.
            const int r = d.theora->th_decode_packetin(d.ctx, &d.packet, &granule);
            if (r < 0) {
                log_.Error("OggStream::ReadNextFrame: the frame data is damaged (%d).", r);
                return false;
            }
            completed = true;  // a picture, or the previous one again
        }
        if (!completed) {
            // Pages already in the sync layer come first; the file's end is
            // the video's end only when none is left.
            if (FeedPages()) continue;
            // At this point neither a packet nor a page is left, so a cut-off page at the end of
            // the image also ends the video. Otherwise another block is read and the round starts
            // again; a page of 10000 bytes may need several such rounds.
            if (readPos_ >= image_.size()) return false;
            readPage(kBlockSize);
            continue;
        }
        // The planes belong to the decoder and are valid until the next packet goes in, so they
        // are converted at once.
        th_ycbcr_buffer buffer;
        if (d.theora->th_decode_ycbcr_out(d.ctx, buffer) != 0) return false;
        video::YCbCrPicture picture;
        for (int i = 0; i < 3; ++i)
            picture.planes[i] = {buffer[i].width, buffer[i].height, buffer[i].stride, buffer[i].data};
        const video::FrameArea area{static_cast<int>(d.info.pic_x), static_cast<int>(d.info.pic_y), frameWidth,
                                    frameHeight};
        // targetWidth is the row step in pixels: a 640-pixel picture in a 1024-pixel target leaves
        // the last 384 pixels of each row as they were.
        video::ConvertYCbCrToBgra(picture, area, target, targetWidth);
        d.started = true;
        return true;
    }
}

bool OggStream::ReadNextFrame(Bitmap* target) {
    static_assert(sizeof(Rgba) == sizeof(uint32_t), "bitmap pixels are 32 bits");
    // A null bitmap takes the same path as a null target, so it gets the same log line and result.
    if (!target) return ReadNextFrame(nullptr, 0, 0);
    return ReadNextFrame(reinterpret_cast<uint32_t*>(target->GetImage()), target->GetWidth(), target->GetHeight());
}

// image_ stays, so looping a video does not touch the disk or the archives. The headers are parsed
// anew because the decoder needs a fresh context to start from the first frame.
bool OggStream::Rewind() {
    ClearDecoder();
    readPos_ = 0;
    return ParseHeaders();
}

int OggStream::VideoWidth() const { return dec_->ctx ? static_cast<int>(dec_->info.pic_width) : 0; }

int OggStream::VideoHeight() const { return dec_->ctx ? static_cast<int>(dec_->info.pic_height) : 0; }

// The rate is a fraction, such as 30000/1001 for 29.97. The denominator is 0 until headers are
// parsed, which gives 0 here.
float OggStream::GetFps() const {
    const unsigned num = dec_->info.fps_numerator;
    const unsigned den = dec_->info.fps_denominator;
    return den ? static_cast<float>(num) / static_cast<float>(den) : 0.0f;
}
