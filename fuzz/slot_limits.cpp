// Arbitrary item lists received as slot limits. A list that reads is sent
// again, read back and sent once more: both sent lists must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/slot/slotlimits.h"
#include "tests/support/threadrecord.h"

namespace {

struct Process {
    Process() { EnsureThreadRecord(); }
};

bool Sent(CSlotLimits& limits, std::string& text) {
    CNDRX items;
    return limits.Send(&items) && items.ExportText(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Process process;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CNDRX items;
    if (!items.Import(text.c_str(), static_cast<long>(text.size()))) return 0;
    items.RestartMode(0);
    CSlotLimits received("x");
    if (!received.Recieve(&items)) return 0;

    std::string first, second;
    CNDRX again;
    CSlotLimits copy("y");
    if (!Sent(received, first) || !again.Import(first.c_str(), static_cast<long>(first.size()))) std::abort();
    again.RestartMode(0);
    if (!copy.Recieve(&again) || !Sent(copy, second) || first != second) std::abort();
    return 0;
}
