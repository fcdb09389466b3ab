// The sound player over the sound library's offline mixer on the test
// clock: ids and define files, playing by name, the lobby music with its
// settings and messages, the focus check, type volumes and the temporary
// copies of music files.
#include "lobbykit/sound/soundplayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/files/fileutil.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/namedfile.h"
#include "platform/window.h"
#include "tests/lobbykit/soundtest.h"
#include "tests/support/guibench.h"
#include "tests/support/testenv.h"

namespace {

using common::SoundPlayer;
using common::SoundPlayerTestPeer;
using soundtest::Deliver;

// A mono wave of a sine: a second of 440 Hz unless said otherwise.
void WriteTone(const std::string& name, double hz = 440, double seconds = 1) {
    // The rate is passed twice and must be the same in both places: once to compute the samples,
    // once for the wave's header. Otherwise the tone would be heard at another pitch. Two seconds
    // make 44100 samples.
    testenv::WriteFile(
        name, testenv::MonoWave(testenv::Sine(hz, 22050, static_cast<uint32_t>(22050 * seconds), 12000), 22050));
}

// "{ = SoundDefines" with one item per line.
void WriteDefines(const std::string& name, const std::vector<std::string>& lines) {
    // Lines are taken over as they are, so a test can also pass comments, items without a value or
    // the same name twice.
    std::string text = "{ = SoundDefines\n";
    for (const std::string& line : lines) text += " " + line + "\n";
    testenv::WriteFile(name, text + "}\n");
}

class SoundPlayerTest : public FoundationTest {
protected:
    // The offline mixer is switched on before Init, so the player starts on it and its sound
    // advances with the test clock. The two waves differ in pitch, which lets a test hear which
    // one is playing.
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        platform::ail_test::SetOffline(true);
        WriteTone("a.wav", 440);
        WriteTone("b.wav", 660);
        player = std::make_unique<SoundPlayer>();
        ASSERT_TRUE(player->Init());
    }
    // The player goes first, while the offline mixer it was started on is still in place. The
    // focus setting is static and would otherwise carry over into the next test.
    void TearDown() override {
        player->Exit();
        player.reset();
        CMiles::SetMuteWhenFocusLost(1);
        platform::ail_test::SetOffline(false);
        FoundationTest::TearDown();
    }
    // A name the player does not know gives 0, which is no id of a loaded sound.
    unsigned long Id(const std::string& name) const { return SoundPlayerTestPeer::Id(*player, name); }
    // Goes from the name to the id and from there to the sample, so it gives the sample of the
    // file whose name wins.
    CMilesSample* SampleOf(const std::string& name) {
        return SoundPlayerTestPeer::Container(*player)->FindSample(Id(name));
    }
    std::vector<int16_t> Mix(uint32_t ms) { return soundtest::Mix(clock, ms); }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    // The message must follow the logger's prefix directly and end its line, so a longer message
    // with the same start does not match.
    static bool Logged(const std::string& line) {
        return Log().find("common.soundplayer - ERROR " + line + "\n") != std::string::npos;
    }

    std::unique_ptr<SoundPlayer> player;
};

