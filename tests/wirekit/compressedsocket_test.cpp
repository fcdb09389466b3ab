/*
 * Checks compressed sockets, mostly over loopback connections: how sends become QuickLZ blocks,
 * how blocks are checked and unpacked on receipt, and how a proxy record at the start is handled.
 * A test makes a listener and a client, lets Connect pair them and fill in the accepted server,
 * then moves bytes with the send and receive helpers. A plain socket on one end shows or forges
 * the raw wire bytes; compressed sockets on both ends check the round trip. Compression history
 * lasts across blocks, so they have to be unpacked in the order they were packed.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "basekit/foundation/codecs/quicklz.h"
#include "tests/wirekit/testsocket.h"
#include "tests/wirekit/testtls.h"
#include "wirekit/sockets/compressedsocket.h"
#include "wirekit/sockets/proxylocation.h"

namespace {

using testsocket::Owned;

// "abc" as the first block of a stream: flags 0x59, sizes 12 and 3, a
// control word of three literals, the literals, two filler bytes.
const unsigned char kAbcBlock[] = {0x59, 0x0C, 0x03, 0x00, 0x00, 0x00, 0x80, 'a', 'b', 'c', 0x00, 0x00};

// The helpers repeat socket calls inside Pump. False from Send or Recv counts as a failure and
// ends the loop, while true without progress means the call is tried again.
class CompressedSocketTest : public testsocket::SocketTest {
protected:
    // client connects to listener on loopback; server is the accepted
    // connection; the client's connect is finalized.
    static void Connect(Owned& listener, Owned& client, Owned& server) {
        ASSERT_TRUE(listener->SetBindAddress("127.0.0.1"));
        // Port 0 lets the system pick a free port, and GetAddressPort reads back which one it was.
        // A failed ASSERT in here returns from Connect alone; the calling test goes on.
        ASSERT_TRUE(listener->Listen(0, true, 4));
        unsigned long address = 0;
        unsigned short port = 0;
        ASSERT_TRUE(listener->GetAddressPort(address, port, true));
        ASSERT_TRUE(client->Connect("127.0.0.1", port));
        ASSERT_TRUE(Pump([&] {
            if (!server.s) {
                // True from Accept does not mean that a connection came in. server.s stays null
                // until one does, so the loop asks again and looks at the client only after that.
                EXPECT_TRUE(listener->Accept(server.s));
            }
            return server.s && client->Connected();
        }));
    }

    // Sends all of data; the peer's calls read (and so take part in a TLS
    // handshake).
    static bool SendAll(SocketBase* s, const std::string& data, SocketBase* peer = nullptr) {
        // Kept outside the loop because a repeated Send gets the same pointer and the full size
        // again and goes on from this count. Resetting it would send the beginning twice.
        unsigned long sent = 0;
        bool ok = true;
        Pump([&] {
            if (peer) {
                unsigned long none = 0;
                peer->Recv(nullptr, none, 0);
            }
            ok = s->Send(data.data(), sent, data.size());
            return !ok || sent == data.size();
        });
        return ok && sent == data.size();
    }

    // Receives exactly n bytes with a room of `room` bytes per call; the
    // peer's calls push out what it still has pending.
    static std::string RecvAll(SocketBase* s, size_t n, unsigned long room = 1 << 16, SocketBase* peer = nullptr) {
        std::string out;
        std::vector<char> buffer(room);
        bool ok = true;
        Pump([&] {
            if (peer) {
                unsigned long none = 0;
                peer->Send(nullptr, none, 0);
            }
            unsigned long got = 0;
            // The request is cut to what is still missing, so bytes after the n-th stay in the
            // socket for the next read. With n = 100000 and room 65536, no call asks for more than
            // 65536, and the last 34464 bytes are never overrun.
            ok = s->Recv(buffer.data(), got, std::min<unsigned long>(room, n - out.size()));
            out.append(buffer.data(), got);
            return !ok || out.size() >= n;
        });
        // Shorter than n after a failure or when Pump gives up; callers notice by comparing the
        // content or the size.
        return out;
    }

    // What the first Recv that delivers anything gives, with that room.
    static std::string RecvOnce(SocketBase* s, unsigned long room) {
        std::vector<char> buffer(room);
        unsigned long got = 0;
        Pump([&] { return !s->Recv(buffer.data(), got, room) || got > 0; });
        return std::string(buffer.data(), got);
    }

    // One whole block from a plain socket.
    static std::string ReadBlock(SocketBase* s, SocketBase* peer) {
        // Nine bytes hold either QuickLZ header: 3 bytes with one-byte sizes or 9 with four-byte
        // sizes. The subtraction below needs a block of at least nine bytes; the 12-byte "abc"
        // block leaves 3 to fetch.
        std::string block = RecvAll(s, 9, 9, peer);
        if (block.size() < 9) return block;
        return block + RecvAll(s, qlz_size_compressed(block.data()) - 9, 1 << 16, peer);
    }

    // Pumps one side until a Recv fails; false when none does.
    static bool RecvFails(SocketBase* s) {
        char buffer[64];
        bool failed = false;
        Pump([&] {
            unsigned long got = 0;
            failed = !s->Recv(buffer, got, sizeof buffer);
            return failed;
        }, 2000);
        return failed;
    }

    // Builds text that compresses, but not perfectly: about one step in four adds a random byte,
    // the others a word. The generator's sequence is fixed by the standard, so a seed gives the
    // same text again, and a longer text with the same seed begins with the shorter one.
    static std::string Mixed(size_t n, unsigned seed) {
        std::mt19937 random(seed);
        std::string text;
        const char* words[] = {"bet ", "stake ", "table ", "poker ", "7", "\n", "lobby "};
        while (text.size() < n) {
            if (random() % 4 == 0) {
                text.push_back(static_cast<char>(random()));
            } else {
                text += words[random() % 7];
            }
        }
        text.resize(n);
        return text;
    }
};

TEST_F(CompressedSocketTest, EachSendIsOneBlockOnTheWire) {
    Owned listener(new Socket), client(SocketFactory(false, true)), server;
    Connect(listener, client, server);
    ASSERT_TRUE(SendAll(client.s, "abc"));
    const std::string wire = RecvAll(server.s, sizeof kAbcBlock, 64, client.s);
    EXPECT_EQ(wire, std::string(reinterpret_cast<const char*>(kAbcBlock), sizeof kAbcBlock));

    // The same text twice: the second block refers to the first one's data.
    const std::string text = Mixed(1000, 1);
    ASSERT_TRUE(SendAll(client.s, text));
    const std::string first = ReadBlock(server.s, client.s);
    ASSERT_TRUE(SendAll(client.s, text));
    const std::string second = ReadBlock(server.s, client.s);
    // 0x5B is 0x59 with bit 1 set: 1000 does not fit a one-byte size, so the header carries
    // four-byte sizes. Bit 0 marks a compressed body.
    EXPECT_EQ(static_cast<unsigned char>(first[0]), 0x5B);
    EXPECT_EQ(qlz_size_decompressed(second.data()), 1000u);
    // Under a quarter of the first block, which works only if the sender kept its history between
    // the two sends.
    EXPECT_LT(second.size() * 4, first.size());
}

TEST_F(CompressedSocketTest, RecvDeliversOneBlockAtATime) {
    Owned listener(new Socket), client(SocketFactory(false, true)), server;
    Connect(listener, client, server);
    // Two blocks in one write: "abc" and 100 bytes from the same stream.
    std::vector<char> state(qlz_get_setting(1));
    // QuickLZ may need 400 bytes more than the input, so 100 bytes of data call for 500.
    std::vector<char> block(600);
    const std::string hundred = Mixed(100, 3);
    // The wire takes the constant, yet "abc" must be packed here as well: it puts "abc" into the
    // state's history, which makes the next block the second one of the same stream.
    ASSERT_EQ(qlz_compress("abc", block.data(), 3, state.data()), sizeof kAbcBlock);
    std::string wire(reinterpret_cast<const char*>(kAbcBlock), sizeof kAbcBlock);
    const unsigned size = qlz_compress(hundred.data(), block.data(), 100, state.data());
    wire.append(block.data(), size);
    ASSERT_TRUE(SendAll(server.s, wire));

    EXPECT_EQ(RecvOnce(client.s, 10), "abc");  // room for 10, one block only
    std::string rest;
    for (int i = 0; i < 10; ++i) rest += RecvOnce(client.s, 10);
    EXPECT_EQ(rest, hundred);
    // With both blocks used up, Recv still succeeds and reports zero bytes; an idle connection is
    // not an error.
    unsigned long got = 0;
    char c;
    EXPECT_TRUE(client->Recv(&c, got, 1));
    EXPECT_EQ(got, 0u);
}

struct PairCase {
    bool ssl;
};

// The fixture base already brings the GoogleTest class, so the parameter comes from
// WithParamInterface instead of a second test base.
class CompressedPairTest : public CompressedSocketTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(CompressedPairTest, StreamsRoundTripBothWays) {
    // The listener starts empty because its type depends on the parameter. It also decides the
    // kind of server, which Accept creates.
    Owned listener, client(SocketFactory(GetParam().ssl, true)), server;
    if (GetParam().ssl) {
        testtls::MakeCertificates();
        auto* l = new CompressedSocket<SSLSocket>;
        l->SetKeyFile(testtls::Abs("server.key"));
        l->SetCertificateFile(testtls::Abs("good.pem"));
        listener.s = l;
        static_cast<SSLSocket*>(client.s)->SetCAVerifyFile(testtls::Abs("ca.pem"));
    } else {
        listener.s = new CompressedSocket<Socket>;
    }
    Connect(listener, client, server);
    std::string messages;
    for (int i = 0; i < 5; ++i) {
        // The shared seed makes the messages begin alike, so later ones can refer to earlier ones;
        // the digit at the end tells them apart. Their lengths run from 1001 to 1149, 5375 bytes
        // in total, and are read back in one go.
        const std::string m = Mixed(1000 + 37 * i, 7) + std::to_string(i);
        ASSERT_TRUE(SendAll(client.s, m, server.s)) << Log();
        messages += m;
    }
    EXPECT_EQ(RecvAll(server.s, messages.size(), 1 << 16, client.s), messages);
    // Larger than the history: the stream restarts it on both sides.
    const std::string big = Mixed(300000, 11);
    ASSERT_TRUE(SendAll(server.s, big, client.s));
    // A short block after the big one shows that both histories still agree once they have been
    // restarted.
    ASSERT_TRUE(SendAll(server.s, "tail", client.s));
    EXPECT_EQ(RecvAll(client.s, big.size() + 4, 1 << 16, server.s), big + "tail") << Log();
}

// GoogleTest puts the returned text into the test name, so two rows must not return the same one.
INSTANTIATE_TEST_SUITE_P(Kinds, CompressedPairTest, ::testing::Values(PairCase{false}, PairCase{true}),
                         [](const ::testing::TestParamInfo<PairCase>& info) {
                             return info.param.ssl ? "Tls" : "Plain";
                         });

TEST_F(CompressedSocketTest, PlainLocationRecordSwitchesServerSideToPlain) {
    Owned listener(new CompressedSocket<Socket>), client(new Socket), server;
    Connect(listener, client, server);
    ProxyLocation location;
    ASSERT_TRUE(location.SetLocation("10.1.2.3", 4567));
    // The record and the first data travel in one write. The server must hand on both unchanged,
    // the record included, although it normally expects blocks.
    const std::string opening = std::string(location.Bytes(), ProxyLocation::kSize) + "hello";
    ASSERT_TRUE(SendAll(client.s, opening));
    EXPECT_EQ(RecvAll(server.s, opening.size()), opening);
    ASSERT_TRUE(SendAll(client.s, "more"));
    EXPECT_EQ(RecvOnce(server.s, 2), "mo");
    EXPECT_EQ(RecvOnce(server.s, 8), "re");
    ASSERT_TRUE(SendAll(server.s, "answer"));
    // The client is a plain socket, so reading "answer" as it stands proves that the switch covers
    // the sending direction too.
    EXPECT_EQ(RecvAll(client.s, 6, 64, server.s), "answer");
}

TEST_F(CompressedSocketTest, ClientSendsItsProxyAnnouncementCompressed) {
    Owned listener(new Socket), client(SocketFactory(false, true)), server;
    client->SetProxyConnect("10.1.2.3", 4567);
    Connect(listener, client, server);
    unsigned long none = 0;
    char c;
    ASSERT_TRUE(client->Recv(&c, none, 1));  // finalizes: the announcement is queued
    const std::string whole = ReadBlock(server.s, client.s);
    ASSERT_GE(whole.size(), 12u);
    // Setting 2 is the size of the unpacking state, setting 1 that of the packing state. QuickLZ
    // wants it zeroed before the first block, which the vector does.
    std::vector<char> state(qlz_get_setting(2)), data(ProxyLocation::kSize);
    ASSERT_EQ(qlz_decompress(whole.data(), data.data(), state.data()), ProxyLocation::kSize);
    ProxyLocation location;
    std::memcpy(location.Bytes(), data.data(), ProxyLocation::kSize);
    std::string address;
    unsigned short port = 0;
    ASSERT_TRUE(location.GetLocation(address, port));
    EXPECT_EQ(address, "10.1.2.3");
    EXPECT_EQ(port, 4567);
}

TEST_F(CompressedSocketTest, HeadersAreCheckedBeforeAnythingIsRead) {
    struct Case {
        std::vector<unsigned char> header;
        bool accepted;
    };
    // The limit belongs to no single socket, so it stays in force until it is set back below. With
    // 1000, the largest block that passes has 1409 bytes.
    compressedsocket::SetMaxPacketSize(1000);
    // Sizes are little-endian, the block's first and the data's second. 0x81, 0x05 is 0x0581 =
    // 1409. With bit 0 clear the body is stored, so the block must equal data plus header: 1400 +
    // 9 = 1409 passes, while 5 + 3 = 8 against 0x10 = 16 does not.
    const Case cases[] = {
        {{0x59, 0x0C, 0x03, 0, 0, 0, 0x80, 'a', 'b'}, true},
        {{0x5B, 0x81, 0x05, 0, 0, 0x81, 0x05, 0, 0}, true},   // 1409 bytes, the cap
        {{0x5A, 0x81, 0x05, 0, 0, 0x78, 0x05, 0, 0}, true},   // stored 1400 and the header
        {{0x5A, 0x82, 0x05, 0, 0, 0x79, 0x05, 0, 0}, false},  // 1410: over the cap
        {{0x5B, 0x20, 0, 0, 0, 0x00, 0, 0, 0x01}, false},     // 16 MiB of data
        {{0x58, 0x10, 0x05, 0, 0, 0, 0, 0, 0}, false},        // stored sizes disagree
        {{0x59, 0x09, 0x01, 0, 0, 0, 0, 0, 0}, false},        // block of only 9 bytes
        {{0x59, 0x0C, 0x00, 0, 0, 0, 0, 0, 0}, false},        // no data
        {{0x5B, 0x00, 0x05, 0, 0, 0x01, 0, 0, 0}, false},     // body far larger than its data
    };
    for (const Case& c : cases) {
        uint32_t size = 0;
        EXPECT_EQ(compressedsocket::CheckHeader(reinterpret_cast<const char*>(c.header.data()), size), c.accepted)
            << testing::PrintToString(c.header);
    }
    EXPECT_TRUE(Logged("Invalid block header (1410, 1401), refused.")) << Log();
    // The checks above are EXPECTs, so a failed case still gets here. An ASSERT would return early
    // and leave the limit at 1000 for later tests.
    compressedsocket::SetMaxPacketSize(compressedsocket::kDefaultMaxPacketSize);
}

TEST_F(CompressedSocketTest, CorruptBlocksFailTheReceive) {
    // The second block of a stream refers to the first one's data: sent
    // alone, its references point into an empty history.
    std::vector<char> state(qlz_get_setting(1)), out(1000);
    const std::string text = Mixed(500, 9);
    qlz_compress(text.data(), out.data(), 500, state.data());
    const unsigned size = qlz_compress(text.data(), out.data(), 500, state.data());
    // The block must really be compressed. A stored one holds no references and would unpack
    // without any history.
    ASSERT_EQ(out[0] & 1, 1);
    // The first block claims 0x7FFFFFFF bytes and fails on its header; the second has a good
    // header and fails while unpacking. The explicit length 9 keeps the zero bytes, as the literal
    // would otherwise end after six.
    const std::vector<std::string> blocks = {
        std::string("\x5B\xFF\xFF\xFF\x7F\x10\x00\x00\x00", 9),
        std::string(out.data(), size),
    };
    // A refused block closes the connection, so the next one needs a fresh pair.
    for (const std::string& block : blocks) {
        Owned listener(new CompressedSocket<Socket>), client(new Socket), server;
        Connect(listener, client, server);
        ASSERT_TRUE(SendAll(client.s, block));
        EXPECT_TRUE(RecvFails(server.s));
        EXPECT_FALSE(server->Connected());
    }
    EXPECT_TRUE(Logged("CompressedSocket<T>::DoIO: Invalid block header")) << Log();
    EXPECT_TRUE(Logged("CompressedSocket<T>::Recv: Corrupt block refused (" + std::to_string(size) + ", 500)."))
        << Log();
}

TEST_F(CompressedSocketTest, SendWhileBlockPendingTakesNothing) {
    Owned listener(new Socket), client(SocketFactory(false, true)), server;
    Connect(listener, client, server);
    // Random bytes do not compress, and the server never reads, so the block is too big to leave
    // at once and stays pending.
    std::string noise(12 * 1024 * 1024, '\0');
    std::mt19937 random(5);
    for (char& c : noise) c = static_cast<char>(random());
    unsigned long sent = 0;
    ASSERT_TRUE(client->Send(noise.data(), sent, noise.size()));
    EXPECT_EQ(sent, noise.size());
    unsigned long second = 0;
    // Success with zero bytes taken tells the caller to offer the same data again later.
    ASSERT_TRUE(client->Send("next", second, 4));
    EXPECT_EQ(second, 0u);
    std::stringstream state;
    client->LogState(state);
    // 12 * 1024 * 1024 = 12582912 bytes stored as they are, plus the 9-byte header, make 12582921.
    EXPECT_NE(state.str().find("m_outSize:12582921\n"), std::string::npos) << state.str();
}

// typeid compares the exact dynamic type. A cast would not do, since the compressed TLS socket
// also passes as an SSLSocket.
TEST_F(CompressedSocketTest, FactoryMakesEachKind) {
    Owned plain(SocketFactory(false, false)), compressed(SocketFactory(false, true)), ssl(SocketFactory(true, false)),
        both(SocketFactory(true, true));
    EXPECT_EQ(typeid(*plain.s), typeid(Socket));
    EXPECT_EQ(typeid(*compressed.s), typeid(CompressedSocket<Socket>));
    EXPECT_EQ(typeid(*ssl.s), typeid(SSLSocket));
    EXPECT_EQ(typeid(*both.s), typeid(CompressedSocket<SSLSocket>));
}

} // namespace
