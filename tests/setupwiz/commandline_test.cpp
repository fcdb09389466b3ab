// The installer's command line: the split into arguments and the packed
// form ('Z', four digits of the unpacked length, a uuencoded block of the
// block-sorting compressor).
#include "setupwiz/startup/commandline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "basekit/foundation/codecs/uucode.h"
#include "basekit/foundation/codecs/zzip.h"
#include "basekit/foundation/containers/memory.h"
#include "tests/support/testenv.h"

namespace {

using Names = std::vector<std::string>;

Names Split(const std::string& text) {
    Names out;
    installer::SplitCommandLine(text, out);
    return out;
}

// The compressed block of the text.
std::string Block(const std::string& text) {
    unsigned long size = text.size();
    auto* buffer = static_cast<unsigned char*>(xAllocMem(size + 32));
    std::memcpy(buffer, text.data(), size);
    CZZip zip;
    EXPECT_EQ(zip.CompressBuffer(&buffer, &size, 1, 1), 1);
    std::string block(reinterpret_cast<char*>(buffer), size);
    xFreeMem(buffer);
    return block;
}

std::string UuEncoded(const std::string& bytes) {
    std::string out(bytes.size() * 2 + 64, '\0');
    out.resize(UUEncode(bytes.data(), out.data(), bytes.size()));
    return out;
}

// The packed line of a block, with the four length characters given.
std::string Packed(const std::string& block, const std::string& length) { return "Z" + length + UuEncoded(block); }

// Text that hardly compresses: its block is about as long as the text.
std::string Noise(size_t length) {
    std::string text;
    uint32_t state = 12345;
    while (text.size() < length) {
        state = state * 1103515245u + 12345u;
        text += static_cast<char>('!' + (state >> 16) % 90);
    }
    return text;
}

TEST(SetupCommandLineTest, SplitsAtBlanksAndQuotes) {
    const struct {
        const char* text;
        Names arguments;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"x \"a b\"  c\"d\"", {"x", "a b", "c", "d"}},
        {"a  b   c", {"a", "b", "c"}},
        {"  lead and trail  ", {"lead", "and", "trail"}},
        {"say \"hello there", {"say", "hello there"}},  // an unclosed quote takes the rest
        {"\"\" \"\"x", {"x"}},                          // empty quotes give nothing
        {"a\"b c\"d", {"a", "b c", "d"}},
        {"tab\there", {"tab\there"}},  // only blanks separate
        {"updateconf=restart=1 /lang de", {"updateconf=restart=1", "/lang", "de"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.text), c.arguments) << c.text;
}

TEST(SetupCommandLineTest, SplitAppendsToTheArguments) {
    Names out = {"first"};
    installer::SplitCommandLine("second third", out);
    EXPECT_EQ(out, (Names{"first", "second", "third"}));
}

TEST(SetupCommandLineTest, ThePackedLineIsOneArgumentTakenAsItIs) {
    EXPECT_EQ(installer::CommandLineOf({"Z0012 a\"b"}), "Z0012 a\"b");
    EXPECT_EQ(installer::CommandLineOf({"a b", "c"}), "\"a b\" c");
    EXPECT_EQ(installer::CommandLineOf({"Zebra", "c"}), "Zebra c");
    EXPECT_EQ(installer::CommandLineOf({}), "");
}

class SetupPackedLineTest : public FoundationTest {};

TEST_F(SetupPackedLineTest, UnpacksTheBlockIntoTheLine) {
    const std::string line = "/keycode C3DEZCAMPZQ \"/folder My Casino\"";
    std::string out;
    ASSERT_EQ(installer::UnpackCommandLine(Packed(Block(line), "0041"), out), installer::Unpacked::kDone);
    EXPECT_EQ(out, line);
    EXPECT_EQ(Split(out), (Names{"/keycode", "C3DEZCAMPZQ", "/folder My Casino"}));

    // Length characters that are no number: the block's own size is used.
    for (const char* length : {"abcd", "-001", "    "}) {
        out.clear();
        EXPECT_EQ(installer::UnpackCommandLine(Packed(Block(line), length), out), installer::Unpacked::kDone) << length;
        EXPECT_EQ(out, line) << length;
    }
}

TEST_F(SetupPackedLineTest, LinesThatAreNotPackedStayAsTheyAre) {
    std::string out = "untouched";
    for (const char* text : {"", "z0001", "/keycode Z0012"}) {
        EXPECT_EQ(installer::UnpackCommandLine(text, out), installer::Unpacked::kPlain) << text;
    }
    EXPECT_EQ(out, "untouched");
}

TEST_F(SetupPackedLineTest, BlocksOfTwoAndFourKilobytesUnpackWhole) {
    // Blocks of exactly 2,048 and 4,096 decoded bytes: the buffer is sized
    // from the text, and the last byte is read like the first.
    const struct {
        size_t text;
        size_t block;
    } sizes[] = {{2381, 2048}, {4751, 4096}};
    for (const auto& size : sizes) {
        const std::string line = Noise(size.text);
        const std::string block = Block(line);
        ASSERT_EQ(block.size(), size.block);
        std::string out;
        ASSERT_EQ(installer::UnpackCommandLine(Packed(block, std::to_string(line.size())), out),
                  installer::Unpacked::kDone);
        EXPECT_EQ(out, line);
    }
}

TEST_F(SetupPackedLineTest, ABlockThatDoesNotExpandIsRefused) {
    const std::string block = Block("/keycode C3DEZCAMPZQ");
    std::string damaged = block;
    damaged[damaged.size() / 2] ^= 0x5A;
    damaged[damaged.size() - 1] ^= 0x33;
    std::string out;
    for (const std::string& text : {std::string("Z"), std::string("Z0012"), Packed(damaged, "0020"),
                                    Packed(block.substr(0, block.size() / 2), "0020"), std::string("Z0012!!!!")}) {
        EXPECT_EQ(installer::UnpackCommandLine(text, out), installer::Unpacked::kFailed) << text;
    }
}

}  // namespace
