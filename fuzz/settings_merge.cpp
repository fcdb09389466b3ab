// Arbitrary settings and defaults files merged, then loaded with two
// registered objects and saved. The first byte picks which of the two files
// is stored scrambled (bit 0 the settings, bit 1 the defaults); the rest is
// the settings text, a zero byte and the defaults text. The merge only adds:
// the old settings text stays, in order, inside the merged one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/ndrx.h"
#include "fuzz/tempfolder.h"
#include "lobbykit/config/settings.h"

namespace {

class Prefs : public common::Settings::Serializable {
public:
    explicit Prefs(const char* chunk) : chunk_(chunk) {}
    bool SaveTo(CNDRX& container) override { return ndrx::NewItem(container, "Value", text_) != 0; }
    bool LoadFrom(CNDRX& container) override {
        const char* value = container.FindItem("Value") ? container.GetString(0) : nullptr;
        text_ = value ? value : "";
        return true;
    }
    std::string GetChunkName() override { return chunk_; }

private:
    std::string chunk_;
    std::string text_;
};

void Store(const char* path, std::string text, bool scrambled) {
    if (scrambled) {
        text += "XICRYPTEDFILE";
        xEncrypt(text.data(), text.size());
    }
    fuzzfiles::WriteFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The text as the merge reads it: a file in the scrambled form (also one
// the input happens to give in that form) unscrambled, its marker dropped.
std::string Plain(std::string text) {
    if (xIsCrypt(text.data(), text.size())) {
        xDecrypt(text.data(), text.size());
        text.resize(text.size() - kScrambleMarkerLength);
    }
    return text;
}

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether every byte of part stands in whole, in order.
bool IsSubsequence(const std::string& part, const std::string& whole) {
    size_t at = 0;
    for (char c : whole) {
        if (at < part.size() && part[at] == c) ++at;
    }
    return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("settings-merge-fuzz");
    if (size == 0) return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    const char* zero = static_cast<const char*>(std::memchr(text, '\0', length));
    const std::string settingsText = zero ? std::string(text, zero) : std::string(text, length);
    const std::string defaultsText = zero ? std::string(zero + 1, text + length) : std::string();
    Store("settings.xrs", settingsText, data[0] & 1);
    Store("settings.before", settingsText, data[0] & 1);
    Store("defaults.xrs", defaultsText, data[0] & 2);

    common::Settings settings;
    if (!settings.SettingsFileMerger("settings.xrs", "defaults.xrs")) std::abort();
    const std::string merged = ReadFile("settings.xrs");
    if (!IsSubsequence(Plain(ReadFile("settings.before")), merged)) std::abort();

    Store("settings.xrs", settingsText, data[0] & 1);
    Prefs sound("Sound"), lobby("Lobby");
    settings.Add(&sound);
    settings.Add(&lobby);
    settings.Load("settings.xrs", "defaults.xrs");
    settings.Save();
    settings.Remove(&sound);
    settings.Remove(&lobby);
    return 0;
}