// Files are searched in the order they were first loaded. Define files number their sounds from
// 1000000 with 10000 ids to a file; sounds loaded singly share one unnamed file that counts from
// 3000000.
TEST_F(SoundPlayerTest, DefineFilesAndSingleFilesTakeTheirIdBlocksAndTheFirstNameWins) {
    // The comment and the item without a value take no id, so BETA directly follows SHARED:
    // 1000000, 1000001, 1000002.
    WriteDefines("first.xrs", {"; a comment", "ALPHA = a.wav", "SHARED = a.wav", "EMPTY", "BETA = b.wav"});
    WriteDefines("second.xrs", {"SHARED = b.wav", "GAMMA = b.wav"});
    ASSERT_TRUE(player->LoadDefineFile("first.xrs"));
    ASSERT_TRUE(player->LoadFile("SINGLE", "b.wav"));  // the unnamed file comes second
    ASSERT_TRUE(player->LoadDefineFile("second.xrs"));
    ASSERT_TRUE(player->LoadFile("GAMMA", "a.wav"));  // earlier in the list than second.xrs
    ASSERT_TRUE(player->LoadFile("LATE", "a.wav"));

    EXPECT_EQ(Id("ALPHA"), 1000000u);
    // Both files define SHARED; the first one loaded answers.
    EXPECT_EQ(Id("SHARED"), 1000001u);
    EXPECT_EQ(Id("BETA"), 1000002u);
    EXPECT_EQ(Id("SINGLE"), 3000000u);
    // The unnamed file has existed since SINGLE was loaded, before second.xrs, so its GAMMA hides
    // the one there. Having the same name in two files is no error.
    EXPECT_EQ(Id("GAMMA"), 3000001u);
    EXPECT_EQ(Id("LATE"), 3000002u);
    EXPECT_EQ(Id("EMPTY"), 0u);
    // The second file's own sounds sit in its block all the same.
    CSampleContainer* container = SoundPlayerTestPeer::Container(*player);
    // These are SHARED and GAMMA of second.xrs, loaded under their own ids although other files'
    // names hide them at this point.
    EXPECT_NE(container->FindSample(1010000), nullptr);
    EXPECT_NE(container->FindSample(1010001), nullptr);

    // Unloading forgets the names (the samples stay); a new unnamed file
    // goes on after the ids the old one took.
    EXPECT_TRUE(player->UnloadDefineFile("first.xrs"));
    EXPECT_FALSE(player->UnloadDefineFile("first.xrs"));
    // With first.xrs gone, the search reaches the SHARED of second.xrs.
    EXPECT_EQ(Id("SHARED"), 1010000u);
    EXPECT_NE(container->FindSample(1000000), nullptr);
    // The empty name stands for the unnamed file of single sounds.
    EXPECT_TRUE(player->UnloadDefineFile(""));
    ASSERT_TRUE(player->LoadFile("AGAIN", "b.wav"));
    // SINGLE, GAMMA and LATE had taken 3000000 to 3000002, and their samples are still loaded, so
    // the count goes on at 3000003.
    EXPECT_EQ(Id("AGAIN"), 3000003u);
    // GAMMA of second.xrs is no longer hidden.
    EXPECT_EQ(Id("GAMMA"), 1010001u);
    ASSERT_TRUE(player->LoadDefineFile("first.xrs"));
    // The file gets a new block, the third, and not its old one, whose ids still belong to the
    // samples left from the first load.
    EXPECT_EQ(Id("ALPHA"), 1020000u);
}

