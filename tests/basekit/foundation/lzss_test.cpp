#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "basekit/foundation/files/bitfile.h"
#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/containers/memory.h"
#include "tests/support/testenv.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Compress(LZSS& coder, const std::string& text, bool reset = true) {
    unsigned long size = text.size();
    Bytes out(text.size() * 2 + 16);
    EXPECT_TRUE(coder.CompressBuf(reinterpret_cast<const unsigned char*>(text.data()), size, out.data(), out.size(),
                                  reset));
    out.resize(size);
    return out;
}


std::string ExpandInto(LZSS& coder, const Bytes& stream, unsigned long capacity, bool reset, bool* ok = nullptr) {
    std::string out(capacity, '\0');
    unsigned long size = capacity;
    bool result = coder.ExpandBuffer(stream.data(), stream.size(), reinterpret_cast<unsigned char*>(out.data()),
                                     size, reset);
    if (ok) *ok = result;
    out.resize(size < capacity ? size : capacity);
    return out;
}

// The tokens of a stream: "La" for a literal, "M<pos>,<len>" for a match, "E" at the end.
std::vector<std::string> Tokens(const Bytes& stream) {
    size_t bit = 0;
    auto read = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            size_t byte = bit / 8;
            unsigned b = byte < stream.size() ? (stream[byte] >> (7 - bit % 8)) & 1 : 0;
            v = v << 1 | b;
        }
        return v;
    };
    std::vector<std::string> out;
    for (;;) {
        if (read(1)) {
            out.push_back(std::string("L") + static_cast<char>(read(8)));
        } else {
            uint32_t pos = read(12);
            if (pos == 0) {
                out.push_back("E");
                return out;
            }
            out.push_back("M" + std::to_string(pos) + "," + std::to_string(read(4) + 2));
        }
    }
}

TEST(Lzss, FixedStreams) {
    struct Case {
        std::string text;
        Bytes stream;
    } cases[] = {
        {"A", {0xA0, 0x80, 0x00}},
        {"aaaaa", {0xB0, 0x80, 0x04, 0x80, 0x00}},
    };
    for (const Case& c : cases) {
        LZSS tx, rx;
        EXPECT_EQ(Compress(tx, c.text), c.stream) << c.text;
        EXPECT_EQ(ExpandInto(rx, c.stream, c.text.size(), true), c.text);
    }
}

TEST(Lzss, MatchesPointAtTheLatestEqualPhrase) {
    LZSS tx;
    EXPECT_EQ(Tokens(Compress(tx, std::string(40, 'a'))),
              (std::vector<std::string>{"La", "M1,17", "M18,17", "M35,5", "E"}));
    EXPECT_EQ(Tokens(Compress(tx, std::string(19, 'a'))), (std::vector<std::string>{"La", "M1,17", "La", "E"}));
}

TEST(Lzss, RefusesEmptyInputAndBadBuffers) {
    LZSS coder;
    unsigned char buf[16];
    unsigned long size = 0;
    EXPECT_FALSE(coder.CompressBuf(buf, size, buf, sizeof buf, true));
    size = 3;
    EXPECT_FALSE(coder.CompressBuf(nullptr, size, buf, sizeof buf, true));
    EXPECT_FALSE(coder.CompressBuf(buf, size, nullptr, 5, true));
    size = 0;
    EXPECT_EQ(coder.CompressBuf(buf, size, 16, true), nullptr);
    EXPECT_EQ(coder.CompressBuffer(nullptr, size), nullptr);
    size = 4;
    EXPECT_FALSE(coder.ExpandBuffer(nullptr, 0, buf, size, true));
    EXPECT_FALSE(coder.ExpandBuffer(buf, 1, nullptr, size, true));
    // The end marker alone (13 bits) expands to nothing.
    const unsigned char endOnly[] = {0x00, 0x00};
    size = 4;
    EXPECT_TRUE(coder.ExpandBuffer(endOnly, 2, buf, size, true));
    EXPECT_EQ(size, 0u);
}

