// Milliseconds per 800 x 600 frame: the Ogg Theora reader (decoding and
// conversion into 32-bit pixels) beside libtheora decoding the same stream alone.
#include <benchmark/benchmark.h>

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <vector>

#include "basekit/video/oggstream.h"
#include "bench/theoravideo.h"

namespace {

const std::vector<unsigned char>& Video() { return bench::TheoraVideo(); }

void BM_OggStreamFrame(benchmark::State& state) {
    OggStream s;
    s.LoadMediaImage(Video().data(), Video().size(), "bench.ogv");
    std::vector<uint32_t> px(800 * 600);
    for (auto _ : state) {
        if (!s.ReadNextFrame(px.data(), 800, 600)) {
            s.Rewind();
            s.ReadNextFrame(px.data(), 800, 600);
        }
        benchmark::DoNotOptimize(px.data());
    }
}
BENCHMARK(BM_OggStreamFrame)->Unit(benchmark::kMillisecond);

// libtheora alone: the same packets decoded, no conversion.
void BM_TheoraDecodeOnly(benchmark::State& state) {
    const std::vector<unsigned char>& ogg = Video();
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buf = ogg_sync_buffer(&sync, static_cast<long>(ogg.size()));
    std::copy(ogg.begin(), ogg.end(), buf);
    ogg_sync_wrote(&sync, static_cast<long>(ogg.size()));
    ogg_page page;
    ogg_stream_state os;
    bool init = false;
    std::vector<ogg_packet> packets;
    std::vector<std::vector<unsigned char>> bodies;
    while (ogg_sync_pageout(&sync, &page) > 0) {
        if (!init) {
            ogg_stream_init(&os, ogg_page_serialno(&page));
            init = true;
        }
        ogg_stream_pagein(&os, &page);
        ogg_packet op;
        while (ogg_stream_packetout(&os, &op) > 0) {
            bodies.emplace_back(op.packet, op.packet + op.bytes);
            packets.push_back(op);
        }
    }
    for (size_t i = 0; i < packets.size(); ++i) packets[i].packet = bodies[i].data();
    th_info info;
    th_comment tc;
    th_setup_info* setup = nullptr;
    th_info_init(&info);
    th_comment_init(&tc);
    for (size_t i = 0; i < 3; ++i) th_decode_headerin(&info, &tc, &setup, &packets[i]);
    th_dec_ctx* dec = th_decode_alloc(&info, setup);
    size_t next = 3;
    for (auto _ : state) {
        if (next == packets.size()) {
            th_decode_free(dec);
            dec = th_decode_alloc(&info, setup);
            next = 3;
        }
        ogg_int64_t gp;
        th_decode_packetin(dec, &packets[next++], &gp);
        th_ycbcr_buffer ycbcr;
        th_decode_ycbcr_out(dec, ycbcr);
        benchmark::DoNotOptimize(ycbcr[0].data);
    }
    th_decode_free(dec);
    th_setup_free(setup);
    th_comment_clear(&tc);
    th_info_clear(&info);
    ogg_stream_clear(&os);
    ogg_sync_clear(&sync);
}
BENCHMARK(BM_TheoraDecodeOnly)->Unit(benchmark::kMillisecond);

} // namespace
