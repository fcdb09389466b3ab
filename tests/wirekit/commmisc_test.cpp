/*
 * Tests the per-thread comm context, the installation of the global pointers, the dial-up check
 * and Blowfish decryption. The context hangs on a thread's local data record, so a thread needs
 * that record before it asks for its context. The decryption tests compare known ciphertexts and
 * fresh output of the openssl tool with the plain text, then check that a failure leaves the
 * output string as it was. Many results are visible only in the log, so the fixture turns logging
 * on first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "basekit/foundation/process/dynamiclibrary.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "platform/wininet.h"
#include "tests/support/testenv.h"
#include "wirekit/comm/commmisc.h"

namespace {

class CommMiscTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    std::string Log() const { return testenv::ReadFile("logs/log.txt"); }
    // This is a substring search, so the line may be just the start of a longer message. The level
    // is part of the match: the same text logged as an error would not count.
    bool Logged(const std::string& line) const { return Log().find("com.misc - INFO " + line) != std::string::npos; }
};

TEST_F(CommMiscTest, EachThreadHasItsOwnContext) {
    xCommCtx* first = xGetContext();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(xGetContext(), first);
    EXPECT_EQ(first->m_threadId, xGetThreadID());
    EXPECT_EQ(first->m_fdSets, nullptr);
    EXPECT_TRUE(first->m_localNodes.empty() && first->m_remoteClients.empty() && first->m_sockets.empty());

    xCommCtx* other = nullptr;
    unsigned long otherThread = 0;
    std::thread worker([&] {
        // A new thread has no local data record yet, and xGetContext stops the program without
        // one.
        xThreadLocalData_LocalInit();
        // The pointer and the thread id are copied out while the context lives. After the join
        // only the pointer's value may be compared, because LocalExit has released the object
        // behind it.
        other = xGetContext();
        otherThread = other->m_threadId;
        xThreadLocalData_LocalExit();  // releases the worker's context
    });
    worker.join();
    EXPECT_NE(other, first);
    EXPECT_NE(otherThread, first->m_threadId);
    EXPECT_EQ(xGetContext(), first);
}

TEST_F(CommMiscTest, ClosedownDeletesTheContextOnce) {
    EXPECT_EQ(xCommClosedown(), 1);  // no context yet: nothing to do
    xCommCtx* context = xGetContext();
    // The test does not delete this object itself; it is handed over with the context that the
    // next call closes.
    context->m_fdSets = new SCommFdSets;
    // The return value is 1 whether or not there was a context, so the null pointer checked next
    // is the real proof of the deletion.
    EXPECT_EQ(xCommClosedown(), 1);
    EXPECT_EQ(xThreadLocalData_Get()->commContext, nullptr);
    EXPECT_EQ(xCommClosedown(), 1);
    EXPECT_NE(xGetContext(), nullptr);  // a new one on the next use
}

// Uses TEST and not the fixture, so that no thread record is set up. The threadsafe style runs the
// test program anew for the death statement instead of only forking it. The expected message holds
// the line number of the check in commmisc, so moving that check means changing this text.
TEST(CommMiscDeathTest, ContextWithoutThreadRecordStopsTheProgram) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(xGetContext(), "globals != NULL, file commmisc, line 62");
}

TEST_F(CommMiscTest, SetGlobalsInstallsTheProcessPointers) {
    SGlobals* oldGlobals = glb;
    SSysGlobals* oldSys = sglb;
    // A local object, so the old pointer must be put back before the test ends, or sglb would
    // point at a dead stack frame.
    SSysGlobals sys;
    xCommDllSetGlobals(oldGlobals, &sys);
    EXPECT_EQ(glb, oldGlobals);
    EXPECT_EQ(sglb, &sys);
    xCommDllSetGlobals(oldGlobals, oldSys);
    EXPECT_EQ(sglb, oldSys);
}

TEST_F(CommMiscTest, DialUpCheckFollowsTheConnectionState) {
    CDynamicLibrary wininet;
    ASSERT_EQ(wininet.Load("wininet.dll", 0), 1);
    auto getState =
        reinterpret_cast<platform::InternetGetConnectedStateFunc>(wininet.GetSymbol("InternetGetConnectedState"));
    auto autodial = reinterpret_cast<platform::InternetAutodialFunc>(wininet.GetSymbol("InternetAutodial"));
    ASSERT_NE(getState, nullptr);
    ASSERT_NE(autodial, nullptr);
    // Starts with a value that neither outcome produces, so the check below proves that the call
    // writes flags even when there is no connection.
    DWORD flags = 0xFF;
    // Whether the machine has a network is not under the test's control. It asks first and then
    // expects the log lines that belong to that answer.
    bool connected = getState(&flags, 0) != 0;
    EXPECT_EQ(flags, connected ? platform::INTERNET_CONNECTION_LAN : 0u);
    // Dialling reports 0 even when going online is forced.
    EXPECT_EQ(autodial(platform::INTERNET_AUTODIAL_FORCE_ONLINE, nullptr), 0);

    xEstablishDialUpConnection();
    if (connected) {
        EXPECT_TRUE(Logged("User is connected to the internet..."));
    } else {
        EXPECT_TRUE(Logged("No active connection, check if using modem...."));
        EXPECT_TRUE(Logged("No modem connection found, LAN or PROXY configuration is probably broken."));
    }
    // Neither branch may log an error, as a missing connection is a normal result here.
    EXPECT_EQ(Log().find("ERROR"), std::string::npos);
}

// Encrypted with: openssl enc -bf-cbc -K 000102030405060708090a0b0c0d0e0f -iv 0 (legacy provider).
const std::string kKey("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
// 14 characters and 2 bytes of padding fill two blocks of 8.
const unsigned char kHello[] = {0x3a, 0xa3, 0x8a, 0x97, 0xfc, 0x5d, 0xb9, 0x93,
                                0x90, 0x36, 0x9b, 0xf3, 0xb6, 0xa5, 0xa0, 0xe5};  // "Hello, casino!"
// 7 bytes, the zero included, and 1 byte of padding make one block. The decrypted text still ends
// at the zero.
const unsigned char kZeroInside[] = {0x8c, 0x63, 0x5c, 0x3b, 0x50, 0xe7, 0x93, 0xfb};  // "abc\0def"
// Text that fills its block gets a whole block of padding, so 8 characters become 16 bytes.
const unsigned char kEight[] = {0x1a, 0xac, 0xa1, 0x2e, 0xd4, 0x14, 0xd9, 0x9f,
                                0xc3, 0xd8, 0xd2, 0x90, 0xfd, 0x0d, 0x59, 0x83};  // "exactly8"

TEST_F(CommMiscTest, DecryptsBlowfishCbcData) {
    struct Case {
        std::string key;
        const unsigned char* data;
        int length;
        std::string plain;
    } cases[] = {
        {kKey, kHello, sizeof kHello, "Hello, casino!"},
        {kKey, kEight, sizeof kEight, "exactly8"},
        {kKey, kZeroInside, sizeof kZeroInside, "abc"},  // up to the zero byte
        {kKey + std::string(40, '\x55'), kHello, sizeof kHello, "Hello, casino!"},  // first 16 bytes only
    };
    for (const Case& c : cases) {
        // The old content shows that a success replaces the string and does not append to it.
        std::string out = "old";
        EXPECT_TRUE(commmisc_detail::DecryptBlowFish(c.key, c.data, c.length, out)) << c.plain;
        EXPECT_EQ(out, c.plain);
    }
}

// Every padding length, encrypted by the openssl tool.
TEST_F(CommMiscTest, DecryptsWhatTheOpensslToolEncrypts) {
    ASSERT_EQ(std::system("openssl version >/dev/null 2>&1"), 0) << "openssl is missing (scripts/install-deps installs it)";
    // Lengths 1 to 7 give 7 down to 1 bytes of padding; 8 and 16 both give a full block of 8.
    for (size_t length : {1, 2, 3, 4, 5, 6, 7, 8, 16}) {
        std::string plain;
        // Gives only letters, so no zero byte can cut the result short. For length 2 the text is
        // "CJ": offsets 2 and 1 * 7 + 2 = 9 from 'A'.
        for (size_t i = 0; i < length; ++i) plain += static_cast<char>('A' + (i * 7 + length) % 26);
        testenv::WriteFile("plain", plain);
        ASSERT_EQ(std::system("openssl enc -bf-cbc -K 000102030405060708090a0b0c0d0e0f -iv 0000000000000000 "
                              "-provider legacy -provider default -in plain -out cipher"),
                  0);
        std::string cipher = testenv::ReadFile("cipher");
        // Padding is added even to full blocks: length 5 gives 8 bytes, 8 gives 16 and 16 gives
        // 24.
        ASSERT_EQ(cipher.size(), (length / 8 + 1) * 8);
        std::string out;
        EXPECT_TRUE(commmisc_detail::DecryptBlowFish(kKey, reinterpret_cast<const unsigned char*>(cipher.data()),
                                                     static_cast<int>(cipher.size()), out));
        EXPECT_EQ(out, plain);
    }
}

TEST_F(CommMiscTest, DecryptionFailuresLeaveTheOutputAlone) {
    unsigned char big[1025] = {};
    std::string out = "old";
    EXPECT_FALSE(commmisc_detail::DecryptBlowFish(kKey, big, sizeof big, out));
    // 15 bytes are one whole block and 7 bytes of another. The incomplete block shows up only when
    // the decryption is finalized.
    EXPECT_FALSE(commmisc_detail::DecryptBlowFish(kKey, kHello, 15, out));
    EXPECT_TRUE(Logged("unable to finalize data encryption\n"));
    std::string wrongKey = kKey;
    wrongKey[0] = 'x';
    EXPECT_FALSE(commmisc_detail::DecryptBlowFish(wrongKey, kHello, sizeof kHello, out));
    // One byte short of the 16 that a key needs. This already fails when the cipher is set up,
    // hence the other log line.
    EXPECT_FALSE(commmisc_detail::DecryptBlowFish(kKey.substr(0, 15), kHello, sizeof kHello, out));
    EXPECT_TRUE(Logged("Unable to initialize cipher for decryption\n"));
    EXPECT_EQ(out, "old");
}

// This function takes no key argument, so its result hangs on the key of the build. Without one it
// fails at the same step as a key that is too short, and it too must not touch the output.
TEST_F(CommMiscTest, WithoutABuildKeyNothingDecrypts) {
    std::string out = "old";
    unsigned char data[16];
    std::copy(kHello, kHello + 16, data);
    EXPECT_FALSE(xDecryptBlowFishOpenSSL(data, sizeof data, out));
    EXPECT_TRUE(Logged("Unable to initialize cipher for decryption\n"));
    EXPECT_EQ(out, "old");
}

} // namespace
