// SharedMemoryStream: the layout of the mapping, the rings and their wrap,
// damaged headers, and two processes talking.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "basekit/foundation/threads/sharedmem.h"
#include "platform/shm.h"
#include "tests/platform/peers.h"
#include "tests/support/testenv.h"

namespace {

const std::string kPrefix = "SMS_{3A7E262D-B83D-41a5-916D-E00317395BEA}";
// Bytes one ring can hold: a half of the smallest mapping, 65536, less its header of five 32-bit
// fields, which leaves 65516.
constexpr int kRing = 65536 - 20;

// Gives each test a stream name from UniqueName and turns logging on before the test body, because
// refused sizes and repaired headers are checked through the text in the log file.
class StreamTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        name = peers::UniqueName("chat");
    }
    bool Logged(const std::string& text) const {
        return testenv::ReadFile("logs/log.txt").find(text) != std::string::npos;
    }
    // The search goes on one character after each hit. Comparing the result with a running number
    // shows that a message was logged exactly once more, which a plain search could not tell.
    size_t Count(const std::string& text) const {
        std::string log = testenv::ReadFile("logs/log.txt");
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    // The raw mapping, as another program would see it.
    std::unique_ptr<platform::SharedView> RawView() {
        // The mapping object stays in raw_ so that it outlives this call along with the view;
        // another call replaces it.
        raw_ = platform::SharedMemory::Open((kPrefix + name).c_str());
        return raw_ ? raw_->Map(0, static_cast<size_t>(raw_->Size())) : nullptr;
    }
    std::string name;

private:
    std::unique_ptr<platform::SharedMemory> raw_;
};

std::vector<unsigned char> ViewBytes(const unsigned char* p, size_t n) { return std::vector<unsigned char>(p, p + n); }

std::string Pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    // 131 and 251 share no factor, so 251 different bytes pass before the pattern repeats. 65516
    // modulo 251 is 5, so data displaced by one whole ring does not compare equal.
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed) % 251);
    return s;
}

// Reads until Read returns 0, which means empty at this moment and not the end of the stream. It
// therefore suits tests where the writer has finished. A small chunk splits the data over many
// reads.
std::string ReadAll(SharedMemoryStream& s, int chunk = 100000) {
    std::string out;
    std::vector<char> buf(static_cast<size_t>(chunk));
    while (int n = s.Read(buf.data(), chunk)) out.append(buf.data(), static_cast<size_t>(n));
    return out;
}

} // namespace

