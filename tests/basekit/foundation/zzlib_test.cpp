// The block format of the block-sorting compressor: fixed blocks, the
// filters the analysis chooses, round trips and damaged blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/containers/memory.h"
#include "basekit/foundation/codecs/zzip.h"
#include "basekit/foundation/codecs/zzlib.h"
#include "tests/support/testenv.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the lowest byte first. The top byte is widened before its shift, since 128 or more shifted
// by 24 would not fit an int. The caller must have four bytes from the offset on.
uint32_t Get32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// The tests use these block offsets: working size at 0, check value at 4, flags at 8. In a coded
// block the transformed length follows at 10, the escape count at 14, the primary index at 18, and
// the secondary stream's length at 23 with its bytes from 27. The primary stream's length and
// bytes come after that. A stored block has its length at 10 and its data from 14.
unsigned Flags(const Bytes& block) { return block[8] | block[9] << 8; }

Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Takes two digits at a time and stops at the end of the string. A single digit left over is
// dropped.
Bytes FromHex(const char* hex) {
    Bytes out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

// English with capitals, line breaks and indented lines.
std::string English(size_t n) {
    static const char text[] =
        "The Dealer shuffles the cards before every Round, and then the Players place their bets.\n"
        "  When a player has a pair, he may split it into two hands and play both of them.\n"
        "Insurance is offered when the Dealer shows an Ace; it pays two to one.\n"
        "    A Blackjack beats every other hand of twenty-one points, as you know.\n"
        "Have fun at the tables, and remember the limits that you have set for yourself.\n";
    std::string s;
    while (s.size() < n) s += text;
    // Whole copies of the text are appended first, so the cut may fall in the middle of a word.
    // The tests rely on exact lengths.
    s.resize(n);
    return s;
}

class ByteLcg {
public:
    // The same seed always gives the same bytes, which the fixed lengths and check values depend
    // on.
    explicit ByteLcg(uint32_t seed = 1) : x_(seed) {}
    uint8_t Byte() {
        x_ = x_ * 1103515245u + 12345u;
        return uint8_t(x_ >> 16);
    }

private:
    uint32_t x_;
};

// The library works in place, so the helpers run it on copies. A test can therefore use one block
// many times, damage it or compare it with the input afterwards.
class ZzLibTest : public TempDirTest {
protected:
    // Packs a copy of the data; the block, or empty with the error noted.
    Bytes Compress(const Bytes& data) {
        Bytes buffer(data);
        // A block can be longer than its data, so the buffer needs spare room: the 13 bytes of the
        // stored text below become 27. 32 bytes is the promised limit, which is checked after the
        // call.
        buffer.resize(data.size() + 32);
        long length = ZzCompressBufferBlock(buffer.data(), static_cast<unsigned long>(data.size()));
        // An empty result marks the failure. The cause stays in Get_last_error for the caller to
        // print.
        if (length < 0) return {};
        EXPECT_LE(static_cast<size_t>(length), data.size() + 32);
        buffer.resize(static_cast<size_t>(length));
        return buffer;
    }
    // Unpacks in a buffer of the given room (default: the working size).
    long Expand(const Bytes& block, Bytes& out, size_t room = 0) {
        // Packed and unpacked bytes share one buffer, so it must hold the larger of the two. The
        // default reads the first word and needs a block of at least four bytes.
        if (room == 0) room = std::max<size_t>(block.size(), Get32(block, 0));
        out = block;
        out.resize(room);
        long length = ZzUnCompressBufferBlock(out.data(), static_cast<unsigned long>(block.size()),
                                              static_cast<unsigned long>(room));
        // After a failure the buffer keeps its full room, and its content means nothing.
        if (length >= 0) out.resize(static_cast<size_t>(length));
        return length;
    }
    void RoundTrip(const Bytes& data) {
        Bytes block = Compress(data);
        // A failed assertion leaves this helper only, and the calling test goes on with its next
        // case.
        ASSERT_FALSE(block.empty()) << Get_last_error();
        Bytes back;
        ASSERT_EQ(Expand(block, back), static_cast<long>(data.size())) << Get_last_error();
        // Compared inside EXPECT_TRUE so that a mismatch does not print buffers of up to the
        // largest size.
        EXPECT_TRUE(back == data);
    }

    CZZip zip_;  // installs the allocation hooks
};

TEST_F(ZzLibTest, StoredBlockOfShortText) {
    Bytes block = Compress(FromText("Hello, world!"));
    // The working size is 13 + 32 = 45. The flags are 0x8000 with the low byte first, the mark of
    // a stored block, and the length 13 comes before the plain text.
    Bytes expected = {45, 0, 0, 0, 0xc4, 0xdf, 0x80, 0x96, 0x00, 0x80, 13, 0, 0, 0};
    for (char c : std::string("Hello, world!")) expected.push_back(uint8_t(c));
    EXPECT_EQ(block, expected);
    Bytes back;
    EXPECT_EQ(Expand(block, back), 13);
    EXPECT_EQ(back, FromText("Hello, world!"));
}

TEST_F(ZzLibTest, CodedBlockFixedVector) {
    const Bytes data = FromText("abracadabra, abracadabra! The quick brown fox jumps over the lazy dog.");
    const Bytes expected = FromHex(
        "66000000afd6faef00004600000033000000130000007a2a00000054c557aabfdbe5be90523acfd3b81f28a654"
        "8df075eb6a1c866d798e3d1cc8321672894e167d01cb11080b00000040d923e9b2658908e86401");
    EXPECT_EQ(Compress(data), expected);
    Bytes back;
    // Unpacks the listed bytes and not the block just made. If packing and unpacking changed
    // together they would still agree with each other, but not with this vector.
    EXPECT_EQ(Expand(expected, back), 70);
    EXPECT_EQ(back, data);
}

// Larger blocks through each filter, pinned by their length, flags and
// the check value of the whole block (the bytes are too many to list).
TEST_F(ZzLibTest, CodedBlocksOfEachFilterKeepTheirBytes) {
    struct Case {
        const char* name;
        size_t length;
        unsigned flags;
        unsigned long check;
    };
    const Case cases[] = {
        {"every byte value, mostly three letters", 7880, 0x0006, 0xac897216},
        {"call instructions", 19298, 0x0008, 0xf03ec24f},
        {"records", 1301, 0x0061, 0xfb10bf48},
        {"text with word codes", 660, 0x0082, 0x041ec3e4},
        {"long runs between random bytes", 12614, 0x0007, 0x0060f9ee},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        // Each case has its own seed from its position, so changing one case's draws leaves the
        // others alone, but reordering the cases changes their data.
        ByteLcg lcg(static_cast<uint32_t>(k + 1));
        Bytes data;
        switch (k) {
        case 0:
            for (int i = 0; i < 20000; ++i) {
                const uint8_t b = lcg.Byte();
                // About nine in ten bytes become a, b or c. The rest cost a second draw that may
                // give any value, so the number of draws for each byte varies with the data.
                data.push_back(b < 230 ? uint8_t('a' + b % 3) : lcg.Byte());
            }
            break;
        case 1:
            for (int i = 0; i < 30000; ++i)
                data.push_back(i % 24 == 0 ? 0xE8 : (i % 24 == 3 || i % 24 == 4) ? 0 : uint8_t(lcg.Byte() & 0x8F));
            break;
        case 2:
            data = FromText(English(60000));
            // The two planted words at 40 and 80 are what sets this case apart from plain English
            // text. Bits 4 to 6 of the flags then hold kind 6.
            Put32(data, 40, 0x09A00000u);
            Put32(data, 80, 0x03A00505u);
            break;
        case 3:
            data = FromText(English(200000));
            break;
        default:
            for (int i = 0; i < 40; ++i) {
                // The runs grow from 600 to 600 + 37 * 39 = 2043 bytes. The run byte wraps at 256,
                // so the last one is 273 - 256 = 17.
                data.insert(data.end(), 600 + 37 * i, uint8_t(i * 7));
                for (int j = 0; j < 300; ++j) data.push_back(lcg.Byte());
            }
            break;
        }
        const Bytes block = Compress(data);
        ASSERT_EQ(block.size(), cases[k].length);
        EXPECT_EQ(Flags(block), cases[k].flags);
        // The check value covers the whole block, header included, so one changed bit anywhere
        // makes the case fail even if the block would still unpack.
        EXPECT_EQ(ZzCheckValue(block.data(), block.size()), cases[k].check);
        Bytes back;
        EXPECT_EQ(Expand(block, back), static_cast<long>(data.size()));
        EXPECT_TRUE(back == data);
    }
}

TEST_F(ZzLibTest, AnalysisChoosesTheFilters) {
    // Thirteen passes over all 256 values give 3328 bytes, with every value equally frequent.
    Bytes reversal;
    for (int i = 0; i < 13; ++i)
        for (int c = 0; c < 256; ++c) reversal.push_back(uint8_t(c));
    // The run sits between two stretches of text, so it has to be found in the middle and the data
    // after it kept.
    Bytes run = FromText(English(40));
    run.insert(run.end(), 600, 'x');
    Bytes tail = FromText(English(43));
    run.insert(run.end(), tail.begin(), tail.end());
    Bytes lastByte = FromText(English(90));
    lastByte.push_back(255);
    Bytes calls;
    for (uint32_t i = 0; calls.size() < 4000; ++i) {
        // The target stays below 4096, so the two upper bytes of each four-byte address are zero.
        // Groups of 8 bytes reach 4000 after 500 rounds.
        uint32_t target = (i * 37) % 4096;
        Bytes group = {0xE8, uint8_t(target), uint8_t(target >> 8), 0, 0, 0x55, 0x8B, 0xEC};
        calls.insert(calls.end(), group.begin(), group.end());
    }
    Bytes records(3000);
    Put32(records, 40, 0x09A00000u);
    Put32(records, 80, 0x03A00505u);
    // From 2320 on, each row of 13 bytes equals the row before plus 3: index 2320 holds 0, and
    // index 2333, one row on, holds 3.
    for (size_t i = 2320; i < records.size(); ++i) records[i] = uint8_t((i - 2320) / 13 * 3 + (i - 2320) % 13);
    // A word at 80 would take bytes 80 to 83, and the last index here is 82.
    Bytes recordLike(83, 'a');  // the record words would reach past the end
    Put32(recordLike, 40, 0x09A00000u);
    Bytes words = FromText(English(140000));

    struct Case {
        const char* name;
        Bytes data;
        unsigned flags;
    };
    // Bits combine in the flags: 0x0001 for a run, the mode in bits 1 to 3 (text is 1, call
    // addresses 4), the kind in bits 4 to 6, 0x0080 for word codes, 0x0100 for a last byte of 255
    // and 0x8000 for stored data. "records" thus gives 0x0061, which is kind 6 and a run. The
    // neighbouring lengths 64 and 65 pin the point where coding begins.
    const Case cases[] = {
        {"64 bytes are stored", FromText(English(64)), 0x8000},
        {"65 bytes are coded", FromText(English(65)), 0x0000},
        {"text below 3072 bytes", FromText(English(2906)), 0x0000},
        {"text", FromText(English(3500)), 0x0002},
        {"every byte value", reversal, 0x0006},
        {"run of 600", run, 0x0001},
        {"ends in 255", lastByte, 0x0100},
        {"call addresses", calls, 0x0008},
        {"records", records, 0x0061},
        {"short record-like data", recordLike, 0x0000},
        {"word codes", words, 0x0082},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = Compress(c.data);
        ASSERT_FALSE(block.empty());
        EXPECT_EQ(Flags(block), c.flags);
        Bytes back;
        ASSERT_EQ(Expand(block, back), static_cast<long>(c.data.size()));
        EXPECT_TRUE(back == c.data);
    }
}

TEST_F(ZzLibTest, TextWorkingSizeHoldsTheFilteredLength) {
    Bytes data = FromText(English(3500));
    Bytes block = Compress(data);
    ASSERT_EQ(Flags(block), 0x0002u);
    size_t capitals = 0, breaks = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] >= 'A' && data[i] <= 'Z') ++capitals;
        // A line break costs a byte only before a space or a small letter. Before a capital it
        // adds nothing, as the capital is counted by itself. The bound is tested first, so a break
        // at the very end is not looked past.
        if (data[i] == '\n' && i + 1 < data.size() && (data[i + 1] == ' ' || (data[i + 1] >= 'a' && data[i + 1] <= 'z')))
            ++breaks;
    }
    // The filter lengthens the data before it is packed, so the buffer for unpacking must hold
    // this longer form, not just the original size, plus the 32 bytes.
    EXPECT_EQ(Get32(block, 0), data.size() + capitals + breaks + 32);
}

