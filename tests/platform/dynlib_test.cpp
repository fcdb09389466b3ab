/*
 * Checks which shared object paths a Windows library name is turned into, in order, and which
 * error number the loading calls leave when they fail.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "platform/error.h"

namespace {

TEST(DynLib, WindowsNamesMapToSharedObjectsInTheProgramFolder) {
    const std::string program = platform::ProgramFolder();
    ASSERT_FALSE(program.empty());
    ASSERT_EQ(program[0], '/');
    // A name gives two candidates, the one with the lib prefix first. The .dll ending goes in
    // either case, backslashes become slashes, and an absolute path keeps its own folder; without
    // a file name there are no candidates.
    struct Case {
        const char* name;
        std::vector<std::string> files;
    } cases[] = {
        {"wininet.dll", {program + "/libwininet.so", program + "/wininet.so"}},
        {"ZR3Lib.DLL", {program + "/libZR3Lib.so", program + "/ZR3Lib.so"}},
        {"noextension", {program + "/libnoextension.so", program + "/noextension.so"}},
        {"plugins\\games\\poker.dll", {program + "/plugins/games/libpoker.so", program + "/plugins/games/poker.so"}},
        {"/opt/casino/x.dll", {"/opt/casino/libx.so", "/opt/casino/x.so"}},
        {"", {}},
        {"folder/", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::LibraryFileNames(c.name), c.files) << c.name;
}

TEST(DynLib, FailuresSetTheLastError) {
    EXPECT_EQ(platform::LoadLibrary("no-such-library.dll"), nullptr);
    // Read straight after the call, as the next failure overwrites it.
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    EXPECT_EQ(platform::GetProcAddress(nullptr, "x"), nullptr);
    EXPECT_EQ(platform::GetLastError(), EINVAL);
    EXPECT_FALSE(platform::FreeLibrary(nullptr));
    EXPECT_EQ(platform::GetLastError(), EINVAL);
}

} // namespace
