// The remembered user name and password in the registry's file store of a
// temporary configuration folder: the sealed form and its key file, the
// older clients' form (read once, stored again sealed), damaged values, and
// the secret service of a private session bus with GNOME Keyring.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "basekit/foundation/codecs/blowfish.h"
#include "basekit/foundation/codecs/md5.h"
#include "basekit/foundation/codecs/uucode.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/business/player/rememberedlogin.h"
#include "lobbykit/business/player/storedpassword.h"
#include "platform/registry.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/support/testenv.h"
#include "tests/support/tool.h"

// The tests store and read back a user name and a password, then check the outcome by a second
// route: the raw registry value, the files on disk, the log or an outside tool. The fixture gives
// the shared player an empty registry below a temporary configuration folder and restores the
// environment afterwards. Values in the older layout are built here in two steps, the cipher text
// and then its text form, so that cases can damage either a sealed or an older value. The last
// test runs a private bus for as long as its session object lives, and the player uses it only
// while the bus address is in the environment.
extern char** environ;

namespace {

using common::Player;
using PlayerPeer = common::PlayerTestPeer;
using Bytes = std::vector<unsigned char>;

// The file store turns each part of this path into a folder, so the values end up below
// config/Software/TestCasino, which KeyFolder() spells out.
constexpr char kPath[] = "Software\\TestCasino";
// The older clients' key (the default of CASINO_LEGACY_PASSWORD_KEY).
constexpr char kLegacyKey[] =
    "3f1c9b07d2e85a64c0b9f31e7d5a2c8604e1b7f93ad65c20e8b41f7c39d0a6e52b18c7f40d9e3a65f12c8b07e4d9a31c6f5b0e82d7a94c13";

// The high half of each byte comes first, so 0xb8 gives "b8".
std::string Hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The cipher text of the older clients' layout: the password in a
// zero-filled buffer of 4 × w bytes, each block enciphered with its halves
// as little-endian words.
Bytes LegacyCipherText(const std::string& password) {
    uint32_t n = static_cast<uint32_t>(password.size());
    // Worked sizes: "abc" has n = 3, so m = 3 + 3 = 6, then 6 + 1 = 7, and w = 8 words, or 32
    // bytes. "a" gives m = 2 and w = 2, or 8 bytes. "twelve chars" gives 12, then 15, then w = 16,
    // or 64 bytes.
    uint32_t m = n + (n & 3);
    m += m >> 2;
    // Rounding w up to an even number makes 4 × w a multiple of 8, so the loop below meets only
    // whole Blowfish blocks.
    const uint32_t w = m + (m & 1);
    Bytes buffer(4 * w, 0);
    std::copy(password.begin(), password.end(), buffer.begin());
    Bytes key;
    // Two hex digits make one byte, "3f" giving 0x3f. The key text needs an even number of digits,
    // because the loop steps by two and stops only at the NUL.
    for (size_t i = 0; kLegacyKey[i]; i += 2)
        key.push_back(static_cast<unsigned char>(std::stoi(std::string(kLegacyKey + i, 2), nullptr, 16)));
    CBlowfish cipher;
    cipher.Init(key.data(), static_cast<long>(key.size()));
    // Each block is enciphered on its own, without chaining, so equal plain blocks give equal
    // cipher blocks. The zero padding shows this in the expected bytes for "abc".
    for (size_t b = 0; b < buffer.size(); b += 8) {
        uint32_t left = 0, right = 0;
        // Going from the highest byte down makes the first byte the lowest in the word: 61 62 63
        // 00 becomes 0x00636261. The loop after Encrypt writes the bytes back in the same order.
        for (int i = 3; i >= 0; --i) {
            left = left << 8 | buffer[b + i];
            right = right << 8 | buffer[b + 4 + i];
        }
        cipher.Encrypt(&left, &right);
        for (int i = 0; i < 4; ++i) {
            buffer[b + i] = static_cast<unsigned char>(left >> (8 * i));
            buffer[b + 4 + i] = static_cast<unsigned char>(right >> (8 * i));
        }
    }
    return buffer;
}

// The uuencoded lines of the cipher text, then their MD5 digest.
std::string LegacyText(const Bytes& cipherText) {
    // Uuencoding turns 3 bytes into 4 characters and adds a length character and a newline per
    // line, so twice the size plus 64 is ample room. The string is then cut to the length UUEncode
    // returns, since the digest must not cover the unused tail.
    std::string lines(cipherText.size() * 2 + 64, '\0');
    lines.resize(UUEncode(reinterpret_cast<const char*>(cipherText.data()), &lines[0],
                          static_cast<unsigned long>(cipherText.size())));
    // Room for 32 hex digits and the NUL that lets the digest be appended as a C string.
    char digest[33];
    CMD5().DigestBase16(digest, reinterpret_cast<const unsigned char*>(lines.data()),
                        static_cast<unsigned long>(lines.size()));
    // The digest follows the last line's newline directly and covers the encoded text, not the
    // cipher bytes.
    return lines + digest;
}

class PlayerCredentialsTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        // Both variables are saved before either is changed; saving later would restore the test's
        // own values.
        SaveEnv("XDG_CONFIG_HOME");
        SaveEnv("DBUS_SESSION_BUS_ADDRESS");
        config_ = Dir() + "/config";
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        // No secret service unless a test starts one.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The player is reached through Instance() and outlives a single test, so it is reset
        // before Init as well as in TearDown, and no state passes from one test to the next.
        PlayerPeer::Reset(ThePlayer());
        ThePlayer().Init("EUR", "en", "tc", kPath, "TC");
    }
    void TearDown() override {
        PlayerPeer::Reset(ThePlayer());
        for (const auto& saved : saved_) {
            // A variable that was unset is removed again rather than set to an empty string, which
            // programs may treat differently.
            if (saved.second.first) {
                setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
            } else {
                unsetenv(saved.first.c_str());
            }
        }
        FoundationTest::TearDown();
    }

    static Player& ThePlayer() { return Player::Instance(); }
    // Names the folder of kPath even after a test has initialised the player with another path.
    std::string KeyFolder() const { return config_ + "/Software/TestCasino"; }
    // The stored "Password" value's text without its NUL; "<none>" when
    // missing.
    static std::string StoredValue(const char* name = "Password") {
        platform::RegistryKey key;
        uint32_t type = 0;
        Bytes data;
        if (!key.Open(kPath, platform::RegistryKey::Access::Read) || !key.GetValue(name, type, data)) return "<none>";
        EXPECT_EQ(type, platform::kRegSz);
        EXPECT_TRUE(!data.empty() && data.back() == 0);
        return std::string(data.begin(), data.end() - (data.empty() ? 0 : 1));
    }
    // Writes past the player, so a test can plant any text under any type. The size counts the
    // NUL, also for binary data. A failed ASSERT here leaves only this helper, not the calling
    // test.
    static void StoreValue(const std::string& text, uint32_t type = platform::kRegSz) {
        platform::RegistryKey key;
        ASSERT_TRUE(key.Create(kPath));
        ASSERT_TRUE(key.SetValue("Password", type, text.c_str(), text.size() + 1));
    }
    static uint32_t ModeOf(const std::string& path) {
        struct stat info {};
        // The failure value lies outside the range of the permission bits, so a missing file can
        // never match an expected mode.
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0xFFFFFFFF;
    }
    static bool Logged(const std::string& text) {
        return testenv::ReadFile("logs/log.txt").find(text) != std::string::npos;
    }

    // Value of XDG_CONFIG_HOME during the test and the root of the registry's files.
    std::string config_;