// The order of the loads matters, as a failed file uses up a block too. The four bad files take
// 1000000, 1010000, 1020000 and 1030000, so the good one starts at 1040000.
TEST_F(SoundPlayerTest, FailedLoadsAreLoggedAndAFailedFileTakesItsBlock) {
    WriteDefines("good.xrs", {"GOOD = a.wav"});
    testenv::WriteFile("nochunk.xrs", "{ = Sounds\n X = a.wav\n}\n");
    WriteDefines("duplicate.xrs", {"TWICE = a.wav", "TWICE = b.wav"});
    // The first sound loads and the second does not, which shows what stays behind when a file
    // fails halfway.
    WriteDefines("missing.xrs", {"FIRST = a.wav", "GONE = gone.wav"});
    struct Case {
        const char* file;
        const char* line;
    } cases[] = {
        {"absent.xrs", "DefineFile::Load: Failed to load xrs-file(absent.xrs)"},
        {"nochunk.xrs",
         "DefineFile::Load: Invalid sound-defines xrs-file(nochunk.xrs) unable to enter chunk \"SoundDefines\""},
        {"duplicate.xrs", "DefineFile::Load: Duplicate id(TWICE) in sound-defines file(duplicate.xrs)"},
        {"missing.xrs", "DefineFile::Load: Unable to load sample(gone.wav)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(player->LoadDefineFile(c.file));
        EXPECT_TRUE(Logged(c.line)) << Log();
    }
    EXPECT_EQ(Id("TWICE"), 0u);
    // FIRST was loaded before the failure, yet its name is unknown: a failed file contributes no
    // names.
    EXPECT_EQ(Id("FIRST"), 0u);
    // Each failed file took a block: the samples it left behind are never
    // heard under another file's names.
    ASSERT_TRUE(player->LoadDefineFile("good.xrs"));
    EXPECT_EQ(Id("GOOD"), 1040000u);
    CSampleContainer* container = SoundPlayerTestPeer::Container(*player);
    EXPECT_NE(container->FindSample(1030000), nullptr);  // missing.xrs's FIRST stays loaded

    // Loading twice: the language-specific name is compared, the given one logged.
    EXPECT_FALSE(player->LoadDefineFile("good.xrs"));
    EXPECT_TRUE(Logged("LoadDefineFile: Already loaded.(good.xrs)"));

    ASSERT_TRUE(player->LoadFile("ONE", "a.wav"));
    // One failure logs two lines: the first gives the reason, the second the id and file name of
    // the call that failed.
    EXPECT_FALSE(player->LoadFile("ONE", "b.wav"));
    EXPECT_TRUE(Logged("LoadFile: Duplicate id(ONE) in sound-defines file(b.wav)"));
    EXPECT_TRUE(Logged("LoadFile: Failed to load sample. id(ONE), filename(b.wav)"));
    EXPECT_FALSE(player->LoadFile("TWO", "gone.wav"));
    EXPECT_TRUE(Logged("LoadFile: Unable to load sample(gone.wav)"));
    EXPECT_TRUE(Logged("LoadFile: Failed to load sample. id(TWO), filename(gone.wav)"));
    // The failed load has left no name behind that could be played.
    EXPECT_FALSE(player->Play("TWO", true, false, false));

    // Before Init (and after Exit) there is nothing to load into.
    SoundPlayer idle;
    // Each of these calls must answer false without a container to work on.
    EXPECT_FALSE(idle.LoadDefineFile("good.xrs"));
    EXPECT_FALSE(idle.LoadFile("ONE", "a.wav"));
    EXPECT_FALSE(idle.SetTypeVolume("Effects", 10));
    EXPECT_FALSE(idle.AddTypeVolume("Effects", 10));
    EXPECT_FALSE(idle.LoadBackgroundMusic("a.wav"));
    // The fixture has already initialised this player; a second Init is refused.
    EXPECT_FALSE(player->Init());
}

// A define file may not reach into the next file's block.
TEST_F(SoundPlayerTest, AFileOfMoreThanTenThousandSoundsFails) {
    std::vector<std::string> lines;
    // The loop includes 10000, so there are 10001 sounds. S0 to S9999 fill the ids 1000000 to
    // 1009999, and S10000 would be the first id of the next block.
    for (int i = 0; i <= 10000; ++i) lines.push_back("S" + std::to_string(i) + " = a.wav");
    WriteDefines("many.xrs", lines);
    EXPECT_FALSE(player->LoadDefineFile("many.xrs"));
    EXPECT_TRUE(Logged("DefineFile::Load: More than 10000 sounds in sound-defines file(many.xrs)"));
    CSampleContainer* container = SoundPlayerTestPeer::Container(*player);
    EXPECT_NE(container->FindSample(1009999), nullptr);
    // The sound too many was not loaded, so the next file finds the start of its block free.
    EXPECT_EQ(container->FindSample(1010000), nullptr);
    WriteDefines("next.xrs", {"NEXT = b.wav"});
    ASSERT_TRUE(player->LoadDefineFile("next.xrs"));
    EXPECT_EQ(Id("NEXT"), 1010000u);
}

TEST_F(SoundPlayerTest, PlayStartsAPlayingSoundAgainOnlyWhenAskedAndStopStopsIt) {
    WriteDefines("sounds.xrs", {"TONE = a.wav"});
    ASSERT_TRUE(player->LoadDefineFile("sounds.xrs"));
    player->Enable(true);
    // An unknown name is answered with false, while a known sound that is already playing gives
    // true further down.
    EXPECT_FALSE(player->Play("NONE", true, false, false));
    ASSERT_TRUE(player->Play("TONE", false, false, false));
    std::vector<int16_t> out = Mix(200);
    // Three percent of 440 is about 13 Hz, far from the 660 Hz of the other wave.
    EXPECT_NEAR(soundtest::Hz(out), 440, 440 * 0.03);
    CMilesSample* tone = SampleOf("TONE");
    ASSERT_NE(tone, nullptr);
    // Positions are in milliseconds and follow the 200 ms just mixed.
    EXPECT_NEAR(tone->GetPosition(), 200, 5);

    // Not restarted: the same voice plays on, and the answer is still true.
    EXPECT_TRUE(player->Play("TONE", false, false, false));
    // No copy was made, so the true answer means that the sound is playing and not that it was
    // started anew.
    EXPECT_EQ(CMilesSample::OtherInstanceCount(), 0u);
    // Restarted: a second copy sounds beside it.
    EXPECT_TRUE(player->Play("TONE", true, false, false));
    EXPECT_EQ(CMilesSample::OtherInstanceCount(), 1u);

    player->Stop("TONE");
    // An unknown name is simply passed over.
    player->Stop("NONE");
    EXPECT_EQ(tone->IsPlaying(), 0);
}

class LobbyMusicTest : public SoundPlayerTest {
protected:
    void SetUp() override {
        SoundPlayerTest::SetUp();
        // Two seconds last longer than the 300 ms and 14 steps of 50 ms that the settings test
        // mixes, so the music cannot stop there by reaching its end.
        WriteTone("Lobby.WAV", 330, 2);
        testenv::WriteFile("theme.mid", testenv::TwoNoteMidi());
    }
    CMilesSample* Sample() { return SoundPlayerTestPeer::MusicSample(*player); }
    CMilesMusic* Music() { return SoundPlayerTestPeer::Music(*player); }
    // Looks at the sampled music alone; a test of a MIDI piece has to ask the music object
    // instead.
    bool Playing() { return Sample()->IsPlaying() != 0; }
};

// Sound on or off, the background music setting and the mute messages act together: the music
// plays only while none of them is against it.
TEST_F(LobbyMusicTest, SampledMusicFollowsTheSettingsAndTheGameMessages) {
    // The empty name fails without using up the one load a player accepts, so the next line still
    // succeeds.
    EXPECT_FALSE(player->LoadBackgroundMusic(""));
    ASSERT_TRUE(player->LoadBackgroundMusic("Lobby.WAV"));   // a wave in capitals is sampled
    EXPECT_FALSE(player->LoadBackgroundMusic("theme.mid"));  // once only
    EXPECT_FALSE(Playing());                                 // loading does not start it
    // The music object's master volume stays 0 until the sound is enabled, even though the music
    // here is a sample.
    EXPECT_EQ(Music()->GetMasterVolume(), 0);
    EXPECT_FALSE(player->IsEnabled());

    player->Enable(true);
    EXPECT_TRUE(player->IsEnabled());
    EXPECT_EQ(Music()->GetMasterVolume(), 255);
    EXPECT_TRUE(Playing());
    EXPECT_NEAR(soundtest::Hz(Mix(300)), 330, 330 * 0.03);

    // One step after another: what the step does, whether the music plays after.
    struct Step {
        const char* what;
        std::vector<std::string> message;  // name and arguments; empty: the setting below
        // Steps that deliver a message have -1 here, which is not looked at.
        int setting;                       // 0 or 1: BackgroundMusicEnabled, 2: Enable(false), 3: Enable(true)
        bool playing;
    } steps[] = {
        {"the setting off pauses", {}, 0, false},
        {"and on plays again", {}, 1, true},
        {"a game loads", {"GameExecuter.GameLoading"}, -1, false},
        {"the setting cannot start it while muted", {}, 1, false},
        {"a game ended by the session limit", {"GameExecuter.GameExited", "x", "PPSessionLimitExceeded"}, -1, false},
        {"still muted by the message", {}, 1, false},
        {"a game that exits plays it", {"GameExecuter.GameExited"}, -1, true},
        {"muted by message", {"SoundPlayer.MuteLobbyMusic"}, -1, false},
        {"unmuted by message", {"SoundPlayer.UnmuteLobbyMusic"}, -1, true},
        {"a game loads again", {"GameExecuter.GameLoading"}, -1, false},
        {"its load fails", {"GameExecuter.GameLoadFailed"}, -1, true},
        {"sound off pauses", {}, 2, false},
        {"a resuming message leaves it paused", {"SoundPlayer.UnmuteLobbyMusic"}, -1, false},
        {"sound on plays", {}, 3, true},
    };
    // The steps build on the state the one before left, so their order is part of the test. After
    // GameLoading, for example, switching the setting on does not start the music; it takes a
    // GameExited without the session limit's argument to do that.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.message.empty()) {
            // The first string is the message's name, the others its arguments.
            Deliver(step.message[0], std::vector<std::string>(step.message.begin() + 1, step.message.end()));
        } else if (step.setting <= 1) {
            player->BackgroundMusicEnabled(step.setting == 1);
        } else {
            player->Enable(step.setting == 3);
        }
        EXPECT_EQ(Playing(), step.playing);
        // Lets the mixer run for a moment, so each change is applied to music that is really
        // moving or paused.
        Mix(50);
    }
    EXPECT_EQ(Music()->GetMasterVolume(), 255);
}

