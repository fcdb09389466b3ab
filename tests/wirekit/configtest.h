#pragma once
// Helpers of the configuration store tests: files written into the test's
// own working folder and read through a configuration file object.
#include <memory>
#include <string>

#include "tests/support/testenv.h"
#include "wirekit/config/config.h"

namespace configtest {

// True when the call raises the store error.
template <typename F>
bool StoreError(F&& call) {
    try {
        call();
    } catch (const std::string& e) {
        return e.empty();
    }
    return false;
}

// Loads "./<name>.cfg" written with the text; the store error propagates.
inline std::unique_ptr<zr2::config::CConfigFile> Load(const std::string& text, const std::string& name = "t") {
    testenv::WriteFile(name + ".cfg", text);
    auto file = std::make_unique<zr2::config::CConfigFile>();
    file->Load(name);
    return file;
}

inline zr2::config::CChunk& Main(zr2::config::CConfigFile& file) {
    return dynamic_cast<zr2::config::CChunk&>(*file.GetMainChunk());
}

// The printed form of a file's entries.
inline std::string Printed(const std::string& text) {
    auto file = Load(text);
    std::string out;
    Main(*file).Print(out);
    return out;
}

} // namespace configtest
