/*
 * Checks the text that the bridge's error table gives for a Winsock code. One test compares chosen
 * rows and gaps word for word, the other sweeps a range of codes to check the form and the number
 * of rows. Both tell a missing row by the fallback text "Unknown winsocket error".
 */
#include <gtest/gtest.h>

#include <string>

#include "membernote/winsockerror.h"
#include "platform/socket.h"

namespace {

TEST(WinsockErrorText, TheBridgesOwnTable) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {10000, "[0] No Error"},
        {10004, "WSAEINTR: Interrupted system call"},
        {10013, "WSACCESS: Permission denied"},
        {10046, "WSAEPFNNOSUPPORT: Protocol family not supported"},
        {10047, "WSAEAFNNOSUPPORT: Address family not supported by protocol family"},
        {10054, "WSAECONNRESET: Connection reset by peer"},
        {10061, "WSAECONNREFUSED: Connection refused"},
        {10071, "WSAEREMOTE: Too many levels of remote in path"},
        {10093, "WSANOTINITIALISED: Successful WSAStartup not yet performed"},
        {11001, "WSAHOST_NOT_FOUND: Host not found"},
        {11004, "WSANO_DATA: Valid name, no data record of requested type"},
        // Codes the table lacks, though Winsock knows some of them.
        {0, "Unknown winsocket error"},
        {-1, "Unknown winsocket error"},
        {10001, "Unknown winsocket error"},
        {10101, "Unknown winsocket error"},
        {11005, "Unknown winsocket error"},
    };
    for (const Case& c : cases) EXPECT_STREQ(membernote::WinsockErrorText(c.code), c.text) << c.code;

    // Sets the last error first, because LastWinsockErrorText takes no code and has to find it
    // itself.
    platform::WSASetLastError(WSAETIMEDOUT);
    EXPECT_STREQ(membernote::LastWinsockErrorText(), "WSAETIMEDOUT: Connection timed out");
}

TEST(WinsockErrorText, EveryRowHasItsNameAndDescription) {
    int rows = 0;
    for (int code = 9990; code < 11100; ++code) {
        const std::string text = membernote::WinsockErrorText(code);
        if (text == "Unknown winsocket error") continue;
        ++rows;
        // The row for 10000 reads "[0] No Error" and has no name before a colon, so it is counted
        // but not checked for form.
        if (code == 10000) continue;
        const size_t colon = text.find(": ");
        // Ends the test here, since npos + 2 would wrap round to 1 and the length check below
        // would pass.
        ASSERT_NE(colon, std::string::npos) << code;
        EXPECT_EQ(text.compare(0, 3, "WSA"), 0) << text;
        EXPECT_GT(text.size(), colon + 2) << text;
    }
    EXPECT_EQ(rows, 51);
}

} // namespace
