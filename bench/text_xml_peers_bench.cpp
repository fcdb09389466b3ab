// Text, video and XML beside the libraries a person would otherwise use, in
// one process, round by round in turn (bench/side_by_side.h): "time_ratio"
// is our time over the peer's (above 1: we are slower).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_ttf.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <string>
#include <vector>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/truetypefont.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "basekit/video/oggstream.h"
#include "bench/theoravideo.h"
#include "bench/side_by_side.h"
#include "xml/expatparser.h"
#include "xml/xmldocreader.h"
#include "xml/xmlnode.h"

namespace {

// Ours beside the peer; adds the ratio of the times.
template <typename Ours, typename Peer>
void Compare(benchmark::State& state, size_t bytes, Ours&& ours, Peer&& peer) {
    bench::SideBySide(state, bytes, ours, peer);
    // The ratio is turned over, so a "ratio" of 0.5 becomes a time_ratio of 2: we take twice as
    // long. Testing count first keeps operator[] from adding an empty counter to the report, and
    // the zero test keeps the division defined.
    if (state.counters.count("ratio") && state.counters["ratio"] > 0)
        state.counters["time_ratio"] = 1.0 / state.counters["ratio"];
}

// --- A screen of text: 56 lines of 160 glyphs, DejaVu Sans 16 px, each line
// drawn alone and blitted onto a 1920 x 1080 screen. ---

const char kScreenFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// With a line height of 19 the 56 lines take 1064 of the screen's 1080 rows; a 57th would need
// 1083.
constexpr int kScreenLineCount = 56;
constexpr int kScreenLineGlyphs = 160;
constexpr int kLineHeight = 19;

std::vector<std::string> ScreenLines() {
    const std::string words =
        "Place your bets on the table before the dealer closes the round; Jackpot 1,250,000.00 EUR! "
        "The quick brown fox jumps over the lazy dog 0123456789 (Roulette, Blackjack, Poker) ";
    std::vector<std::string> lines;
    for (int i = 0; i < kScreenLineCount; ++i) {
        std::string line;
        for (size_t k = static_cast<size_t>(i) * 7; line.size() < kScreenLineGlyphs; ++k)
            line += words[k % words.size()];
        lines.push_back(line);
    }
    return lines;
}

void BM_TextScreenVsSdlTtf(benchmark::State& state) {
    const std::vector<std::string> lines = ScreenLines();
    TrueTypeFont ours(16);
    if (!ours.Load(kScreenFont, 0)) return state.SkipWithError("DejaVu Sans is not installed");
    if (TTF_Init() != 0) return state.SkipWithError("SDL2_ttf does not start");
    TTF_Font* peer = TTF_OpenFont(kScreenFont, 16);
    if (!peer) return state.SkipWithError("SDL2_ttf cannot open DejaVu Sans");
    BitmapManager& bitmaps = BitmapManager::Instance();
    Bitmap* screen = bitmaps.Create(1920, 1080);
    Bitmap* line = bitmaps.Create(1920, kLineHeight);
    SDL_Surface* peerScreen = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_ARGB8888);
    Render& render = Render::Instance();
    const SDL_Color white = {255, 255, 255, 255};
    Compare(
        state, size_t{kScreenLineCount} * kScreenLineGlyphs,
        [&] {
            // As the peer's surface, only the text's width is cleared and blitted.
            for (int i = 0; i < kScreenLineCount; ++i) {
                const char* text = lines[static_cast<size_t>(i)].c_str();
                const int width = ours.GetTextWidth(text, 1920, 0, 0);
                // One bitmap serves all the lines, so it goes back to transparent first; otherwise
                // glyphs of the line before would remain under the new ones.
                line->FillRect({0, 0, width, kLineHeight}, Rgba(0, 0, 0, 0));
                ours.Text(line, text, 0, 0, 1920, kLineHeight, nullptr, nullptr, TEXT_NOWORDWRAP);
                render.Blit(line, screen, 0, i * kLineHeight, 0, 0, width, kLineHeight, 255);
            }
            benchmark::DoNotOptimize(screen->GetImage());
        },
        [&] {
            for (int i = 0; i < kScreenLineCount; ++i) {
                // SDL_ttf returns a new surface for every line, so the peer's time includes
                // allocating and freeing it.
                SDL_Surface* text = TTF_RenderUTF8_Blended(peer, lines[static_cast<size_t>(i)].c_str(), white);
                // SDL reads only x and y of this rectangle and writes the clipped result back into
                // it, hence a new one for each line.
                SDL_Rect at = {0, i * kLineHeight, 0, 0};
                SDL_BlitSurface(text, nullptr, peerScreen, &at);
                SDL_FreeSurface(text);
            }
            benchmark::DoNotOptimize(peerScreen->pixels);
        });
    SDL_FreeSurface(peerScreen);
    bitmaps.Destroy(line);
    bitmaps.Destroy(screen);
    // The font has to be closed before TTF_Quit shuts the library down.
    TTF_CloseFont(peer);
    TTF_Quit();
    FontManager::Instance().DetachAll();
}
BENCHMARK(BM_TextScreenVsSdlTtf)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- One 800 x 600 Theora frame decoded and converted to 32-bit pixels:
// the Ogg reader beside libtheora and SDL_ConvertPixels (IYUV to ARGB8888;
// the planes are first packed one after the other, as SDL wants them). ---

