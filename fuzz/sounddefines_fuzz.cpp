// Arbitrary text as a sound-define file: loaded by the sound player (its
// chunk, names, duplicates, sample files and the id block), a name of it
// played and the file unloaded again. The folder holds one small wave,
// "a.wav", that the text may name; the sound library runs offline.
#include <cstddef>
#include <cstdint>
#include <string>

#include "basekit/device/milessample.h"
#include "fuzz/tempfolder.h"
#include "lobbykit/sound/soundplayer.h"
#include "platform/sound/ailtest.h"
#include "tests/support/soundfixtures.h"
#include "tests/support/threadrecord.h"

namespace {

// The folder and the offline driver, before any sound object is made.
struct Folder {
    Folder() {
        fuzzfiles::EnterTempFolder("sounddefines-fuzz");
        platform::ail_test::SetOffline(true);
        const std::string wave = testenv::SilentWave();
        fuzzfiles::WriteFile("a.wav", reinterpret_cast<const uint8_t*>(wave.data()), wave.size());
    }
};

struct Setup {
    Folder folder;
    testenv::GlobalsScope globals;
    CMilesSample keeper;  // keeps the driver open while the player's objects come and go
    common::SoundPlayer player;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    static Setup* setup = new Setup;  // lives to the end of the process
    common::SoundPlayer& player = setup->player;
    // A fresh container each run: nothing of one run stays for the next.
    player.Init();
    fuzzfiles::WriteFile("defines.xrs", data, size);
    player.LoadDefineFile("defines.xrs");
    player.Play("GUI_CONFIRM", true, false, false);
    player.Stop("GUI_CONFIRM");
    player.UnloadDefineFile("defines.xrs");
    player.Exit();
    return 0;
}
