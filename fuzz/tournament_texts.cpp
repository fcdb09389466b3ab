// Arbitrary "players_PINs" and "player_result" texts.
//
// Input: one byte that picks the reader (even: the PIN list, odd: the
// results, with the next byte as the count of results), then the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lobbykit/business/tournaments/tournamentbusiness.h"
#include "tests/support/threadrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureThreadRecord();
    if (size < 2) return 0;
    if (data[0] % 2 == 0) {
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        std::vector<long> pins;
        common::ReadPlayersPINs(text, pins);
        // Each number takes at least one character and one separator.
        if (pins.size() > text.size()) __builtin_trap();
    } else {
        const int count = data[1];
        const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
        const auto results = common::ReadPlayerResults(text, count);
        if (results.size() > static_cast<size_t>(count)) __builtin_trap();
        if (results.size() * 5 > text.size()) __builtin_trap();
    }
    return 0;
}