const std::vector<unsigned char>& TheoraStream() { return bench::TheoraVideo(); }

// The stream's packets, bodies copied out of the pages.
struct Packets {
    // The two vectors run in parallel: packets[i].packet points into bodies[i], so the bodies must
    // stay unchanged for as long as the packets are used.
    std::vector<ogg_packet> packets;
    std::vector<std::vector<unsigned char>> bodies;
    explicit Packets(const std::vector<unsigned char>& ogg) {
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        // The whole stream goes into libogg in one piece; ogg_sync_wrote then tells it how many
        // bytes of the buffer are filled.
        char* buffer = ogg_sync_buffer(&sync, static_cast<long>(ogg.size()));
        std::copy(ogg.begin(), ogg.end(), buffer);
        ogg_sync_wrote(&sync, static_cast<long>(ogg.size()));
        ogg_page page;
        ogg_stream_state stream;
        bool started = false;
        while (ogg_sync_pageout(&sync, &page) > 0) {
            // The stream state needs the serial number, which is known only once the first page is
            // out.
            if (!started) ogg_stream_init(&stream, ogg_page_serialno(&page));
            started = true;
            ogg_stream_pagein(&stream, &page);
            ogg_packet packet;
            while (ogg_stream_packetout(&stream, &packet) > 0) {
                // The packet's data lies in libogg's own memory, which later calls may reuse, so
                // the bytes are copied at once.
                bodies.emplace_back(packet.packet, packet.packet + packet.bytes);
                packets.push_back(packet);
            }
        }
        // Until here the packets still point at libogg's memory. They are redirected once bodies
        // has stopped growing and before the clear calls release that memory.
        for (size_t i = 0; i < packets.size(); ++i) packets[i].packet = bodies[i].data();
        if (started) ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
    }
};

