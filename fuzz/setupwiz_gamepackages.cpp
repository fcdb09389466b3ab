// Arbitrary text as the installer's game-package file: imported as a
// resource file, read into packages and asked for the modules of each
// package and of an unknown one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "basekit/resources/resdata.h"
#include "fuzz/tempfolder.h"
#include "lobbykit/config/languagefiles.h"
#include "setupwiz/presentation/gamepackages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("setupwiz-gamepackages-fuzz");  // includes resolve here
    static const bool language = common::LanguageIsoXrs::Instance().SetLanguageIso("en", false);
    (void)language;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CResData resources;
    resources.Import(text.c_str());
    installer::GamePackages packages;
    packages.Read(resources);
    for (const auto& package : packages.GetPackages()) packages.GetModules(package.GetName(), true);
    packages.GetModules("unknown", true);
    return 0;
}
