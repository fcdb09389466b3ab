// Arbitrary bytes as the catalogue's resource files: "games.xrs" read into
// a catalogue (every chunk adds a game), then the same bytes as the game
// order and the jackpot file.
#include <cstdint>

#include "common/update/games.h"
#include "fuzz/tempfolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("games-fuzz");
    fuzzfiles::WriteFile("games.xrs", data, size);
    CGames games("en");
    games.AddGameInfo("games.xrs", 0, 0);
    games.ReadJackpots("games.xrs");
    games.ReadGameOrder("games.xrs");
    return 0;
}
