// Speed of TrueType text: glyphs drawn per second through Text and the
// layout of a 2 KB wrapped paragraph, beside FreeType alone rendering the
// same glyphs (FT_Load_Char with FT_LOAD_RENDER).
#include <benchmark/benchmark.h>

#include <string>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/freetype.h"
#include "basekit/fontsystem/truetypefont.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"

namespace {

const char kTrueTypeFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kLine[] = "The quick brown fox jumps over the lazy dog 0123456789";
constexpr int kLineGlyphs = sizeof kLine - 1;

std::string Paragraph() {
    std::string text;
    while (text.size() < 2048) text += "Place your bets on the table before the dealer closes the round. ";
    return text.substr(0, 2048);
}

void BM_TextGlyphs(benchmark::State& state) {
    TrueTypeFont font(16);
    if (!font.Load(kTrueTypeFont, 0)) return state.SkipWithError("DejaVu Sans is not installed");
    Bitmap* bitmap = BitmapManager::Instance().Create(800, 40);
    for (auto _ : state) {
        benchmark::DoNotOptimize(font.Text(bitmap, kLine, 0, 0, 800, 40, nullptr, nullptr, TEXT_NOWORDWRAP));
    }
    state.SetItemsProcessed(state.iterations() * kLineGlyphs);
    BitmapManager::Instance().Destroy(bitmap);
    FontManager::Instance().DetachAll();
}
BENCHMARK(BM_TextGlyphs);

void BM_FreeTypeRenderGlyphs(benchmark::State& state) {
    CFreeType library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, kTrueTypeFont, 0, &face) != 0) return state.SkipWithError("DejaVu Sans is not installed");
    FT_Set_Pixel_Sizes(face, 16, 16);
    for (auto _ : state) {
        for (int i = 0; i < kLineGlyphs; ++i) {
            FT_Load_Char(face, static_cast<unsigned char>(kLine[i]), FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLineGlyphs);
    FT_Done_Face(face);
}
BENCHMARK(BM_FreeTypeRenderGlyphs);

void BM_WrappedParagraphLayout(benchmark::State& state) {
    TrueTypeFont font(14);
    if (!font.Load(kTrueTypeFont, 0)) return state.SkipWithError("DejaVu Sans is not installed");
    const std::string text = Paragraph();
    for (auto _ : state) benchmark::DoNotOptimize(font.GetTextHeight(text.c_str(), 300, 0, 0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    FontManager::Instance().DetachAll();
}
BENCHMARK(BM_WrappedParagraphLayout)->Unit(benchmark::kMillisecond);

} // namespace