void BM_TheoraFrameVsSdlConvert(benchmark::State& state) {
    OggStream ours;
    ours.LoadMediaImage(TheoraStream().data(), TheoraStream().size(), "bench.ogv");
    std::vector<uint32_t> oursPixels(800 * 600);
    Packets stream(TheoraStream());
    th_info info;
    th_comment comment;
    th_setup_info* setup = nullptr;
    th_info_init(&info);
    th_comment_init(&comment);
    // A Theora stream opens with three header packets: identification, comment and setup. They
    // fill info and setup, which the decoder is made from.
    for (size_t i = 0; i < 3 && i < stream.packets.size(); ++i)
        th_decode_headerin(&info, &comment, &setup, &stream.packets[i]);
    th_dec_ctx* decoder = th_decode_alloc(&info, setup);
    if (!decoder) return state.SkipWithError("libtheora does not take the stream");
    // Index 3 is the first packet after the headers, and so the first frame.
    size_t next = 3;
    // Room for 4:2:0 planes: 800 * 600 luma bytes and twice 400 * 300 chroma bytes, 720000 in all.
    std::vector<unsigned char> iyuv(800 * 600 * 3 / 2);
    std::vector<uint32_t> peerPixels(800 * 600);
    Compare(
        state, oursPixels.size() * 4,
        [&] {
            // A failed read is taken as the end of the video: rewind and read again, so that the
            // round still yields a frame. The rewind counts in our time.
            if (!ours.ReadNextFrame(oursPixels.data(), 800, 600)) {
                ours.Rewind();
                ours.ReadNextFrame(oursPixels.data(), 800, 600);
            }
            benchmark::DoNotOptimize(oursPixels.data());
        },
        [&] {
            // After the last packet the peer starts over with a new decoder at the first frame,
            // its counterpart of our rewind. This is why info and setup are kept until the
            // benchmark ends.
            if (next == stream.packets.size()) {
                th_decode_free(decoder);
                decoder = th_decode_alloc(&info, setup);
                next = 3;
            }
            ogg_int64_t granule = 0;
            th_decode_packetin(decoder, &stream.packets[next++], &granule);
            th_ycbcr_buffer planes;
            // The planes are views into the decoder's memory, not copies, so they are packed
            // before the next packet goes in.
            th_decode_ycbcr_out(decoder, planes);
            unsigned char* to = iyuv.data();
            for (int p = 0; p < 3; ++p) {
                // Plane 0 is luma at full size; planes 1 and 2 are chroma, halved both ways.
                const int width = p ? 400 : 800;
                const int height = p ? 300 : 600;
                // The coded frame is taller than the picture, so copying starts at the picture's
                // first row. Chroma has half the rows: an offset of 8 in luma is 4 there.
                const int top = static_cast<int>(info.pic_y) >> (p ? 1 : 0);
                // Rows are copied one at a time because a plane's stride may differ from its
                // visible width, while the packed planes have no gaps.
                for (int row = 0; row < height; ++row, to += width)
                    std::memcpy(to, planes[p].data + static_cast<long>(top + row) * planes[p].stride, width);
            }
            // The source pitch of 800 is that of the luma plane; SDL works out the chroma pitch of
            // 400 itself.
            SDL_ConvertPixels(800, 600, SDL_PIXELFORMAT_IYUV, iyuv.data(), 800, SDL_PIXELFORMAT_ARGB8888,
                              peerPixels.data(), 800 * 4);
            benchmark::DoNotOptimize(peerPixels.data());
        });
    th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
}
BENCHMARK(BM_TheoraFrameVsSdlConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- XML: a 4 MB table list read into a tree and written back, beside
// libxml2's tree (xmlReadMemory) and its writer (xmlDocDumpMemory). ---

const std::string& TableList() {
    // Built on the first call and kept, so the read and write benchmarks work on the same text and
    // its making stays outside their timed parts.
    static const std::string text = [] {
        std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<APPMODLobby.TableList>\n <tables>\n";
        // The size is tested before a table is added, so the text ends with a whole table,
        // slightly over 4 MiB.
        for (int i = 0; t.size() < 4u * 1024 * 1024; ++i) {
            const std::string n = std::to_string(i);
            t += "  <table id=\"" + n + "\" type=\"cash\" game=\"holdem\">\n   <name>Table " + n +
                 " &amp; friends \xE2\x82\xAC</name>\n   <limit>10/20</limit>\n   <players>" +
                 std::to_string(i % 10) + "</players>\n   <seats>9</seats>\n  </table>\n";
        }
        return t + " </tables>\n</APPMODLobby.TableList>";
    }();
    return text;
}

void BM_XmlReadVsLibxml2(benchmark::State& state) {
    const std::string& text = TableList();
    zr::xml::ExpatParser parser;
    // The first trees of a process also pay for the heap growing to hold
    // them; the runs measure a warm heap.
    delete zr::xml::ReadXmlDoc(text.data(), text.size(), &parser);
    // The encoding argument is null, so libxml2 follows the XML declaration in the text. The size
    // goes in as an int, which limits how large a document can be.
    xmlFreeDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0));
    Compare(
        state, text.size(),
        [&] {
            // The tree is freed when the lambda ends, as the peer's is by xmlFreeDoc, so both
            // times cover building and releasing.
            std::unique_ptr<zr::xml::XmlNode> root(zr::xml::ReadXmlDoc(text.data(), text.size(), &parser));
            benchmark::DoNotOptimize(root.get());
        },
        [&] {
            xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
            benchmark::DoNotOptimize(doc);
            xmlFreeDoc(doc);
        });
}
BENCHMARK(BM_XmlReadVsLibxml2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// WriteDoc beside xmlDocDumpMemory, each on its own tree of the text.
void WriteVsLibxml2(benchmark::State& state, const std::string& text) {
    zr::xml::ExpatParser parser;
    std::unique_ptr<zr::xml::XmlNode> root(zr::xml::ReadXmlDoc(text.data(), text.size(), &parser));
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    // Either parse may have failed alone; xmlFreeDoc accepts null, and the unique_ptr frees our
    // tree.
    if (!root || !doc) {
        xmlFreeDoc(doc);
        return state.SkipWithError("the document does not parse");
    }
    // Both trees are built before this point, so only the writing is timed. The byte count is that
    // of the source text, not of what each writer puts out.
    Compare(
        state, text.size(),
        [&] {
            std::string written = root->WriteDoc();
            benchmark::DoNotOptimize(written.data());
        },
        [&] {
            xmlChar* written = nullptr;
            int size = 0;
            // libxml2 allocates the output and leaves it to the caller, who must release it with
            // xmlFree. Our string is likewise freed within its own lambda.
            xmlDocDumpMemory(doc, &written, &size);
            benchmark::DoNotOptimize(written);
            xmlFree(written);
        });
    xmlFreeDoc(doc);
}

void BM_XmlWriteVsLibxml2(benchmark::State& state) { WriteVsLibxml2(state, TableList()); }
BENCHMARK(BM_XmlWriteVsLibxml2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// A rich document of about 21 MB: three namespaces (a default one),
// elements with several attributes, namespaced ones among them, attribute
// values and text with characters that need escaping, text in several
// scripts, CDATA sections, comments, and groups nested twelve deep.
const std::string& RichDocument() {
    static const std::string text = [] {
        // The text is UTF-8 spelled as bytes, with its entities already escaped. A hex escape
        // swallows any hex digits after it, so a letter from a to f directly behind one would need
        // the literal split there.
        const std::string words =
            "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m &amp; S\xC3\xB8ren won 1 250,00 \xE2\x82\xAC &lt; "
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 "
            "\xE5\xA4\xA7\xE5\xA5\x96 \xE3\x81\x8A\xE3\x82\x81\xE3\x81\xA7\xE3\x81\xA8\xE3\x81\x86 "
            "&quot;Royal Flush&quot; \xCE\xB1\xCE\xB2\xCE\xB3 &gt; the dealer&apos;s hand. ";
        std::string t =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<c:report xmlns:c=\"urn:casino:report\" xmlns=\"urn:casino:default\" "
            "xmlns:x=\"http://www.w3.org/1999/xlink\" c:version=\"2\">\n";
        // The limit is checked between sections, so the last one is always complete and the
        // document ends a little above 21,000,000 bytes.
        for (int i = 0; t.size() < 21u * 1000 * 1000; ++i) {
            const std::string n = std::to_string(i);
            t += " <!-- section " + n + " -->\n <c:section id=\"s" + n +
                 "\" title=\"Poker &amp; Blackjack &lt;live&gt; &quot;" + n + "&quot;\" c:kind=\"round\">\n";
            std::string indent = "  ";
            // The indent grows by one space per group, from 2 to 14 after the twelve levels, and
            // the entries are written at that depth.
            for (int depth = 0; depth < 12; ++depth, indent += ' ') {
                t += indent + "<group level=\"" + std::to_string(depth) + "\" c:open=\"yes\" name=\"g" + n + "\">\n";
            }
            for (int e = 0; e < 4; ++e) {
                const std::string id = n + "." + std::to_string(e);
                t += indent + "<entry c:seq=\"" + id + "\" note=\"&apos;big&apos; win for J\xC3\xBCrgen &amp; co\" " +
                     "c:table=\"T" + n + "\" seat=\"" + std::to_string(e) + "\" x:role=\"player\">\n";
                t += indent + " <player x:href=\"https://casino.example/p?id=" + id +
                     "&amp;tab=history\" c:rank=\"" + std::to_string(e + 1) + "\">" + words + std::to_string(e) + " " + words +
                     "</player>\n";
                // Inside CDATA the <, && and > stand unescaped; the rule's text must not contain
                // the closing mark ]]> itself.
                t += indent + " <rule><![CDATA[if (bet < limit && seat > 0) { pay(\"2 > 1\", 'x'); } // " + id +
                     "]]></rule>\n";
                t += indent + " <!-- paid at " + id + " -->\n";
                t += indent + " <amount currency=\"\xE2\x82\xAC\" c:round=\"" + id +
                     "\">1 250,00 \xE2\x82\xAC &lt; 2 000,00 \xE2\x82\xAC</amount>\n";
                t += indent + "</entry>\n";
            }
            // Closing runs the opening loop backwards, dropping a space before each tag: the
            // innermost group closes at 13 spaces, where it opened, and the outermost at 2.
            for (int depth = 11; depth >= 0; --depth) {
                indent.pop_back();
                t += indent + "</group>\n";
            }
            t += " </c:section>\n";
        }
        return t + "</c:report>";
    }();
    return text;
}

// The document is made here as the argument, before WriteVsLibxml2 starts, so building it is not
// timed.
void BM_XmlWriteRichVsLibxml2(benchmark::State& state) { WriteVsLibxml2(state, RichDocument()); }
BENCHMARK(BM_XmlWriteRichVsLibxml2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
