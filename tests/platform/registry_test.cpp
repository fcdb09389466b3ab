// The registry's file store: keys as folders of the configuration folder,
// values in one file each, written whole and renamed; the file's bytes, its
// reader's refusals, the modes and the key paths refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/error.h"
#include "platform/registry.h"
#include "tests/support/testenv.h"

namespace {

using platform::RegistryKey;
using Bytes = std::vector<unsigned char>;

// Each test points XDG_CONFIG_HOME at a folder below its own temporary directory, so RegistryKey
// works on real files whose bytes and modes can be compared. The fixture keeps the earlier setting
// and puts it back afterwards. One test follows a key through create, write, close, reopen and
// delete; the next tries paths and files that must open no key. The last one skips the disk and
// hands altered bytes straight to the parser.
class RegistryTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Kept apart from the text so that TearDown can tell an unset variable from one set to an
        // empty string.
        hadConfig_ = old != nullptr;
        // Copied at once, because the pointer from getenv may no longer hold once setenv changes
        // the variable below.
        if (old) oldConfig_ = old;
        // Only named here, not made: the first test checks the mode this folder has after Create.
        config_ = Dir() + "/config";
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }
    void TearDown() override {
        if (hadConfig_) {
            setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        TempDirTest::TearDown();
    }
    static uint32_t ModeOf(const std::string& path) {
        struct stat info {};
        // The mask leaves just the permission bits, so a failed stat gives a number that no real
        // mode can equal and the comparison fails.
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0xFFFFFFFF;
    }
    std::string config_;

private:
    bool hadConfig_ = false;
    std::string oldConfig_;
};

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST_F(RegistryTest, ValuesRoundTripInOneFileWithItsModes) {
    RegistryKey key;
    // Both separators in one path: backslash and slash each start a new folder.
    ASSERT_TRUE(key.Create("Software\\Casino/Client"));
    EXPECT_EQ(key.Folder(), config_ + "/Software/Casino/Client");
    const std::string name = "alice";
    // The size counts the closing NUL, so "alice" is stored as 6 bytes.
    ASSERT_TRUE(key.SetValue("Username", platform::kRegSz, name.c_str(), name.size() + 1));
    const uint32_t number = 7;
    ASSERT_TRUE(key.SetValue("Count", platform::kRegDword, &number, sizeof number));
    key.Close();

    EXPECT_EQ(ModeOf(config_), 0700u);
    EXPECT_EQ(ModeOf(config_ + "/Software/Casino/Client"), 0700u);
    EXPECT_EQ(ModeOf(config_ + "/Software/Casino/Client/values.reg"), 0600u);

    // The file's bytes: header, then type, name length, data length, name, data.
    const std::string file = testenv::ReadFile(config_ + "/Software/Casino/Client/values.reg");
    // Lengths are passed explicitly because the literals contain NULs, which would otherwise end
    // them. Numbers take four bytes, lowest first: version 1 and count 2 in the header, then type
    // 1, name length 8 and data length 6 for the first value.
    const std::string expected =
        std::string("CREG\1\0\0\0\2\0\0\0", 12) + std::string("\1\0\0\0\x08\0\0\0\6\0\0\0", 12) + "Username" +
        std::string("alice\0", 6) + std::string("\4\0\0\0\5\0\0\0\4\0\0\0", 12) + "Count" + std::string("\7\0\0\0", 4);
    EXPECT_EQ(file, expected);

    ASSERT_TRUE(key.Open("Software\\Casino\\Client", RegistryKey::Access::Read));
    uint32_t type = 0, size = 0;
    ASSERT_TRUE(key.QueryValue("USERNAME", type, size));  // names ignore case
    EXPECT_EQ(type, platform::kRegSz);
    EXPECT_EQ(size, 6u);  // the NUL is kept
    Bytes data;
    ASSERT_TRUE(key.GetValue("username", type, data));
    EXPECT_EQ(data, Text(std::string("alice\0", 6)));
    // Read access writes nothing.
    EXPECT_FALSE(key.SetValue("Username", platform::kRegSz, "b", 2));
    EXPECT_EQ(platform::GetLastError(), EACCES);
    EXPECT_FALSE(key.DeleteValue("Username"));
    EXPECT_FALSE(key.QueryValue("Missing", type, size));
    EXPECT_EQ(platform::GetLastError(), ENOENT);

    // A value set again keeps its place and its first spelling.
    ASSERT_TRUE(key.Open("Software\\Casino\\Client", RegistryKey::Access::Write));
    // The key was reopened for writing without a Close in between. The new data is "bob" with its
    // NUL, 4 bytes.
    ASSERT_TRUE(key.SetValue("USERNAME", platform::kRegSz, "bob", 4));
    ASSERT_TRUE(key.DeleteValue("count"));
    EXPECT_FALSE(key.DeleteValue("count"));
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    // The count has dropped to 1 and the data length to 4, while the name is still "Username"
    // although it was last set as "USERNAME".
    EXPECT_EQ(testenv::ReadFile(config_ + "/Software/Casino/Client/values.reg"),
              std::string("CREG\1\0\0\0\1\0\0\0\1\0\0\0\x08\0\0\0\4\0\0\0", 24) + "Username" + std::string("bob\0", 4));
    EXPECT_EQ(ModeOf(config_ + "/Software/Casino/Client/values.reg"), 0600u);
    // Nothing is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(config_ + "/Software/Casino/Client")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"values.reg"});
}