TEST_F(StreamTest, MappingLayoutIsFixed) {
    SharedMemoryStream creator, opener;
    // The size asked for is rounded up to 65536 for each direction. Each half starts with its own
    // header, and the opener writes into the first half while the creator writes into the second.
    ASSERT_TRUE(creator.Create(name.c_str(), 1000));
    ASSERT_TRUE(opener.Open(name.c_str()));
    ASSERT_EQ(opener.Write("abc", 3), 3);

    auto view = RawView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Size(), 131072u) << "two halves of one granularity";
    const std::vector<unsigned char> top = {
        3, 0, 0, 0,     // used
        0, 0, 1, 0,     // size 65536
        0, 0, 0, 0,     // readPos
        3, 0, 0, 0,     // writePos
        1, 0, 0, 0,     // numConnected: the opener writes here
        'a', 'b', 'c',  // ring data
    };
    const std::vector<unsigned char> bottom = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(ViewBytes(view->Data(), top.size()), top);
    EXPECT_EQ(ViewBytes(view->Data() + 65536, bottom.size()), bottom);

    char buf[10];
    EXPECT_EQ(opener.Read(buf, 10), 0) << "the opener reads the other half";
    EXPECT_EQ(creator.Read(buf, 10), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    // Reading brings used back to 0 but leaves both positions at 3. An empty ring is told by used,
    // not by positions at the start.
    const std::vector<unsigned char> drained = {0, 0, 0, 0, 0, 0, 1, 0, 3, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(ViewBytes(view->Data(), drained.size()), drained);
}

TEST_F(StreamTest, EachSideReadsWhatTheOtherWrote) {
    SharedMemoryStream creator, opener;
    ASSERT_TRUE(creator.Create(name.c_str(), 1000));
    ASSERT_TRUE(opener.Open(name.c_str()));
    char buf[16];
    EXPECT_FALSE(creator.IsDataAvailable());
    // An empty ring gives 0 at once; Read does not wait for the other side.
    EXPECT_EQ(creator.Read(buf, 16), 0);
    EXPECT_EQ(opener.Write("abc", 0), 0);

    ASSERT_EQ(creator.Write("hello", 5), 5);
    EXPECT_FALSE(creator.IsDataAvailable()) << "not its own bytes";
    EXPECT_TRUE(opener.IsDataAvailable());
    EXPECT_EQ(creator.Read(buf, 16), 0);
    ASSERT_EQ(opener.Read(buf, 16), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_FALSE(opener.IsDataAvailable());
}

TEST_F(StreamTest, ARingHoldsItsSizeLessTheHeader) {
    SharedMemoryStream creator, opener;
    ASSERT_TRUE(creator.Create(name.c_str(), 1000));
    ASSERT_TRUE(opener.Open(name.c_str()));
    std::string data = Pattern(70000, 1);
    // Write takes what fits and returns that number, here 65516 of 70000. The caller has to offer
    // the rest again later.
    EXPECT_EQ(opener.Write(data.data(), 70000), kRing);
    EXPECT_EQ(opener.Write(data.data(), 1), 0) << "full";
    std::string got;
    char buf[1000];
    while (int n = creator.Read(buf, 999)) got.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(got, data.substr(0, kRing));
}

TEST_F(StreamTest, WritesWrapAroundTheRingInOrder) {
    SharedMemoryStream creator, opener;
    ASSERT_TRUE(creator.Create(name.c_str(), 1000));
    ASSERT_TRUE(opener.Open(name.c_str()));
    // Positions before each round: just short of the end, exactly at the
    // end, and past a wrap.
    struct Step {
        int fill;   // written and read first, to move the positions
        int write;  // then this much, which reaches across the end
    } steps[] = {{kRing - 10, 100}, {kRing - 90, 90}, {kRing, 5000}, {1, kRing}};
    unsigned seed = 0;
    // The positions carry over between rounds. The first fill ends at 65506, so its write puts 10
    // bytes before the end and 90 after it. The second fill, from 90, ends exactly at the end. The
    // third goes once round, back to 90, and its write ends at 5090. The last write starts at 5091
    // and fills the whole ring.
    for (const Step& step : steps) {
        std::string fill = Pattern(static_cast<size_t>(step.fill), ++seed);
        ASSERT_EQ(creator.Write(fill.data(), step.fill), step.fill);
        ASSERT_EQ(ReadAll(opener, 7000), fill);
        std::string data = Pattern(static_cast<size_t>(step.write), ++seed);
        ASSERT_EQ(creator.Write(data.data(), step.write), step.write);
        EXPECT_EQ(ReadAll(opener, 333), data) << "fill " << step.fill;
    }
}

TEST_F(StreamTest, EveryStreamHasItsOwnBufferSize) {
    std::string big = name + "-big";
    SharedMemoryStream small, smallPeer, large, largePeer;
    ASSERT_TRUE(small.Create(name.c_str(), 1000));
    // 200000 rounds up to 262144, so this ring holds 262124 bytes beside the 65516 of the small
    // one, although both streams are open in the same process.
    ASSERT_TRUE(large.Create(big.c_str(), 200000));  // 4 x 65536
    ASSERT_TRUE(smallPeer.Open(name.c_str()));
    ASSERT_TRUE(largePeer.Open(big.c_str()));
    std::string data = Pattern(300000, 3);
    EXPECT_EQ(small.Write(data.data(), 300000), kRing);
    EXPECT_EQ(large.Write(data.data(), 300000), 262144 - 20);
    EXPECT_EQ(ReadAll(largePeer), data.substr(0, 262144 - 20));
    EXPECT_EQ(ReadAll(smallPeer), data.substr(0, kRing));
}

TEST_F(StreamTest, NumListenersCountsTheOpenersOfTheOtherSide) {
    SharedMemoryStream creator, a, b;
    ASSERT_TRUE(creator.Create(name.c_str(), 1));
    EXPECT_EQ(creator.NumListeners(), 0);
    ASSERT_TRUE(a.Open(name.c_str()));
    ASSERT_TRUE(b.Open(name.c_str()));
    EXPECT_EQ(creator.NumListeners(), 2);
    EXPECT_EQ(a.NumListeners(), 1) << "the creator writes to the openers";
    // Close takes b out of the creator's count at once. After that b answers 0 to NumListeners and
    // Write.
    b.Close();
    EXPECT_EQ(creator.NumListeners(), 1);
    EXPECT_EQ(b.NumListeners(), 0);
    char c = 'x';
    EXPECT_EQ(b.Write(&c, 1), 0) << "closed";
}

TEST_F(StreamTest, OpenNeedsAStreamOfAFittingSize) {
    SharedMemoryStream s;
    EXPECT_FALSE(s.Open(name.c_str())) << "nobody created it";

    // A mapping of that name whose header names sizes that do not fit it.
    for (uint32_t size : {0u, 12345u, 65536u * 2, 0x80000000u}) {
        auto raw = platform::SharedMemory::Create((kPrefix + name).c_str(), 131072);
        ASSERT_NE(raw, nullptr);
        auto view = raw->Map(0, 20);
        unsigned char header[20] = {};
        std::memcpy(header + 4, &size, 4);
        std::memcpy(view->Data(), header, 20);
        EXPECT_FALSE(s.Open(name.c_str())) << size;
        EXPECT_TRUE(Logged("does not fit the mapping of 131072 bytes")) << size;
    }
}

TEST_F(StreamTest, CreateAttachesToAStreamOfTheSameSizeOnly) {
    SharedMemoryStream first, second, opener;
    ASSERT_TRUE(first.Create(name.c_str(), 100));
    ASSERT_TRUE(opener.Open(name.c_str()));
    ASSERT_EQ(opener.Write("old", 3), 3);
    // Sizes are compared after rounding: 100 and 65536 both give halves of 65536, so this
    // attaches. 65537 needs 131072 for each half, 262144 in all, and is refused.
    ASSERT_TRUE(second.Create(name.c_str(), 65536));
    char buf[8];
    EXPECT_EQ(first.Read(buf, 8), 0) << "attaching empties both rings";
    EXPECT_FALSE(second.Create(name.c_str(), 65537));
    EXPECT_TRUE(Logged("the stream exists with 131072 bytes, not 262144"));
    // This size rounds up to 2^31 for each half and 2^32 for both, more than 32 bits can hold.
    EXPECT_FALSE(first.Create((name + "-huge").c_str(), 0x7FFFFFFF));
}

TEST_F(StreamTest, ADamagedHeaderIsLoggedAndTreatedAsEmpty) {
    struct Case {
        const char* what;
        // In a sound header, readPos plus used, taken round the ring, gives writePos. The last
        // case breaks just that rule: 0 plus 10 is not 20, though each field is in range by
        // itself.
        uint32_t used, size, readPos, writePos;
    } cases[] = {
        {"used beyond the ring", kRing + 1u, 65536, 0, 0},
        {"read position beyond the ring", 0, 65536, kRing + 1u, 0},
        {"write position beyond the ring", 0, 65536, 0, 0xFFFFFFF0u},
        {"another size", 3, 1 << 20, 0, 3},
        {"positions out of step", 10, 65536, 0, 20},
    };
    size_t round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        SharedMemoryStream creator, opener;
        ASSERT_TRUE(creator.Create(name.c_str(), 1));
        ASSERT_TRUE(opener.Open(name.c_str()));
        auto view = RawView();
        ASSERT_NE(view, nullptr);
        uint32_t fields[4] = {c.used, c.size, c.readPos, c.writePos};
        // These are 16 bytes, so the fifth field, numConnected at offset 16, keeps its 1. The
        // repair must keep it too, or the connected side would no longer be counted.
        std::memcpy(view->Data(), fields, sizeof fields);

        char buf[64];
        EXPECT_EQ(creator.Read(buf, 64), 0);
        EXPECT_EQ(Count("SharedMemoryStream::Read: damaged buffer header"), round);
        const std::vector<unsigned char> reset = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
        EXPECT_EQ(ViewBytes(view->Data(), 20), reset) << "numConnected kept";

        // Read has already repaired the header, so it is damaged again for Write. Write empties
        // the ring first and then stores its own bytes, which is why it still returns 3.
        std::memcpy(view->Data(), fields, sizeof fields);
        EXPECT_EQ(opener.Write("xyz", 3), 3);
        EXPECT_EQ(Count("SharedMemoryStream::Write: damaged buffer header"), round);
        EXPECT_EQ(creator.Read(buf, 64), 3);
        EXPECT_EQ(std::string(buf, 3), "xyz");
    }
}

TEST_F(StreamTest, TwoProcessesStreamAcrossTheWrap) {
    constexpr size_t kTotal = 300000;  // several times round the ring
    SharedMemoryStream creator;
    ASSERT_TRUE(creator.Create(name.c_str(), 1000));
    peers::Child child([&](peers::Child& self) {
        SharedMemoryStream s;
        if (!s.Open(name.c_str())) return 1;
        // Tells the parent that the stream is open; without this the NumListeners check could run
        // too early.
        self.Send('O');
        // Echo everything back in odd portions.
        std::string got;
        std::vector<char> buf(7777);
        // The deadline ends the loop if bytes get lost, so that the test fails instead of hanging.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        size_t sent = 0;
        while (sent < kTotal && std::chrono::steady_clock::now() < until) {
            int n = s.Read(buf.data(), 7777);
            got.append(buf.data(), static_cast<size_t>(n));
            // Write may take just part of the rest, so sent marks where the next turn goes on.
            // Everything read stays in got, so reading continues even while the ring back to the
            // parent is full.
            if (sent < got.size()) sent += static_cast<size_t>(s.Write(got.data() + sent, static_cast<int>(got.size() - sent)));
        }
        return got == Pattern(kTotal, 9) && sent == kTotal ? 0 : 2;
    });
    ASSERT_EQ(child.Receive(), 'O');
    EXPECT_EQ(creator.NumListeners(), 1);

    std::string data = Pattern(kTotal, 9), echo;
    std::vector<char> buf(5000);
    size_t written = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (echo.size() < kTotal && std::chrono::steady_clock::now() < until) {
        // Writing and reading take turns because 300000 bytes are more than four rings full, and
        // neither direction can hold them at once.
        if (written < kTotal) {
            int chunk = static_cast<int>(std::min<size_t>(kTotal - written, 12345));
            written += static_cast<size_t>(creator.Write(data.data() + written, chunk));
        }
        int n = creator.Read(buf.data(), 5000);
        echo.append(buf.data(), static_cast<size_t>(n));
    }
    EXPECT_EQ(echo.size(), kTotal);
    EXPECT_TRUE(echo == data);
    // Exit code 1 means the open failed, 2 that the data was wrong or the time ran out.
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(creator.NumListeners(), 0) << "the child closed its side";
}
