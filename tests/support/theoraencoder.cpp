/*
 * Encodes a described video with libtheora and wraps the packets in Ogg pages, all in memory. The
 * headers go out first, on pages of their own, then each frame is filled plane by plane, encoded
 * and paged. AppendPages is the one way bytes reach the result, so the order of its calls is the
 * order of the pages in the file.
 */
#include "tests/support/theoraencoder.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <cstring>

namespace testenv {
namespace {

// Without flush, libogg hands out a page only once enough data has gathered; with flush it also
// gives up a part-filled one. The page points into the stream's own memory, so its bytes are
// copied before the next call.
void AppendPages(ogg_stream_state& os, std::vector<unsigned char>& out, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
}

} // namespace

std::vector<unsigned char> EncodeTheora(const TheoraVideo& v) {
    th_info info;
    th_info_init(&info);
    info.frame_width = v.frameWidth;
    info.frame_height = v.frameHeight;
    info.pic_width = v.picWidth;
    info.pic_height = v.picHeight;
    info.pic_x = v.picX;
    info.pic_y = v.picY;
    info.colorspace = static_cast<th_colorspace>(v.colourSpace);
    info.pixel_fmt = static_cast<th_pixel_fmt>(v.pixelFormat);
    info.fps_numerator = v.fpsNumerator;
    info.fps_denominator = v.fpsDenominator;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    // 63 is the top of libtheora's quality scale, and a target bitrate of 0 lets the quality
    // decide, which keeps decoded samples close to the given ones.
    info.quality = 63;
    info.target_bitrate = 0;
    // The shift bounds the keyframe distance at 1 << 6 = 64 frames, so a larger keyframeEvery has
    // no further effect.
    info.keyframe_granule_shift = 6;
    th_enc_ctx* enc = th_encode_alloc(&info);
    std::vector<unsigned char> out;
    if (!enc) {
        th_info_clear(&info);
        return out;
    }
    // The control call writes the distance it really set back into its buffer, hence the copy.
    int kf = v.keyframeEvery;
    th_encode_ctl(enc, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &kf, sizeof kf);

    ogg_stream_state other;
    if (v.otherStreamFirst) {
        // Each logical stream needs its own serial number, and Ogg wants the beginning pages of
        // all streams ahead of any other page, so this one is flushed at once.
        ogg_stream_init(&other, 0x0badf00d);
        static unsigned char header[] = "\x01notvideo header packet";
        ogg_packet op{};
        op.packet = header;
        op.bytes = sizeof header - 1;
        op.b_o_s = 1;
        ogg_stream_packetin(&other, &op);
        AppendPages(other, out, true);
    }

    ogg_stream_state os;
    ogg_stream_init(&os, 0x1234abcd);
    th_comment tc;
    th_comment_init(&tc);
    for (const std::string& c : v.comments) th_comment_add(&tc, const_cast<char*>(c.c_str()));
    ogg_packet op;
    bool first = true;
    while (th_encode_flushheader(enc, &tc, &op) > 0) {
        ogg_stream_packetin(&os, &op);
        if (first) AppendPages(os, out, true);  // the beginning page stands alone
        first = false;
    }
    // The flush ends the header pages here, so that the first frame starts on a fresh page.
    AppendPages(os, out, true);
    th_comment_clear(&tc);

    // A 64 x 48 frame has chroma planes of 32 x 24 in 4:2:0, 32 x 48 in 4:2:2 and 64 x 48 in
    // 4:4:4.
    const int chromaW = v.pixelFormat == TH_PF_444 ? v.frameWidth : v.frameWidth / 2;
    const int chromaH = v.pixelFormat == TH_PF_420 ? v.frameHeight / 2 : v.frameHeight;
    std::vector<unsigned char> planes[3];
    const int frames = v.painter ? v.painterFrames : static_cast<int>(v.frames.size());
    for (int f = 0; f < frames; ++f) {
        th_ycbcr_buffer buf;
        for (int p = 0; p < 3; ++p) {
            const int w = p ? chromaW : v.frameWidth;
            const int h = p ? chromaH : v.frameHeight;
            planes[p].assign(static_cast<size_t>(w) * h, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    unsigned char s;
                    if (v.painter) {
                        s = v.painter(f, p, x, y);
                    } else {
                        const SolidColour& c = v.frames[f];
                        s = p == 0 ? c.y : (p == 1 ? c.cb : c.cr);
                    }
                    planes[p][static_cast<size_t>(y) * w + x] = s;
                }
            buf[p].width = w;
            buf[p].height = h;
            buf[p].stride = w;
            buf[p].data = planes[p].data();
        }
        th_encode_ycbcr_in(enc, buf);
        // The flag on the last frame makes the encoder mark its final packet as the end of the
        // stream.
        while (th_encode_packetout(enc, f + 1 == frames, &op) > 0) {
            ogg_stream_packetin(&os, &op);
            AppendPages(os, out, false);
        }
    }
    AppendPages(os, out, true);
    ogg_stream_clear(&os);
    if (v.otherStreamFirst) ogg_stream_clear(&other);
    th_encode_free(enc);
    th_info_clear(&info);
    return out;
}

} // namespace testenv
