// The player's settings file: the merge of the defaults (golden texts),
// loading, restoring, storing and saving the registered objects, and the
// writes that fail without harming the old file.
#include "lobbykit/config/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/ndrx.h"
#include "tests/lobbykit/soundtest.h"
#include "tests/support/fulldisk.h"
#include "tests/support/syscallfault.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;
using common::Settings;

// An object that keeps its values as text items of its chunk.
class Prefs : public Settings::Serializable {
public:
    // The chunk name is fixed at construction; through GetChunkName it ties the object to its part
    // of the settings file.
    explicit Prefs(std::string chunk) : chunk_(std::move(chunk)) {}
    // The call is counted before failSave is looked at, so a refused save counts too. A refusal
    // adds no item to the container.
    bool SaveTo(CNDRX& container) override {
        ++saves;
        if (failSave) return false;
        for (const auto& value : values) ndrx::NewItem(container, value.first.c_str(), value.second);
        return true;
    }
    // Old values are dropped first, so afterwards the map holds just what the chunk has. An item
    // without a value becomes an empty string, and comments are passed over. With failLoad set the
    // items are still read, and only the answer is false.
    bool LoadFrom(CNDRX& container) override {
        ++loads;
        values.clear();
        for (long more = container.FirstItem(); more; more = container.NextItem()) {
            const char* value = container.GetString(0);
            if (!container.IsComment()) values[container.GetKeyword()] = value ? value : "";
        }
        return !failLoad;
    }
    std::string GetChunkName() override { return chunk_; }

    // A sorted map, so comparisons do not depend on the order of the items in the file, which the
    // merge changes.
    std::map<std::string, std::string> values;
    int loads = 0;
    int saves = 0;
    bool failSave = false;
    bool failLoad = false;

private:
    std::string chunk_;
};

// The mark is appended before the scrambling and is scrambled with the text, so the result is 13
// characters longer than what was passed in.
std::string Scrambled(std::string text) {
    text += "XICRYPTEDFILE";
    xEncrypt(text.data(), text.size());
    return text;
}

class SettingsTest : public FoundationTest {
protected:
    // Several tests read the log back, so logging is switched on for each of them.
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    // The newline makes the given text end its log line, while anything may stand before it on
    // that line.
    static bool Logged(const std::string& line) { return Log().find(line + "\n") != std::string::npos; }
    // Objects are registered by pointer. A test that registers a local object must keep it alive
    // for as long as this member may use it, or remove it first.
    Settings settings;
};

