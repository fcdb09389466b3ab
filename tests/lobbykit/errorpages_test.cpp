// The error and certificate pages: names of error codes and status bits,
// text forms of certificate values, the page's data address byte for byte,
// and the table's rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lobbykit/browser/errorpages.h"

namespace {

using platform::web::CertificateRecord;
using platform::web::WebTime;

// The search goes on one character after each hit, so overlapping hits would count too; the parts
// counted here cannot overlap themselves.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ErrorPagesTest, NamesOfErrorCodesAndStatusBits) {
    struct Case {
        int code;
        const char* name;
    };
    // Codes that fall in gaps between the named ones (-1, -99, -208) and positive codes must give
    // "UNKNOWN", not a neighbour's name.
    for (const Case& k : {Case{0, "ERR_NONE"}, Case{-3, "ERR_ABORTED"}, Case{-105, "ERR_NAME_NOT_RESOLVED"},
                          Case{-202, "ERR_CERT_AUTHORITY_INVALID"}, Case{-213, "ERR_CERT_END"},
                          Case{-400, "ERR_CACHE_MISS"}, Case{-501, "ERR_INSECURE_RESPONSE"}, Case{-1, "UNKNOWN"},
                          Case{-99, "UNKNOWN"}, Case{-208, "UNKNOWN"}, Case{1, "UNKNOWN"}})
        EXPECT_EQ(browser::NetErrorName(k.code), k.name) << k.code;

    // 0x5 is bits 0 and 2: names come lowest bit first, and the last one has its line break as
    // well.
    EXPECT_EQ(browser::CertStatusNames(0x5), "CERT_STATUS_COMMON_NAME_INVALID<br/>CERT_STATUS_AUTHORITY_INVALID<br/>");
    // These values hold just the bits without a name: 3, 9, 12, 18 and 21 to 31. With no name to
    // show, the result is a non-breaking space, so that the table cell is not empty.
    for (uint32_t unnamed : {0x0u, 0x8u, 0x200u, 0x1000u, 0x40000u, 0xFFE00000u})
        EXPECT_EQ(browser::CertStatusNames(unnamed), "&nbsp;") << unnamed;
    const std::string all = browser::CertStatusNames(0xFFFFFFFFu);
    // 32 bits less the 15 unnamed ones above leaves 17 names, each with one break.
    EXPECT_EQ(Count(all, "<br/>"), 17u);
    EXPECT_EQ(all.compare(0, 36, "CERT_STATUS_COMMON_NAME_INVALID<br/>"), 0);
    EXPECT_EQ(all.substr(all.size() - 37), "CERT_STATUS_CT_COMPLIANCE_FAILED<br/>");
}

