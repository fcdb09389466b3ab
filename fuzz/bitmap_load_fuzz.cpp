// Image files as the program reaches them: a resource file names the
// bitmap "pic.<ext>" in its "Bitmaps" chunk, and the bitmap manager finds it
// on disk (plain or scrambled), in a module archive or, for the language
// "de", in a language archive. The first byte picks the extension, the
// second where the file lies; the rest is the file. The size caps are
// lowered for the run: whatever loads must keep to them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "basekit/resources/virtualfilemanager.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/bitmap.h"
#include "fuzz/tempfolder.h"
#include "platform/image.h"

namespace {

constexpr int kMaxSide = 2048;
constexpr uint64_t kMaxBytes = 4u << 20;

const char* const kExtensions[] = {"png", "jpg", "JPEG", "gif", "bmp", "tga", "ico", "tif"};

enum Origin { kDisk, kScrambled, kModule, kLanguage, kOrigins };

void Enter() {
    fuzzfiles::EnterTempFolder("bitmap-load-fuzz");
    platform::SetImageLimits(kMaxSide, kMaxBytes);
}

// An archive of one entry, the file "image" under the given name.
void Pack(const char* archive, const std::string& name) {
    CArchive pack;
    if (!pack.OpenNew(archive) || !pack.AddFile("image", name.c_str(), 0, 0)) std::abort();
    pack.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    static const bool entered = (Enter(), true);
    (void)entered;
    if (size < 2) return 0;
    const std::string name = std::string("pic.") + kExtensions[data[0] % 8];
    const int origin = data[1] % kOrigins;
    fuzzfiles::WriteFile("image", data + 2, size - 2);
    auto& archives = VirtualFileManager::Instance();
    if (origin == kDisk || origin == kScrambled) {
        if (std::rename("image", name.c_str()) != 0) std::abort();
        if (origin == kScrambled && !xCryptFile(name.c_str())) std::abort();
    } else if (origin == kModule) {
        Pack("module.wpk", name);
        if (!archives.OpenArchive("module.wpk", false)) std::abort();
    } else {
        Pack("lang.wpk", "language/_de/" + name);
        if (!archives.OpenArchive("lang.wpk", true)) std::abort();
        LanguageHandler::Instance().SetCurrentLanguage("de");
    }

    {
        CResData resources;
        const std::string text = "{ = Bitmaps\n Pic = " + name + ", 0, 0, -1, -1\n}\n";
        if (resources.Import(text.c_str())) {
            long x = 0, y = 0;
            const BitmapClip* clip = resources.GetBm("Pic", &x, &y);
            const Bitmap* bitmap = clip ? clip->GetSource() : nullptr;
            if (bitmap && (bitmap->GetWidth() > kMaxSide || bitmap->GetHeight() > kMaxSide ||
                           static_cast<uint64_t>(bitmap->GetByteSize()) > kMaxBytes)) {
                std::abort();
            }
        }
    }

    if (origin == kModule) archives.CloseArchive("module.wpk");
    if (origin == kLanguage) {
        archives.CloseArchive("lang.wpk");
        LanguageHandler::Instance().SetCurrentLanguage("");
    }
    std::remove(name.c_str());
    std::remove("image");
    return 0;
}