private:
    void SaveEnv(const char* name) {
        const char* value = std::getenv(name);
        saved_.push_back({name, {value != nullptr, value ? value : ""}});
    }
    // Name, whether the variable was set, and its value; the flag tells an unset variable from an
    // empty one.
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

TEST_F(PlayerCredentialsTest, TheUserNameIsPlainText) {
    Player& player = ThePlayer();
    EXPECT_EQ(player.GetStoredUsername(), "");
    EXPECT_FALSE(player.SetStoredUsername(""));  // no key to delete from
    EXPECT_FALSE(player.SetStoredPassword(""));
    EXPECT_EQ(player.GetStoredPassword(), "");

    ASSERT_TRUE(player.SetStoredUsername("J\xC3\xB6rg"));
    // The UTF-8 bytes are stored unchanged.
    EXPECT_EQ(StoredValue("Username"), "J\xC3\xB6rg");
    EXPECT_EQ(player.GetStoredUsername(), "J\xC3\xB6rg");
    EXPECT_TRUE(player.SetStoredUsername(""));
    EXPECT_EQ(StoredValue("Username"), "<none>");
    EXPECT_TRUE(player.SetStoredUsername(""));  // deleting again is no failure
    EXPECT_EQ(player.GetStoredUsername(), "");

    // A value of another type is no user name.
    platform::RegistryKey key;
    ASSERT_TRUE(key.Create(kPath));
    // Four bytes take in the NUL, so only the type separates this from a valid user name.
    ASSERT_TRUE(key.SetValue("Username", platform::kRegBinary, "bob", 4));
    EXPECT_EQ(player.GetStoredUsername(), "");
}