// The music object: a MIDI piece is started once and resumed after.
TEST_F(LobbyMusicTest, SequencedMusicPlaysThroughTheMusicObject) {
    ASSERT_TRUE(player->LoadBackgroundMusic("theme.mid"));
    player->Enable(true);
    // A MIDI piece goes to the music object, and the sample stays silent.
    EXPECT_EQ(Music()->IsPlaying(), 1);
    EXPECT_EQ(Sample()->IsPlaying(), 0);
    EXPECT_NEAR(soundtest::Hz(Mix(450), 100), 440, 440 * 0.03);
    Deliver("GameExecuter.GameLoading");
    EXPECT_EQ(Music()->IsPlaying(), 0);
    // Taken after the pause, so the 100 ms mixed next would show up if the piece went on. An equal
    // position afterwards also rules out a start from the beginning.
    const long at = Music()->GetPosition();
    Mix(100);
    Deliver("GameExecuter.GameExited");
    EXPECT_EQ(Music()->IsPlaying(), 1);
    EXPECT_EQ(Music()->GetPosition(), at);  // resumed where it paused
}

// A moved player takes its subscriptions and its sounds along.
TEST_F(LobbyMusicTest, AMovedPlayerTakesItsSubscriptionsAlong) {
    ASSERT_TRUE(player->LoadBackgroundMusic("Lobby.WAV"));
    player->Enable(true);
    CMilesSample* sample = Sample();
    SoundPlayer moved(std::move(*player));
    // The same sample object has changed hands; nothing was loaded again, and the old player has
    // none left.
    EXPECT_EQ(SoundPlayerTestPeer::MusicSample(moved), sample);
    EXPECT_EQ(Sample(), nullptr);
    EXPECT_TRUE(moved.IsEnabled());
    // The message must reach the new player, whose music then stops. A subscription still bound to
    // the old one would leave it playing.
    Deliver("SoundPlayer.MuteLobbyMusic");
    EXPECT_EQ(SoundPlayerTestPeer::MusicSample(moved)->IsPlaying(), 0);
    // The fixture still calls Exit on the emptied player later, so Exit has to cope with that
    // state as well.
    moved.Exit();
}

