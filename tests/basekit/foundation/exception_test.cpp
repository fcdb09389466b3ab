// Exceptions and their throw helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "basekit/foundation/logging/exception.h"

namespace {

TEST(ExceptionTest, DefaultsForMissingParts) {
    struct Case {
        CException e;
        const char* method;
        const char* message;
        const char* file;
        unsigned long line;
    } cases[] = {
        {CException(), "Unknown", "N/A", "Unknown", 0},
        {CException(static_cast<const char*>(nullptr)), "Unknown", "N/A", "Unknown", 0},
        {CException("broken"), "Unknown", "broken", "Unknown", 0},
        {CException(nullptr, nullptr, nullptr, 9), "Unknown", "N/A", "Unknown", 9},
        {CException("Open", "no file", "file.cpp", 57), "Open", "no file", "file.cpp", 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.e.GetMethod(), c.method);
        EXPECT_STREQ(static_cast<const char*>(c.e), c.message);
        EXPECT_EQ(c.e.GetMsg(), c.message);
        EXPECT_EQ(c.e.GetFilename(), c.file);
        EXPECT_EQ(c.e.GetLine(), c.line);
    }
}

// An empty message is not a missing one: null becomes "N/A", while "" is replaced by a text built
// from the file and line.
TEST(ExceptionTest, EmptyMessageNamesFileAndLine) {
    EXPECT_EQ(CException("").GetMsg(), "File=Unknown Line=0");
    // 4294967295 is the largest 32-bit unsigned value, so a line number printed as a signed 32-bit
    // value would show up here as -1.
    EXPECT_EQ(CException("Send", "", "socket.cpp", 4294967295ul).GetMsg(), "File=socket.cpp Line=4294967295");
}

TEST(ExceptionTest, CopiesKeepEveryField) {
    CException original("Read", "short", "reader.cpp", 57);
    CException copy(original);
    // Built with the defaults first, so the assignment has to replace "Unknown", "N/A" and 0 in
    // every field.
    CException assigned;
    assigned = original;
    for (const CException* e : {&copy, &assigned}) {
        EXPECT_EQ(e->GetLine(), 57u);
        EXPECT_EQ(e->GetMethod(), "Read");
        EXPECT_EQ(e->GetFilename(), "reader.cpp");
        EXPECT_EQ(e->GetMsg(), "short");
    }
}

TEST(ExceptionTest, CommunicationErrorWrapsTheMessage) {
    CCommException e("Send", "timeout", "socket", 12);
    // Only the message is wrapped; method, file and line come through unchanged.
    EXPECT_EQ(e.GetMsg(), "Communication error: 'timeout'");
    EXPECT_EQ(e.GetMethod(), "Send");
    EXPECT_EQ(e.GetFilename(), "socket");
    EXPECT_EQ(e.GetLine(), 12u);
    // The null message turns into "N/A" before it is wrapped, so the quotes still enclose
    // something.
    EXPECT_EQ(CCommException("Send", nullptr, nullptr, 0).GetMsg(), "Communication error: 'N/A'");
    // Caught as its base, by value or through a pointer.
    try {
        throw CCommException("Recv", "reset", "socket", 3);
    } catch (const CException& caught) {
        EXPECT_EQ(caught.GetMsg(), "Communication error: 'reset'");
    }
}

TEST(ExceptionTest, DumpWritesThreeLinesToTheDebuggerOutput) {
    // Set before the first Dump and removed after the last one, since the environment is shared by
    // all tests in the process.
    setenv("BASEKIT_DEBUG_OUTPUT", "1", 1);
    const std::string dashes(79, '-');
    testing::internal::CaptureStderr();
    CException("Open", "no file", "file.cpp", 57).Dump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              dashes + "\nException in method: Open, message: 'no file', source: file.cpp, line: 57\n" + dashes + "\n");
    // The middle line is cut to 1,023 characters (its line feed falls away).
    testing::internal::CaptureStderr();
    CException(std::string(2000, 'm').c_str()).Dump();
    std::string out = testing::internal::GetCapturedStderr();
    unsetenv("BASEKIT_DEBUG_OUTPUT");
    // Each dash line is 79 dashes and a line feed, 80 characters, so the total is 1183. The cut
    // middle line has no line feed, so the closing dashes start directly at 1103.
    ASSERT_EQ(out.size(), 80u + 1023u + 80u);
    EXPECT_EQ(out.substr(80, 50), "Exception in method: Unknown, message: 'mmmmmmmmmm");
    EXPECT_EQ(out.substr(80 + 1023), dashes + "\n");
}

TEST(ExceptionTest, ThrowHelpers) {
    static const char kText[] = "plain text";
    try {
        throw_String(kText);
    } catch (const char* text) {
        // With two char pointers EXPECT_EQ compares addresses, not contents.
        EXPECT_EQ(text, kText);  // the caller's own text, not a copy
    }
    try {
        throw_pCException(nullptr);
    } catch (CException* e) {
        // The helper throws a pointer to an object the handler must delete; the unique_ptr does so
        // on every way out of the block.
        std::unique_ptr<CException> owned(e);
        EXPECT_EQ(owned->GetMsg(), "N/A");
    }
    try {
        throw_pCExceptionf("%d of %s", 3, "four");
    } catch (CException* e) {
        std::unique_ptr<CException> owned(e);
        EXPECT_EQ(owned->GetMsg(), "3 of four");
        EXPECT_EQ(owned->GetMethod(), "Unknown");
    }
    const std::string longText(6000, 'z');
    try {
        throw_pCExceptionf("%s", longText.c_str());
    } catch (CException* e) {
        std::unique_ptr<CException> owned(e);
        // Formatted text is cut to 4999 characters: of the 6000 given, the last 1001 are lost
        // without any error.
        EXPECT_EQ(owned->GetMsg(), longText.substr(0, 4999));
    }
}

} // namespace
