// The updater's command line: "updateconf=" and its key=value list.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "patchrun/settings.h"

// Reads settings from the input, cuts the same text, and aborts when either result breaks a rule.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string commandLine(reinterpret_cast<const char*>(data), size);
    const patchrun::Settings settings = patchrun::ReadSettings(commandLine);
    if (settings.confirmSeconds < 0 || settings.confirmSeconds > 3600) std::abort();
    // Holds for empty input too, so ReadSettings has to supply a non-empty value itself.
    if (settings.restartApplication.empty() || settings.restartApplication.find(',') != std::string::npos) std::abort();
    if (settings.message.find(',') != std::string::npos) std::abort();
    if (commandLine.find("updateconf") == std::string::npos && (settings.silent || settings.hasMessage)) std::abort();
    const std::string before = patchrun::CutAtUpdateConf(commandLine);
    // A prefix test: a result longer than the command line also compares unequal and aborts.
    if (commandLine.compare(0, before.size(), before) != 0) std::abort();
    return 0;
}
