/*
 * Checks tables of functions that are resolved from shared libraries at run time. A macro turns a
 * list of function names into a table type for one library; Get returns the table or null, and
 * Error gives the reason as text. The tables cover a complete library, a library lacking one
 * function and a library that does not exist. The last test calls the opening and resolving
 * functions directly and reads their error codes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/systemlib.h"

// Declared only, so that a table can name a function no library exports.
extern "C" int casino_function_nobody_exports(int);

namespace {

#define PRESENT_FUNCTIONS(X) X(strlen) X(strncmp)
PLATFORM_SYSTEM_LIBRARY(PresentLibrary, "libc.so.6", PRESENT_FUNCTIONS)

#define ABSENT_FUNCTION(X) X(strlen) X(casino_function_nobody_exports)
PLATFORM_SYSTEM_LIBRARY(LibraryWithoutFunction, "libc.so.6", ABSENT_FUNCTION)

#define ANY_FUNCTION(X) X(strlen)
PLATFORM_SYSTEM_LIBRARY(MissingLibrary, "libcasino-nowhere.so.7", ANY_FUNCTION)

TEST(SystemLibrary, ResolvesEveryFunctionOfTheTableOnce) {
    const PresentLibrary* library = PresentLibrary::Get();
    ASSERT_NE(library, nullptr) << PresentLibrary::Error();
    EXPECT_EQ(library->strlen("seven!!"), 7u);
    // Only the first two characters are compared, so the different third one does not count.
    EXPECT_EQ(library->strncmp("abc", "abd", 2), 0);
    EXPECT_EQ(PresentLibrary::Get(), library);
    EXPECT_TRUE(PresentLibrary::Error().empty());
}

TEST(SystemLibrary, MissingLibraryOrFunctionGivesNoTableAndSaysWhy) {
    EXPECT_EQ(MissingLibrary::Get(), nullptr);
    EXPECT_NE(MissingLibrary::Error().find("libcasino-nowhere.so.7"), std::string::npos) << MissingLibrary::Error();
    EXPECT_EQ(MissingLibrary::Get(), nullptr);  // asked again: still none, no second attempt needed

    // strlen is there, but one unresolved name is enough to refuse the whole table.
    EXPECT_EQ(LibraryWithoutFunction::Get(), nullptr);
    EXPECT_NE(LibraryWithoutFunction::Error().find("casino_function_nobody_exports"), std::string::npos)
        << LibraryWithoutFunction::Error();
}

TEST(SystemLibrary, OpenSetsTheLastError) {
    // Cleared first, so the code read below comes from this open.
    platform::SetLastError(0);
    EXPECT_EQ(platform::OpenSystemLibrary("libcasino-nowhere.so.7"), nullptr);
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    EXPECT_EQ(platform::OpenSystemLibrary(""), nullptr);
    EXPECT_EQ(platform::GetLastError(), EINVAL);

    void* libc = platform::OpenSystemLibrary("libc.so.6");
    ASSERT_NE(libc, nullptr);
    EXPECT_EQ(platform::ResolveSystemFunction(libc, "casino_function_nobody_exports"), nullptr);
    EXPECT_EQ(platform::GetLastError(), ENOSYS);
}

} // namespace

#undef PRESENT_FUNCTIONS
#undef ABSENT_FUNCTION
#undef ANY_FUNCTION
