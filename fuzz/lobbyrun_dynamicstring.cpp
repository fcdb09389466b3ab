// Arbitrary text as the shared string tables (the text form the server's
// answer carries), up to the first "\n@@\n"; each further line (at most 64)
// is resolved as the web page dispatcher resolves a message's address.
// Chains and cycles of identifiers must end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "basekit/resources/stringlist.h"
#include "lobbyrun/tasks/urldispatcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n@@\n");
    ResourceStrings::StringListManager& tables = ResourceStrings::StringListManager::GetSharedInstance();
    tables.Clear();
    tables.FromString(input.substr(0, split));
    if (split == std::string::npos) return 0;
    size_t at = split + 4;
    for (int line = 0; line < 64 && at <= input.size(); ++line) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        lobbyrun::URLDispatcher::GetDynamicString(input.substr(at, end - at));
        at = end + 1;
    }
    return 0;
}
