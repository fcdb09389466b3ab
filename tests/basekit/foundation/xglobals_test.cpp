/*
 * Checks the process-wide helpers: flags and settings held in the globals, byte order, random
 * numbers, identifiers, the machine's address and the clipping of copied areas. Tests that need
 * the globals use the foundation fixture; one fixture takes them away to show what the helpers
 * answer without them. Some tests read the log or captured output, so logging or capturing has to
 * start before the calls they check. Random results are checked by range and shape, not by value.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "basekit/app/appframe.h"
#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/containers/objpool.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/rect.h"
#include "platform/hostinfo.h"
#include "tests/support/testenv.h"

using zr3::functioninterface::rngclient::DynamicRNGClient;

class GlobalsFunctionsTest : public FoundationTest {};

TEST_F(GlobalsFunctionsTest, FlagsAcceptOnlyIndexesOneTo4095) {
    testenv::EnableLogging();
    GlobalVar_SetTrue(4095);
    GlobalVar_SetTrue(1);
    EXPECT_TRUE(GlobalVar_IsTrue(4095));
    EXPECT_TRUE(GlobalVar_IsTrue(1));
    EXPECT_TRUE(GlobalVar_IsFalse(2));
    GlobalVar_SetFalse(1);
    EXPECT_TRUE(GlobalVar_IsFalse(1));

    GlobalVar_SetTrue(0);
    // The slot for index 0 exists but is refused, so the array must stay untouched.
    EXPECT_EQ(glb->globalFlags[0], 0);
    EXPECT_FALSE(GlobalVar_IsTrue(4096));
    // Both getters answer false for a bad index, so one is not simply the negation of the other.
    EXPECT_FALSE(GlobalVar_IsFalse(-1));
    GlobalVar_SetFalse(4096);
    std::string log = testenv::ReadFile("logs/log.txt");
    EXPECT_NE(log.find("util.variables - ERROR GlobalVar_SetTrue: Index is invalid (should be 1-4095)"),
              std::string::npos);
    EXPECT_NE(log.find("GlobalVar_IsTrue: Index is invalid (should be 1-4095)"), std::string::npos);
    EXPECT_NE(log.find("GlobalVar_IsFalse: Index is invalid (should be 1-4095)"), std::string::npos);
    EXPECT_NE(log.find("GlobalVar_SetFalse: Index is invalid (should be 1-4095)"), std::string::npos);
}

// Runs in a scratch folder, without the globals.
class GlobalsMissingTest : public TempDirTest {
protected:
    // As a member it keeps the globals away for the whole test body.
    testenv::NoGlobalsScope noGlobals;
};

TEST_F(GlobalsMissingTest, SettersDoNothingAndGettersGiveDefaults) {
    ASSERT_EQ(glb, nullptr);
    EXPECT_STREQ(GetApplicationName(), "Noname");
    // Has nowhere to store the name and must simply return.
    SetApplicationName("Poker");
    GlobalVar_SetTrue(5);
    EXPECT_FALSE(GlobalVar_IsTrue(5));
    EXPECT_FALSE(GlobalVar_IsFalse(5));
    EXPECT_EQ(GetOwnFilename(), nullptr);
    unsigned long a = 0, b = 0, c = 0;
    xGetUID(a, b, c);
    // Without the shared counter the first part still lies between 1 and 32767, never 0.
    EXPECT_GE(a, 1u);
    EXPECT_LT(a, 32768u);
}

TEST_F(GlobalsFunctionsTest, ApplicationNameIsCutTo159Characters) {
    SetApplicationName("Blackjack");
    EXPECT_STREQ(GetApplicationName(), "Blackjack");
    // Longer than the field, so the copy has to cut it and still terminate it.
    std::string longName(300, 'x');
    SetApplicationName(longName.c_str());
    EXPECT_EQ(std::string(GetApplicationName()), std::string(159, 'x'));
    EXPECT_EQ(GetApplicationId(), 0);
    EXPECT_EQ(GetApplicationIdType(), ' ');
}

TEST_F(GlobalsFunctionsTest, SettingsLandInTheGlobals) {
    SetOwnFilename("casino.exe");
    EXPECT_STREQ(GetOwnFilename(), "casino.exe");
    SetOwnFilename("other.exe");
    EXPECT_STREQ(GetOwnFilename(), "other.exe");
    // Static, so the lambda can reach it without a capture.
    static bool loaded = false;
    SetLoadDataCallback([] { loaded = true; });
    glb->loadDataCallback();
    EXPECT_TRUE(loaded);
    SetBlockingSleep(false);
    EXPECT_EQ(glb->blockingSleep, 0);
    SetThreadSafe();
    EXPECT_TRUE(GetThreadSafe());
}

TEST_F(GlobalsFunctionsTest, CreateAndFreeGlobalsManageWhatHangsOffThem) {
    EXPECT_EQ(xCreateGlobals(), 1);
    EXPECT_NE(glb->winCtrl, nullptr);
    // Handed over to the globals: the test does not delete it, and xFreeGlobals has to clear the
    // pointer.
    glb->msgList = new CLList;
    CLList list;
    list.InsertLast(nullptr);  // the thread now has a node pool
    CObjPool trimmed;
    ASSERT_EQ(trimmed.Init(0, 100, 4, [] { return static_cast<void*>(new char); },
                           [](void* p) { delete static_cast<char*>(p); }, nullptr, nullptr),
              1);
    SThreadGlobals* thread = xThreadLocalData_Get();
    // Both pools must exist before the call; otherwise the null checks at the end would prove
    // nothing.
    ASSERT_NE(thread->objPools, nullptr);
    ASSERT_NE(thread->listNodePool, nullptr);

    xFreeGlobals();
    // The globals themselves outlive the call: only what hangs off them is gone, so glb can still
    // be read. The same goes for the thread's record.
    EXPECT_EQ(glb->winCtrl, nullptr);
    EXPECT_EQ(glb->msgList, nullptr);
    EXPECT_EQ(glb->ownFileName, nullptr);
    EXPECT_EQ(thread->objPools, nullptr);
    EXPECT_EQ(thread->listNodePool, nullptr);
}

TEST(ByteOrderTest, SwapsToNetworkOrder) {
    EXPECT_EQ(GetByteSwapping(), BYTESWAPPING_SWAP);
    EXPECT_EQ(ByteSwap(0x11223344ul), 0x44332211ul);
    EXPECT_EQ(ByteSwap(0xAABBCCDD11223344ul), 0x44332211ul);  // 32 bits, as on the original
    EXPECT_EQ(ByteSwap(static_cast<unsigned short>(0x1122)), 0x2211);
    // The swapped 32 bits are 0xFF000000, which as a signed value is -16777216; widening to long
    // must keep that sign.
    EXPECT_EQ(ByteSwap(static_cast<long>(0x000000FF)), static_cast<long>(static_cast<int32_t>(0xFF000000u)));
    EXPECT_EQ(ByteSwap(ByteSwap(1.5f)), 1.5f);
    float f = ByteSwap(1.0f);  // 0x3F800000
    uint32_t fbits;
    // Copying the bytes shows the bit pattern without converting the number: 3F 80 00 00 becomes
    // 00 00 80 3F.
    std::memcpy(&fbits, &f, 4);
    EXPECT_EQ(fbits, 0x0000803Fu);
    double d = ByteSwap(1.0);  // 0x3FF0000000000000
    uint64_t dbits;
    std::memcpy(&dbits, &d, 8);
    // All eight bytes are reversed here, unlike the integer overload that stops at 32 bits.
    EXPECT_EQ(dbits, 0x000000000000F03Full);
}

TEST(RandomTest, WithoutTheLibraryTheFallbacksAnswer) {
    // The constructor prints the messages, so capturing must start before the client is made.
    testing::internal::CaptureStdout();
    DynamicRNGClient client;
    std::string printed = testing::internal::GetCapturedStdout();
    // Two library names are tried in turn, and the last line comes once both have failed.
    EXPECT_EQ(printed,
              "DynamicLibrary::LoadLibrary: Failed to load 'zr3functioninterfaceDBG.dll'.\n"
              "DynamicLibrary::LoadLibrary: Failed to load 'zr3functioninterface.dll'.\n"
              "DynamicRNGClient::DynamicRNGClient: Library 'zr3functioninterface.dll' not loaded.\n");
    // The function pointers stay null, so a caller has to test them before use.
    EXPECT_EQ(client.Random, nullptr);
    EXPECT_EQ(client.RandomWeakFloat, nullptr);

    std::set<unsigned long> faces;
    int ok = 0;
    // With six even chances, 600 draws miss a face less than once in 10^40 runs, so requiring all
    // six below does not make the test flaky.
    for (int i = 0; i < 600; ++i) {
        unsigned long v = xRand(6, &ok);
        EXPECT_EQ(ok, 1);
        EXPECT_LT(v, 6u);
        faces.insert(v);
    }
    EXPECT_EQ(faces.size(), 6u);
    // A bound of 0 leaves no valid result; the answer is 0, and there is no division by it.
    EXPECT_EQ(xRand(0, &ok), 0u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_LT(xRandForFun(10), 10u);
        double fraction = xRandForFunDouble();
        EXPECT_GE(fraction, 0.0);
        EXPECT_LT(fraction, 1.0);
        unsigned long raw = 0;
        EXPECT_EQ(xRandRaw(raw), 1);
        // unsigned long may be wider than 32 bits, but the raw value must not be.
        EXPECT_LE(raw, 0xFFFFFFFFul);
        EXPECT_LE(xRandForFun(), 0xFFFFFFFFul);
    }
    EXPECT_EQ(xRandForFun(0), 0u);
}

TEST_F(GlobalsFunctionsTest, IdentifiersHaveTheirShape) {
    // Two steps before the wrap: the counter is raised first and then returned, giving 0xFFFFFFFF,
    // then 1 in place of 0, then 2.
    glb->uidCounter = 0xFFFFFFFEu;
    unsigned long a = 0, b = 0, c = 0;
    xGetUID(a, b, c);
    EXPECT_EQ(a, 0xFFFFFFFFu);
    EXPECT_EQ(b, xGetProcessId());
    // The bound is 65536 * 1024, or 2^26.
    EXPECT_LT(c, (2ul * 32768) << 10);
    xGetUID(a, b, c);
    EXPECT_EQ(a, 1u);  // 0 is skipped at the wrap
    xGetUID(a, b, c);
    EXPECT_EQ(a, 2u);

    char puid[128];
    // Filled with a letter, so a byte that was never written fails the digit check below.
    std::memset(puid, 'z', sizeof puid);
    EXPECT_EQ(xCreatePUID(puid), 1);
    EXPECT_EQ(std::strlen(puid), 127u);
    std::string text(puid);
    // Address and process id come first; digits pad the text to 127 characters, which with the
    // terminator fill the 128-byte buffer.
    std::string prefix = std::string(xGetMachineIP()) + "_" + std::to_string(xGetProcessId()) + "_";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    EXPECT_EQ(text.find_first_not_of("0123456789", prefix.size()), std::string::npos);

    std::string uid;
    EXPECT_EQ(xCreateUID(uid), 1);
    EXPECT_THAT(uid, ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{8}-[0-9a-f]{8}"));
}

class MachineIdentityTest : public TempDirTest {};

TEST_F(MachineIdentityTest, AddressIsADottedQuadPreferringTheNetwork) {
    std::string name = "unchanged";
    xGetMachineName(name);
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 200u);
    // The machine's own address is whatever its host name gives.
    EXPECT_EQ(std::string(xGetMachineIP()), xMachineIPOfHost(name));

    // localhost resolves everywhere (the hosts file); its loopback address
    // gives way to an interface's address on the network when there is one.
    const std::string ip = xMachineIPOfHost("localhost");
    unsigned parts[4] = {};
    char end = 0;
    // %u would also accept blanks and signs, so other characters are ruled out before scanning.
    ASSERT_EQ(ip.find_first_not_of("0123456789."), std::string::npos) << ip;
    // The trailing %c must find nothing: four fields means the text ends with the fourth number,
    // and a fifth would mean something follows.
    ASSERT_EQ(std::sscanf(ip.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &end), 4) << ip;
    for (unsigned part : parts) EXPECT_LE(part, 255u);
    bool hasNetworkInterface = false;
    for (uint32_t address : platform::InterfaceIPv4Addresses()) {
        hasNetworkInterface = hasNetworkInterface || !platform::IsLoopbackIPv4(address);
    }
    // Holds in both directions: a loopback address is right only on a machine with no other
    // interface address.
    EXPECT_EQ(parts[0] != 127, hasNetworkInterface) << ip;
}

TEST_F(MachineIdentityTest, NameThatDoesNotResolveGivesNoAddress) {
    EXPECT_EQ(xMachineIPOfHost(""), "");
}

TEST(ClipBlitAreaTest, ClipsAgainstDestinationAndSource) {
    struct Case {
        long x, y, w, h, sx, sy;
        // The edges are inclusive, so 0 to 99 is 100 pixels wide. A 20 by 20 area at 90, 95
        // therefore keeps 99 - 90 + 1 = 10 columns and 99 - 95 + 1 = 5 rows.
        CRect dest, src;
        int result;
        // Clipping on the left or top moves both sides: y = -5 with height 10 and sy = 3 becomes y
        // = 0, height 5, sy = 8.
        long ex, ey, ew, eh, esx, esy;
    } cases[] = {
        // inside both: unchanged
        {10, 10, 20, 20, 0, 0, {0, 0, 99, 99}, {0, 0, 99, 99}, 1, 10, 10, 20, 20, 0, 0},
        // wholly left of the destination
        {-30, 10, 20, 20, 0, 0, {0, 0, 99, 99}, {0, 0, 99, 99}, 0, 0, 0, 0, 0, 0, 0},
        // one pixel left: source moves right by one, one column less
        {-1, 10, 20, 20, 0, 0, {0, 0, 99, 99}, {0, 0, 99, 99}, 1, 0, 10, 19, 20, 1, 0},
        // hangs over the bottom right of the destination
        {90, 95, 20, 20, 0, 0, {0, 0, 99, 99}, {0, 0, 99, 99}, 1, 90, 95, 10, 5, 0, 0},
        // above the destination top
        {10, -5, 4, 10, 3, 3, {0, 0, 99, 99}, {0, 0, 99, 99}, 1, 10, 0, 4, 5, 3, 8},
        // source starts left of its bounds: destination moves right
        {10, 10, 20, 20, -5, 0, {0, 0, 99, 99}, {0, 0, 99, 99}, 1, 15, 10, 15, 20, 0, 0},
        // source bounds cut width and height
        {0, 0, 50, 50, 40, 40, {0, 0, 99, 99}, {0, 0, 59, 49}, 1, 0, 0, 20, 10, 40, 40},
        // source wholly below its bounds
        {0, 0, 10, 10, 0, 60, {0, 0, 99, 99}, {0, 0, 59, 49}, 0, 0, 0, 0, 0, 0, 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        Case& c = cases[i];
        // The call changes these in place, so it works on copies and the table keeps its input.
        long x = c.x, y = c.y, w = c.w, h = c.h, sx = c.sx, sy = c.sy;
        int r = xClipBlitArea(x, y, w, h, &c.dest, sx, sy, &c.src);
        EXPECT_EQ(r, c.result) << "case " << i;
        // When nothing is left to copy, the coordinates carry no meaning and are not compared.
        if (r && c.result) {
            EXPECT_EQ((std::vector<long>{x, y, w, h, sx, sy}),
                      (std::vector<long>{c.ex, c.ey, c.ew, c.eh, c.esx, c.esy}))
                << "case " << i;
        }
    }
}

TEST_F(MachineIdentityTest, LoopbackAddressesAreTheLastChoice) {
    // A top byte of 0x7F marks a loopback address.
    const uint32_t loop = 0x7F000101u, lan = 0xC0A80105u, other = 0x0A000002u;
    EXPECT_EQ(platform::ChooseMachineAddress({lan, loop}, {other}), lan);
    EXPECT_EQ(platform::ChooseMachineAddress({loop, lan}, {other}), lan);
    // The second list counts only when the first has nothing but loopback addresses, and its own
    // loopback entry is passed over. If both hold nothing else, the first list's entry is kept.
    EXPECT_EQ(platform::ChooseMachineAddress({loop}, {0x7F000001u, other}), other);
    EXPECT_EQ(platform::ChooseMachineAddress({loop}, {0x7F000001u}), loop);
}