TEST_F(ZzLibTest, FilterEdgesRoundTrip) {
    struct Case {
        const char* name;
        Bytes data;
    };
    std::vector<Case> cases;
    for (int next : {1, 2, 3}) {
        Bytes d = FromText(English(100));
        d.insert(d.end(), 600, 'q');
        // The byte after the run differs from the run byte by 1, 2 or 3, values that an encoding
        // of the run's end could confuse with the run itself.
        d.push_back(uint8_t('q' + next));
        d.insert(d.end(), 50, 'z');
        cases.push_back({"run followed by run byte + 1..3", d});
    }
    Bytes atEnd = FromText(English(100));
    // Here a run and a last byte of 255 meet, so both special cases apply to the same bytes, and
    // nothing follows the run.
    atEnd.insert(atEnd.end(), 600, 0xFF);
    cases.push_back({"run of 255 at the end", atEnd});
    Bytes zeros(700, 0);
    cases.push_back({"run from the start", zeros});
    std::string special = English(3300);
    // The steps 97 and 89 are primes, so the two bytes land at ever different places in the words.
    // Where both loops hit one position, the later 96 wins.
    for (size_t i = 7; i < special.size(); i += 97) special[i] = 30;
    for (size_t i = 11; i < special.size(); i += 89) special[i] = 96;
    // Puts line breaks before a space, a capital and another line break, and ends the text without
    // one.
    special += "\n lower\nUpper\n\n  End";
    cases.push_back({"text with bytes 30 and 96", FromText(special)});
    Bytes text255 = FromText(English(5000));
    text255.push_back(255);
    cases.push_back({"text ending in 255", text255});
    ByteLcg rnd(7);
    Bytes random(65);
    for (auto& b : random) b = rnd.Byte();
    cases.push_back({"65 random bytes are stored", random});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundTrip(c.data);
    }
}

