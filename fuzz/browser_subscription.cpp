// Page event subscriptions against arbitrary addresses and posted data:
// pages choose both. The input is split at NUL bytes into the three
// patterns, the address and the posted elements.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "basekit/gui/controls/browser/subscription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    parts.resize(std::max<size_t>(parts.size(), 4));
    browser::Subscription s{parts[0], parts[1], parts[2], "Page.Event"};
    const std::vector<std::string> posted(parts.begin() + 4, parts.end());
    const bool withPosted = s.Matches(parts[3], &posted);
    const bool urlOnly = s.Matches(parts[3], nullptr);
    // The posted-data test only narrows what the address tests let through.
    if (withPosted && !urlOnly) __builtin_trap();
    return 0;
}
