// Sealing with AES-256-GCM: the cipher's published vectors, what a changed
// byte, another key or other associated data do, and the key files.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/error.h"
#include "platform/sealing.h"
#include "tests/support/syscallfault.h"
#include "tests/support/testenv.h"

namespace {

// Sealing is tested in memory first and key files on disk after that. SealWithNonce takes the
// nonce from the caller, so its output can be compared with fixed text, while Seal gives a
// different result on each of two calls. A sealed text is the nonce, the encrypted bytes and the
// tag in one string, and Unseal needs the same key and associated data to open it. The key file
// tests call MakeSealKey and ReadSealKey in a temporary folder, the last one with a failure forced
// during the write.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Read as unsigned, because a negative char would shift to a negative index into the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

const unsigned char kZeroKey[platform::kSealKeySize] = {};
const unsigned char kZeroNonce[platform::kSealNonceSize] = {};

// The published GCM test cases 13 and 14 (zero key and nonce).
TEST(SealingTest, PublishedVectors) {
    std::string sealed;
    ASSERT_TRUE(platform::SealWithNonce(kZeroKey, kZeroNonce, "", "", sealed));
    // The 24 leading digits are the 12-byte nonce. Nothing was encrypted, so only the 16-byte tag
    // follows.
    EXPECT_EQ(Hex(sealed), std::string(24, '0') + "530f8afbc74536b9a963b4f1c4cb738b");
    ASSERT_TRUE(platform::SealWithNonce(kZeroKey, kZeroNonce, std::string(16, '\0'), "", sealed));
    EXPECT_EQ(Hex(sealed),
              std::string(24, '0') + "cea7403d4d606b6e074ec5d3baf39d18" + "d0d1c8a799996bf0265b98b5d48ab919");
    // Starts with other text, so the check below shows that Unseal replaces it.
    std::string plain = "x";
    ASSERT_TRUE(platform::Unseal(kZeroKey, sealed, "", plain));
    EXPECT_EQ(plain, std::string(16, '\0'));
}

TEST(SealingTest, OnlyTheSameKeyAndAssociatedDataOpenAnUnchangedText) {
    unsigned char key[platform::kSealKeySize];
    // The largest product is 31 * 7 = 217, so the 32 key bytes are all different and none wraps.
    for (size_t i = 0; i < sizeof key; ++i) key[i] = static_cast<unsigned char>(i * 7);
    const std::string secret = "p\xC3\xA4ssw\0rd", path = "Software\\Casino";
    std::string sealed, again;
    ASSERT_TRUE(platform::Seal(key, secret, path, sealed));
    ASSERT_TRUE(platform::Seal(key, secret, path, again));
    EXPECT_EQ(sealed.size(), platform::kSealNonceSize + secret.size() + platform::kSealTagSize);
    EXPECT_NE(sealed, again);  // a fresh nonce each time
    std::string plain;
    ASSERT_TRUE(platform::Unseal(key, sealed, path, plain));
    EXPECT_EQ(plain, secret);

    // The associated data is not kept in the sealed text but is covered by the tag, so a text
    // sealed for one path does not open under another.
    EXPECT_FALSE(platform::Unseal(key, sealed, "Software\\Other", plain));
    EXPECT_EQ(platform::GetLastError(), EBADMSG);
    EXPECT_FALSE(platform::Unseal(kZeroKey, sealed, path, plain));
    // Flips one bit in each byte in turn, which covers the nonce, the encrypted bytes and the tag.
    for (size_t i = 0; i < sealed.size(); ++i) {
        std::string changed = sealed;
        changed[i] = static_cast<char>(changed[i] ^ 1);
        EXPECT_FALSE(platform::Unseal(key, changed, path, plain)) << "byte " << i;
    }
    // One byte less than a nonce and a tag need together, 12 + 16 = 28.
    EXPECT_FALSE(platform::Unseal(key, sealed.substr(0, 27), path, plain));
    EXPECT_EQ(plain, secret);  // untouched by the failures
}

class SealKeyTest : public TempDirTest {};

TEST_F(SealKeyTest, KeyFilesAreMadeOnceWithMode0600) {
    const std::string path = Dir() + "/credential.key";
    unsigned char key[platform::kSealKeySize], again[platform::kSealKeySize];
    // Reading does not make a key; a missing file is an error.
    EXPECT_FALSE(platform::ReadSealKey(path, key));
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    ASSERT_TRUE(platform::MakeSealKey(path, key));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    // A second make reads the key that is there.
    ASSERT_TRUE(platform::MakeSealKey(path, again));
    // Copied into strings because comparing the arrays themselves would compare their addresses.
    EXPECT_EQ(std::string(key, key + 32), std::string(again, again + 32));
    ASSERT_TRUE(platform::ReadSealKey(path, again));
    EXPECT_EQ(std::string(key, key + 32), std::string(again, again + 32));

    // One byte short here and one too many below: only a file of exactly 32 bytes is a key. A new
    // key in its place could not open what was sealed with the old one.
    testenv::WriteFile(path, std::string(31, 'k'));
    EXPECT_FALSE(platform::ReadSealKey(path, key));
    EXPECT_EQ(platform::GetLastError(), EINVAL);
    EXPECT_FALSE(platform::MakeSealKey(path, key)) << "a key there is never replaced";
    testenv::WriteFile(path, std::string(33, 'k'));
    EXPECT_FALSE(platform::ReadSealKey(path, key));
}

// A make killed or failing half way (at the key's write) leaves no key
// file, rather than a cut one that every later make and read refuses: the
// next make writes the key.
TEST_F(SealKeyTest, AMakeKilledOrFailingHalfWayLeavesNoCutKey) {
    const std::string path = Dir() + "/credential.key";
    for (const int error : {ENOSPC, syscallfault::kKill}) {
        SCOPED_TRACE(error == syscallfault::kKill ? "killed" : "a full disk");
        // Run in a child process, since the kill ends the process that makes the key. The parent
        // then looks at what is left on disk.
        const syscallfault::Ended ended = syscallfault::InChild(syscallfault::Writing(), error, [&] {
            unsigned char key[platform::kSealKeySize];
            EXPECT_FALSE(platform::MakeSealKey(path, key));
        });
        // A killed child never returns from MakeSealKey, so only the kill can be checked; with
        // ENOSPC the child must reach its normal end.
        EXPECT_TRUE(error == syscallfault::kKill ? ended.killed : ended.exitCode == 0);
        EXPECT_FALSE(std::filesystem::exists(path));
        unsigned char key[platform::kSealKeySize], again[platform::kSealKeySize];
        ASSERT_TRUE(platform::MakeSealKey(path, key));
        ASSERT_TRUE(platform::ReadSealKey(path, again));
        EXPECT_EQ(std::string(key, key + 32), std::string(again, again + 32));
        // Removed so that the next round starts without a key, and so that the folder is empty for
        // the listing below.
        std::filesystem::remove(path);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{}) << "the killed make's hidden file went with the next make";
}

}  // namespace