TEST_F(SoundPlayerTest, TypeVolumesReachTheExtraContainers) {
    WriteDefines("sounds.xrs", {"TONE = a.wav"});
    ASSERT_TRUE(player->LoadDefineFile("sounds.xrs"));
    // This container belongs to the test and not to the player, which gets a pointer and must have
    // it removed before the container ends.
    CSampleContainer extra(0);
    ASSERT_EQ(extra.Load(1, "b.wav", "Effects"), 1);
    player->AddSampleContainer(&extra);
    player->AddSampleContainer(nullptr);
    EXPECT_TRUE(player->SetTypeVolume("Effects", 40));
    // Low volumes may come back one step off after conversion; full volume below must be exact.
    EXPECT_NEAR(extra.GetVolume(1), 40, 1);
    EXPECT_TRUE(player->SetTypeVolume("Effects", 255));
    EXPECT_EQ(extra.GetVolume(1), 255);
    player->RemoveSampleContainer(&extra);
    EXPECT_TRUE(player->SetTypeVolume("Effects", 10));
    // Once removed, the container no longer follows the type's volume and stays at 255 instead of
    // going to 10.
    EXPECT_EQ(extra.GetVolume(1), 255);
    EXPECT_TRUE(player->AddTypeVolume("Effects", 255));
    // Type volumes are kept for the class and not for one container, so they would remain for
    // later tests.
    CSampleContainer::ClearTypeVolumes();
}

