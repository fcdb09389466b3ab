/*
 * Tests loading shared libraries by their Windows names, looking up functions in them and handing
 * over the process globals. Load can succeed, fail without a library, or fail at the hand-over
 * while the library stays loaded, so its result and Loaded have to be checked separately. Failures
 * are verified through the texts in the log file, which the fixture switches on before each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "basekit/foundation/process/dynamiclibrary.h"
#include "basekit/foundation/process/globals.h"
#include "tests/support/testenv.h"

namespace {

class DynamicLibraryTest : public FoundationTest {
protected:
    // The base class prepares the test first; logging is switched on after that.
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    std::string Log() const { return testenv::ReadFile("logs/log.txt"); }
    // The prefix ties the match to error lines of this component, so the same words logged
    // elsewhere do not count.
    bool Logged(const std::string& line) const {
        return Log().find("system.dynamiclibrary - ERROR " + line) != std::string::npos;
    }
};

TEST_F(DynamicLibraryTest, LoadsByWindowsNameAndFindsFunctions) {
    CDynamicLibrary library;
    EXPECT_EQ(library.Loaded(), 0);
    // The name is given in mixed case and with a Windows extension, and must still find the
    // library.
    ASSERT_EQ(library.Load("WinInet.DLL", 0), 1);
    EXPECT_NE(library.Loaded(), 0);
    EXPECT_NE(library.GetSymbol("InternetGetConnectedState"), nullptr);
    EXPECT_NE(library.GetSymbol("InternetAutodial"), nullptr);
    EXPECT_EQ(library.Close(), 1);
    EXPECT_EQ(library.Loaded(), 0);
    EXPECT_EQ(Log(), "");
}

TEST_F(DynamicLibraryTest, HandsTheProcessGlobalsOver) {
    CDynamicLibrary library;
    ASSERT_EQ(library.Load("inherittest.dll", CDynamicLibrary::kInheritGlobals), 1);
    // The cast must match the exported function exactly, because neither the compiler nor the
    // lookup can check it.
    auto received = reinterpret_cast<void (*)(SGlobals**, SSysGlobals**)>(library.GetSymbol("InheritTest_Received"));
    ASSERT_NE(received, nullptr);
    SGlobals* globals = nullptr;
    SSysGlobals* sysGlobals = nullptr;
    received(&globals, &sysGlobals);
    EXPECT_EQ(globals, glb);
    EXPECT_EQ(sysGlobals, sglb);
    // Without this check two null pointers would pass the comparison above.
    EXPECT_NE(globals, nullptr);
}

TEST_F(DynamicLibraryTest, RefusedOrMissingHandOverFailsAndKeepsTheLibrary) {
    CDynamicLibrary refusing;
    // Loaded without the hand-over first, because the function that makes the plug-in refuse has
    // to be fetched from it. The second Load then asks for the hand-over and gets the refusal.
    ASSERT_EQ(refusing.Load("inherittest.dll", 0), 1);
    auto setAnswer = reinterpret_cast<void (*)(int)>(refusing.GetSymbol("InheritTest_SetAnswer"));
    ASSERT_NE(setAnswer, nullptr);
    setAnswer(0);
    EXPECT_EQ(refusing.Load("inherittest.dll", 1), 0);
    EXPECT_NE(refusing.Loaded(), 0);
    setAnswer(1);  // closing need not unload the plug-in: the next test finds it as it was
    EXPECT_TRUE(Logged("CDynamicLibrary::Load(inherittest.dll): Call to dynamic inherit function "
                       "DynamicInheritBasekit failed."));

    CDynamicLibrary lacking;
    // This library exports no hand-over function, so the load reports failure although the library
    // itself was opened.
    EXPECT_EQ(lacking.Load("wininet.dll", 1), 0);
    EXPECT_NE(lacking.Loaded(), 0);
    EXPECT_TRUE(Logged("CDynamicLibrary::Load(wininet.dll): Function 'DynamicInheritBasekit' not exported."));
}

TEST_F(DynamicLibraryTest, FailuresAreLoggedAndReported) {
    // A file that exists but is no library.
    testenv::WriteFile("libdamaged.so", "not a shared object");
    // The path asks for damaged.dll while the file on disk is libdamaged.so, so the name
    // translation must work inside a full path too.
    const std::string damaged = Dir() + "/damaged.dll";

    CDynamicLibrary library;
    // Has to come before the first successful Load, since it tests a lookup with no library
    // loaded.
    EXPECT_EQ(library.GetSymbol("InternetAutodial"), nullptr);
    EXPECT_EQ(library.Load(nullptr, 0), 0);
    EXPECT_EQ(library.Load("", 0), 0);
    EXPECT_EQ(library.Load("no-such-library.dll", 0), 0);
    EXPECT_EQ(library.Load(damaged.c_str(), 0), 0);
    EXPECT_EQ(library.Loaded(), 0);
    ASSERT_EQ(library.Load("wininet.dll", 0), 1);
    EXPECT_EQ(library.GetSymbol("NoSuchFunction"), nullptr);
    EXPECT_EQ(library.GetSymbol(""), nullptr);
    EXPECT_EQ(library.GetSymbol(nullptr), nullptr);

    // Each text may appear anywhere in the log; the order of the lines is not checked. The
    // trailing numbers are Linux error codes, for example 2 for a missing file.
    const char* lines[] = {
        "CDynamicLibrary::GetSymbol: Library not loaded.",
        "CDynamicLibrary::Load: Missing path.",
        "CDynamicLibrary::Load: Error loading library (no-such-library.dll). LoadLibrary failed: "
        "OSError:No such file or directory:2",
        "LoadLibrary failed: OSError:Accessing a corrupted shared library:80",
        "CDynamicLibrary::GetSymbol(NoSuchFunction): GetProcAddress failed. GetProcAddress failed: "
        "OSError:Function not implemented:38",
        "CDynamicLibrary::GetSymbol: Missing symbol name.",
    };
    for (const char* line : lines) EXPECT_NE(Log().find(line), std::string::npos) << line;
}

TEST_F(DynamicLibraryTest, CloseOfAnEmptyObjectSucceedsSilently) {
    CDynamicLibrary library;
    // Closing is allowed with nothing loaded and may be repeated; both calls return 1 and leave
    // the log empty.
    EXPECT_EQ(library.Close(), 1);
    EXPECT_EQ(library.Close(), 1);
    EXPECT_EQ(Log(), "");
}

} // namespace
