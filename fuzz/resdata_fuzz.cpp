// Arbitrary text as a resource file: imported directly, then every value
// of every item read as a flag and a key expression, a colour and a bitmap
// name, and every id as a string, and every item of the chunk "Data" made
// a bitmap font (printed when it loads); and, split at "\n@@\n" into up to four files of a temporary
// folder (f0.xrs .. f3.xrs), loaded from f0.xrs with its includes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "basekit/fontsystem/bitmapfont.h"
#include "basekit/resources/stringlist.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/bitmapmanager.h"
#include "fuzz/tempfolder.h"

namespace {

void EnterFolder() { fuzzfiles::EnterTempFolder("resdata-fuzz"); }

void WriteFile(const std::string& name, const std::string& content) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f || std::fwrite(content.data(), 1, content.size(), f) != content.size() || std::fclose(f) != 0) {
        std::abort();
    }
}

// Reads what the database offers after a load.
void ReadAll(CResData& resources) {
    resources.MainChunk();
    for (long more = resources.FirstItem(); more; more = resources.NextItem(1)) {
        for (long i = 0; i <= resources.GetNumStrings(); ++i) {
            long flags = 0;
            SpecialKey key = XKEY_NONE;
            resources.GetResFlags(i, &flags);
            resources.GetHotkey(i, &key);
            TRGBA colour;
            resources.GetColor(i, &colour);
            resources.GetBitmap(i, nullptr, nullptr);
            long id = 0;
            if (resources.GetLong(i, &id)) {
                resources.GetResString(id, "none");
                resources.GetSecondResString(id);
                resources.GetResName(id);
            }
        }
        if (const char* keyword = resources.GetKeyword()) {
            long id = 0;
            resources.GetResId(keyword, &id);
            resources.GetResString(keyword, nullptr);
        }
    }
}

// An 8 x 8 image for the bitmap fonts: a 24-bit BMP of one colour.
void WriteFontImage() {
    std::string bmp = {'B', 'M'};
    auto put = [&bmp](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(54 + 192, 4), put(0, 4), put(54, 4);
    put(40, 4), put(8, 4), put(8, 4), put(1, 2), put(24, 2), put(0, 4), put(192, 4), put(2835, 4), put(2835, 4);
    put(0, 4), put(0, 4);
    bmp.append(192, '\x7f');
    WriteFile("font.bmp", bmp);
}

// Each item of "Data" as a bitmap font (its image may be "font.bmp"),
// printed in two rows when it loads.
void CreateBitmapFonts(CResData& resources) {
    std::vector<std::string> names;
    if (!resources.EnterDataChunk()) return;
    for (long more = resources.FirstItem(); more && names.size() < 16; more = resources.NextItem(0)) {
        if (const char* keyword = resources.GetKeyword()) names.emplace_back(keyword);
    }
    Bitmap* target = BitmapManager::Instance().Create(24, 12);
    for (const std::string& name : names) {
        CBitmapFont font;
        if (!font.Create(name.c_str(), &resources, 2)) continue;
        const platform::POINT at{-3, 2};
        font.Print(target, &at, 20, 1, "0123 AB\nxyz\n", 1);
    }
    BitmapManager::Instance().Destroy(target);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    EnterFolder();
    static const bool imageWritten = (WriteFontImage(), true);
    (void)imageWritten;
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        CResData resources;
        resources.Import(text.c_str());
        ReadAll(resources);
        CreateBitmapFonts(resources);
    }

    size_t begin = 0;
    for (int i = 0; i < 4; ++i) {
        size_t end = i == 3 ? std::string::npos : text.find("\n@@\n", begin);
        const std::string name = "f" + std::to_string(i) + ".xrs";
        if (begin == std::string::npos) {
            std::remove(name.c_str());
            continue;
        }
        WriteFile(name, text.substr(begin, end == std::string::npos ? end : end - begin));
        begin = end == std::string::npos ? end : end + 4;
    }
    CResData resources;
    resources.Load("f0.xrs");
    ReadAll(resources);
    CreateBitmapFonts(resources);
    return 0;
}