TEST(Lzss, CountingAndShortDestinations) {
    std::string text = "the table opens, the table closes, the table opens again";
    LZSS tx;
    Bytes stream = Compress(tx, text);

    unsigned long counted = text.size();
    EXPECT_TRUE(tx.CompressBuf(reinterpret_cast<const unsigned char*>(text.data()), counted, nullptr, 0, true));
    EXPECT_EQ(counted, stream.size());

    unsigned long size = 0;
    LZSS rx;
    EXPECT_TRUE(rx.ExpandBuffer(stream.data(), stream.size(), nullptr, size, true));
    EXPECT_EQ(size, text.size());

    bool ok = true;
    std::string cut = ExpandInto(rx, stream, text.size() - 1, true, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(cut, text.substr(0, text.size() - 1));

    unsigned long small = text.size();
    Bytes tiny(3);
    EXPECT_FALSE(tx.CompressBuf(reinterpret_cast<const unsigned char*>(text.data()), small, tiny.data(), 3, true));
    EXPECT_EQ(small, stream.size());
    EXPECT_TRUE(std::equal(tiny.begin(), tiny.end(), stream.begin()));

    unsigned long exact = text.size();
    unsigned char* owned = tx.CompressBuffer(reinterpret_cast<const unsigned char*>(text.data()), exact);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(Bytes(owned, owned + exact), stream);
    xFreeMem(owned);

    unsigned long alloc = text.size();
    unsigned char* buf = tx.CompressBuf(reinterpret_cast<const unsigned char*>(text.data()), alloc, 200, true);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(Bytes(buf, buf + alloc), stream);
    EXPECT_EQ(buf[alloc], 0);  // zero-filled beyond the stream
    xFreeMem(buf);
}

TEST(Lzss, OneStreamAcrossMessages) {
    std::vector<std::string> messages = {"<login user=\"anna\" table=\"7\"/>", "<login user=\"anna\" table=\"8\"/>",
                                         std::string(5000, 'x') + "tail", "<login user=\"anna\" table=\"9\"/>"};
    LZSS tx, rx;
    std::vector<Bytes> streams;
    LZSS snapshot;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (i == 1) snapshot = tx;  // taken before the second message
        streams.push_back(Compress(tx, messages[i], i == 0));
    }
    EXPECT_LT(streams[1].size(), streams[0].size() / 2);
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(ExpandInto(rx, streams[i], messages[i].size(), i == 0), messages[i]) << i;
    }
    // The snapshot expands the message compressed after it was taken.
    EXPECT_EQ(ExpandInto(snapshot, streams[1], messages[1].size(), false), messages[1]);
    // A fresh coder does not know the history.
    LZSS fresh;
    EXPECT_NE(ExpandInto(fresh, streams[1], messages[1].size(), true), messages[1]);
}

TEST(Lzss, RoundTripsAcrossTheWindowWrap) {
    std::mt19937 rng(3);
    std::string text;
    while (text.size() < 50000) {
        if (rng() % 3 == 0) text += std::string(rng() % 40, static_cast<char>('a' + rng() % 3));
        else text.push_back(static_cast<char>(rng() % 8));
    }
    LZSS tx, rx;
    Bytes stream = Compress(tx, text);
    EXPECT_EQ(ExpandInto(rx, stream, text.size(), true), text);
    for (const std::string& t : Tokens(stream)) EXPECT_NE(t.rfind("M0,", 0), 0u);
}

TEST(Lzss, TruncatedStreamsEndAtTheirEnd) {
    LZSS tx;
    std::string text(300, 'q');
    text += "abcdefghijklmnop";
    Bytes stream = Compress(tx, text);
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        LZSS rx;
        unsigned long size = 0;
        EXPECT_TRUE(rx.ExpandBuffer(stream.data(), cut, nullptr, size, true));
        EXPECT_LE(size, text.size());
    }
}

} // namespace

namespace {

class LzssFileTest : public FoundationTest {};

std::vector<std::tuple<unsigned long, unsigned long, bool>> g_reports;
void Record(unsigned long done, unsigned long total, bool newItem) { g_reports.emplace_back(done, total, newItem); }

TEST_F(LzssFileTest, FilesAreOneBareStreamWithProgress) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "<game id=\"" + std::to_string(i % 37) + "\"/>\n";
    testenv::WriteFile("plain.xml", text);
    g_reports.clear();
    LZSS coder;
    coder.SetCallback(Record, 1000);
    ASSERT_TRUE(coder.Compress("plain.xml", "out/packed.zpk"));
    // The same bytes as the memory mode.
    LZSS mem;
    unsigned long size = text.size();
    std::vector<unsigned char> stream(text.size() * 2);
    mem.CompressBuf(reinterpret_cast<const unsigned char*>(text.data()), size, stream.data(), stream.size(), true);
    stream.resize(size);
    EXPECT_EQ(testenv::ReadFile("out/packed.zpk"), std::string(stream.begin(), stream.end()));
    // Forced first and last reports; nothing in between while the clock stands.
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_EQ(g_reports.front(), std::make_tuple(0ul, static_cast<unsigned long>(text.size()), true));
    EXPECT_EQ(g_reports.back(),
              std::make_tuple(static_cast<unsigned long>(text.size()), static_cast<unsigned long>(text.size()), false));

    ASSERT_TRUE(coder.Expand("out/packed.zpk", "back.xml"));
    EXPECT_EQ(testenv::ReadFile("back.xml"), text);

    EXPECT_FALSE(coder.Compress("", "x"));
    EXPECT_FALSE(coder.Compress("missing.xml", "x"));
    EXPECT_FALSE(coder.Expand("missing.zpk", "x"));
}

TEST_F(LzssFileTest, BitFileReadsZeroBitsPastTheEnd) {
    {
        CBitFile f;
        ASSERT_TRUE(f.Open("bits.bin", CFile::kWrite));
        f.WriteBits(0x5, 3);  // 101
        f.WriteBit(1);
        f.FlushBits();
        f.WriteBits(0xABC, 12);
        f.FlushBits();
    }
    EXPECT_EQ(testenv::ReadFile("bits.bin"), std::string("\xB0\xAB\xC0", 3));
    CBitFile f;
    ASSERT_TRUE(f.Open("bits.bin", CFile::kRead));
    EXPECT_EQ(f.ReadBits(4), 0xBul);
    f.FlushBitbuf();
    EXPECT_EQ(f.ReadBits(12), 0xABCul);
    EXPECT_EQ(f.ReadBits(16), 0ul);  // 4 pending zero bits, then past the end
}

} // namespace
