// Font files found by name: as given, in the folders of BASEKIT_FONT_DIRS
// (without regard to case), then below the system's font folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fontfiles.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSystemFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Environment variables belong to the whole process, so they are saved before each test and put
// back after it.
class FontFilesTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // This stands before anything is saved or changed, so if it fails TearDown has nothing to
        // restore.
        ASSERT_TRUE(fs::exists(kSystemFont)) << kSystemFont << " is missing (fonts-dejavu-core)";
        for (const char* name : {"BASEKIT_FONT_DIRS", "HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            // The text is copied, as later setenv calls may invalidate the pointer. The flag tells
            // an unset variable from one that is set but empty.
            saved_.push_back({name, value ? value : "", value != nullptr});
        }
        // A home inside the temporary folder keeps the user's own fonts out of the search.
        setenv("HOME", (Dir() + "/home").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("BASEKIT_FONT_DIRS");
    }
    void TearDown() override {
        for (const Saved& saved : saved_) {
            if (saved.set) {
                setenv(saved.name, saved.value.c_str(), 1);
            } else {
                unsetenv(saved.name);
            }
        }
        TempDirTest::TearDown();
    }

private:
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved_;
};

TEST_F(FontFilesTest, FoundAsGivenThenInTheOwnFoldersThenBelowTheSystemsFolders) {
    fs::create_directories("own/sub");
    fs::create_directories("home/.fonts/deep/er");
    testenv::WriteFile("own/sub/Casino.TTF", "own");
    testenv::WriteFile("home/.fonts/deep/er/HomeOnly.ttf", "home");
    testenv::WriteFile("Given.ttf", "given");
    setenv("BASEKIT_FONT_DIRS", (Dir() + "/nothing::" + Dir() + "/own").c_str(), 1);

    const platform::FontFolders folders = platform::GetFontFolders();
    // The missing folder stays in the list, while the empty entry between the two colons is
    // dropped.
    EXPECT_EQ(folders.own, (std::vector<std::string>{Dir() + "/nothing", Dir() + "/own"}));
    EXPECT_NE(std::find(folders.system.begin(), folders.system.end(), "/usr/share/fonts"), folders.system.end());
    EXPECT_EQ(folders.system.back(), Dir() + "/home/.fonts");

    EXPECT_EQ(platform::FindFontFile("Given.ttf"), "Given.ttf");
    // The backslash counts as a separator, and the result has the spelling found on disk.
    EXPECT_EQ(platform::FindFontFile("sub\\casino.ttf"), Dir() + "/own/sub/Casino.TTF");
    EXPECT_EQ(platform::FindFontFile("casino.ttf"), "") << "own folders are not searched below";
    EXPECT_EQ(platform::FindFontFile("dejavusans.TTF"), kSystemFont);
    // No folder called "fonts" lies on the way to this file: below the system's folders the last
    // part of the name is enough.
    EXPECT_EQ(platform::FindFontFile("fonts/HOMEONLY.ttf"), Dir() + "/home/.fonts/deep/er/HomeOnly.ttf");
    EXPECT_EQ(platform::FindFontFile("missing.ttf"), "");
    EXPECT_EQ(platform::FindFontFile(""), "");

    // An own folder's font comes before the system's of the same name.
    testenv::WriteFile("own/DejaVuSans.ttf", "own");
    // The same search found the system's copy above, before this file existed.
    EXPECT_EQ(platform::FindFontFile("DejaVuSans.ttf"), Dir() + "/own/DejaVuSans.ttf");
}

}  // namespace