// Each case gives the bytes of both files and the exact bytes expected after the merge. In the
// second case SoundOn goes in before the closing brace, then MusicOn goes to the same place and so
// ends up ahead of it. An inserted line is taken over up to its CR, without the LF, which is why
// mixed line ends appear in the expected texts.
TEST_F(SettingsTest, TheMergeAddsWhatTheDefaultsHaveAndTheSettingsLack) {
    const struct {
        const char* name;
        std::string settings;
        std::string defaults;
        std::string merged;
    } cases[] = {
        {"a new chunk is appended whole",
         "{ = Sound\r\n Volume = 30\r\n}\r\n",
         "{ = Sound\r\n Volume = 80\r\n}\r\n{ = Lobby\r\n LastView = Lobby\r\n}\r\n",
         "{ = Sound\r\n Volume = 30\r\n}\r\n{ = Lobby\r\n LastView = Lobby\r\n}"},
        {"new items go before the chunk's end in reverse order; an existing one keeps its value; SOUND_VOLUME "
         "counts as SOUND",
         "{ = Sound\r\n SOUND = 1\r\n Volume = 30\r\n}\r\n",
         "{ = Sound\r\n SoundOn = TRUE\r\n Volume = 80\r\n   SOUND_VOLUME = 50\r\n MusicOn = TRUE\r\n}\r\n",
         "{ = Sound\r\n SOUND = 1\r\n Volume = 30\r\n MusicOn = TRUE\r SoundOn = TRUE\r}\r\n"},
        {"a name is compared from the chunk's body to the end of the text",
         "{ = Sound\n Volume = 30\n}\n{ = Other\n MusicOn = FALSE\n}\n",
         "{ = Sound\n Volume = 80\n MusicOn = TRUE\n}\n",
         "{ = Sound\n Volume = 30\n}\n{ = Other\n MusicOn = FALSE\n}\n"},
        {"a chunk name inside another chunk's name is another chunk",
         "{ = LobbyView\n Mode = list\n}\n",
         "{ = Lobby\n Sort = 0\n}\n",
         "{ = LobbyView\n Mode = list\n}\n{ = Lobby\n Sort = 0\n}"},
        {"a chunk name inside a value is no chunk",
         "{ = Tables\n Last = Lobby\n}\n{ = Lobby\n Sort = 1\n}\n",
         "{ = Lobby\n Sort = 0\n Filter = all\n}\n",
         "{ = Tables\n Last = Lobby\n}\n{ = Lobby\n Sort = 1\n Filter = all\n}\n"},
        {"blanks around the header's parts",
         "  {=   Lobby  \r\n Sort = 1\r\n}\r\n",
         "{ = Lobby \r\n Sort = 0\r\n Filter = all\r\n}\r\n",
         "  {=   Lobby  \r\n Sort = 1\r\n Filter = all\r}\r\n"},
        {"CR LF defaults into an LF file: the inserted line ends with its CR",
         "{ = Sound\n Volume = 30\n}\n",
         "{ = Sound\r\n Volume = 80\r\n MusicOn = TRUE\r\n}\r\n",
         "{ = Sound\n Volume = 30\n MusicOn = TRUE\r}\n"},
        {"each new chunk starts on a line of its own",
         "{ = Sound\n Volume = 30\n}",
         "{ = Lobby\n Sort = 0\n}\n{ = Table\n Seat = 1\n}\n",
         "{ = Sound\n Volume = 30\n}\n{ = Lobby\n Sort = 0\n}\n{ = Table\n Seat = 1\n}"},
        {"the walk ends without a further chunk",
         "{ = Sound\n Volume = 30\n}\n",
         "{ = Sound\n Volume = 80\n}\n; notes after the last chunk, long enough\n",
         "{ = Sound\n Volume = 30\n}\n"},
        {"and within the last ten characters",
         "{ = Sound\n Volume = 30\n}\n",
         "{ = Sound\n Volume = 80\n}\n{ = A\n}\n",
         "{ = Sound\n Volume = 30\n}\n"},
        {"into an empty file", "", "{ = Sound\n Volume = 80\n}\n", "{ = Sound\n Volume = 80\n}"},
        {"scrambled defaults are read plain",
         "{ = Sound\r\n}\r\n",
         Scrambled("{ = Sound\r\n Volume = 80\r\n}\r\n"),
         "{ = Sound\r\n Volume = 80\r}\r\n"},
        {"a scrambled settings file is written plain, followed by 14 blanks",
         Scrambled("{ = Sound\r\n Volume = 30\r\n}\r\n"),
         "{ = Sound\r\n Volume = 80\r\n MusicOn = TRUE\r\n}\r\n",
         "{ = Sound\r\n Volume = 30\r\n MusicOn = TRUE\r}\r\n              "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are written anew for each case because the merge before has replaced the
        // settings file.
        testenv::WriteFile("settings.xrs", c.settings);
        testenv::WriteFile("defaults.xrs", c.defaults);
        ASSERT_TRUE(settings.SettingsFileMerger("settings.xrs", "defaults.xrs"));
        // Compared byte for byte, so line ends and trailing blanks count as well.
        EXPECT_EQ(testenv::ReadFile("settings.xrs"), c.merged);
        // The new text is made in a file beside the old one, and that file must be gone once the
        // merge has succeeded.
        EXPECT_FALSE(fs::exists("settings.xrs.tmp"));
        CNDRX merged;  // and it reads as a container
        // Reads the expected text, which the line above has shown to equal the file, so that a
        // golden text with lone CRs is also proved to be readable.
        EXPECT_TRUE(merged.Import(c.merged.c_str()));
    }
}

// Inserted lines end with a lone CR, so two of them share what an LF reader would call one line.
// This test shows that they still load as separate items with clean values.
TEST_F(SettingsTest, TheMergedItemsReadBackAsItemsOfTheirChunk) {
    testenv::WriteFile("settings.xrs", "{ = Sound\r\n SOUND = 1\r\n Volume = 30\r\n}\r\n{ = Lobby\r\n Sort = 1\r\n}\r\n");
    testenv::WriteFile("defaults.xrs",
                       "{ = Sound\r\n SoundOn = TRUE\r\n MusicOn = TRUE\r\n}\r\n{ = Lobby\r\n Filter = all\r\n}\r\n");
    Prefs sound("Sound"), lobby("Lobby");
    // Both objects are registered before Load, so Load itself fills them from the merged file.
    settings.Add(&sound);
    settings.Add(&lobby);
    ASSERT_TRUE(settings.Load("settings.xrs", "defaults.xrs"));
    EXPECT_FALSE(settings.IsFirstLoad());
    // Two items of the player's own and two from the defaults. SOUND and SoundOn differ as
    // keywords and both stay.
    EXPECT_EQ(sound.values, (std::map<std::string, std::string>{
                                {"MusicOn", "TRUE"}, {"SOUND", "1"}, {"SoundOn", "TRUE"}, {"Volume", "30"}}));
    // The merge also changed the chunk before this one; Filter must still land in Lobby and not in
    // Sound.
    EXPECT_EQ(lobby.values, (std::map<std::string, std::string>{{"Filter", "all"}, {"Sort", "1"}}));
}

TEST_F(SettingsTest, AFailedMergeLeavesTheOldFileWhichIsUsed) {
    const std::string old = "{ = Sound\n Volume = 30\n}\n";
    testenv::WriteFile("settings.xrs", old);
    testenv::WriteFile("defaults.xrs", "{ = Sound\n Volume = 80\n MusicOn = TRUE\n}\n");
    Prefs sound("Sound");
    settings.Add(&sound);
    // The new file cannot be made beside the old one.
    const syscallfault::Ended ended = syscallfault::InChild(syscallfault::Creating(), EACCES, [&] {
        // Load succeeds although the merge inside it fails: it logs the error and goes on with the
        // unmerged file. MusicOn is therefore missing from the values below.
        ASSERT_TRUE(settings.Load("settings.xrs", "defaults.xrs"));
        EXPECT_TRUE(Logged("common.settings - ERROR SettingsFileMerger: Unable to write (settings.xrs).")) << Log();
        EXPECT_TRUE(Logged("common.settings - ERROR Load: Error during settings files merge.")) << Log();
        EXPECT_EQ(sound.values, (std::map<std::string, std::string>{{"Volume", "30"}}));
    });
    // The checks above ran in a child process, so how they went is learned from its exit code, and
    // the file is then looked at from here.
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(testenv::ReadFile("settings.xrs"), old);

    // Called directly, the merge needs both files to exist. With the settings missing it does not
    // make them from the defaults; that copy is made by Load on a first start.
    EXPECT_FALSE(settings.SettingsFileMerger("settings.xrs", "missing.xrs"));
    EXPECT_FALSE(settings.SettingsFileMerger("missing.xrs", "defaults.xrs"));
    EXPECT_FALSE(fs::exists("missing.xrs"));
}

TEST_F(SettingsTest, TheFirstStartCopiesTheBrandKitsDefaults) {
    soundtest::CopyBrandKit();
    const char kSettings[] = "xrs/config_casino_settings.xrs";
    const char kDefaults[] = "xrs/config_casino_defaultsettings.xrs";
    const std::string defaults = testenv::ReadFile(kDefaults);
    // The comparison of bytes below only says something about line ends if the source really has
    // CR LF.
    ASSERT_NE(defaults.find("}\r\n"), std::string::npos);  // the kit's defaults end their lines with CR LF
    Prefs sound("Sound"), lobby("Lobby");
    settings.Add(&sound);
    settings.Add(&lobby);
    ASSERT_TRUE(settings.Load(kSettings, kDefaults));
    EXPECT_TRUE(settings.IsFirstLoad());
    // The file is an exact copy and not the result of a merge into an empty file, which would have
    // dropped the line end after the last brace.
    EXPECT_EQ(testenv::ReadFile(kSettings), defaults);
    EXPECT_EQ(sound.values,
              (std::map<std::string, std::string>{{"MusicOn", "TRUE"}, {"SoundOn", "TRUE"}, {"Volume", "80"}}));
    EXPECT_EQ(lobby.values, (std::map<std::string, std::string>{
                                {"LastView", "Lobby"}, {"SortAscending", "TRUE"}, {"SortColumn", "0"}}));

    // The player changes something; the next start keeps it and the merge adds nothing.
    sound.values["Volume"] = "35";
    ASSERT_TRUE(settings.Save());
    // A second Settings object plays the part of the next program start. It knows nothing of the
    // first one except through the file.
    Settings next;
    Prefs nextSound("Sound");
    next.Add(&nextSound);
    ASSERT_TRUE(next.Load(kSettings, kDefaults));
    EXPECT_FALSE(next.IsFirstLoad());
    // The default is 80, so 35 shows that the merge does not override a value the player has set.
    EXPECT_EQ(nextSound.values.at("Volume"), "35");
    EXPECT_EQ(nextSound.values.size(), 3u);
}

// On a full disk the first start cannot copy the defaults, and no settings
// file stays: not from the copy, not from a save with nothing to keep, not
// from a save whose values do not fit.
TEST_F(SettingsTest, AFirstStartOnAFullDiskLeavesNoSettingsFile) {
    // The folder must exist before the small disk can be used under its name.
    ASSERT_TRUE(fs::create_directory("disk"));
    fulldisk::OnAFullDisk(
        "disk", "64k",
        [] {
            // The defaults are written in this first step, while there is still room; the second
            // function then finds the disk full.
            testenv::WriteFile("disk/defaults.xrs", "{ = Sound\n Volume = 80\n}\n");
            return true;
        },
        [&] {
            // The copy fails, but Load still succeeds and reports a first load, so the program can
            // start without a settings file.
            ASSERT_TRUE(settings.Load("disk/settings.xrs", "disk/defaults.xrs"));
            EXPECT_TRUE(settings.IsFirstLoad());
            EXPECT_FALSE(fs::exists("disk/settings.xrs"));
            // No object is registered, so there is nothing to keep: Save succeeds without making a
            // file.
            EXPECT_TRUE(settings.Save());
            EXPECT_FALSE(fs::exists("disk/settings.xrs"));
            Prefs sound("Sound");
            sound.values["Volume"] = "35";
            // Now there is a value to write, so the next Save does need room. It must report the
            // failure and leave no half-written file behind.
            ASSERT_TRUE(settings.Add(&sound));
            EXPECT_FALSE(settings.Save());
            EXPECT_FALSE(fs::exists("disk/settings.xrs"));
            // This object ends with the function while the fixture's settings live on, so its
            // pointer has to be taken out first.
            settings.Remove(&sound);
        });
}

TEST_F(SettingsTest, ObjectsAreRestoredStoredAndSaved) {
    testenv::WriteFile("settings.xrs", "{ = Sound\n Volume = 30\n}\n{ = Kept\n Value = 1\n}\n");
    testenv::WriteFile("defaults.xrs", "{ = Sound\n Volume = 80\n}\n");
    // Load has not run, so Save has no file name to write to and answers false.
    EXPECT_FALSE(settings.Save());  // no file yet: nothing written, nothing logged
    EXPECT_EQ(Log().find("common.settings"), std::string::npos);

    Prefs sound("Sound"), view("View");
    ASSERT_TRUE(settings.Load("settings.xrs", "defaults.xrs"));
    // Adding after Load restores the object at once from the container already read, as its load
    // count of 1 below shows.
    EXPECT_TRUE(settings.Add(&sound));
    // A second registration and a null pointer are refused. The object is not loaded again either,
    // or the count below would be 2.
    EXPECT_FALSE(settings.Add(&sound));
    EXPECT_FALSE(settings.Add(nullptr));
    EXPECT_TRUE(settings.Add(&view));  // no chunk of its own: nothing read
    EXPECT_EQ(sound.loads, 1);
    EXPECT_EQ(view.loads, 0);
    EXPECT_EQ(sound.values.at("Volume"), "30");

    sound.values["Volume"] = "45";
    view.values["Mode"] = "grid";
    // Both objects are stored. Sound replaces its chunk's old value, and View gets a chunk the
    // file did not have.
    ASSERT_TRUE(settings.Save());
    CNDRX saved;
    // The file is read into a separate container and exported, so the checks below see the
    // container's own layout of blanks and line ends and not the file's.
    ASSERT_TRUE(saved.Load("settings.xrs"));
    std::string text;
    saved.ExportText(text);
    EXPECT_NE(text.find(" Volume = 45\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" Mode = grid\n"), std::string::npos) << text;
    EXPECT_NE(text.find("{ = Kept\n Value = 1\n}"), std::string::npos) << text;  // other chunks stay
    // The new value must replace the old item and not stand beside it.
    EXPECT_EQ(text.find("Volume = 30"), std::string::npos) << text;

    // Remove stores the values for the next Save but writes nothing.
    view.values["Mode"] = "list";
    EXPECT_TRUE(settings.Remove(&view));
    EXPECT_FALSE(settings.Remove(&view));
    // The file still has the grid of the last Save; the list is held in memory only.
    EXPECT_EQ(testenv::ReadFile("settings.xrs").find("Mode = list"), std::string::npos);
    sound.values["Volume"] = "50";
    // Naming one object still writes the whole container, so the value that Remove stored for View
    // reaches the file together with Sound's.
    ASSERT_TRUE(settings.Save(&sound));
    const std::string one = testenv::ReadFile("settings.xrs");
    EXPECT_NE(one.find("Volume = 50"), std::string::npos) << one;
    EXPECT_NE(one.find("Mode = list"), std::string::npos) << one;
}

TEST_F(SettingsTest, SaveStoresEveryObjectBeforeItWritesAndAFailedWriteKeepsTheFile) {
    const std::string old = "{ = First\n A = 1\n}\n{ = Second\n B = 2\n}\n";
    testenv::WriteFile("settings.xrs", old);
    // Empty defaults, so the merge adds nothing and the file can be compared with the old text.
    testenv::WriteFile("defaults.xrs", "");
    Prefs first("First"), second("Second");
    settings.Add(&first);
    settings.Add(&second);
    ASSERT_TRUE(settings.Load("settings.xrs", "defaults.xrs"));
    first.values["A"] = "10";
    // First stores its new value before Second refuses. If Save wrote object by object, A = 10
    // would already be in the file; the unchanged text shows that nothing is written until the
    // storing has succeeded.
    second.failSave = true;
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(testenv::ReadFile("settings.xrs"), old);

    second.failSave = false;
    // The new file cannot be made beside the old one.
    const syscallfault::Ended ended = syscallfault::InChild(syscallfault::Creating(), EACCES, [&] {
        // The objects store well this time and the writing itself fails. This happens in the child
        // process, so the parent's settings go on as they were.
        EXPECT_FALSE(settings.Save());
        EXPECT_TRUE(Logged("common.settings - ERROR Save: Error saving (settings.xrs).")) << Log();
    });
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(testenv::ReadFile("settings.xrs"), old);
    // The owner's right to write is taken away; Save has to succeed all the same.
    fs::permissions("settings.xrs", fs::perms::owner_read);  // read-only: cleared
    EXPECT_TRUE(settings.Save());
    // The value set before the failed saves was not lost: the object still holds it and this Save
    // stores it.
    EXPECT_NE(testenv::ReadFile("settings.xrs").find("A = 10"), std::string::npos);
}

TEST_F(SettingsTest, AnUnreadableFileRestoresNothingAndAFailedRestoreFailsTheLoad) {
    // The quotation mark is never closed, so the text cannot be read as a container.
    testenv::WriteFile("settings.xrs", "{ = Sound\n Volume = \"unterminated\n");
    testenv::WriteFile("defaults.xrs", "");
    Prefs sound("Sound");
    sound.values["Volume"] = "initial";
    settings.Add(&sound);
    EXPECT_TRUE(settings.Load("settings.xrs", "defaults.xrs"));
    // The object keeps its starting value. LoadFrom was not called, as it would have emptied the
    // map first.
    EXPECT_EQ(sound.values.at("Volume"), "initial");

    testenv::WriteFile("settings.xrs", "{ = Sound\n Volume = 30\n}\n");
    // The file is readable this time, so the false answer comes from the object's own LoadFrom.
    sound.failLoad = true;
    EXPECT_FALSE(settings.Load("settings.xrs", "defaults.xrs"));
}

}  // namespace
