// Arbitrary bytes as a font file held in memory: loaded through the font
// manager, then a short text measured, wrapped and drawn at two sizes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/truetypefont.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"

// Runs the same bytes through two rounds, at font sizes 1 and 13. Each round loads its own heap
// copy under the name "fuzz.ttf", opens a TrueTypeFont by that name and detaches the face at the
// end. Empty input and input above 1 MiB are turned away first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    FontManager& manager = FontManager::Instance();
    for (int fontSize : {1, 13}) {
        char* buffer = new char[size];
        std::memcpy(buffer, data, size);
        SmartPointer<FontManager::Font> face =
            manager.LoadFont(buffer, static_cast<int>(size), "fuzz.ttf", fontSize, 0);
        if (face.IsNull()) {
            // After a failed load the copy is still this function's to free; after a successful
            // one it is not freed here.
            delete[] buffer;
            return 0;
        }
        {
            TrueTypeFont font(fontSize);
            if (font.Load("fuzz.ttf", 0)) {
                // The literal is split because a hex escape takes in every hex digit after it, so
                // the 5 would join \xac.
                const char* text = "Bet \xe2\x82\xac" "5 on red\nAV Wa\ttest";
                font.GetTextWidth(text, 40, 0, 0);
                font.GetTextHeight(text, 40, 0, 0);
                std::string copy = text;
                std::vector<std::string> lines;
                font.DoLineBreak(copy, lines, 30);
                Bitmap* bitmap = BitmapManager::Instance().Create(48, 32);
                font.Text(bitmap, text, 2, 2, 44, 28, nullptr, nullptr, 0);
                font.Text(bitmap, text, -3, -3, 48, 32, nullptr, nullptr, TEXT_NOWORDWRAP | TEXT_RIGHTJUSTIFY);
                BitmapManager::Instance().Destroy(bitmap);
            }
        }
        manager.Detach(face);
    }
    return 0;
}
