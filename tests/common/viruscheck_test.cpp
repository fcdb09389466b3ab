/*
 * Runs a search for encoded patterns over small buffers, then a file check in a temporary folder.
 * The pattern counts as found at the very start or in the middle, but not when its last byte is
 * cut off.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/update/viruscheck.h"
#include "tests/common/testtable.h"

namespace {

std::unique_ptr<char[]> Encoded(const char* text) {
    // The encoder takes a writable pointer, so it is given a copy. The array it returns is owned
    // here and freed with delete[].
    std::string copy = text;
    return std::unique_ptr<char[]>(IsSpecificVirus_EncodeString(&copy[0]));
}

TEST(VirusCheckTest, ScrambledSignaturesAreFoundWhereTheyFitWhole) {
    auto signature = Encoded("EVIL");
    auto name = Encoded("Evil.A");
    EXPECT_STRNE(signature.get(), "EVIL");
    std::unique_ptr<char[]> decoded(IsSpecificVirus_DecodeString(signature.get()));
    EXPECT_STREQ(decoded.get(), "EVIL");
    struct Case {
        std::string data;
        bool match;
    } cases[] = {{"xxEVILxx", true}, {"EVIL", true}, {"xxxxEVI", false}, {"EVI", false}, {"", false}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.data);
        char* virus = nullptr;
        EXPECT_EQ(IsSpecificVirus_SearchMatch(&c.data[0], static_cast<unsigned long>(c.data.size()), signature.get(),
                                              name.get(), virus),
                  c.match ? 1 : 0);
        std::unique_ptr<char[]> owned(virus);
        EXPECT_STREQ(virus, c.match ? "Evil.A" : nullptr);
    }
}

class VirusFileTest : public TempDirTest {};

TEST_F(VirusFileTest, NoKnownSignaturesMeansNoVirus) {
    testenv::WriteFile("app.dll", "MZ program bytes");
    // A non-null start value shows that the call itself clears the pointer.
    char* virus = reinterpret_cast<char*>(1);
    EXPECT_EQ(IsSpecificVirus("app.dll", virus), 0);
    EXPECT_EQ(virus, nullptr);
    EXPECT_EQ(IsSpecificVirus("missing.dll", virus), 0);
}

}  // namespace
