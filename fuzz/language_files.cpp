// Arbitrary text as the languages file and as the chosen-language file,
// read by fresh readers; the chosen language is then written scrambled and
// read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/tempfolder.h"
#include "lobbykit/config/languagefiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("language-files-fuzz");
    static const bool folder = std::filesystem::create_directories("xrs") || true;
    (void)folder;
    fuzzfiles::WriteFile(common::LanguagesXrs::kFileName, data, size);
    fuzzfiles::WriteFile(common::LanguageIsoXrs::kFileName, data, size);

    common::LanguagesXrs languages;
    // The first name of a code comes first in byte order and has that code.
    for (const std::string& name : languages.GetLanguages()) {
        const std::string code = languages.GetIsoLanguage(name);
        const std::string first = languages.GetLanguage(code);
        if (first > name || languages.GetIsoLanguage(first) != code) std::abort();
    }
    common::LanguageIsoXrs iso;
    const std::string code = iso.GetLanguageIso();
    if (!code.empty() && iso.SetLanguageIso(code, true)) {
        common::LanguageIsoXrs again;
        if (again.GetLanguageIso() != code) std::abort();
    }
    return 0;
}