TEST_F(SoundPlayerTest, TemporaryCopiesArePrivateDescrambledAndDeletedAtExit) {
    const std::string run = Dir() + "/run";
    ASSERT_TRUE(platform::MakeDirectory(run, 0700));
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because setenv may invalidate the pointer from getenv. After that the
    // pointer only tells whether the variable was set at all.
    const std::string saved = previous ? previous : "";
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);

    const std::string music = "ID3 and the frames of a piece of music";
    testenv::WriteFile("theme.mp3", music);
    testenv::WriteFile("scrambled.mp3", music);
    // Scrambles the file in place, so its copy has to be descrambled to equal the plain text.
    ASSERT_EQ(xCryptFile("scrambled.mp3"), 1);
    testenv::WriteFile("theme.xmi", music);
    testenv::WriteFile("empty.mp3", "");
    // Asked for after the variable is set, so the folder belongs to this test's own runtime
    // directory.
    const std::string folder = platform::NamedObjectFolder() + "/soundplayer/";

    std::vector<std::string> made;
    for (const char* source : {"theme.mp3", "scrambled.mp3", "theme.xmi"}) {
        SCOPED_TRACE(source);
        const std::string path = player->SaveTemporaryFile(source);
        // Searching backwards from position 0 can match at the start alone, so this checks the
        // beginning of the path.
        ASSERT_EQ(path.rfind(folder + "TARV", 0), 0u) << path;
        // The file name is "TARV", six further characters and an extension of four with its dot.
        EXPECT_EQ(path.size(), folder.size() + 4 + 6 + 4);
        // An .xmi source gets the extension .mid; the others keep .mp3.
        EXPECT_EQ(path.substr(path.size() - 4), std::string(source) == "theme.xmi" ? ".mid" : ".mp3");
        EXPECT_EQ(testenv::ReadFile(path), music);
        uint32_t mode = 0;
        ASSERT_TRUE(platform::GetPermissions(path, mode));
        // The copy holds descrambled music, so its owner alone may read and write it, and the
        // folder is closed to others too.
        EXPECT_EQ(mode, 0600u);
        ASSERT_TRUE(platform::GetPermissions(folder, mode));
        EXPECT_EQ(mode, 0700u);
        // The sources have the same contents, yet each copy must have a name of its own.
        EXPECT_TRUE(std::find(made.begin(), made.end(), path) == made.end());
        made.push_back(path);
    }
    // Nothing to copy gives an empty path, for an empty source as for a missing one.
    EXPECT_EQ(player->SaveTemporaryFile("empty.mp3"), "");
    EXPECT_EQ(player->SaveTemporaryFile("absent.mp3"), "");

    // Called here and not left to TearDown, so the deletion can be checked while the changed
    // variable still applies.
    player->Exit();
    for (const std::string& path : made) EXPECT_FALSE(platform::PathExists(path)) << path;
    // A variable that was not set before is removed, since an empty value is not the same as none.
    if (previous)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

