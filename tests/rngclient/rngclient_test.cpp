// The random-number client with stand-ins of its library in this program's
// own folder: the partial one under the first name, the full one under the
// second.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "basekit/foundation/process/xglobals.h"

namespace {

using zr3::functioninterface::DynamicLibrary;
using zr3::functioninterface::rngclient::DynamicRNGClient;

constexpr uint32_t kDebugMark = 0x0DB60DB6u;
constexpr uint32_t kFullMark = 0x5EED5EEDu;

// The using-declaration makes GetAddress public here, so tests can look up entries by name.
struct Library : DynamicLibrary {
    using DynamicLibrary::DynamicLibrary;
    using DynamicLibrary::GetAddress;
};

// Returns what the body writes to standard output. GoogleTest allows one such capture at a time,
// so calls must not be nested.
template <class Body>
std::string Printed(Body body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

TEST(RandomLibraryTest, TheDebugLibraryComesFirstAndMissingEntriesStayEmpty) {
    std::unique_ptr<DynamicRNGClient> client;
    EXPECT_EQ(Printed([&] { client = std::make_unique<DynamicRNGClient>(); }),
              "DynamicLibrary::DynamicLibrary: Loaded library 'zr3functioninterfaceDBG.dll'.\n"
              "DynamicRNGClient::DynamicRNGClient: Unable to find symbol 'RandomWeak'.\n"
              "DynamicRNGClient::DynamicRNGClient: Unable to find symbol 'RandomWeakRange'.\n");
    EXPECT_EQ(client->FileName(), "zr3functioninterfaceDBG.dll");
    ASSERT_NE(client->Random, nullptr);
    ASSERT_NE(client->RandomRange, nullptr);
    ASSERT_NE(client->RandomWeakFloat, nullptr);
    // The partial library lacks these two entries. Their pointers stay null, so callers must test
    // them before a call.
    EXPECT_EQ(client->RandomWeak, nullptr);
    EXPECT_EQ(client->RandomWeakRange, nullptr);
    uint32_t value = 0, raw = 0;
    EXPECT_TRUE(client->Random(&value));
    EXPECT_EQ(value, kDebugMark);
    EXPECT_TRUE(client->RandomRange(100, &value, &raw));
    EXPECT_EQ(value, 99u);
    EXPECT_EQ(raw, kDebugMark);
}

TEST(RandomLibraryTest, TheSecondNameLoadsWhenTheFirstIsMissing) {
    std::unique_ptr<Library> library;
    EXPECT_EQ(Printed([&] { library = std::make_unique<Library>("absentDBG.dll", "zr3functioninterface.dll"); }),
              "DynamicLibrary::LoadLibrary: Failed to load 'absentDBG.dll'.\n"
              "DynamicLibrary::DynamicLibrary: Loaded library 'zr3functioninterface.dll'.\n");
    EXPECT_EQ(library->FileName(), "zr3functioninterface.dll");
    for (const char* name : {"Random", "RandomRange", "RandomWeak", "RandomWeakRange", "RandomWeakFloat"}) {
        EXPECT_NE(library->GetAddress(name), nullptr) << name;
    }
    auto random = reinterpret_cast<zr3::functioninterface::rngclient::RandomFunc>(library->GetAddress("Random"));
    uint32_t value = 0;
    ASSERT_TRUE(random(&value));
    EXPECT_EQ(value, kFullMark);

    // With neither name found, construction still succeeds; a lookup then returns null and names
    // both files.
    std::unique_ptr<Library> none;
    EXPECT_EQ(Printed([&] { none = std::make_unique<Library>("absentDBG.dll", "absent.dll"); }),
              "DynamicLibrary::LoadLibrary: Failed to load 'absentDBG.dll'.\n"
              "DynamicLibrary::LoadLibrary: Failed to load 'absent.dll'.\n");
    EXPECT_EQ(Printed([&] { EXPECT_EQ(none->GetAddress("Random"), nullptr); }),
              "DynamicLibrary::GetAddress: Library 'absentDBG.dll' or 'absent.dll' not loaded.\n");
}

// The process's client answers through the library where it can, and the
// fallback answers for a missing entry, a refused call and a value out of
// range. The weak fallback seeds itself once per process.
TEST(RandomLibraryTest, CallsUseTheLibraryAndFallBackWhereItFails) {
    // Creates the shared client inside a capture, so its loading messages can't mix with the
    // output compared below.
    Printed([] { DynamicRNGClient::Instance(); });
    unsigned long raw = 0;
    EXPECT_EQ(xRandRaw(raw), 1);
    EXPECT_EQ(raw, kDebugMark);
    int ok = 0;
    EXPECT_EQ(xRand(10, &ok), 9u);
    EXPECT_EQ(ok, 1);
    // The library refuses 7 and answers 9 for a bound of 9, which is outside 0 to 8. Both take the
    // fallback, whose values vary, so only the bound is checked.
    for (unsigned long max : {7ul, 9ul}) {  // refused; answered 9
        for (int i = 0; i < 50; ++i) EXPECT_LT(xRand(max), max);
    }
    EXPECT_EQ(xRand(0), 0u);
    EXPECT_EQ(xRandForFunDouble(), 0.25);

    // The partial library has no weak entries, so these calls use the fallback. The seeding line
    // must appear once for all of them, which requires that no earlier test in this process has
    // used the weak fallback.
    EXPECT_EQ(Printed([] {
                  for (int i = 0; i < 50; ++i) {
                      EXPECT_LT(xRandForFun(10), 10u);
                      xRandForFun();
                  }
                  EXPECT_EQ(xRandForFun(0), 0u);
              }),
              "ANSI_C_Rand32 (inlined): (re)seeded.\n");
    EXPECT_EQ(Printed([] { xRandForFun(); }), "");

    // A forked child has another process id: it seeds again.
    ::testing::FLAGS_gtest_death_test_style = "fast";
    // The fast style forks without starting the program anew, so the child inherits the seeded
    // state and only its process id differs. Standard output is sent to standard error, where the
    // death test looks for the text, and it is flushed by hand because _Exit does not do so.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            xRandForFun();
            std::fflush(stdout);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "ANSI_C_Rand32 \\(inlined\\): \\(re\\)seeded\\.");
}

} // namespace
