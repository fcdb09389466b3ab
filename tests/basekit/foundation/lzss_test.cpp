/*
 * Checks the LZSS coder in memory, over a series of messages and on files, and the bit file class
 * with it. Compress and ExpandInto wrap the buffer calls, and Tokens decodes a stream
 * independently so that tests can look at single matches. PlainCoder builds the same stream in the
 * simplest way, and texts from Sample go through both coders, whose bytes must agree. Messages of
 * one stream share a window of past bytes, so both ends must handle them in the same order and
 * reset at the same message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/containers/memory.h"
#include "basekit/foundation/files/bitfile.h"
#include "tests/support/fulldisk.h"
#include "tests/support/testenv.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Compress(LZSS& coder, const std::string& text, bool reset = true) {
    // The size argument goes in as the text length and comes back as the stream length. A literal
    // costs 9 bits and the end marker 13, so twice the text plus 16 bytes is always enough.
    unsigned long size = text.size();
    Bytes out(text.size() * 2 + 16);
    EXPECT_TRUE(coder.CompressBuf(reinterpret_cast<const unsigned char*>(text.data()), size, out.data(), out.size(),
                                  reset));
    out.resize(size);
    return out;
}


std::string ExpandInto(LZSS& coder, const Bytes& stream, unsigned long capacity, bool reset, bool* ok = nullptr) {
    std::string out(capacity, '\0');
    // Goes in as the room in the buffer and comes back as the expanded length. The resize below
    // caps it at the capacity, so a larger reported length can't make the string grow beyond the
    // buffer.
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
    // Reads n bits, highest bit first. Past the end it yields zeros, which decode as the end
    // marker, so the loop below stops even on a stream that was cut short.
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
            // A match is a 0 bit, 12 bits of window position and 4 bits of length minus 2, so
            // lengths run from 2 to 17. Position 0 can't be matched because it marks the end.
            uint32_t pos = read(12);
            if (pos == 0) {
                out.push_back("E");
                return out;
            }
            out.push_back("M" + std::to_string(pos) + "," + std::to_string(read(4) + 2));
        }
    }
}

// "A" is 1 01000001 and then 13 zero bits, 22 bits in all, padded to A0 80 00. In "aaaaa" a
// literal is followed by a match at position 1 of length 4, which overlaps the bytes it is
// producing: 9 + 17 + 13 bits make five bytes.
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

// The window starts filling at position 1. After the first a, each match takes the newest equal
// phrase, the one starting a byte earlier: 1 + 17 + 17 + 5 = 40.
TEST(Lzss, MatchesPointAtTheLatestEqualPhrase) {
    LZSS tx;
    EXPECT_EQ(Tokens(Compress(tx, std::string(40, 'a'))),
              (std::vector<std::string>{"La", "M1,17", "M18,17", "M35,5", "E"}));
    // After 1 + 17 bytes a single one is left, too short for a match, so it goes out as a literal.
    EXPECT_EQ(Tokens(Compress(tx, std::string(19, 'a'))), (std::vector<std::string>{"La", "M1,17", "La", "E"}));
}

TEST(Lzss, RefusesEmptyInputAndBadBuffers) {
    LZSS coder;
    unsigned char buf[16];
    unsigned long size = 0;
    EXPECT_FALSE(coder.CompressBuf(buf, size, buf, sizeof buf, true));
    size = 3;
    EXPECT_FALSE(coder.CompressBuf(nullptr, size, buf, sizeof buf, true));
    // A null target is refused when it comes with a capacity. With capacity 0 it asks for the
    // length only, as the counting test shows.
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

    // Counting must start from a reset like the real run; the history left in tx would otherwise
    // give a shorter stream.
    unsigned long counted = text.size();
    EXPECT_TRUE(tx.CompressBuf(reinterpret_cast<const unsigned char*>(text.data()), counted, nullptr, 0, true));
    EXPECT_EQ(counted, stream.size());

    unsigned long size = 0;
    LZSS rx;
    EXPECT_TRUE(rx.ExpandBuffer(stream.data(), stream.size(), nullptr, size, true));
    EXPECT_EQ(size, text.size());

    bool ok = true;
    // One byte too little makes the call fail, yet the bytes that fit are there and correct.
    std::string cut = ExpandInto(rx, stream, text.size() - 1, true, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(cut, text.substr(0, text.size() - 1));

    unsigned long small = text.size();
    Bytes tiny(3);
    EXPECT_FALSE(tx.CompressBuf(reinterpret_cast<const unsigned char*>(text.data()), small, tiny.data(), 3, true));
    // Even on failure the size is that of the full stream, so the caller learns how much room is
    // needed.
    EXPECT_EQ(small, stream.size());
    EXPECT_TRUE(std::equal(tiny.begin(), tiny.end(), stream.begin()));

    unsigned long exact = text.size();
    // This call takes no reset flag but gives the bytes of a fresh stream, although tx has
    // history. The caller owns the result and releases it with xFreeMem.
    unsigned char* owned = tx.CompressBuffer(reinterpret_cast<const unsigned char*>(text.data()), exact);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(Bytes(owned, owned + exact), stream);
    xFreeMem(owned);

    unsigned long alloc = text.size();
    unsigned char* buf = tx.CompressBuf(reinterpret_cast<const unsigned char*>(text.data()), alloc, 200, true);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(Bytes(buf, buf + alloc), stream);
    // 56 characters need at most 65 bytes, so this index lies well inside the 200 allocated.
    EXPECT_EQ(buf[alloc], 0);  // zero-filled beyond the stream
    xFreeMem(buf);
}

TEST(Lzss, OneStreamAcrossMessages) {
    // The third message is longer than the 4096-byte window and pushes the earlier logins out of
    // it, so the fourth has to work with none of them left.
    std::vector<std::string> messages = {"<login user=\"anna\" table=\"7\"/>", "<login user=\"anna\" table=\"8\"/>",
                                         std::string(5000, 'x') + "tail", "<login user=\"anna\" table=\"9\"/>"};
    LZSS tx, rx;
    std::vector<Bytes> streams;
    LZSS snapshot;
    for (size_t i = 0; i < messages.size(); ++i) {
        // The copy must hold the state after message 0, which is what the second stream refers to,
        // and must stay unaffected while tx goes on.
        if (i == 1) snapshot = tx;  // taken before the second message
        streams.push_back(Compress(tx, messages[i], i == 0));
    }
    // The second login differs from the first by one digit, so it should be little more than
    // references to it.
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
    // 50000 bytes take the window round about twelve times. The fixed seed lets a failure be
    // repeated.
    while (text.size() < 50000) {
        if (rng() % 3 == 0) text += std::string(rng() % 40, static_cast<char>('a' + rng() % 3));
        else text.push_back(static_cast<char>(rng() % 8));
    }
    LZSS tx, rx;
    Bytes stream = Compress(tx, text);
    EXPECT_EQ(ExpandInto(rx, stream, text.size(), true), text);
    for (const std::string& t : Tokens(stream)) EXPECT_NE(t.rfind("M0,", 0), 0u);
}

// The coder the stream is defined by, kept plain: every phrase walks the
// binary tree from the root, and the match is the last node on the path
// that shares at least as much as the best so far. The coder under test may
// search any way it likes but must give these bytes.
class PlainCoder {
public:
    PlainCoder() { Reset(); }

    Bytes Compress(const std::string& text, bool reset) {
        // Without a reset the window, the tree and the position carry over, so phrases of earlier
        // messages can be matched.
        if (reset) Reset();
        bits_ = 0;
        pending_ = 0;
        out_.clear();
        size_t next = 0;
        int ahead = 0;
        for (; ahead < kAhead && next < text.size(); ++ahead) window_[(current_ + ahead) % kWindow] = Byte(text, next++);
        // The first byte of a message is never looked up, so it goes out as a literal and its
        // position isn't added to the tree.
        int length = 0;
        while (ahead > 0) {
            // Near the end a match can run on into old bytes behind the text, so it is cut to what
            // is left.
            if (length > ahead) length = ahead;
            int step = 1;
            // One byte is cheaper as a literal, 9 bits against 17; from two bytes on a match wins,
            // 17 against 18.
            if (length <= 1) {
                Put(0x100 | window_[current_], 9);
            } else {
                // The value fills 16 bits, so the 17th on top is the 0 that marks a match.
                // Position 1 with length 4 gives 0x12.
                Put(match_ << 4 | (length - 2), 17);
                step = length;
            }
            for (int i = 0; i < step; ++i) {
                const int incoming = (current_ + kAhead) % kWindow;
                // The phrase at this position must leave the tree before its byte is overwritten.
                // Positions are cleared even after the text has run out, so the next message can
                // load its first 17 bytes over places that are no longer in the tree.
                Delete(incoming);
                if (next < text.size()) window_[incoming] = Byte(text, next++);
                else --ahead;
                current_ = (current_ + 1) % kWindow;
                // Each position passed is added to the tree, but only the result of the last one
                // counts: it is the match for the next token.
                if (ahead > 0) length = Add(current_);
            }
        }
        Put(0, 13);
        // Moves the leftover bits to the top of the final byte. "A" leaves 6 of its 22 bits, so
        // they shift by 2.
        if (bits_ > 0) out_.push_back(static_cast<unsigned char>(pending_ << (8 - bits_)));
        return out_;
    }

    // What expanding text afresh does to the coder: the bytes enter the
    // window of a reset tree.
    void Absorb(const std::string& text) {
        Reset();
        for (char c : text) {
            // No phrase is added, so the tree keeps just its preset node at position 1 while the
            // bytes under it change.
            window_[current_] = static_cast<unsigned char>(c);
            current_ = (current_ + 1) % kWindow;
        }
    }

private:
    // 4096 positions fit 12 bits, and 17 is the longest length that 4 bits plus 2 can express.
    // kRoot is one extra node behind the window whose child[1] holds the top of the tree.
    static constexpr int kWindow = 4096, kAhead = 17, kRoot = kWindow;
    struct Node {
        // 0 stands for none, both here and in child. A parent of 0 marks a position that isn't in
        // the tree, which is why position 0 itself is never added.
        int parent = 0;
        int child[2] = {0, 0};
    };

    static unsigned char Byte(const std::string& text, size_t at) { return static_cast<unsigned char>(text[at]); }

    void Reset() {
        std::fill(std::begin(window_), std::end(window_), 0);
        std::fill(std::begin(tree_), std::end(tree_), Node());
        current_ = 1;
        // A reset tree isn't empty: position 1 is already its top node, before any byte has been
        // coded.
        tree_[kRoot].child[1] = 1;
        tree_[1].parent = kRoot;
    }

    void Put(int value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            pending_ = pending_ << 1 | ((value >> i) & 1);
            if (++bits_ == 8) {
                // Older bits are still above the low eight in pending_; the cast drops them.
                out_.push_back(static_cast<unsigned char>(pending_));
                bits_ = 0;
            }
        }
    }

    // Puts the phrase at position into the tree and returns the length of its best match, leaving
    // where that match starts in match_. A return of 0 or 1 makes Compress write a literal.
    int Add(int position) {
        if (position == 0) return 0;
        int test = tree_[kRoot].child[1];
        if (test == 0) {  // empty tree: the phrase becomes the root
            Link(kRoot, 1, position);
            return 0;
        }
        int best = 0;
        for (;;) {
            int common = 0;
            while (common < kAhead &&
                   window_[(position + common) % kWindow] == window_[(test + common) % kWindow])
                ++common;
            // With >= the later node on the path wins a tie. Using > would often pick another
            // position and so give other bytes.
            if (common >= best) {
                best = common;
                match_ = test;
                if (common == kAhead) {
                    // Two phrases equal over 17 bytes can't be ordered, so the new position takes
                    // the old one's place. In a run of a's this keeps the newest position in the
                    // tree.
                    Replace(test, position);
                    return best;
                }
            }
            // A full match has returned above, so common is below 17 and this is the first byte
            // that differs. The larger phrase goes to child[1].
            const int side = window_[(position + common) % kWindow] > window_[(test + common) % kWindow];
            if (tree_[test].child[side] == 0) {
                Link(test, side, position);
                return best;
            }
            test = tree_[test].child[side];
        }
    }

    void Link(int parent, int side, int node) {
        tree_[parent].child[side] = node;
        // Clears links left over from an earlier stay in the tree before the node becomes a leaf.
        tree_[node] = Node();
        tree_[node].parent = parent;
    }

    // Gives the parent's link that leads to node. The node must be in the tree: whatever isn't
    // child[0] is taken to be child[1].
    int& Slot(int node) {
        Node& parent = tree_[tree_[node].parent];
        return parent.child[0] == node ? parent.child[0] : parent.child[1];
    }

    // Puts node where old was, with old's parent and children. The node must already be out of the
    // tree, since its own links are overwritten.
    void Replace(int old, int node) {
        Slot(old) = node;
        tree_[node] = tree_[old];
        // A missing child writes to tree_[0].parent; this does no harm, because Add and Delete
        // turn position 0 away before reading it.
        for (int child : tree_[node].child) tree_[child].parent = node;
        tree_[old].parent = 0;
    }

    void Delete(int node) {
        if (node == 0 || tree_[node].parent == 0) return;
        const Node n = tree_[node];
        if (n.child[0] != 0 && n.child[1] != 0) {
            // With two children the place goes to the largest phrase on the smaller side. It has
            // no child[1], so deleting it takes the simple path below. That must come before
            // Replace, which copies node's links as they stand after the deletion.
            int next = n.child[0];
            while (tree_[next].child[1] != 0) next = tree_[next].child[1];
            Delete(next);
            Replace(node, next);
            return;
        }
        // With at most one child, that child or 0 moves up. Removing a lone top node thus leaves
        // kRoot with no child, the empty tree that Add checks for.
        const int child = n.child[0] != 0 ? n.child[0] : n.child[1];
        Slot(node) = child;
        tree_[child].parent = n.parent;
        tree_[node].parent = 0;
    }

    unsigned char window_[kWindow] = {};
    Node tree_[kWindow + 1];
    int current_ = 1;
    int match_ = 0;
    Bytes out_;
    unsigned pending_ = 0;
    int bits_ = 0;
};

// Inputs that shape the tree differently: random bytes, few letters, long
// runs, short periods, records with rising numbers.
std::string Sample(int kind, size_t size, std::mt19937& rng) {
    std::string s;
    while (s.size() < size) {
        switch (kind) {
        case 0: s.push_back(static_cast<char>(rng())); break;
        case 1: s.push_back(static_cast<char>('a' + rng() % 3)); break;
        // The run may have length 0; the byte pushed after it makes sure that the text still grows
        // each time.
        case 2: s += std::string(rng() % 40, static_cast<char>('a' + rng() % 2)); s.push_back(static_cast<char>(rng() % 4)); break;
        case 3: for (int i = 0, p = 1 + static_cast<int>(rng() % 30); i < 200; ++i) s.push_back(static_cast<char>('A' + i % p)); break;
        default: s += "<game id=\"" + std::to_string(s.size()) + "\" bet=\"" + std::to_string(rng() % 9) + "\"/>\n"; break;
        }
    }
    s.resize(size);
    return s;
}

TEST(Lzss, StreamsAreThoseOfThePlainTreeWalk) {
    std::mt19937 rng(11);
    for (int kind = 0; kind < 5; ++kind) {
        // The sizes sit around the limits: 17 fills the look-ahead, 18 passes it, 4113 is the
        // window plus the look-ahead, and 30000 goes round several times.
        for (size_t size : {1, 2, 17, 18, 300, 4113, 30000}) {
            const std::string text = Sample(kind, size, rng);
            LZSS coder;
            PlainCoder plain;
            ASSERT_EQ(Compress(coder, text), plain.Compress(text, true)) << kind << " " << size;
        }
    }
    // Messages of one stream, with an occasional reset, and expansions on
    // the same coder in between (they change the window under its tree).
    for (int round = 0; round < 24; ++round) {
        LZSS coder;
        PlainCoder plain;
        // Rounds alternate between messages of up to 3, 60 and 3000 bytes, so short ones, which
        // add few or no phrases, get their own runs.
        const size_t longest = round % 3 == 0 ? 3 : round % 3 == 1 ? 60 : 3000;
        for (int message = 0; message < 60; ++message) {
            const std::string text = Sample(static_cast<int>(rng() % 5), 1 + rng() % longest, rng);
            const bool reset = message == 0 || rng() % 20 == 0;
            // Every fourth round replaces each seventh message by an expansion with a reset.
            // Absorb puts the plain coder in the same state, so a later message without a reset
            // must still give equal bytes.
            if (round % 4 == 3 && message % 7 == 6) {
                LZSS sender;
                ASSERT_EQ(ExpandInto(coder, Compress(sender, text), text.size(), true), text);
                plain.Absorb(text);
                continue;
            }
            ASSERT_EQ(Compress(coder, text, reset), plain.Compress(text, reset)) << round << " " << message;
        }
    }
}

TEST(Lzss, AStreamOfSingleBytesLeavesAUsableTree) {
    // A whole window of one-byte messages adds no phrase and empties the
    // tree; the next message must still expand in full.
    LZSS tx, rx;
    PlainCoder plain;
    for (int message = 0; message < 4200; ++message) {
        // Each one-byte message clears one position and adds none. The preset node at position 1
        // goes when the look-ahead comes round to it, after 4080 messages, so the longer ones from
        // 4150 on start with an empty tree.
        const std::string text = message < 4150 ? "a" : std::string(40, 'a') + std::to_string(message);
        const Bytes stream = Compress(tx, text, message == 0);
        ASSERT_EQ(stream, plain.Compress(text, message == 0)) << message;
        // The 8 spare bytes let an expansion that runs too long show up instead of being cut to
        // the right length.
        ASSERT_EQ(ExpandInto(rx, stream, text.size() + 8, message == 0), text) << message;
    }
}

TEST(Lzss, TwoPeersTakeTurnsOnOneStreamEach) {
    // Each side compresses its messages and expands the other's on one
    // coder, never reset: both windows hold the whole conversation. The
    // expansions write over positions still in the coder's match tree.
    std::mt19937 rng(7);
    LZSS side[2];
    for (int message = 0; message < 400; ++message) {
        const std::string text = Sample(static_cast<int>(rng() % 5), 1 + rng() % 1500, rng);
        LZSS& sender = side[message % 2];
        LZSS& receiver = side[1 - message % 2];
        // Messages 0 and 1 reset sender and receiver alike. From message 2 on, each stream is
        // readable only if both windows have taken in the same bytes in the same order.
        const Bytes stream = Compress(sender, text, message < 2);
        ASSERT_EQ(ExpandInto(receiver, stream, text.size() + 8, message < 2), text) << message;
    }
}

TEST(Lzss, TruncatedStreamsEndAtTheirEnd) {
    LZSS tx;
    std::string text(300, 'q');
    text += "abcdefghijklmnop";
    Bytes stream = Compress(tx, text);
    // Each possible cut, down to no bytes at all, must count as a success and never give more than
    // the whole text. A fresh coder keeps one cut from affecting the next.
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

// Global because the callback is a plain function with no argument for a context; a test has to
// clear it before use.
std::vector<std::tuple<unsigned long, unsigned long, bool>> g_reports;
void RecordReport(unsigned long done, unsigned long total, bool newItem) {
    g_reports.emplace_back(done, total, newItem);
}

TEST_F(LzssFileTest, FilesAreOneBareStreamWithProgress) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "<game id=\"" + std::to_string(i % 37) + "\"/>\n";
    testenv::WriteFile("plain.xml", text);
    g_reports.clear();
    LZSS coder;
    coder.SetCallback(RecordReport, 1000);
    ASSERT_TRUE(coder.Compress("plain.xml", "out/packed.zpk"));
    // The same bytes as the memory mode.
    LZSS mem;
    unsigned long size = text.size();
    std::vector<unsigned char> stream(text.size() * 2);
    mem.CompressBuf(reinterpret_cast<const unsigned char*>(text.data()), size, stream.data(), stream.size(), true);
    stream.resize(size);
    // Equal bytes mean that the file has no header and no length field in front of the stream.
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

// On a full disk neither file mode reports a target that is not whole as
// made (the bytes fit the stream's buffer; the close fails).
TEST_F(LzssFileTest, ATargetThatTheFullDiskCutsIsAFailure) {
    testenv::WriteFile("plain.txt", "a short text, packed and unpacked");
    LZSS coder;
    // Made outside the small disk, so that the expansion below has a good source and can only fail
    // on its target.
    ASSERT_TRUE(coder.Compress("plain.txt", "packed.zpk"));
    ASSERT_TRUE(std::filesystem::create_directory("disk"));
    fulldisk::OnAFullDisk(
        "disk", "64k", [] { return true; },
        [] {
            // The lambda captures nothing, so it needs a coder of its own.
            LZSS onDisk;
            EXPECT_FALSE(onDisk.Compress("plain.txt", "disk/packed.zpk"));
            EXPECT_FALSE(onDisk.Expand("packed.zpk", "disk/plain.txt"));
        });
}

TEST_F(LzssFileTest, BitFileReadsZeroBitsPastTheEnd) {
    {
        CBitFile f;
        ASSERT_TRUE(f.Open("bits.bin", CFile::kWrite));
        f.WriteBits(0x5, 3);  // 101
        f.WriteBit(1);
        // Pads to a whole byte: 101 and 1 become 1011 0000, or B0. The twelve bits of ABC then
        // start a new byte and end as AB C0.
        f.FlushBits();
        f.WriteBits(0xABC, 12);
        f.FlushBits();
    }
    EXPECT_EQ(testenv::ReadFile("bits.bin"), std::string("\xB0\xAB\xC0", 3));
    CBitFile f;
    ASSERT_TRUE(f.Open("bits.bin", CFile::kRead));
    EXPECT_EQ(f.ReadBits(4), 0xBul);
    // Drops the four padding bits of the first byte; without this the next read would start inside
    // them and not at AB.
    f.FlushBitbuf();
    EXPECT_EQ(f.ReadBits(12), 0xABCul);
    EXPECT_EQ(f.ReadBits(16), 0ul);  // 4 pending zero bits, then past the end
}

} // namespace