// The focus check on the GUI bench: the renderer follows WM_ACTIVATEAPP of
// the main window, and the player looks about every 2 seconds of frames.
class SoundFocusTest : public GuiBenchTest {
protected:
    // The music starts playing at full volume, and the last two checks make sure of it, so a later
    // silence can come from the focus check alone.
    void SetUp() override {
        GuiBenchTest::SetUp();
        platform::ail_test::SetOffline(true);
        WriteTone("lobby.wav", 330, 5);
        ASSERT_TRUE(player.Init());
        ASSERT_TRUE(player.LoadBackgroundMusic("lobby.wav"));
        player.Enable(true);
        music = SoundPlayerTestPeer::MusicSample(player);
        ASSERT_EQ(music->IsPlaying(), 1);
        ASSERT_EQ(music->GetVolume(), 255);
    }
    void TearDown() override {
        player.Exit();
        CMiles::SetMuteWhenFocusLost(1);
        platform::ail_test::SetOffline(false);
        GuiBenchTest::TearDown();
    }
    void Activate(bool on) { platform::SendMessage(window, platform::WM_ACTIVATEAPP, on ? 1 : 0, 0); }
    void Ticks(int n) {
        // Each call stands for one frame; the focus check counts these calls and not the time on a
        // clock.
        for (int i = 0; i < n; ++i) player.Tick();
    }

    SoundPlayer player;
    CMilesSample* music = nullptr;
};

// At 20 ms a frame, 2000 ms are 100 frames. After a check, the next 100 ticks do nothing and the
// 101st looks again, so the music still plays after Ticks(100) and is silent one tick later.
TEST_F(SoundFocusTest, LostFocusSilencesAndPausesTheMusicUntilItComesBack) {
    player.SetMuteWhenLostFocus(1);
    SetMinimumFrameTime(20);  // a check every 100 frames
    Ticks(1);                 // the first check sees the window active
    Activate(false);
    Ticks(100);
    EXPECT_EQ(music->IsPlaying(), 1);
    Ticks(1);
    EXPECT_EQ(music->IsPlaying(), 0);
    // The music is both paused and turned down to 0, and the mixer's output confirms the silence.
    EXPECT_EQ(music->GetVolume(), 0);
    EXPECT_EQ(soundtest::Peak(soundtest::Mix(clock, 100)), 0);
    Activate(true);
    // A stretch of 101 ticks contains exactly one check, the one that brings the music back.
    Ticks(101);
    EXPECT_EQ(music->IsPlaying(), 1);
    EXPECT_EQ(music->GetVolume(), 255);

    // Without a frame time the check runs every 2000 frames.
    SetMinimumFrameTime(0);
    // The count under way was set with the old frame time; the new period is taken up at the check
    // that ends it.
    Ticks(101);  // takes the new period
    Activate(false);
    // As before, the check falls one tick after the period: 2000 ticks change nothing and tick
    // 2001 pauses.
    Ticks(2000);
    EXPECT_EQ(music->IsPlaying(), 1);
    Ticks(1);
    EXPECT_EQ(music->IsPlaying(), 0);
    Activate(true);
    Ticks(2001);
    EXPECT_EQ(music->IsPlaying(), 1);
}

TEST_F(SoundFocusTest, WithoutTheSettingFocusChangesNothing) {
    // The setting is static and is therefore given explicitly instead of relying on what was set
    // before.
    player.SetMuteWhenLostFocus(0);
    Ticks(1);
    Activate(false);
    // More than the longest stretch between two checks, 2001 ticks, so at least one check would
    // have fallen into it.
    Ticks(2002);
    EXPECT_EQ(music->IsPlaying(), 1);
    EXPECT_EQ(music->GetVolume(), 255);
    Activate(true);
}

}  // namespace
