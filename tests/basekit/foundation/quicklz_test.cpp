/*
 * Checks the QuickLZ codec by packing data with one state and unpacking it with another, as the
 * two ends of a stream would. Some tests compare the packed bytes exactly, so that the format
 * itself cannot drift; others check only sizes and the round trip. A state carries the history
 * from block to block, so both sides must handle the same blocks in the same order. The last test
 * feeds damaged blocks to the bounded decompressor, which reports refusal by returning 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "basekit/foundation/codecs/quicklz.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One direction of a stream: its own zero-filled state.
struct Side {
    // Setting 1 gives the size of the state in bytes. The zeros matter: they are the empty table
    // and history with which a stream starts.
    std::vector<char> state = std::vector<char>(static_cast<size_t>(qlz_get_setting(1)), 0);
};

Bytes Compress(Side& side, const std::string& data) {
    // The output needs more room than the input, because a block can be longer than its data: 1000
    // bytes of noise take 1009.
    Bytes out(data.size() + 400);
    unsigned n = qlz_compress(data.data(), reinterpret_cast<char*>(out.data()), static_cast<unsigned>(data.size()),
                              side.state.data());
    out.resize(n);
    return out;
}

std::string Expand(Side& side, const Bytes& block) {
    // The unpacked size comes from the block's own header, and qlz_decompress is given no buffer
    // lengths. This helper is therefore for well-formed blocks; damaged ones go through
    // qlz_decompress_bounded.
    std::string out(qlz_size_decompressed(reinterpret_cast<const char*>(block.data())), '\0');
    unsigned n = qlz_decompress(reinterpret_cast<const char*>(block.data()), out.data(), side.state.data());
    out.resize(n);
    return out;
}

// Draws words with a seeded generator and cuts the result to exactly n characters. The same seed
// gives the same words, so a shorter text is the beginning of a longer one; the history tests use
// this to get repeats across blocks.
std::string Text(size_t n, unsigned seed) {
    static const char* words[] = {"Login", "table", "seat", "chips", "blackjack", "=", "\"", "42", "\n", " "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) s += words[rng() % 10];
    s.resize(n);
    return s;
}

// Random bytes hold next to no repeats, which makes the compressor give up and store them.
std::string Noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

TEST(QuickLZ, Settings) {
    // Numbers that are not known settings give -1. Setting 3, the streaming buffer of 100000
    // bytes, decides when the history test below restarts.
    struct Case {
        int setting, value;
    } cases[] = {{0, 2},  {1, 134832}, {2, 134832}, {3, 100000}, {4, -1}, {5, -1},
                 {6, 0},  {7, 1},      {8, 4},      {9, 0},      {10, -1}, {-1, -1}};
    for (const Case& c : cases) EXPECT_EQ(qlz_get_setting(c.setting), c.value) << c.setting;
}

TEST(QuickLZ, FixedBlocks) {
    // A short header is three bytes: flags, packed size, data size. In the first block 0x0C is 12
    // bytes for 1 byte of data. The control word follows, low byte first; its top bit ends the
    // word, and a set bit below it marks a match. In the second block 0x08 sets bit 3, so three
    // literals come before the match, whose token bytes 0x60 0x19 give 0x1960 >> 5 = 203 for the
    // bucket and 0x0B for the 11 bytes.
    struct Case {
        std::string data;
        Bytes block;
    } cases[] = {
        // One literal: short header, control word, the byte, filler to 9.
        {"A", {0x59, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x80, 0x41, 0x00, 0x00, 0x00, 0x00}},
        // Three literals, then a long match (11 bytes, 3-byte token, bucket 203), tail of four literals.
        {"abcabcabcabcabcabc",
         {0x59, 0x11, 0x12, 0x08, 0x00, 0x00, 0x80, 0x61, 0x62, 0x63, 0x60, 0x19, 0x0B, 0x63, 0x61, 0x62, 0x63}},
    };
    for (const Case& c : cases) {
        Side tx, rx;
        EXPECT_EQ(Compress(tx, c.data), c.block) << c.data;
        EXPECT_EQ(Expand(rx, c.block), c.data);
    }
}

// Blocks that shrink only a little: the give-up test, made after every 31
// tokens, weighs the body written so far, not the next control word.
TEST(QuickLZ, BarelyShrinkingTextIsCompressed) {
    // The first block has the long header with four-byte sizes: 0xE5 is 229 packed bytes for 0xFF,
    // 255 of data. The second takes 0x83, 131 bytes, for 0x81, 129 of data: with its three header
    // bytes it is longer than the data, but the body of 128 is not, so it stays compressed.
    struct Case {
        std::string data;
        Bytes block;
    } cases[] = {
        {"ackjack pays ds before every Round, andys three to t hed when the Dealer ows hen the Playert sevente"
         "en. ers place theiWhen a player has a par shuffles the cards before Insurance is offered way bothan "
         "Ace; it pays twok pays three to tles the cards before e",
         {
          0x5B, 0xE5, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x80, 0x61, 0x63, 0x6B,
          0x6A, 0x64, 0xB1, 0x20, 0x70, 0x61, 0x79, 0x73, 0x20, 0x64, 0x73, 0x20, 0x62, 0x65, 0x66, 0x6F,
          0x72, 0x65, 0x20, 0x65, 0x76, 0x65, 0x72, 0x79, 0x20, 0x52, 0x6F, 0x75, 0x6E, 0x40, 0x00, 0x00,
          0x80, 0x64, 0x2C, 0x20, 0x61, 0x6E, 0x64, 0x64, 0x48, 0x74, 0x68, 0x72, 0x65, 0x65, 0x20, 0x74,
          0x6F, 0x20, 0x74, 0x20, 0x68, 0x65, 0x64, 0x20, 0x77, 0x68, 0x65, 0x6E, 0x20, 0x74, 0x68, 0x65,
          0x20, 0x00, 0x0C, 0x20, 0x80, 0x44, 0x65, 0x61, 0x6C, 0x65, 0x72, 0x20, 0x6F, 0x77, 0x73, 0xE4,
          0x37, 0xF0, 0x3B, 0x50, 0x6C, 0x61, 0x79, 0x65, 0x72, 0x74, 0x20, 0x73, 0xA4, 0xFE, 0x6E, 0x74,
          0x65, 0x65, 0x6E, 0x2E, 0x20, 0x65, 0x72, 0x40, 0x68, 0x10, 0x80, 0x73, 0x20, 0x70, 0x6C, 0x61,
          0x63, 0x84, 0x3A, 0x68, 0x65, 0x69, 0x57, 0x28, 0x25, 0x61, 0x68, 0xAF, 0x04, 0xFB, 0x20, 0x68,
          0x61, 0x73, 0x20, 0x04, 0x7E, 0x61, 0x72, 0x20, 0x73, 0x68, 0x75, 0x66, 0x66, 0x6C, 0x65, 0x22,
          0x20, 0x40, 0x80, 0x73, 0x2C, 0x6B, 0x63, 0x61, 0x72, 0xC0, 0x4B, 0x0A, 0x49, 0x6E, 0x73, 0x75,
          0x72, 0x61, 0x6E, 0x44, 0x8A, 0x69, 0x73, 0x20, 0x6F, 0x66, 0x66, 0x65, 0x72, 0x88, 0xAA, 0x61,
          0x79, 0x20, 0x62, 0x6F, 0x74, 0x68, 0x61, 0x00, 0xC2, 0x01, 0x80, 0x6E, 0x20, 0x41, 0x63, 0x65,
          0x3B, 0x20, 0x69, 0x74, 0x70, 0x72, 0x74, 0x77, 0x6F, 0x6B, 0x75, 0x72, 0x5C, 0x7F, 0xA0, 0xE8,
          0x12, 0x72, 0x65, 0x20, 0x65,
         }},
        {" dealer stands on soft seventets. Wheered when the Dealer shows an A Blackjack pays s. Whenbets. Whe"
         "n a player hhem. Insurance is",
         {
          0x59, 0x83, 0x81, 0x00, 0x00, 0x00, 0x80, 0x20, 0x64, 0x65, 0x61, 0x6C, 0x65, 0x72, 0x20, 0x73,
          0x74, 0x61, 0x6E, 0x64, 0x73, 0x20, 0x6F, 0x6E, 0x20, 0x73, 0x6F, 0x66, 0x74, 0x20, 0x73, 0x65,
          0x76, 0x65, 0x6E, 0x74, 0x65, 0x74, 0x00, 0x00, 0x20, 0x80, 0x73, 0x2E, 0x20, 0x57, 0x68, 0x65,
          0x65, 0x72, 0x65, 0x64, 0x20, 0x77, 0x68, 0x65, 0x6E, 0x20, 0x74, 0x68, 0x65, 0x20, 0x44, 0xD4,
          0x86, 0x68, 0x6F, 0x77, 0x73, 0x20, 0x61, 0x6E, 0x20, 0x41, 0x80, 0x40, 0x02, 0x84, 0x20, 0x42,
          0x6C, 0x61, 0x63, 0x6B, 0x6A, 0x64, 0xB1, 0x20, 0x70, 0x61, 0x79, 0x73, 0x20, 0xB0, 0xEC, 0x6E,
          0x62, 0x98, 0xC8, 0x6E, 0x20, 0x61, 0x20, 0x70, 0x6C, 0x61, 0x79, 0xE4, 0x6B, 0x68, 0x68, 0x65,
          0x6D, 0x00, 0x00, 0x00, 0x80, 0x2E, 0x20, 0x49, 0x6E, 0x73, 0x75, 0x72, 0x61, 0x6E, 0x63, 0x65,
          0x20, 0x69, 0x73,
         }},
    };
    for (const Case& c : cases) {
        Side tx, rx;
        EXPECT_EQ(Compress(tx, c.data), c.block) << c.data.size();
        EXPECT_EQ(Expand(rx, c.block), c.data);
    }
}

TEST(QuickLZ, ShortMatchToken) {
    // 20 bytes: four literals, then at position 4 the bucket of "wxy" holds
    // position 0 and six bytes repeat (a 2-byte token); the rest is tail.
    const std::string data = "wxyzwxyzwx..........";
    Side tx, rx;
    Bytes block = Compress(tx, data);
    // Rebuilds the compressor's hash of three bytes, taken low byte first, down to 11 bits. For
    // "wxy" w is 0x797877 and h comes to 0x700.
    uint32_t w = 'w' | 'x' << 8 | 'y' << 16;
    uint32_t h = ((((w >> 4) ^ w) >> 9) ^ w) & 0x7FF;
    // The two low bits 0 mark the 2-byte token, the next three hold the length less 2, and the
    // bucket fills the rest: 4 << 2 | 0x700 << 5 is 0xE010, stored as 0x10 0xE0. The 0x10 in the
    // control word below sets bit 4, the token after the four literals.
    uint32_t token = 0 | (6 - 2) << 2 | h << 5;
    Bytes expected = {0x59, 0, 20, 0x10, 0x00, 0x00, 0x80, 'w', 'x', 'y', 'z',
                      static_cast<uint8_t>(token), static_cast<uint8_t>(token >> 8)};
    for (int i = 10; i < 20; ++i) expected.push_back('.');
    // The packed size counts the header too, so it is filled in last: 3 + 4 + 4 + 2 + 10 = 23.
    expected[1] = static_cast<uint8_t>(expected.size());
    EXPECT_EQ(block, expected);
    EXPECT_EQ(Expand(rx, block), data);
}

TEST(QuickLZ, HeaderLengthFollowsTheDataLength) {
    Side tx;
    Bytes b215 = Compress(tx, std::string(215, 'x'));
    // Bit 1 of the first byte marks the long header. It is clear for 215 bytes of data and set
    // from 216 on, however small the packed block turns out.
    EXPECT_EQ(b215[0] & 2, 0);
    EXPECT_EQ(qlz_size_decompressed(reinterpret_cast<const char*>(b215.data())), 215u);
    Bytes b216 = Compress(tx, std::string(216, 'x'));
    EXPECT_EQ(b216[0], 0x5B);
    EXPECT_EQ(qlz_size_compressed(reinterpret_cast<const char*>(b216.data())), b216.size());
    EXPECT_EQ(qlz_size_decompressed(reinterpret_cast<const char*>(b216.data())), 216u);
    // Empty input gives 0, here without any destination buffer.
    EXPECT_EQ(qlz_compress("x", nullptr, 0, tx.state.data()), 0u);
}

TEST(QuickLZ, IncompressibleDataIsStored) {
    Side tx, rx;
    std::string noise = Noise(1000, 7);
    Bytes block = Compress(tx, noise);
    // A stored block is the 9-byte header and the data as it is. Its first byte 0x5A is the 0x5B
    // of a long compressed block with bit 0 clear.
    ASSERT_EQ(block.size(), 1009u);
    EXPECT_EQ(block[0], 0x5A);
    EXPECT_EQ(std::string(block.begin() + 9, block.end()), noise);
    EXPECT_EQ(Expand(rx, block), noise);
}

TEST(QuickLZ, StreamingRefersToTheHistory) {
    Side tx, rx;
    std::string text = Text(1000, 1);
    Bytes first = Compress(tx, text);
    Bytes second = Compress(tx, text);
    // The second copy of the text consists mainly of references to the first, so it must come out
    // at less than a quarter of the size.
    EXPECT_LT(second.size() * 4, first.size());
    EXPECT_EQ(Expand(rx, first), text);
    EXPECT_EQ(Expand(rx, second), text);

    // A stored block clears the table: the same text cannot refer back.
    Side tx2, rx2;
    std::string noise = Noise(1000, 3);
    Bytes a = Compress(tx2, text);
    Bytes stored = Compress(tx2, noise);
    Bytes b = Compress(tx2, text);
    EXPECT_EQ(stored[0], 0x5A);
    EXPECT_GT(b.size(), second.size() * 4);
    EXPECT_EQ(Expand(rx2, a), text);
    // The receiving side has to expand the stored block as well, since that is what keeps its
    // table in step for the block after it.
    EXPECT_EQ(Expand(rx2, stored), noise);
    EXPECT_EQ(Expand(rx2, b), text);
}

TEST(QuickLZ, HistoryRestartsWhenABlockDoesNotFit) {
    Side tx, rx;
    // 60000 + 50000 goes past the 100000 bytes of history, so the second block cannot be added to
    // it, and 30000 + 99000 does so again later. The repeated seeds bring back text seen before a
    // restart, and the noise puts a stored block between two related texts.
    std::vector<std::string> blocks = {Text(60000, 2), Text(50000, 3), Text(30000, 2), Text(99000, 4),
                                       Text(2000, 4), Noise(20000, 5), Text(5000, 4)};
    std::vector<Bytes> packed;
    for (const std::string& b : blocks) packed.push_back(Compress(tx, b));
    // The second block restarts the history on its own (a long header and a
    // body that refers only to itself); each side restarts in step.
    EXPECT_EQ(packed[1][0], 0x5B);
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(Expand(rx, packed[i]), blocks[i]) << i;
}

TEST(QuickLZ, CorruptBlocksAreRefused) {
    Side tx;
    std::string text = Text(3000, 9);
    Bytes good = Compress(tx, text);
    std::string out(4000, '\0');
    // The available length and the capacity are what the decompressor is told, and damage changes
    // a copy of the good block. At 3000 bytes of data the header is the long one: bytes 1 to 4 are
    // the packed size, 5 to 8 the data size, and 9 to 12 the first control word. Setting that word
    // to all ones makes the first token a reference while the table is still empty. The shortened
    // body also gets a packed size of 40, so that the header agrees with its length.
    struct Case {
        const char* what;
        size_t available;
        size_t capacity;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"truncated", good.size() - 1, 4000, [](Bytes&) {}},
        {"destination too small", good.size(), 2999, [](Bytes&) {}},
        {"stored size disagrees", good.size(), 4000, [](Bytes& b) { b[0] &= ~1; }},
        {"body shorter than its tokens", good.size(), 4000, [](Bytes& b) { b.resize(40); b[1] = 40; b[2] = b[3] = b[4] = 0; }},
        {"reference to an empty bucket", good.size(), 4000,
         [](Bytes& b) { b[9] = 0xFF; b[10] = 0xFF; b[11] = 0xFF; b[12] = 0xFF; }},
        {"empty data", good.size(), 4000, [](Bytes& b) { b[5] = b[6] = b[7] = b[8] = 0; }},
    };
    for (const Case& c : cases) {
        Bytes block = good;
        c.damage(block);
        Side rx;
        // One case shrinks the block to 40 bytes, so the length passed on must not exceed what is
        // left.
        size_t avail = c.available < block.size() ? c.available : block.size();
        EXPECT_EQ(qlz_decompress_bounded(reinterpret_cast<const char*>(block.data()), avail, out.data(),
                                         c.capacity, rx.state.data()),
                  0u)
            << c.what;
    }
    // The undamaged block with the same capacity gives all 3000 bytes, which shows that the
    // refusals above come from the damage or the limits of each case.
    Side rx;
    EXPECT_EQ(qlz_decompress_bounded(reinterpret_cast<const char*>(good.data()), good.size(), out.data(), 4000,
                                     rx.state.data()),
              3000u);
}

} // namespace
