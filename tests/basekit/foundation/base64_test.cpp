/*
 * Checks Base64 in both directions against fixed strings and against the output of the base64
 * command-line tool. Encode replaces the contents of a string and breaks lines after 76
 * characters. Decode fills a caller's buffer: its length argument goes in as the capacity and
 * comes back as the number of bytes written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/foundation/codecs/base64.h"
#include "tests/support/tool.h"

namespace {

TEST(Base64, EncodesInLinesOf76) {
    struct Case {
        std::string data;
        std::string text;
    } cases[] = {
        {"Man", "TWFu"}, {"Ma", "TWE="}, {"M", "TQ=="}, {"", ""},
    };
    for (const Case& c : cases) {
        // The old text must vanish, even when the input is empty.
        std::string text = "junk";
        EXPECT_EQ(Base64::Encode(reinterpret_cast<const unsigned char*>(c.data.data()),
                                 static_cast<unsigned>(c.data.size()), text),
                  Base64::B64_OK);
        EXPECT_EQ(text, c.text);
    }
    std::string text;
    // 57 bytes are 19 groups of three, so 76 characters plus a line feed make 77. One more byte
    // adds a padded group of four and no second line feed: 81.
    std::string data57(57, 'x'), data58(58, 'x');
    Base64::Encode(reinterpret_cast<const unsigned char*>(data57.data()), 57, text);
    EXPECT_EQ(text.size(), 77u);
    EXPECT_EQ(text.back(), '\n');
    Base64::Encode(reinterpret_cast<const unsigned char*>(data58.data()), 58, text);
    EXPECT_EQ(text.size(), 81u);
    EXPECT_EQ(text[76], '\n');
}

TEST(Base64, AgreesWithTheBase64Tool) {
    ASSERT_TRUE(testenv::HaveTool("base64")) << "base64 (coreutils) is missing";
    // 57 and 114 bytes end on a full line: the line feed follows the last group.
    for (size_t size : {57u, 114u, 1000u}) {
        std::string data;
        for (size_t i = 0; i < size; ++i) data.push_back(static_cast<char>(i * 37));
        std::string text;
        Base64::Encode(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned>(data.size()), text);
        testenv::ToolResult r = testenv::RunTool({"base64"}, data);  // also 76 characters a line
        ASSERT_EQ(r.exitCode, 0);
        // The tool ends its output with a line feed in any case, Encode just after a full line.
        // For 1000 bytes the last line has 44 characters, so one is added here.
        EXPECT_EQ(text + (text.back() == '\n' ? "" : "\n"), r.out) << size;
        if (size % 57 == 0) {
            EXPECT_EQ(text, r.out) << size;
        }

        std::vector<unsigned char> back(size);
        // The capacity is exactly the decoded size, so the line feeds in the text must not count
        // towards it.
        unsigned int len = static_cast<unsigned>(size);
        EXPECT_EQ(Base64::Decode(r.out, back.data(), len), Base64::B64_OK);
        EXPECT_EQ(std::string(back.begin(), back.begin() + len), data);
    }
}

TEST(Base64, Decoding) {
    struct Case {
        std::string text;
        unsigned capacity;
        Base64::B64_RETCODE rc;
        std::string data;
    } cases[] = {
        {"TWFu\r\nTWE=", 10, Base64::B64_OK, "ManMa"},
        {"TW!u", 10, Base64::B64_BAD_CHARACTER, ""},
        {"TWFu", 2, Base64::B64_BUFFER_TOO_SMALL, ""},
        {"TQ", 10, Base64::B64_OK, "M"},
        {"TWE", 10, Base64::B64_OK, "Ma"},
        {"TWFuT", 10, Base64::B64_OK, "Man"},  // a single left-over character gives nothing
        {"TQ==garbage!", 10, Base64::B64_OK, "M"},  // reading stops at the first '='
        {"", 0, Base64::B64_OK, ""},
    };
    for (const Case& c : cases) {
        unsigned char out[16] = {};
        unsigned int len = c.capacity;
        EXPECT_EQ(Base64::Decode(c.text, out, len), c.rc) << c.text;
        // On an error the returned length must be 0, since the expected data is then empty.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), c.data) << c.text;
    }
}

} // namespace