TEST_F(RegistryTest, MissingDamagedAndRefusedKeys) {
    RegistryKey key;
    // Open does not make a missing key; it fails and leaves the object closed.
    EXPECT_FALSE(key.Open("Software\\Nothing", RegistryKey::Access::Read));
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    EXPECT_FALSE(key.IsOpen());

    // Empty parts at the start, middle or end are refused, as are "." and "..", with either
    // separator. The last path is built with its length, as a plain literal would end at the NUL
    // and become the valid name "A".
    const std::vector<std::string> refused = {"",         "\\Software",  "Software\\",
                                              "A\\\\B",   "A\\.\\B",     "..\\outside",
                                              "A\\..\\B", "A/../../etc", std::string("A\0B", 3)};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(key.Create(path));
        // Checked before the Open below, which may set an error of its own.
        EXPECT_EQ(platform::GetLastError(), EINVAL);
        EXPECT_FALSE(key.Open(path, RegistryKey::Access::Read));
    }

    // A damaged file is no key, and is left as it is.
    ASSERT_TRUE(key.Create("Software\\Damaged"));
    key.Close();
    const std::string file = config_ + "/Software/Damaged/values.reg";
    testenv::WriteFile(file, "CREG\1\0\0\0\1\0\0\0garbage");
    EXPECT_FALSE(key.Open("Software\\Damaged", RegistryKey::Access::Write));
    // EIO tells a damaged key from a missing one, which gives ENOENT.
    EXPECT_EQ(platform::GetLastError(), EIO);
    EXPECT_FALSE(key.Create("Software\\Damaged"));
    EXPECT_EQ(testenv::ReadFile(file), "CREG\1\0\0\0\1\0\0\0garbage");
}

TEST_F(RegistryTest, TheReaderRefusesBadFiles) {
    const platform::RegistryValue one{"Name", platform::kRegSz, Text(std::string("v\0", 2))};
    // The result is 30 bytes: a 12-byte header, type at 12, name length at 16, data length at 20,
    // "Name" at 24 and two data bytes at 28. The changes below rely on these offsets.
    const Bytes good = platform::SerializeRegistryValues({one});
    std::vector<platform::RegistryValue> values;
    ASSERT_TRUE(platform::ParseRegistryFile(good.data(), good.size(), values));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "Name");

    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes badMagic = good;
    badMagic[0] = 'X';
    Bytes badVersion = good;
    badVersion[4] = 2;
    Bytes moreValues = good;
    moreValues[8] = 2;
    Bytes longData = good;
    longData[20] = 0xFF;  // the data length runs past the end
    Bytes hugeName = good;
    // This is the highest byte of the name length, which turns 4 into 0x7F000004.
    hugeName[19] = 0x7F;
    Bytes trailing = good;
    trailing.push_back(0);
    const Bytes twice = platform::SerializeRegistryValues({one, {"NAME", platform::kRegSz, Text("w")}});
    const std::vector<Case> cases = {
        {"empty", Bytes()},
        {"header cut", Bytes(good.begin(), good.begin() + 11)},
        {"value cut", Bytes(good.begin(), good.end() - 1)},
        {"magic", badMagic},
        {"version", badVersion},
        {"count above the values", moreValues},
        {"data past the end", longData},
        {"name past the limit", hugeName},
        {"bytes after the values", trailing},
        {"a name twice, in any case", twice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled before each case, so the check for an empty list shows that a refused file also
        // clears what the caller had.
        values.assign(1, one);
        EXPECT_FALSE(platform::ParseRegistryFile(c.bytes.data(), c.bytes.size(), values));
        EXPECT_TRUE(values.empty());
    }
}

}  // namespace
