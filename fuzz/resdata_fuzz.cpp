// Arbitrary text as a resource file: imported directly, then every value
// of every item read as a flag and a key expression, a colour and a bitmap
// name, and every id as a string; and, split at "\n@@\n" into up to four files of a temporary
// folder (f0.xrs .. f3.xrs), loaded from f0.xrs with its includes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "basekit/foundation/app/stringlist.h"
#include "basekit/gui/resdata.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnterFolder();
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        CResData resources;
        resources.Import(text.c_str());
        ReadAll(resources);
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
    return 0;
}