// Sample filters are never chosen by the compressor, so the blocks are made
// by hand: the filtered bytes are packed without filters and the block's
// flags then name the kind; its check value is that of the expected data.
// The expected data is the word 01 02 03 04, zeros, then two words and a
// last word of three bytes; the packed bytes were worked out backwards from
// the filter rules, so every rule and carry of each kind is used once.
TEST_F(ZzLibTest, SampleFiltersOfKindsOneToFive) {
    Bytes expected(56, 0);
    const Bytes head = {0x01, 0x02, 0x03, 0x04}, tail = {0x10, 0x20, 0x30, 0x40, 0x05, 0xFF, 0x80, 0x01, 0x7F, 0x00, 0xFE};
    std::copy(head.begin(), head.end(), expected.begin());
    expected.insert(expected.end(), tail.begin(), tail.end());
    // 4 + 52 zeros + 11 = 67 bytes, which is 16 whole words and 3 bytes over. The partial word at
    // the end is therefore part of the check.
    ASSERT_EQ(expected.size(), 67u);

    struct Case {
        unsigned kind;
        // For kind 1 the first byte is 0xFC because 0x04 + 0xFC is 0x100, which leaves zero in one
        // byte.
        Bytes second;  // the word after the first: brings the first word's bytes back to zero
        Bytes last;    // the last two words and the three bytes of the partial word
    } cases[] = {
        {1, {0xFC, 0x00, 0x00, 0x00}, {0x10, 0x10, 0x10, 0x10, 0xC5, 0xFA, 0x81, 0x81, 0x7E, 0x81, 0xFE}},
        {2, {0xFD, 0xFC, 0x00, 0x00}, {0x10, 0x20, 0x20, 0x20, 0xD5, 0xBF, 0x7B, 0x02, 0xFF, 0xFF, 0x7F}},
        {3, {0xFE, 0xFD, 0xFC, 0x00}, {0x10, 0x20, 0x30, 0x30, 0xE5, 0xCF, 0x40, 0xFC, 0x80, 0x80, 0xFD}},
        {4, {0xFD, 0xFB, 0x00, 0x00}, {0x10, 0x20, 0x20, 0x20, 0xD5, 0xBE, 0x7B, 0x02, 0xFF, 0xFE, 0x7F}},
        {5, {0xFF, 0xFD, 0xFD, 0xFB}, {0x10, 0x20, 0x30, 0x40, 0xF5, 0xDE, 0x50, 0xC1, 0x7A, 0x01, 0x7E}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Bytes packed = head;
        packed.insert(packed.end(), c.second.begin(), c.second.end());
        // Fills up with zeros to 56 bytes, so that the last 11 bytes land at the same offset as in
        // the expected data.
        packed.resize(56, 0);
        packed.insert(packed.end(), c.last.begin(), c.last.end());
        Bytes block = Compress(packed);
        // The flags are overwritten below, so the block must have none at first. With another
        // filter already applied, the packed bytes would not be the filtered bytes written here.
        ASSERT_EQ(Flags(block), 0u) << "coded without filters";
        // The kind belongs in bits 4 to 6, all within the low byte of the flags, so the high byte
        // can stay zero.
        block[8] = uint8_t(c.kind << 4);
        // The stored check value belongs to the packed input. It has to be replaced, as the check
        // is made on the unpacked and unfiltered result.
        Put32(block, 4, static_cast<uint32_t>(ZzCheckValue(expected.data(), expected.size())));
        Bytes out;
        ASSERT_EQ(Expand(block, out), 67) << Get_last_error();
        EXPECT_TRUE(out == expected);
    }
}

TEST_F(ZzLibTest, LargeRoundTrips) {
    ByteLcg rnd(3);
    // Random bytes hardly shrink, so this case covers half a megabyte for which packing gains
    // nothing.
    Bytes random(1 << 19);
    for (auto& b : random) b = rnd.Byte();
    Bytes executable(1 << 20);
    for (size_t i = 0; i < executable.size(); ++i) {
        uint8_t b = rnd.Byte();
        // Draws a byte for every position, also where the value is fixed, unlike the similar data
        // in the table of fixed blocks.
        executable[i] = (i % 24 == 0) ? 0xE8 : (i % 24 >= 3 && i % 24 <= 4) ? 0 : (b & 0x8F);
    }
    Bytes text = FromText(English(1 << 20));
    RoundTrip(random);
    RoundTrip(executable);
    RoundTrip(text);
}

// Large blocks are unsorted many segments at a time; a wrong primary index
// makes links that are not one cycle through every rank (or the wrong one).
TEST_F(ZzLibTest, LargeBlockWithAWrongPrimaryIndexIsRefused) {
    const Bytes text = FromText(English(1 << 20));
    const Bytes block = Compress(text);
    ASSERT_FALSE(block.empty());
    const uint32_t length = Get32(block, 10), primary = Get32(block, 18);
    // Tries both ends, the direct neighbours of the right index and the middle. One of them might
    // equal the right index, and that one is skipped, since the block would then be intact.
    for (uint32_t wrong : {0u, 1u, primary - 1, primary + 1, length / 2, length - 1}) {
        if (wrong == primary) continue;
        SCOPED_TRACE(wrong);
        Bytes damaged = block;
        Put32(damaged, 18, wrong);
        Bytes back;
        EXPECT_EQ(Expand(damaged, back), -1);
        // Some wrong indices are noticed while unsorting and others only by the final check value,
        // so either error is accepted.
        EXPECT_TRUE(Get_last_error() == ZZ_ERROR_CHECK_VALUE || Get_last_error() == ZZ_ERROR_DAMAGED);
    }
}

TEST_F(ZzLibTest, LargestBuffersOfZerosAndPeriodicData) {
    Bytes zeros(ZZ_MAX_DATA_SIZE, 0);
    Bytes block = Compress(zeros);
    ASSERT_FALSE(block.empty());
    // A full-size buffer of zeros must come down to a few bytes, header included.
    EXPECT_LT(block.size(), 200u);
    Bytes back;
    ASSERT_EQ(Expand(block, back), static_cast<long>(ZZ_MAX_DATA_SIZE));
    EXPECT_TRUE(back == zeros);

    Bytes periodic(ZZ_MAX_DATA_SIZE);
    // Alternates 'a' and 'b'. Suffixes of such data agree over almost their whole length, which
    // makes them the hard case for a sort that compares them.
    for (size_t i = 0; i < periodic.size(); ++i) periodic[i] = "ab"[i & 1];
    RoundTrip(periodic);
}

TEST_F(ZzLibTest, Errors) {
    Bytes data = FromText(English(1000));
    Bytes block = Compress(data);
    Bytes altered = block;
    // Byte 4 belongs to the stored check value. The packed data is intact, so only the comparison
    // at the end can fail.
    altered[4] ^= 1;
    Bytes back;
    EXPECT_EQ(Expand(altered, back), -1);
    EXPECT_EQ(Get_last_error(), ZZ_ERROR_CHECK_VALUE);

    uint8_t small[64] = {};
    // The array has 64 bytes, so the call must refuse the size before it touches the buffer.
    EXPECT_EQ(ZzCompressBufferBlock(small, ZZ_MAX_DATA_SIZE + 1), -1);
    EXPECT_EQ(Get_last_error(), ZZ_ERROR_ARGUMENT);
    EXPECT_EQ(ZzCompressBufferBlock(nullptr, 10), -1);
    EXPECT_EQ(Get_last_error(), ZZ_ERROR_ARGUMENT);
    EXPECT_EQ(ZzUnCompressBufferBlock(nullptr, 10, 10), -1);
    EXPECT_EQ(Get_last_error(), ZZ_ERROR_ARGUMENT);

    // Without hooks no working memory can be had. They are put back before the last call, which
    // must succeed and also clear the earlier error.
    ZzSetAllocationHooks(nullptr, nullptr, nullptr);
    EXPECT_EQ(ZzCompressBufferBlock(small, 10), -1);
    EXPECT_EQ(Get_last_error(), ZZ_ERROR_MEMORY);
    ZzSetAllocationHooks(xAllocMem, xReallocMem, xFreeMem);
    // Ten bytes are stored behind the 14 bytes of header, which gives 24.
    EXPECT_EQ(ZzCompressBufferBlock(small, 10), 24);
    EXPECT_EQ(Get_last_error(), ZZ_ERROR_NONE);
}

// Allocation hooks that count the blocks taken and given back.
std::atomic<int> g_allocations{0};
// Both counters are atomic, so the totals stay right if the hooks are called from more than one
// thread.
std::atomic<int> g_frees{0};
// Counts the request and passes it on. Each block taken here must come back through CountedFree
// for the two totals to match.
void* CountedAlloc(unsigned long size) {
    ++g_allocations;
    return xAllocMem(size);
}
void CountedFree(void* block) {
    ++g_frees;
    xFreeMem(block);
}

// While a keeper lives, the working blocks of one call serve the next
// (left as that call wrote them, which must not change what a block
// unpacks to); the last keeper's end gives every kept block back.
TEST_F(ZzLibTest, KeptWorkingMemoryServesTheNextCallsAndGoesWithTheLastKeeper) {
    ByteLcg rnd(5);
    Bytes executable(1 << 20);
    for (size_t i = 0; i < executable.size(); ++i) executable[i] = (i % 16 == 0) ? 0xE8 : (rnd.Byte() & 0x1F);
    const Bytes text = FromText(English(3 << 19));
    // Both blocks are packed before the counting hooks go in, so the counts below cover unpacking
    // alone.
    const Bytes first = Compress(executable), second = Compress(text);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    g_allocations = g_frees = 0;
    // Reallocation is passed through uncounted, since it neither adds a block to be freed nor
    // takes one away.
    ZzSetAllocationHooks(CountedAlloc, xReallocMem, CountedFree);
    Bytes back;
    {
        const ZzKeepWorkMemory keeper;
        {
            // This inner keeper ends first. Its end must free nothing, because the outer one still
            // lives.
            const ZzKeepWorkMemory another;
            ASSERT_EQ(Expand(first, back), static_cast<long>(executable.size()));
            EXPECT_TRUE(back == executable);
            // The second block unpacks to 1572864 bytes against 1048576 for the first, so by now
            // the kept memory serves the larger size too.
            ASSERT_EQ(Expand(second, back), static_cast<long>(text.size()));
            EXPECT_TRUE(back == text);
        }
        const int taken = g_allocations.load();
        EXPECT_GT(taken, 0);
        EXPECT_EQ(g_frees.load(), 0);  // one keeper is left: nothing goes
        // Goes from the smaller to the larger block and back, so each one meets working memory
        // left over from different data and must still unpack correctly.
        for (const Bytes* block : {&first, &second, &first}) {
            ASSERT_EQ(Expand(*block, back), static_cast<long>(block == &first ? executable.size() : text.size()));
            EXPECT_TRUE(back == (block == &first ? executable : text));
        }
        EXPECT_EQ(g_allocations.load(), taken);  // no fresh block for the same sizes
    }
    // The outer keeper has ended with the scope above, so everything taken since the counters were
    // reset must have been given back.
    EXPECT_EQ(g_frees.load(), g_allocations.load());

    // Without a keeper each call gives its blocks back at once.
    ASSERT_EQ(Expand(first, back), static_cast<long>(executable.size()));
    EXPECT_EQ(g_frees.load(), g_allocations.load());
    // The hooks are global, so the usual ones are put back for whatever runs next.
    ZzSetAllocationHooks(xAllocMem, xReallocMem, xFreeMem);
}

TEST_F(ZzLibTest, DamagedBlocksAreRefused) {
    Bytes data = FromText(English(3500));
    const Bytes block = Compress(data);
    ASSERT_EQ(Flags(block), 0x0002u);
    // The length of the secondary stream decides where the word for the primary length begins, at
    // 27 + s.
    const size_t s = Get32(block, 23);
    const Bytes stored = Compress(FromText("short"));

    struct Case {
        const char* name;
        Bytes block;
        size_t room;
    };
    // Changes one word of a copy, so each case carries a single damage and its refusal can be
    // traced to that field.
    auto with = [&](const Bytes& b, size_t at, uint32_t v) {
        Bytes c = b;
        Put32(c, at, v);
        return c;
    };
    auto flagged = [&](unsigned flags) {
        Bytes c = block;
        c[8] = uint8_t(flags);
        c[9] = uint8_t(flags >> 8);
        return c;
    };
    // Some values are just past their range: a primary index equal to the transformed length,
    // where the last valid one is a step below, or an escape count one less than the streams hold.
    // Others are huge, to show that sums of lengths and offsets do not wrap round and pass.
    const Case cases[] = {
        {"empty", Bytes{}, 64},
        {"header cut", Bytes(block.begin(), block.begin() + 20), 64},
        {"streams cut", Bytes(block.begin(), block.end() - 5), 8000},
        {"secondary length", with(block, 23, 0xFFFFFFF0u), 8000},
        {"primary length", with(block, 27 + s, static_cast<uint32_t>(block.size())), 8000},
        {"no transformed data", with(block, 10, 0), 8000},
        {"transformed length", with(block, 10, 0x7FFFFFFFu), 8000},
        {"escapes beyond length", with(block, 14, 0xFFFFFFu), 8000},
        {"escape count", with(block, 14, Get32(block, 14) - 1), 8000},
        {"primary index", with(block, 18, Get32(block, 10)), 8000},
        {"mode", flagged(5 << 1), 8000},
        {"multimedia kind", flagged(7 << 4), 8000},
        {"stored length", with(stored, 10, 1000), 64},
        {"data larger than the buffer", block, 3000},
        {"block larger than the buffer", block, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out = c.block;
        // The buffer always holds the whole block, but the call is told only c.room. The last case
        // thus claims 100 bytes although more are really there.
        out.resize(std::max(c.room, c.block.size()));
        long r = ZzUnCompressBufferBlock(out.data(), static_cast<unsigned long>(c.block.size()),
                                         static_cast<unsigned long>(c.room));
        EXPECT_EQ(r, -1);
        EXPECT_EQ(Get_last_error(), ZZ_ERROR_DAMAGED);
    }
    // This field is a single byte. The helper above writes four and would also change the stream
    // length that starts at 23, so the byte is set directly.
    Bytes zeroIndex = block;
    zeroIndex[22] = 0;
    Bytes out = zeroIndex;
    out.resize(8000);
    EXPECT_EQ(ZzUnCompressBufferBlock(out.data(), static_cast<unsigned long>(zeroIndex.size()), 8000), -1);
    EXPECT_EQ(Get_last_error(), ZZ_ERROR_DAMAGED);
}

// A block with many escaped indices decodes its two streams at once, and
// the thread done first goes on with the move-to-front stage while the
// other stream is still decoded: either stream may be the longer one. A
// damage in either stream, near its start or near its end, is still found
// (and neither thread waits for symbols that never come).
TEST_F(ZzLibTest, LargeBlocksDecodeBothStreamsAndFindDamageInEither) {
    struct Case {
        const char* name;
        Bytes data;
    };
    ByteLcg lcg(122);
    Bytes escapes(400000), runs(1200000);
    // Nearly every index escaped: the secondary stream is the longer one.
    for (auto& b : escapes) b = uint8_t(lcg.Byte() & 0x3F);
    // Mostly indices 0 and 1, one escaped in about 40: the primary one is.
    for (size_t i = 0; i < runs.size(); ++i) runs[i] = i % 40 == 39 ? lcg.Byte() : uint8_t('a' + (lcg.Byte() & 1));
    for (const Case& c : {Case{"secondary longer", escapes}, Case{"primary longer", runs}}) {
        SCOPED_TRACE(c.name);
        const Bytes block = Compress(c.data);
        ASSERT_FALSE(block.empty());
        // Makes sure that the data really yields many escaped indices. With fewer, the test could
        // pass without reaching the decoding it is meant for.
        ASSERT_GE(Get32(block, 14), 16384u);  // escaped indices
        Bytes back;
        ASSERT_EQ(Expand(block, back), static_cast<long>(c.data.size()));
        EXPECT_TRUE(back == c.data);

        // The secondary stream starts behind 27 bytes of header. The primary one follows it and
        // its own four-byte length, hence 27 + 4 = 31 plus the secondary length.
        const size_t secondaryStart = 27, primaryStart = 31 + Get32(block, 23);
        // Two places lie in each stream. primaryStart - 200 is still in the secondary one: the 64
        // changed bytes end well before the length word in front of the primary stream, so no
        // length is altered.
        for (size_t at : {secondaryStart + 100, primaryStart - 200, primaryStart + 100, block.size() - 200}) {
            SCOPED_TRACE(at);
            Bytes damaged = block;
            // The mask runs from 0x5A to 0x99 and is never zero, so all 64 bytes really change.
            for (size_t i = 0; i < 64; ++i) damaged[at + i] ^= uint8_t(0x5A + i);
            EXPECT_EQ(Expand(damaged, back), -1);
            const long error = Get_last_error();
            EXPECT_TRUE(error == ZZ_ERROR_DAMAGED || error == ZZ_ERROR_CHECK_VALUE) << error;
        }
    }
}

// The check value of every length up to a few words, against its rule: each
// byte turns the value right by eight bits and is combined into its top.
TEST(ZzCheckValueTest, EveryShortLengthFollowsTheRule) {
    ByteLcg lcg(7);
    Bytes data(100);
    for (auto& b : data) b = lcg.Byte();
    for (size_t n = 0; n <= data.size(); ++n) {
        uint32_t v = 0xFFFFFFFFu;
        // Starting from 0xFFFFFFFF, a first byte of 0x01 gives 0x01 ^ 0xFF = 0xFE for the top and
        // 0x00FFFFFF for the rest, together 0xFEFFFFFF. At length 0 the start value itself is
        // expected.
        for (size_t i = 0; i < n; ++i) v = (v >> 8) ^ (uint32_t(data[i] ^ (v & 0xFF)) << 24);
        EXPECT_EQ(ZzCheckValue(data.data(), static_cast<unsigned long>(n)), v) << n;
    }
}

TEST_F(ZzLibTest, ThreadsPackAtTheSameTimeWithTheirOwnErrors) {
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own length, so working memory or results mixed up between
            // threads would show as a wrong size or wrong bytes.
            Bytes data = FromText(English(200000 + t * 1000));
            for (int round = 0; round < 3; ++round) {
                Bytes buffer = data;
                buffer.resize(data.size() + 32);
                long length = ZzCompressBufferBlock(buffer.data(), static_cast<unsigned long>(data.size()));
                // A thread that fails leaves without raising the counter, and the total of 4 below
                // then tells.
                if (length < 0) return;
                long back = ZzUnCompressBufferBlock(buffer.data(), static_cast<unsigned long>(length),
                                                   static_cast<unsigned long>(buffer.size()));
                if (back != static_cast<long>(data.size()) || std::memcmp(buffer.data(), data.data(), data.size()) != 0)
                    return;
            }
            good += 1;
        });
    }
    uint8_t small[8];
    // Fails on purpose in the main thread while the others may be at work. Their successful calls
    // clear the error in their own threads and must leave this one alone.
    EXPECT_EQ(ZzCompressBufferBlock(small, ZZ_MAX_DATA_SIZE + 1), -1);
    // The threads use good by reference, so they have to end before it is read and before it goes
    // out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, 4);
    EXPECT_EQ(Get_last_error(), ZZ_ERROR_ARGUMENT);
    // A new thread starts without an error, even though the main thread still has one.
    std::thread([] { EXPECT_EQ(Get_last_error(), ZZ_ERROR_NONE); }).join();
}

} // namespace
