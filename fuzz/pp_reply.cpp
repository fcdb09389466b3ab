// Reads arbitrary NDRX text as a player-protection reply; what was read is
// written and must read back the same.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/playerprotection.h"

namespace {

std::string Text(CNDRX& ndrx) {
    long size = 0;
    ndrx.ExportSize(&size);
    std::string text(static_cast<size_t>(size) + 1, '\0');
    if (!ndrx.Export(&text[0], size + 1, &size, false)) __builtin_trap();
    text.resize(static_cast<size_t>(size));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CNDRX reply;
    if (!reply.Import(text.c_str(), -1)) return 0;
    PPSettings settings;
    if (!settings.ReadFromNdrx(reply, true, true, true, true)) return 0;
    CNDRX written;
    if (!settings.WriteToNdrx(written)) return 0;
    PPSettings back;
    if (!back.ReadFromNdrx(written, true, true, true, true)) __builtin_trap();
    CNDRX again;
    if (!back.WriteToNdrx(again)) __builtin_trap();
    // Limits are gathered once per limit type: a type listed twice repeats its limits.
    std::set<unsigned long> ids;
    for (const PPLimitType& t : settings.GetLimitTypes()) ids.insert(t.GetId());
    if (ids.size() == settings.GetLimitTypes().size() && Text(again) != Text(written)) __builtin_trap();
    return 0;
}