// A log-in under a key of its own (the practice account's, below the
// player's key) and the player's log-in leave each other alone.
TEST_F(PlayerCredentialsTest, ALogInUnderAKeyOfItsOwnStaysApartFromThePlayers) {
    Player& player = ThePlayer();
    ASSERT_TRUE(player.SetStoredUsername("roadrunner"));
    ASSERT_TRUE(player.SetStoredPassword("Wheel2Spin"));
    // The backslash makes this a subkey of the player's key, with a folder of its own inside
    // KeyFolder().
    common::RememberedLogin practice(std::string(kPath) + "\\Practice");
    EXPECT_FALSE(practice.IsComplete());
    ASSERT_TRUE(practice.SetUsername("Practice12345678"));
    ASSERT_TRUE(practice.SetPassword("abcdefgh12345678"));
    EXPECT_TRUE(practice.IsComplete());
    EXPECT_EQ(player.GetStoredUsername(), "roadrunner");
    EXPECT_EQ(player.GetStoredPassword(), "Wheel2Spin");
    EXPECT_EQ(practice.GetUsername(), "Practice12345678");
    EXPECT_EQ(practice.GetPassword(), "abcdefgh12345678");
    // Forgetting one keeps the other.
    EXPECT_TRUE(practice.SetPassword(""));
    EXPECT_FALSE(practice.IsComplete());
    EXPECT_TRUE(common::RememberedLogin(kPath).IsComplete());
    EXPECT_TRUE(std::filesystem::exists(KeyFolder() + "/Practice/values.reg"));
}

TEST_F(PlayerCredentialsTest, PasswordsAreSealedUnderTheKeyFile) {
    Player& player = ThePlayer();
    // Short, longer, multi-byte and control-character passwords; each round replaces the value the
    // one before it stored.
    const std::vector<std::string> passwords = {"abc", "twelve chars", "p\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC", "\x01"};
    for (const std::string& password : passwords) {
        SCOPED_TRACE(password);
        ASSERT_TRUE(player.SetStoredPassword(password));
        const std::string stored = StoredValue();
        // rfind with position 0 can match only at the start, so this tests the prefix.
        EXPECT_EQ(stored.rfind("$aes256gcm$", 0), 0u);
        EXPECT_EQ(stored.find(password), std::string::npos);
        EXPECT_EQ(player.GetStoredPassword(), password);
    }
    EXPECT_EQ(ModeOf(config_), 0700u);
    EXPECT_EQ(ModeOf(KeyFolder()), 0700u);
    EXPECT_EQ(ModeOf(KeyFolder() + "/values.reg"), 0600u);
    EXPECT_EQ(ModeOf(KeyFolder() + "/credential.key"), 0600u);
    // 32 bytes are the 256 bits an AES-256 key needs.
    EXPECT_EQ(testenv::ReadFile(KeyFolder() + "/credential.key").size(), 32u);

    // Moved to another key, the text does not open.
    const std::string sealed = StoredValue();
    // The same player is set up again for another registry path, so the reads below go to
    // OtherCasino.
    PlayerPeer::Reset(player);
    player.Init("EUR", "en", "tc", "Software\\OtherCasino", "TC");
    {
        platform::RegistryKey key;
        ASSERT_TRUE(key.Create("Software\\OtherCasino"));
        ASSERT_TRUE(key.SetValue("Password", platform::kRegSz, sealed.c_str(), sealed.size() + 1));
    }
    // The copy needs the OtherCasino folder, so it comes after the block that creates the key.
    // With the right key file in place, the empty result shows that the sealed text is bound to
    // its registry path, and not merely that a key was missing.
    std::filesystem::copy_file(KeyFolder() + "/credential.key", config_ + "/Software/OtherCasino/credential.key");
    EXPECT_EQ(player.GetStoredPassword(), "");

    EXPECT_FALSE(Logged("twelve chars"));
    EXPECT_FALSE(Logged("abc"));
}