TEST(ErrorPagesTest, TextFormsOfBytesAndTimes) {
    EXPECT_EQ(browser::Base64OfBytes(nullptr), "&nbsp;");
    // A null pointer gives the placeholder, an empty vector an empty text. The 60 bytes make 20
    // groups of three, each four characters, so 80 in a row: long enough to show an encoder that
    // wraps at 76.
    const std::vector<uint8_t> none, serial{0x01, 0x02, 0x03}, long60(60, 0xFF);
    EXPECT_EQ(browser::Base64OfBytes(&none), "");
    EXPECT_EQ(browser::Base64OfBytes(&serial), "AQID");
    EXPECT_EQ(browser::Base64OfBytes(&long60), std::string(80, '/')) << "no line breaks";

    struct Case {
        WebTime time;
        const char* text;
    };
    // A month outside 1 to 12 reads "Invalid" while the other fields are still printed. 24:00:00
    // on the last day of 1969 is the same instant as the start of 1970 and is "Unspecified" like
    // it; one second later is a real time. The INT32_MIN row checks that extreme fields are
    // printed whole.
    for (const Case& k : {Case{{2018, 3, 5, 7, 4, 9}, "March 5, 2018 07:04:09"},
                          Case{{1999, 12, 31, 23, 59, 59}, "December 31, 1999 23:59:59"},
                          Case{{2018, 13, 5, 7, 4, 9}, "Invalid 5, 2018 07:04:09"},
                          Case{{2018, 0, 5, 7, 4, 9}, "Invalid 5, 2018 07:04:09"},
                          Case{{0, 0, 0, 0, 0, 0}, "Unspecified"},
                          Case{{1970, 1, 1, 0, 0, 0}, "Unspecified"},
                          Case{{1969, 12, 31, 24, 0, 0}, "Unspecified"},
                          Case{{1970, 1, 1, 0, 0, 1}, "January 1, 1970 00:00:01"},
                          Case{{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
                               "Invalid -2147483648, -2147483648 -2147483648:-2147483648:-2147483648"}})
        EXPECT_EQ(browser::CertTimeText(k.time), k.text) << k.text;

    // The text is cut at the first "?" or "#" and a fixed mask put there, so a fragment alone also
    // ends in "?" and the mask's length tells nothing about what it hides.
    EXPECT_EQ(browser::LoggableUrl("https://a.test/p?token=1#x"), "https://a.test/p?**********");
    EXPECT_EQ(browser::LoggableUrl("https://a.test/p#x"), "https://a.test/p?**********");
    EXPECT_EQ(browser::LoggableUrl("https://a.test/p"), "https://a.test/p");
}

// Base64 may contain "+", "/" and "=", which appear in the address as %2B, %2F and %3D.
TEST(ErrorPagesTest, TheErrorPageIsADataAddressOfURIEncodedBase64) {
    // Expected value made with Python's base64 and urllib.parse.quote.
    EXPECT_EQ(browser::ErrorPageUrl("a&b", -2, ""),
              "data:text/html;base64,PGh0bWw%2BPGhlYWQ%2BPHRpdGxlPlBhZ2UgZmFpbGVkIHRvIGxvYWQ8L3RpdGxlPjwvaGVhZD48Ym9ke"
              "SBiZ2NvbG9yPSJ3aGl0ZSI%2BPGgzPlBhZ2UgZmFpbGVkIHRvIGxvYWQuPC9oMz5VUkw6IDxhIGhyZWY9ImEmYW1wO2IiPmEmYW1wO2"
              "I8L2E%2BPGJyLz5FcnJvcjogRVJSX0ZBSUxFRCAoLTIpPC9ib2R5PjwvaHRtbD4%3D");
    // This function returns the HTML itself. Both the address and the error text are escaped,
    // since either could otherwise be read as markup.
    EXPECT_EQ(browser::LoadErrorPage("https://x.test/<p>", "net::ERR_\"X\"&", -7),
              "<html><body bgcolor=\"white\"><h2>Failed to load URL https://x.test/&lt;p&gt; with error "
              "net::ERR_&quot;X&quot;&amp; (-7).</h2></body></html>");
}

TEST(ErrorPagesTest, TheTableHasARowPairPerCertificateOfTheChain) {
    CertificateRecord selfSigned;
    selfSigned.derChain = {{0x30, 0x00}};
    const std::string pem = "-----BEGIN CERTIFICATE-----\n";
    selfSigned.pemChain = {std::vector<uint8_t>(pem.begin(), pem.end())};
    std::string table = browser::CertificateTable(selfSigned);
    EXPECT_EQ(Count(table, "DER Encoded*"), 1u);
    EXPECT_EQ(Count(table, "PEM Encoded*"), 1u);
    // Fields that were not set keep their rows, with a placeholder or "Unspecified" as value.
    EXPECT_NE(table.find("<tr><td>Subject</td><td>&nbsp;</td></tr><tr><td>Issuer</td><td>&nbsp;</td></tr><tr><td>"
                         "Serial #*</td><td>&nbsp;</td></tr><tr><td>Status</td><td>&nbsp;</td></tr><tr><td>Valid "
                         "Start</td><td>Unspecified</td></tr>"),
              std::string::npos)
        << table;
    // The two DER bytes 0x30 0x00 fill three Base64 characters and one "=".
    EXPECT_NE(table.find("<td style=\"max-width:600px;\">MAA=</td>"), std::string::npos);

    // Chains of unequal length: the positions both have.
    CertificateRecord uneven = selfSigned;
    // Two DER entries against one PEM entry give one pair.
    uneven.derChain.push_back({0x31});
    table = browser::CertificateTable(uneven);
    EXPECT_EQ(Count(table, "DER Encoded*"), 1u);
    uneven.pemChain.push_back({0x32});
    uneven.pemChain.push_back({0x33});
    // Now the DER chain is the shorter, two against three, so the limit must hold from either
    // side.
    EXPECT_EQ(Count(browser::CertificateTable(uneven), "PEM Encoded*"), 2u);
}

} // namespace
