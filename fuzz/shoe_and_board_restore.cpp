// Arbitrary var stores restored into a card shoe and a history board. The
// first byte gives the board's places (0 to 63), the second its symbols
// (1 to 256); the rest is the store, read by the shoe and then by the board.
// A restored shoe is drawn from and stored again, and must give back the
// figures it holds; every restored symbol is below the number of symbols.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/cards/deck.h"
#include "common/history/serverhistoryled.h"
#include "tests/common/testgame.h"
#include "tests/support/threadrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    static const bool ready = (EnsureThreadRecord(), true);
    (void)ready;
    if (length < 2) return 0;
    const unsigned long places = bytes[0] & 63, symbols = bytes[1] + 1ul;
    TestGame table(1);
    table.varStore.Load(std::vector<unsigned char>(bytes + 2, bytes + length));

    CDeck deck;
    const int restored = deck.ReStore(&table);
    CServerHistoryLed board;
    if (!board.Create(places, symbols)) std::abort();
    board.RestoreHistory(&table);
    for (unsigned long i = 0; i < board.GetLength(); ++i) {
        if (board.GetHistory()[i] >= symbols) std::abort();
    }

    if (!restored && deck.GetNumCardsLeft() != 0) std::abort();
    unsigned long left = deck.GetNumCardsLeft();
    for (int draw = 0; draw < 64 && left; ++draw) {
        int ok = 0;
        deck.GetCard(ok);
        if (!ok || deck.GetNumCardsLeft() != --left) std::abort();
    }
    // Stored again, the shoe holds as many cards as its records say.
    table.InitVarStore();
    deck.Store(&table);
    std::vector<unsigned char> stored(table.varStore.Data(), table.varStore.Data() + table.varStore.Size());
    auto figure = [&](size_t i) {
        return static_cast<unsigned long>(stored[4 * i]) | static_cast<unsigned long>(stored[4 * i + 1]) << 8 |
               static_cast<unsigned long>(stored[4 * i + 2]) << 16 |
               static_cast<unsigned long>(stored[4 * i + 3]) << 24;
    };
    if (stored.size() < 16 || stored.size() != 16 + 8 * figure(3)) std::abort();
    unsigned long total = 0;
    for (size_t r = 0; r < figure(3); ++r) {
        if (figure(5 + 2 * r) == 0 || figure(4 + 2 * r) >= figure(1)) std::abort();
        total += figure(5 + 2 * r);
    }
    if (total != figure(2)) std::abort();
    return 0;
}