// Each damage gives an empty password and deletes nothing.
TEST_F(PlayerCredentialsTest, DamagedValuesReadAsNothingAndStay) {
    Player& player = ThePlayer();
    ASSERT_TRUE(player.SetStoredPassword("secret12"));
    const std::string sealed = StoredValue();
    const std::string legacy = LegacyText(LegacyCipherText("secret12"));
    struct Case {
        const char* name;
        std::string value;
        uint32_t type;
    };
    std::string sealedChanged = sealed;
    // The marker "$aes256gcm$" takes indexes 0 to 10, so index 20 lies in the sealed data. 'A' and
    // 'B' are both Base64 characters: the text still decodes, and it is the authentication of GCM
    // that has to refuse it.
    sealedChanged[20] = sealedChanged[20] == 'A' ? 'B' : 'A';
    std::string legacyChanged = legacy;
    // Both replacements are valid uuencode characters, so the digest check has to catch the
    // change.
    legacyChanged[3] = legacyChanged[3] == '!' ? '"' : '!';
    std::string digestChanged = legacy;
    digestChanged.back() = digestChanged.back() == '0' ? '1' : '0';
    // The too-short case keeps 33 characters, the last newline and the digest, which leaves no
    // encoded data. The last case is an undamaged older value whose type alone is wrong.
    const std::vector<Case> cases = {
        {"sealed, one character", sealedChanged, platform::kRegSz},
        {"sealed, cut", sealed.substr(0, sealed.size() - 4), platform::kRegSz},
        {"sealed, not Base64", "$aes256gcm$***", platform::kRegSz},
        {"unknown marker", "$blowfish2$abc", platform::kRegSz},
        {"older, one character", legacyChanged, platform::kRegSz},
        {"older, the digest", digestChanged, platform::kRegSz},
        {"older, too short", legacy.substr(legacy.size() - 33), platform::kRegSz},
        {"not a text", legacy, platform::kRegBinary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreValue(c.value, c.type);
        EXPECT_EQ(player.GetStoredPassword(), "");
        platform::RegistryKey key;
        uint32_t type = 0, size = 0;
        ASSERT_TRUE(key.Open(kPath, platform::RegistryKey::Access::Read));
        ASSERT_TRUE(key.QueryValue("Password", type, size));
        // An unchanged size shows that the value was neither deleted nor replaced by a sealed one.
        EXPECT_EQ(size, c.value.size() + 1);
    }

    // Without its key file the sealed text reads as nothing.
    StoreValue(sealed);
    // Reading the value once with the key file present proves that the empty result after its
    // removal comes from the missing key.
    EXPECT_EQ(player.GetStoredPassword(), "secret12");
    std::filesystem::remove(KeyFolder() + "/credential.key");
    EXPECT_EQ(player.GetStoredPassword(), "");
    EXPECT_EQ(StoredValue(), sealed);

    // Forgetting a password needs no key file, so a value that can no longer be opened can still
    // be removed.
    EXPECT_TRUE(player.SetStoredPassword(""));
    EXPECT_EQ(StoredValue(), "<none>");
}

// The layout of the older clients' values, byte for byte, and their reading.
TEST_F(PlayerCredentialsTest, OlderValuesAreReadOnceAndStoredSealed) {
    const Bytes abc = LegacyCipherText("abc");
    // The first 8 bytes hold "abc" and its padding; the other three blocks are all zeros and so
    // encipher alike.
    EXPECT_EQ(Hex(abc), "b8818f1e8866135d899f6062b9fc731d899f6062b9fc731d899f6062b9fc731d");
    const std::string abcText = LegacyText(abc);
    EXPECT_EQ(abcText[0], '@');  // one line of 32 bytes
    // One length character and 11 groups of 4 for the 32 bytes fill indexes 0 to 44. The newline
    // is at 45 and the digest starts at 46.
    EXPECT_EQ(abcText.find('\n'), 45u);
    EXPECT_EQ(abcText.substr(46), "6860d682fbfaf079653610459dc967a8");
    const Bytes a = LegacyCipherText("a");
    EXPECT_EQ(a.size(), 8u);
    EXPECT_EQ(LegacyText(a).substr(LegacyText(a).size() - 32), "71bb9747a2e0215ce3281084ecb0e63c");
    const std::string twelve = LegacyText(LegacyCipherText("twelve chars"));
    EXPECT_EQ(twelve[0], 'M');  // 45 bytes, then 19
    // A line's first character is 32 plus its byte count: 'M' is 77, for 45 bytes, and the
    // remaining 19 of the 64 give 51, the character '3'.
    EXPECT_EQ(twelve[twelve.find('\n') + 1], static_cast<char>(32 + 19));
    // md5sum agrees on the digest.
    const testenv::ToolResult md5 = testenv::RunTool({"md5sum"}, abcText.substr(0, 46));
    ASSERT_TRUE(md5.started);
    EXPECT_EQ(md5.out.substr(0, 32), "6860d682fbfaf079653610459dc967a8");

    Player& player = ThePlayer();
    const std::vector<std::string> passwords = {"abc", "a", "twelve chars", "\xC3\xA9t\xC3\xA9"};
    for (const std::string& password : passwords) {
        SCOPED_TRACE(password);
        const std::string text = LegacyText(LegacyCipherText(password));
        StoreValue(text);
        // This first read opens the older form and replaces it; the second read below has only the
        // sealed text to work from.
        EXPECT_EQ(player.GetStoredPassword(), password);
        const std::string stored = StoredValue();
        EXPECT_EQ(stored.rfind("$aes256gcm$", 0), 0u);
        EXPECT_EQ(player.GetStoredPassword(), password);
    }
}

// A line may announce more bytes than the value holds: the decoder stays
// inside the buffer the value's length gives.
TEST_F(PlayerCredentialsTest, OlderValuesWithOverlongLinesStayInTheirBuffer) {
    // 'M' announces 45 bytes where at most a few characters follow. The digests are made to match,
    // so the texts get past that check and reach the decoder.
    for (const std::string uu : {"M!!", "M", "M\nM\nM", "!!!!!!!!"}) {
        char digest[33];
        CMD5().DigestBase16(digest, reinterpret_cast<const unsigned char*>(uu.data()),
                            static_cast<unsigned long>(uu.size()));
        const std::string text = uu + digest;
        std::string password = "unchanged";
        const bool opened = common::storedpassword::OpenLegacy(reinterpret_cast<const unsigned char*>(text.c_str()),
                                                               text.size() + 1, password);
        // The size counts the NUL: "M" gives 1 + 32 + 1 = 34 and is refused, while "M!!" gives 36
        // and opens. At least two encoded characters are therefore needed.
        EXPECT_EQ(opened, text.size() + 1 > 34) << uu;
    }
}

// ---- the secret service ----

// A private session bus (dbus-run-session) with GNOME Keyring's secret
// service, unlocked from standard input, in a home folder of the test.
class KeyringSession {
public:
    // Returns once the script has printed the bus address, or with an empty Address() if a step
    // failed, so callers must check it before use.
    explicit KeyringSession(const std::string& dir) {
        const std::string home = dir + "/home", runtime = dir + "/runtime";
        ::mkdir(home.c_str(), 0700);
        ::mkdir(runtime.c_str(), 0700);
        int input[2], output[2];
        // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2
        // stay open. If the child inherited the write end of its own input, closing input_ would
        // never end the script.
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        // The keyring is ready once a first secret is stored.
        const std::string script =
            "printf %s keyring-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 "
            "|| exit 1; printf x | secret-tool store --label=probe probe 1 || exit 1; echo "
            "\"$DBUS_SESSION_BUS_ADDRESS\"; read done";
        std::vector<std::string> args = {"dbus-run-session", "--", "sh", "-c", script};
        // The child gets only these variables, so it sees neither the caller's bus nor the user's
        // keyring.
        std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/share",
                                        "XDG_RUNTIME_DIR=" + runtime, "PATH=/usr/bin:/bin"};
        // The pointers lead into the strings of args and env, which must stay unchanged until the
        // spawn call. Both arrays end with a null pointer, as exec requires.
        std::vector<char*> argv, envp;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        const int started = posix_spawnp(&pid_, "dbus-run-session", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        // The write end stays open on purpose: the script waits in its final read until the
        // destructor closes it. The parent's copy of output[1] has to be closed too, or the read
        // loop would not see the end of the output when the script fails.
        input_ = input[1];
        if (started != 0) {
            // After a failed spawn the pid is unspecified; -1 keeps the destructor from waiting
            // for it.
            pid_ = -1;
            ::close(output[0]);
            return;
        }
        char c = 0;
        while (::read(output[0], &c, 1) == 1 && c != '\n') address_ += c;
        ::close(output[0]);
    }
    ~KeyringSession() {
        // Closing comes before waitpid, which would otherwise wait forever for a script that is
        // itself waiting for input.
        if (input_ >= 0) ::close(input_);  // ends the script, and so the bus
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    const std::string& Address() const { return address_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::string address_;
};

TEST_F(PlayerCredentialsTest, TheSecretServiceKeepsThePasswordWhenItRuns) {
    ASSERT_TRUE(testenv::HaveTool("gnome-keyring-daemon") && testenv::HaveTool("secret-tool") &&
                testenv::HaveTool("dbus-run-session"))
        << "scripts/install-deps installs gnome-keyring, libsecret-tools and dbus";
    KeyringSession session(Dir());
    ASSERT_FALSE(session.Address().empty());
    // SetUp removed this variable, so the address must be set before the player stores anything
    // for the service to be used.
    setenv("DBUS_SESSION_BUS_ADDRESS", session.Address().c_str(), 1);

    Player& player = ThePlayer();
    const std::string password = "kl\xC3\xB6ver 12345";
    ASSERT_TRUE(player.SetStoredPassword(password));
    // The registry keeps only this marker, which tells a later read to ask the service.
    EXPECT_EQ(StoredValue(), "$secret-service$");
    EXPECT_FALSE(std::filesystem::exists(KeyFolder() + "/credential.key"));
    EXPECT_EQ(player.GetStoredPassword(), password);
    const testenv::ToolResult lookup =
        testenv::RunTool({"secret-tool", "lookup", "registry-path", kPath, "value", "Password"});
    ASSERT_TRUE(lookup.started);
    EXPECT_EQ(lookup.exitCode, 0);
    EXPECT_EQ(lookup.out, password);

    // An older value moves into the service.
    StoreValue(LegacyText(LegacyCipherText("abc")));
    EXPECT_EQ(player.GetStoredPassword(), "abc");
    EXPECT_EQ(StoredValue(), "$secret-service$");
    EXPECT_EQ(testenv::RunTool({"secret-tool", "lookup", "registry-path", kPath, "value", "Password"}).out, "abc");

    // Forgetting the password clears it in the service as well.
    ASSERT_TRUE(player.SetStoredPassword(""));
    EXPECT_EQ(StoredValue(), "<none>");
    // secret-tool fails when no secret matches, so a non-zero exit code means the entry is gone.
    EXPECT_NE(testenv::RunTool({"secret-tool", "lookup", "registry-path", kPath, "value", "Password"}).exitCode, 0);

    // Without the service the marker reads as nothing.
    StoreValue("$secret-service$");
    // The session is still running here; without its address the player cannot reach it.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(player.GetStoredPassword(), "");
    EXPECT_FALSE(Logged(password));
}

}  // namespace
