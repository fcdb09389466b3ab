// A standalone table server on 127.0.0.1 with players' processes as real
// remote comm clients, each in a comm context of its own in this thread,
// on the manual clock: identification by token, the filtering of private
// chunks both ways, the checks of the ids a client names, the watchdog and
// keep-alive, join requests and their flood protection.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "common/server/tabletoken.h"
#include "tests/common/standaloneconfig.h"
#include "tests/common/testgame.h"
#include "tests/common/testserver.h"
#include "tests/wirekit/testremote.h"
#include "tests/wirekit/testsocket.h"
#include "wirekit/comm/commnode.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/comm/logqueue.h"
#include "wirekit/comm/packet.h"
#include "platform/clock.h"

namespace {

namespace fs = std::filesystem;
using testremote::UseContext;

// 2023-11-14 22:13:20 UTC.
constexpr int64_t kNow = 1700000000;
// 64 hex digits stand for a key of 32 bytes, the length that DecodeTableTokenKey accepts.
const std::string kKeyHex(64, 'a');
constexpr long kQueue = standalone::kQueue;
// Part of the node names, as in "G:playerNode_77", and of what a token proves.
constexpr long kTableId = 77;

// Makes protected parts of the table reachable, so that tests can look at its connections and
// queues and call single steps without waiting for the table's own loop.
class StandaloneServer : public TestServer {
public:
    StandaloneServer() : TestServer(4) {}
    using CServerTableBase::CheckForRequestFlooding;
    using CServerTableBase::CheckWantAlloc;
    using CServerTableBase::clients;
    using CServerTableBase::floodList;
    using CServerTableBase::joinRequests;
    using CServerTableBase::pingTick;
    using CServerTableBase::PollRequestQueue;
    // Records the player in place of storing results, so a test can see who was saved and in which
    // order.
    long DoSaveTournamentPlayerResults(long player) override {
        saved.push_back(player);
        return 1;
    }
    std::vector<long> saved;
};

// A player's process: its comm context, its connection to the table and
// its ends of the table's nodes.
struct Peer {
    xCommCtx ctx;
    std::unique_ptr<CCommRemoteClient> connection;
    std::unique_ptr<CCommNode> alloc, player, table;

    // The members are released here because the destructor's body still runs in the peer's comm
    // context; left to the compiler they would be destroyed after that scope had ended. The nodes
    // go before the connection that carries them.
    ~Peer() {
        UseContext use(ctx);
        alloc.reset();
        player.reset();
        table.reset();
        connection.reset();
    }
    // Makes the client's end of one of the table's nodes, or of the table's main node when second
    // is null. The caller must have the peer's context in use, since the node is set up in the
    // current one.
    static std::unique_ptr<CCommNode> Node(const char* second) {
        auto node = second ? std::make_unique<CCommNode>(false, "G", second, kTableId, 0, 0)
                           : std::make_unique<CCommNode>(false, "G", kTableId, 0, 0);
        node->SetId(0);
        EXPECT_TRUE(node->InitCommNode(CNODE_CLIENT));
        node->recvNDRX.RestartMode(0);
        return node;
    }
};

// The exported text of a container holding what add adds.
std::string Exported(const std::function<long(CNDRX&)>& add) {
    // Expected messages are built with the same functions as real ones and turned into text the
    // same way, so the comparison does not depend on how items are written.
    CNDRX message;
    EXPECT_TRUE(add(message));
    return Text(message);
}

// The order is user, name, two numbers, idle limit in milliseconds and token. The numbers 1 and 2
// are fixed and come back as number1 and number2 in the table's record.
std::string ClientId(unsigned long user, const char* name, unsigned long idleLimit, const std::string& token) {
    return Exported([&](CNDRX& c) { return ndrx::NewItem(c, "ClientID", user, name, 1ul, 2ul, idleLimit, token); });
}

class StandaloneTableTest : public testsocket::SocketTest {
protected:
    // The configuration and the table's record must exist before OpenTable, which reads the
    // configuration. The wall clock is set because tokens are judged against it.
    void SetUp() override {
        SocketTest::SetUp();
        clock.SetWall(kNow);
        standalone::WriteConfig(kKeyHex);
        ASSERT_TRUE(WriteTableRecord(kTableId, 500));
    }
    // Players go first, then the table in its own context. The log queue configuration comes last,
    // because the table may still write log lines while it closes.
    void TearDown() override {
        peers_.clear();
        {
            UseContext use(serverCtx_);
            table_.reset();
        }
        standalone::ForgetLogQueueConfig();
        SocketTest::TearDown();
    }

    static void WriteGamesConfig(const std::string& content, unsigned mode) {
        standalone::WriteGamesConfig(content, mode);
    }

    // A second call replaces the table. The new server is constructed before the assignment
    // destroys the former one, and both happen in the server's context.
    long OpenTable() {
        UseContext use(serverCtx_);
        table_ = std::make_unique<StandaloneServer>();
        return table_->InitTable(CGameLink(kTableId, 3, TABLETYPE_PRIVATE, 0), kQueue);
    }
    // For tests that need a working table: it must have opened, be listening and be in mode 1.
    void Open() {
        ASSERT_EQ(OpenTable(), 1);
        ASSERT_NE(table_->GetListenPort(), 0);
        ASSERT_EQ(table_->GetMode(), 1);
    }

    // One frame of every process: the table's watchdog (which accepts) and
    // the socket ticker of each.
    long Frame() {
        // The result is that of the table's watchdog, which is 0 in the frame where the last
        // player's connection went.
        long alive = 1;
        {
            UseContext use(serverCtx_);
            alive = table_->TickComms();
            SocketTicker(1);
        }
        for (auto& peer : peers_) {
            // A test may reset an entry to end a player's process; the empty pointer stays in the
            // list and is passed over.
            if (!peer) continue;
            UseContext use(peer->ctx);
            SocketTicker(1);
        }
        return alive;
    }
    // The table's watchdog alone.
    long TickComms() {
        // Without the socket tickers no packets move and no socket wait advances the clock, so a
        // time limit can be tested to the millisecond.
        UseContext use(serverCtx_);
        return table_->TickComms();
    }
    // The condition is tested before each frame and once more after the last, so one that already
    // holds costs no frame. Frame switches contexts by itself; a condition that touches a peer or
    // the table's nodes must do so too.
    template <class Done>
    bool Run(Done done, int frames = 5000) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    // Some frames for what may or may not come.
    void Settle(int frames = 40) {
        for (int i = 0; i < frames; ++i) Frame();
    }

    // A connected player process whose nodes the table knows.
    Peer& Connect() {
        peers_.push_back(std::make_unique<Peer>());
        Peer& peer = *peers_.back();
        // Taken before connecting, so that the wait below recognizes the new connection by the
        // list having grown by one.
        const size_t before = table_->clients.size();
        {
            UseContext use(peer.ctx);
            peer.connection = std::make_unique<CCommRemoteClient>();
            peer.connection->SetObjName("player");
            peer.connection->SetPacketTypes(true, true);
            peer.connection->SetRemoteLocation("127.0.0.1", table_->GetListenPort());
            peer.alloc = Peer::Node(":slotAllocNode");
            peer.player = Peer::Node(":playerNode");
            peer.table = Peer::Node(nullptr);
            EXPECT_TRUE(peer.connection->Startup());
            EXPECT_TRUE(peer.connection->Connect());
        }
        bool connected = false;
        // Being connected is not enough: both sides must also have learnt of the other's nodes, or
        // a message sent right after Connect might find no receiver. The new connection is the
        // last in the table's list.
        EXPECT_TRUE(Run([&] {
            UseContext use(peer.ctx);
            // ConnectHandler is called until it reports the connection through its argument, and
            // not again afterwards.
            if (!connected) {
                EXPECT_TRUE(peer.connection->ConnectHandler(connected));
            }
            return connected && table_->clients.size() == before + 1 &&
                   peer.connection->OtherSideNodes_Get("G:slotAllocNode_77") &&
                   table_->clients.back()->connection.OtherSideNodes_Get("G:slotAllocNode_77");
        }));
        return peer;
    }
    void SendRaw(Peer& peer, const std::string& payload) {
        UseContext use(peer.ctx);
        // The terminating null is sent too. Payloads compared as raw bytes therefore end in it,
        // and "Ping" travels as five bytes.
        ASSERT_TRUE(peer.connection->SendRawData(payload.c_str(), payload.size() + 1, true, true));
    }
    // A peer identified with a valid token as user.
    Peer& Identified(unsigned long user, unsigned long idleLimit = 0) {
        // The token's expiry is counted from the clock's present time and not from kNow, because
        // tests call this after moving the clock. The new connection is the last in the list, so
        // its user shows when the table has accepted the token.
        Peer& peer = Connect();
        SendRaw(peer,
                ClientId(user, "p", idleLimit, MakeTableToken(kKeyHex, user, kTableId, platform::UnixTime() + 60)));
        EXPECT_TRUE(Run([&] { return !table_->clients.empty() && table_->clients.back()->userId == user; }));
        return peer;
    }
    // The raw payloads the peer received so far.
    std::vector<std::string> Raw(Peer& peer) {
        // Takes the payloads off the connection, so a second call returns just those that came
        // since. RecvRawData hands over a buffer that has to be freed with delete[]; the string is
        // made with the size because the data contains a null.
        UseContext use(peer.ctx);
        std::vector<std::string> payloads;
        char* data = nullptr;
        unsigned long size = 0;
        while (peer.connection->RecvRawData(data, size)) {
            payloads.emplace_back(data, size);
            delete[] data;
        }
        return payloads;
    }
    // Sends on a peer's node.
    static bool Send(Peer& peer, CCommNode& node, const std::function<long(CNDRX&)>& add) {
        // True means that the packet was handed to the connection, not that the table let it
        // through; that shows at the receiving node.
        UseContext use(peer.ctx);
        return node.SendInit() && add(node.sendNDRX) && node.SendNDRXPacket(false) == 1;
    }
    bool SendFromTable(CCommNode* node, const std::function<long(CNDRX&)>& add) {
        // The table's nodes belong to the server's context, so sending on them needs it in use.
        UseContext use(serverCtx_);
        return node->SendInit() && add(node->sendNDRX) && node->SendNDRXPacket(false) == 1;
    }
    // Every message waiting on a node, exported and joined; frames first.
    std::string Received(CCommNode& node, xCommCtx& ctx) {
        // The fixed number of frames makes an empty result meaningful: what was going to arrive
        // has had its time.
        Settle();
        UseContext use(ctx);
        std::string all;
        while (node.IsDataAvailable(false) && node.RecvNDRXPacket()) {
            all += Text(node.recvNDRX);
            node.RecvNDRXFree();
        }
        return all;
    }
    // The date in the name is the day of kNow, so a test that moved the clock past midnight would
    // have to look elsewhere.
    static std::string QueueFile() { return testenv::ReadFile("queues/table.log20231114"); }

    // Declared first: the contexts outlive everything that points to them.
    xCommCtx serverCtx_;
    std::unique_ptr<StandaloneServer> table_;
    std::vector<std::unique_ptr<Peer>> peers_;
};

// A private chunk for player with one "Msg" item.
long AddPrivate(CNDRX& c, long player, const char* msg) {
    // A chunk left open would swallow the items that follow it, so ExitChunk is part of the chain.
    return c.NewChunk(KSTRING, "PrivatePlayerData", KSTRING, "X", KLONG, player, KLONG, 0L, KEND) &&
           ndrx::NewItem(c, "Msg", msg) && c.ExitChunk();
}

TEST(TableTokenTest, TokensProveUserTableAndExpiry) {
    // HMAC-SHA256 of "5:77:1700000060" under 32 bytes of 0xaa, as openssl dgst -mac HMAC gives it.
    const std::string token = MakeTableToken(kKeyHex, 5, 77, 1700000060);
    EXPECT_EQ(token, "1700000060.d87204bc9fe1ccf19b34d3aa5491b66d208e4b9113fff1d72053f4c7921c929f");
    std::string key;
    ASSERT_TRUE(DecodeTableTokenKey(kKeyHex, key));
    EXPECT_EQ(key, std::string(32, '\xaa'));
    // Starts as "x" so that the check below shows a refused key clearing the output and not just
    // leaving it alone.
    std::string bad = "x";
    EXPECT_FALSE(DecodeTableTokenKey(std::string(62, 'a'), bad));  // 31 bytes
    EXPECT_FALSE(DecodeTableTokenKey(std::string(63, 'a') + "g", bad));
    EXPECT_EQ(bad, "");
    // A key of the wrong length gives an empty token instead of one made with a short key.
    EXPECT_EQ(MakeTableToken("abcd", 5, 77, 1), "");

    const std::string threeYears = MakeTableToken(kKeyHex, 5, 77, kNow + 3 * 365 * 86400);
    // The hex digits are accepted in either case. The cast to unsigned char is needed because
    // toupper is undefined for negative values.
    std::string upper = token;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The expiry second itself still counts as valid, the next one does not. The first part of the
    // token is covered by its digest: raising it from 1700000060 to 1700000061 with the digest
    // unchanged gives kWrong. Text that does not have the form of number, dot and 64 hex digits is
    // kMalformed.
    struct Case {
        unsigned long user, table;
        const char* token;
        int64_t now;
        TableTokenCheck expected;
    } cases[] = {
        {5, 77, token.c_str(), kNow, TableTokenCheck::kValid},
        {5, 77, token.c_str(), 1700000060, TableTokenCheck::kValid},
        {5, 77, upper.c_str(), kNow, TableTokenCheck::kValid},
        {5, 77, token.c_str(), 1700000061, TableTokenCheck::kExpired},
        {5, 77, token.c_str(), 1700000060 - 86400, TableTokenCheck::kValid},  // a day ahead at most
        {5, 77, token.c_str(), 1700000060 - 86401, TableTokenCheck::kTooFarAhead},
        {5, 77, threeYears.c_str(), kNow, TableTokenCheck::kTooFarAhead},
        {6, 77, token.c_str(), kNow, TableTokenCheck::kWrong},
        {5, 78, token.c_str(), kNow, TableTokenCheck::kWrong},
        {5, 77, "1700000061.d87204bc9fe1ccf19b34d3aa5491b66d208e4b9113fff1d72053f4c7921c929f", kNow,
         TableTokenCheck::kWrong},
        {5, 77, nullptr, kNow, TableTokenCheck::kMalformed},
        {5, 77, "", kNow, TableTokenCheck::kMalformed},
        {5, 77, "1700000060", kNow, TableTokenCheck::kMalformed},
        {5, 77, ".d87204bc9fe1ccf19b34d3aa5491b66d208e4b9113fff1d72053f4c7921c929f", kNow, TableTokenCheck::kMalformed},
        {5, 77, "17x0000060.d87204bc9fe1ccf19b34d3aa5491b66d208e4b9113fff1d72053f4c7921c929f", kNow,
         TableTokenCheck::kMalformed},
        {5, 77, "1700000060.d87204bc", kNow, TableTokenCheck::kMalformed},
        {5, 77, "99999999999999999999.d87204bc9fe1ccf19b34d3aa5491b66d208e4b9113fff1d72053f4c7921c929f", kNow,
         TableTokenCheck::kMalformed},
    };
    for (const Case& c : cases) {
        // A null token cannot be printed as text, so the trace names it in words.
        SCOPED_TRACE(c.token ? c.token : "(none)");
        EXPECT_EQ(CheckTableToken(key, c.user, c.table, c.token, c.now), c.expected);
    }
    // The expiry stays readable and the digest is replaced by ten stars, whatever its length. Long
    // hex text in other items is left as it is.
    EXPECT_EQ(MaskTableTokens("ClientID = 5, p, 1, 2, 0, " + token + "\nMsg = " + std::string(20, 'a') + "\n"),
              "ClientID = 5, p, 1, 2, 0, 1700000060.**********\nMsg = " + std::string(20, 'a') + "\n");
    // The item's name is matched without regard to case, and the token may also be the first
    // value.
    EXPECT_EQ(MaskTableTokens("clientID = " + token), "clientID = 1700000060.**********");
}

// Each case spoils one thing in "games.cfg". The table must refuse to open with the specific
// reason and the general message in the log, and must not be listening afterwards.
TEST_F(StandaloneTableTest, InitNeedsAPrivateGamesConfigWithAKey) {
    struct Case {
        const char* name;
        std::string content;
        unsigned mode;
        const char* logged;
    } cases[] = {
        {"no key", "Other = 1\n", 0600, "ReadGlobalServerGameConfig: ./games.cfg needs TableTokenKey"},
        {"short key", "TableTokenKey = abcd\n", 0600, "ReadGlobalServerGameConfig: ./games.cfg needs TableTokenKey"},
        {"readable by others", "TableTokenKey = " + kKeyHex + "\n", 0644,
         "ReadGlobalServerGameConfig: ./games.cfg may be read by others (mode 644, must be 0600)"},
        {"a host name to listen on", "TableTokenKey = " + kKeyHex + "\nListenAddress = localhost\n", 0600,
         "ReadGlobalServerGameConfig: ./games.cfg: ListenAddress is not a dotted IPv4 address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteGamesConfig(c.content, c.mode);
        EXPECT_EQ(OpenTable(), 0);
        EXPECT_TRUE(Logged(c.logged)) << Log();
        EXPECT_TRUE(Logged("CTableBase::InitTable Unable to read server global game config (games.cfg)."));
        EXPECT_EQ(table_->GetListenPort(), 0);
    }
    fs::remove("games.cfg");
    EXPECT_EQ(OpenTable(), 0);
    EXPECT_TRUE(Logged("ReadGlobalServerGameConfig: ./games.cfg is missing"));
}

// The table listens on every address of the machine, or on the one that
// "games.cfg" names.
TEST_F(StandaloneTableTest, TheTableListensWhereTheGamesConfigSays) {
    for (const char* address : {"", "127.0.0.1"}) {
        SCOPED_TRACE(address);
        WriteGamesConfig("TableTokenKey = " + kKeyHex + "\nListenAddress = \"" + address + "\"\n", 0600);
        Open();
        const auto port = static_cast<unsigned short>(table_->GetListenPort());
        EXPECT_TRUE(testsocket::Reaches("127.0.0.1", port));
        // 127.0.0.2 is this machine too, but not the address given.
        EXPECT_EQ(testsocket::Reaches("127.0.0.2", port), *address == '\0');
    }
}

// The token a player's process makes from its own "games.cfg" (key and
// lifetime through the reader the table uses) is taken while it lives and
// refused once the lifetime has passed.
TEST_F(StandaloneTableTest, AClientsTokenFromTheSharedConfigLivesForItsLifetime) {
    // The lifetime is in seconds and is applied by whoever makes the token; the table sees just
    // the resulting expiry.
    WriteGamesConfig("TableTokenKey = " + kKeyHex + "\nTableTokenLifetime = 300\n", 0600);
    Open();
    TableTokenConfig config;
    std::string error;
    ASSERT_TRUE(ReadTableTokenConfig(config, error)) << error;
    EXPECT_EQ(config.lifetime, 300);
    const std::string token = MakeTableToken(config.keyHex, 5, kTableId, platform::UnixTime() + config.lifetime);

    Peer& peer = Connect();
    SendRaw(peer, ClientId(5, "p", 0, token));
    ASSERT_TRUE(Run([&] { return !table_->clients.empty() && table_->clients.back()->userId == 5; }));

    // A token made at kNow with a lifetime of 300 expires at kNow + 300, so this is the first
    // second in which it is refused. The same token was taken on the first connection.
    clock.SetWall(kNow + 301);
    Peer& late = Connect();
    SendRaw(late, ClientId(5, "p", 0, token));
    ASSERT_TRUE(Run([&] {
        return Logged("RecvPacketCallback: the token of a client claiming to be 5 (p) is expired, disconnecting");
    })) << Log();
}

// Values outside the range are moved to its ends instead of being refused: 999999 becomes 86400
// seconds and -5 becomes 1. The upper end matches the day that CheckTableToken allows a token to
// lie ahead.
TEST_F(StandaloneTableTest, TheTokenLifetimeDefaultsToTenMinutesAndStaysWithinADay) {
    const struct {
        const char* line;
        int64_t lifetime;
    } cases[] = {{"", 600}, {"TableTokenLifetime = 90\n", 90}, {"TableTokenLifetime = 999999\n", 86400},
                 {"TableTokenLifetime = -5\n", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteGamesConfig("TableTokenKey = " + kKeyHex + "\n" + c.line, 0600);
        TableTokenConfig config;
        std::string error;
        ASSERT_TRUE(ReadTableTokenConfig(config, error)) << error;
        EXPECT_EQ(config.lifetime, c.lifetime);
        EXPECT_EQ(config.keyHex, kKeyHex);
        EXPECT_EQ(config.key, std::string(32, '\xaa'));
    }
}

// Runs through the refusals first, each on a fresh connection that the table closes, and then
// through what may follow a successful identification: a second one, a newer connection of the
// same user, and a damaged item.
TEST_F(StandaloneTableTest, OnlyAValidTokenIdentifiesAConnection) {
    Open();
    struct Case {
        const char* name;
        std::string token;
        const char* logged;
    } cases[] = {
        {"expired", MakeTableToken(kKeyHex, 5, kTableId, kNow - 1),
         "RecvPacketCallback: the token of a client claiming to be 5 (p) is expired, disconnecting"},
        {"forged", MakeTableToken(std::string(64, 'b'), 5, kTableId, kNow + 60),
         "RecvPacketCallback: the token of a client claiming to be 5 (p) is wrong, disconnecting"},
        {"other table", MakeTableToken(kKeyHex, 5, kTableId + 1, kNow + 60),
         "RecvPacketCallback: the token of a client claiming to be 5 (p) is wrong, disconnecting"},
        {"three years", MakeTableToken(kKeyHex, 5, kTableId, kNow + 3 * 365 * 86400),
         "RecvPacketCallback: the token of a client claiming to be 5 (p) is valid too far ahead, disconnecting"},
        {"none", "", "RecvPacketCallback: the token of a client claiming to be 5 (p) is malformed, disconnecting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer& peer = Connect();
        // Without a token the item is sent with its last value left out altogether, not with an
        // empty one.
        SendRaw(peer, c.token.empty() ? Exported([](CNDRX& m) {
            return ndrx::NewItem(m, "ClientID", 5ul, "p", 1ul, 2ul, 0ul);
        })
                                      : ClientId(5, "p", 0, c.token));
        ASSERT_TRUE(Run([&] { return table_->clients.empty(); }));
        EXPECT_TRUE(Logged(c.logged)) << Log();
        EXPECT_TRUE(Logged("TickComms: unidentified user disconnected"));
        // Looking at the peer's connection needs its context, while Run goes on switching between
        // the processes for every frame.
        UseContext use(peer.ctx);
        EXPECT_TRUE(Run([&] { return !peer.connection->IsConnected(); }));
    }

    Peer& first = Identified(5, 1234);
    // Refers to the first connection's entry, which goes when the same user comes back on another
    // connection, so it is not read after that.
    const TableClientConnection& record = *table_->clients.back();
    EXPECT_EQ(record.userName, "p");
    EXPECT_EQ(record.number1, 1u);
    EXPECT_EQ(record.number2, 2u);
    EXPECT_EQ(record.idleLimit, 1234u);
    EXPECT_TRUE(Logged("RecvPacketCallback: client identified itself as 5 (p)"));

    // A second identification on the same connection changes nothing.
    SendRaw(first, ClientId(6, "q", 0, MakeTableToken(kKeyHex, 6, kTableId, kNow + 60)));
    ASSERT_TRUE(Run([&] { return Logged("RecvPacketCallback: client has already identified itself"); }));
    EXPECT_EQ(record.userId, 5u);

    // The same user on a new connection closes the older one.
    Peer& second = Identified(5);
    ASSERT_TRUE(Run([&] { return table_->clients.size() == 1; }));
    EXPECT_TRUE(Logged("TickComms: user 5 disconnected"));
    UseContext use(second.ctx);
    EXPECT_TRUE(second.connection->IsConnected());

    // Garbage and incomplete items are logged with their token masked.
    const std::string token = MakeTableToken(kKeyHex, 5, kTableId, kNow + 60);
    // The number fields are missing, so the token stands where one of them belongs. Masking
    // therefore cannot depend on its position. The first 11 characters are the expiry and the dot,
    // which may be logged; the rest is the digest, which may not.
    SendRaw(second, Exported([&](CNDRX& m) { return ndrx::NewItem(m, "ClientID", 5ul, "p", token); }));
    ASSERT_TRUE(Run([&] { return Logged("RecvPacketCallback: bad client identification: "); }));
    EXPECT_FALSE(Logged(token.substr(11))) << Log();
    EXPECT_TRUE(Logged(token.substr(0, 11) + "**********"));
}

// Follows messages through the table's filter in both directions and then looks at the log queue,
// which must show what was passed on and nothing of what was cut.
TEST_F(StandaloneTableTest, NodePacketsPassOnlyIdentifiedAndOnlyWithTheirOwnPrivateChunks) {
    Open();
    Peer& stranger = Connect();
    // Neither direction carries node packets before the identification.
    ASSERT_TRUE(Send(stranger, *stranger.alloc, [](CNDRX& c) { return ndrx::NewItem(c, "Msg", "early"); }));
    ASSERT_TRUE(SendFromTable(table_->playerNode, [](CNDRX& c) { return ndrx::NewItem(c, "Msg", "hidden"); }));
    EXPECT_EQ(Received(*table_->slotAllocNode, serverCtx_), "");
    EXPECT_EQ(Received(*stranger.player, stranger.ctx), "");
    EXPECT_TRUE(Logged("RecvPacketCallback: client sending packet before identifying itself:\nMsg = early"));

    Peer& ann = Identified(5);
    Peer& bob = Identified(6);
    // Table to players: each sees his own chunk; a message holding only
    // another's chunk does not reach him at all.
    ASSERT_TRUE(SendFromTable(table_->playerNode, [](CNDRX& c) {
        return ndrx::NewItem(c, "Msg", "all") && AddPrivate(c, 5, "ann") && AddPrivate(c, 6, "bob");
    }));
    ASSERT_TRUE(SendFromTable(table_->playerNode, [](CNDRX& c) { return AddPrivate(c, 6, "only bob"); }));
    EXPECT_EQ(Received(*ann.player, ann.ctx), Exported([](CNDRX& c) {
                  return ndrx::NewItem(c, "Msg", "all") && AddPrivate(c, 5, "ann");
              }));
    EXPECT_EQ(Received(*bob.player, bob.ctx), Exported([](CNDRX& c) {
                  return ndrx::NewItem(c, "Msg", "all") && AddPrivate(c, 6, "bob");
              }) + Exported([](CNDRX& c) { return AddPrivate(c, 6, "only bob"); }));

    // Player to table: chunks naming others are cut; an unreadable player
    // number is cut and logged; nothing left, nothing delivered.
    ASSERT_TRUE(Send(ann, *ann.alloc, [](CNDRX& c) {
        return AddPrivate(c, 6, "forged") && AddPrivate(c, 5, "mine") &&
               c.NewChunk(KSTRING, "PrivatePlayerData", KSTRING, "X", KSTRING, "x5", KEND) && c.ExitChunk();
    }));
    ASSERT_TRUE(Send(ann, *ann.alloc, [](CNDRX& c) { return AddPrivate(c, 6, "forged"); }));
    // Two messages were sent but one is expected: the second had nothing left after filtering and
    // is not delivered as an empty packet.
    EXPECT_EQ(Received(*table_->slotAllocNode, serverCtx_), Exported([](CNDRX& c) { return AddPrivate(c, 5, "mine"); }));
    EXPECT_TRUE(Logged("FilterPacket: invalid PrivatePlayerData chunk:\n"));

    // What passed is in the table's log queue, passwords masked.
    ASSERT_TRUE(Send(ann, *ann.alloc, [](CNDRX& c) { return ndrx::NewItem(c, "Login", "ann", "secret"); }));
    // The receiving node gets the password unchanged; masking applies to the log queue alone.
    EXPECT_EQ(Received(*table_->slotAllocNode, serverCtx_), "Login = ann, secret\n");
    const std::string queue = QueueFile();
    EXPECT_NE(queue.find("20231114 221320 TableId >> 77: Name: G:playerNode_77 Id: 0 Session: 0 Data: Msg = all"),
              std::string::npos)
        << queue;
    EXPECT_NE(queue.find("TableId << 77: Name: G:slotAllocNode_77 Id: 0 Session: 0 Data: { = PrivatePlayerData, X, 5"),
              std::string::npos)
        << queue;
    EXPECT_NE(queue.find("TableId << 77: Name: G:slotAllocNode_77"), std::string::npos);
    // Neither the password nor the chunks that were cut may be found, so the filter has to run
    // before the packet is logged.
    EXPECT_EQ(queue.find("secret"), std::string::npos) << queue;
    EXPECT_EQ(queue.find("forged"), std::string::npos) << queue;
}

TEST_F(StandaloneTableTest, IdsAClientNamesMustBeItsOwn) {
    Open();
    // Answers to join requests are accepted from the owner alone, so one of the two players has to
    // be it.
    table_->tableOwner = 6;
    Peer& ann = Identified(5);
    Peer& owner = Identified(6);
    using namespace protocol;
    // Each message names the sender or somebody else. A request that must carry an id is refused
    // when it has none, as PresentationDone shows, and item names are matched without regard to
    // case, so "requestANSWER" gets the same check as the usual spelling.
    struct Case {
        Peer* from;
        std::function<long(CNDRX&)> add;
        bool passes;
    } cases[] = {
        {&ann, [](CNDRX& c) { return AddJoinStep(c, kRequestReconnect, 5); }, true},
        {&ann, [](CNDRX& c) { return AddJoinStep(c, kRequestReconnect, 6); }, false},
        {&ann, [](CNDRX& c) { return AddJoinStep(c, kRequestTimeDiff, 6); }, false},
        {&ann, [](CNDRX& c) { return AddJoinStep(c, kRequestTimeDiff, 5); }, true},
        {&ann, [](CNDRX& c) { return ndrx::NewItem(c, kPresentationDone) && ndrx::NewItem(c, kUserID, 6L); }, false},
        {&ann, [](CNDRX& c) { return ndrx::NewItem(c, kPresentationDone); }, false},
        {&ann, [](CNDRX& c) { return AddRequestAnswer(c, 7, 1); }, false},
        {&ann, [](CNDRX& c) { return ndrx::NewItem(c, "requestANSWER", 7L, 1L); }, false},
        {&ann, [](CNDRX& c) { return ndrx::NewItem(c, "requestreconnect") && ndrx::NewItem(c, "ID", 6L); }, false},
        {&owner, [](CNDRX& c) { return AddRequestAnswer(c, 7, 1); }, true},
    };
    for (const Case& c : cases) {
        const std::string text = Exported(c.add);
        SCOPED_TRACE(text);
        ASSERT_TRUE(Send(*c.from, *c.from->alloc, c.add));
        // A message arrives whole or not at all. Received also empties the node, so one case
        // leaves nothing behind for the next.
        EXPECT_EQ(Received(*table_->slotAllocNode, serverCtx_), c.passes ? text : "");
    }
    EXPECT_TRUE(Logged("RecvPacketCallback: user 5 sent RequestReconnect for another user, dropped"));
    EXPECT_TRUE(Logged("RecvPacketCallback: user 5 sent PresentationDone for another user, dropped"));
    EXPECT_TRUE(Logged("RecvPacketCallback: user 5 answered a join request but does not own the table"));
}

TEST_F(StandaloneTableTest, SilentConnectionsCloseAfterTheirLimitAndKeepAlivesGoEveryTenSeconds) {
    Open();
    // Without an idle limit of its own a connection is closed after 50 seconds of silence; the
    // other player brings a limit of 120.
    Peer& silent = Identified(6);
    Peer& patient = Identified(5, 120000);
    // The sockets' waits move the manual clock too: times are set from the
    // stamps the table took, and the watchdog runs alone.
    auto setTo = [&](const Tick& from, uint32_t ms) { clock.Advance(ms - Tick::Diff(from, Tick(true))); };
    // Stops at the first payloads that come and gives up after 200 frames, so an empty result
    // means that nothing was sent.
    auto received = [&](Peer& peer) {
        std::vector<std::string> got;
        Run([&] {
            for (const std::string& p : Raw(peer)) got.push_back(p);
            return !got.empty();
        }, 200);
        return got;
    };
    // Five bytes, because the keep-alive is sent with its terminating null.
    const std::vector<std::string> ping{std::string("Ping", 5)};

    // Exactly 10000 ms after the last round no keep-alive is due yet; one millisecond more and it
    // goes to both players. The limits below behave alike: the limit itself is still allowed.
    setTo(table_->pingTick, 10000);
    EXPECT_EQ(TickComms(), 1);
    EXPECT_TRUE(received(patient).empty());
    clock.Advance(1);
    EXPECT_EQ(TickComms(), 1);
    EXPECT_EQ(received(patient), ping);
    EXPECT_EQ(received(silent), ping);
    const Tick pinged = table_->pingTick;
    setTo(pinged, 10000);
    EXPECT_EQ(TickComms(), 1);
    EXPECT_TRUE(received(patient).empty());

    // 50 s without a packet from a player without an idle limit.
    setTo(table_->clients.front()->lastActivity, 50000);
    EXPECT_EQ(TickComms(), 1);
    EXPECT_EQ(table_->clients.size(), 2u);
    clock.Advance(1);
    EXPECT_EQ(TickComms(), 1);
    EXPECT_EQ(table_->clients.size(), 1u);
    EXPECT_TRUE(Logged("TickComms: no comm for 50001 ms from user 6, disconnecting"));
    EXPECT_TRUE(Logged("TickComms: user 6 disconnected"));

    // A keep-alive from the player counts as a packet; his limit is 120 s.
    const TableClientConnection& record = *table_->clients.front();
    // A copy, so that the wait below can tell when the table has stamped the new packet.
    const Tick identified = record.lastActivity;
    // SendRaw adds the null, so this becomes the same five bytes that the table sends.
    SendRaw(patient, std::string("Ping", 4));
    ASSERT_TRUE(Run([&] { return record.lastActivity != identified; }));
    setTo(record.lastActivity, 120000);
    EXPECT_EQ(TickComms(), 1);
    EXPECT_EQ(table_->clients.size(), 1u);
    clock.Advance(1);
    // The watchdog reports the loss of the last player once; the next call, with no connections
    // left, returns 1 again.
    EXPECT_EQ(TickComms(), 0);  // the last connection went
    EXPECT_TRUE(Logged("TickComms: no comm for 120001 ms from user 5, disconnecting"));
    EXPECT_TRUE(table_->clients.empty());
    EXPECT_EQ(TickComms(), 1);
    UseContext use(patient.ctx);
    EXPECT_TRUE(Pump([&] { return !patient.connection->IsConnected(); }));
}

// Strangers have no hold on a table: a connection that has not identified
// itself 30 s after it came is closed, keep-alives or not, and at most 16
// wait for that at once.
TEST_F(StandaloneTableTest, UnidentifiedConnectionsGoAfterThirtySecondsWhateverTheySend) {
    Open();
    Peer& ann = Identified(5);
    std::vector<Peer*> strangers;
    for (int i = 0; i < 6; ++i) strangers.push_back(&Connect());
    // The player came first, so the first stranger is the second entry and the most recent one is
    // the last.
    const Tick firstCame = (*std::next(table_->clients.begin()))->acceptedAt;
    const Tick lastCame = table_->clients.back()->acceptedAt;
    auto setTo = [&](const Tick& from, uint32_t ms) { clock.Advance(ms - Tick::Diff(from, Tick(true))); };
    // A keep-alive from everybody every second, until the first stranger
    // has been there for 29 s.
    while (Tick::Diff(firstCame, Tick(true)) < 28000) {
        clock.Advance(1000);
        const Tick sent(true);
        SendRaw(ann, "Ping");
        for (Peer* stranger : strangers) SendRaw(*stranger, "Ping");
        ASSERT_TRUE(Run([&] {
            for (const auto& client : table_->clients) {
                // The difference is unsigned: a stamp from one second before sent comes out as
                // 4294966296 instead of -1000. A value in the upper half therefore means that this
                // connection's keep-alive has not been handled yet.
                if (Tick::Diff(sent, client->lastActivity) > 0x7FFFFFFFu) return false;  // before sent
            }
            return true;
        }));
        ASSERT_EQ(table_->clients.size(), 7u);
    }

    // At exactly 30000 ms the first stranger may still stay, so all seven connections remain.
    setTo(firstCame, 30000);
    EXPECT_EQ(TickComms(), 1);
    EXPECT_EQ(table_->clients.size(), 7u);
    // Measured from the last one to come, so that one call finds every stranger over the limit
    // although they arrived at different times.
    setTo(lastCame, 30001);
    EXPECT_EQ(TickComms(), 1);  // the player is still there
    ASSERT_EQ(table_->clients.size(), 1u);
    EXPECT_EQ(table_->clients.front()->userId, 5u);
    EXPECT_TRUE(Logged("TickComms: connection did not identify itself within 30000 ms, disconnecting"));
    for (Peer* stranger : strangers) {
        UseContext use(stranger->ctx);
        // The table has already closed its ends, so just the peer's own sockets need to be run
        // here.
        EXPECT_TRUE(Pump([&] { return !stranger->connection->IsConnected(); }));
    }
    // The player goes on.
    ASSERT_TRUE(SendFromTable(table_->playerNode, [](CNDRX& c) { return ndrx::NewItem(c, "Msg", "still here"); }));
    EXPECT_EQ(Received(*ann.player, ann.ctx), "Msg = \"still here\"\n");
}

TEST_F(StandaloneTableTest, AtMostSixteenConnectionsWaitToIdentifyThemselves) {
    Open();
    for (int i = 0; i < 16; ++i) Connect();
    // Connect cannot be used for this one: it waits until the table has taken the connection into
    // its list, which must not happen here. The peer has no nodes, so those pointers stay null.
    peers_.push_back(std::make_unique<Peer>());
    Peer& late = *peers_.back();
    {
        UseContext use(late.ctx);
        late.connection = std::make_unique<CCommRemoteClient>();
        late.connection->SetPacketTypes(true, true);
        late.connection->SetRemoteLocation("127.0.0.1", table_->GetListenPort());
        ASSERT_TRUE(late.connection->Startup());
        ASSERT_TRUE(late.connection->Connect());
    }
    ASSERT_TRUE(Run([&] {
        return Logged("ServerCallback: 16 connections have not identified themselves yet, closing the new one");
    }));
    // The refused connection is not entered, not even for a moment that a later frame would have
    // to clean up.
    EXPECT_EQ(table_->clients.size(), 16u);

    // One that identifies itself makes room for the next.
    Peer& first = *peers_.front();
    SendRaw(first, ClientId(5, "p", 0, MakeTableToken(kKeyHex, 5, kTableId, kNow + 60)));
    ASSERT_TRUE(Run([&] { return table_->clients.front()->userId == 5; }));
    // Seventeen connections are in order now: one has identified itself and sixteen are waiting.
    // The limit counts just those that wait.
    Connect();
    EXPECT_EQ(table_->clients.size(), 17u);
}

TEST_F(StandaloneTableTest, ASeatedPlayerWhoseConnectionGoesIsCrashed) {
    Open();
    Peer& ann = Identified(5);
    // Connected last, so that peers_.back() below is the player without a seat.
    Identified(6);
    {
        UseContext use(serverCtx_);
        table_->Seat(0, 5);
    }
    {
        UseContext use(ann.ctx);
        // The connection is broken off from the player's side; the table learns of it through its
        // own watchdog.
        ann.connection->Disconnect();
    }
    ASSERT_TRUE(Run([&] { return table_->clients.size() == 1; }));
    EXPECT_TRUE(Logged("TickComms: user 5 disconnected"));
    EXPECT_TRUE(Logged("Crashing User: 5 in table=77"));
    // His results, then those of the stored crash (-1: every player).
    EXPECT_EQ(table_->saved, (std::vector<long>{5, -1}));
    // An unseated player just goes.
    peers_.back().reset();
    ASSERT_TRUE(Run([&] { return table_->clients.empty(); }));
    EXPECT_EQ(table_->saved, (std::vector<long>{5, -1}));
    EXPECT_FALSE(Logged("Crashing User: 6"));
}

TEST_F(StandaloneTableTest, TheTableDiesWhenNoConnectionComesBackWithinThirtySeconds) {
    Open();
    // Polls the table (and its sockets) until it is dying or not.
    auto pollUntilDying = [&](long wanted) {
        return Run([&] {
            UseContext use(serverCtx_);
            SocketTicker(1);
            EXPECT_EQ(table_->ServerHandler(), 1);
            return table_->dying == wanted;
        });
    };
    Identified(5);
    peers_.back().reset();
    ASSERT_TRUE(pollUntilDying(1));
    Identified(6);
    ASSERT_TRUE(pollUntilDying(0));  // a player came back in time
    // The earlier wait was cancelled when player 6 came, so losing him starts a new one with its
    // full thirty seconds.
    peers_.back().reset();
    ASSERT_TRUE(pollUntilDying(1));
    // A stranger who connects meanwhile does not save it.
    clock.Advance(20000);
    Connect();
    clock.Advance(10001);
    UseContext use(serverCtx_);
    EXPECT_EQ(table_->ServerHandler(), 0);
    EXPECT_TRUE(Logged("CServerTableBase::ServerHandler: All comms are dead. Going down! (was waiting to die)"));
}

// Only players count for the end of a table: a stranger who connects and
// goes does not end one that waits for its first player.
TEST_F(StandaloneTableTest, AStrangerWhoComesAndGoesLeavesAnIdleTableUp) {
    Open();
    Connect();
    peers_.back().reset();
    auto poll = [&] {
        UseContext use(serverCtx_);
        SocketTicker(1);
        return table_->ServerHandler();
    };
    // Bounded, so that a connection which is not closed fails the test below instead of hanging
    // it.
    for (int i = 0; i < 5000 && !table_->clients.empty(); ++i) ASSERT_EQ(poll(), 1);
    ASSERT_TRUE(table_->clients.empty());
    EXPECT_TRUE(Logged("TickComms: unidentified user disconnected"));
    EXPECT_EQ(table_->dying, 0);
    // More than the time a dying table would have had, so a wait that had been started unnoticed
    // would end the table here.
    clock.Advance(30001);
    EXPECT_EQ(poll(), 1);
    EXPECT_EQ(table_->dying, 0);
    EXPECT_FALSE(Logged("All comms are dead"));
}

TEST_F(StandaloneTableTest, ExitFlushesAndClosesEveryConnection) {
    Open();
    Peer& ann = Identified(5);
    {
        UseContext use(serverCtx_);
        // Sent immediately before the table closes and with no frame in between, so it can only
        // arrive if ExitTable flushes the connection first.
        ASSERT_TRUE(table_->clients.front()->connection.SendRawData("bye", 4, true, true));
        table_->ExitTable();
        EXPECT_TRUE(table_->clients.empty());
        EXPECT_EQ(table_->GetListenPort(), 0);
    }
    UseContext use(ann.ctx);
    // What was received stays readable after the connection has closed, so waiting for the end
    // first loses nothing.
    ASSERT_TRUE(Pump([&] { return !ann.connection->IsConnected(); }));
    char* data = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(ann.connection->RecvRawData(data, size));
    EXPECT_EQ(std::string(data, size), std::string("bye", 4));
    delete[] data;
}

// Requests are kept by user number and PollRequestQueue takes one per call, the lowest first. User
// 5 is therefore accepted before user 6, although 6 asked first.
TEST_F(StandaloneTableTest, JoinRequestsAreAcceptedInUserOrderWithoutASeatedOwner) {
    Open();
    Peer& ann = Identified(5);
    Peer& bob = Identified(6);
    auto invite = [](unsigned long user, const char* name) {
        return Exported([&](CNDRX& c) { return ndrx::NewItem(c, "RequestInvite", user, name, "let me in"); });
    };
    SendRaw(bob, invite(6, "bob"));
    SendRaw(ann, invite(5, "ann"));
    // A user has one request at a time: the second does not replace the first, whose name is still
    // "ann". The one after it names another user and is dropped.
    SendRaw(ann, invite(5, "ann again"));
    SendRaw(ann, invite(6, "bob"));  // for somebody else
    Settle();
    ASSERT_EQ(table_->joinRequests.size(), 2u);
    EXPECT_EQ(table_->joinRequests.at(5).name, "ann");
    EXPECT_TRUE(Logged("RecvPacketCallback: user 5 sent a join request for user 6"));

    Peer& stranger = Connect();
    SendRaw(stranger, invite(7, "eve"));
    ASSERT_TRUE(Run([&] { return Logged("join request for user 7 before the client identified itself"); }));

    UseContext use(serverCtx_);
    EXPECT_EQ(table_->PollRequestQueue(), 1);
    // The test server writes an answer as ten times the user plus the answer, so 51 is user 5 with
    // answer 1, accepted.
    EXPECT_EQ(table_->answers, std::vector<long>{51});
    EXPECT_EQ(table_->PollRequestQueue(), 1);
    EXPECT_EQ(table_->answers, (std::vector<long>{51, 61}));
    EXPECT_TRUE(table_->joinRequests.empty());
    const std::string accepted5 =
        Exported([](CNDRX& c) { return ndrx::NewItem(c, "InviteResponse", 5ul, 1ul); });
    std::vector<std::string> got;
    ASSERT_TRUE(Run([&] {
        for (const std::string& p : Raw(ann)) got.push_back(p);
        return !got.empty();
    }));
    // The answer goes out as raw text with its terminating null, which the exported text lacks.
    EXPECT_EQ(got, std::vector<std::string>{accepted5 + std::string(1, '\0')});
}

TEST_F(StandaloneTableTest, ASeatedOwnerDecidesOneRequestAtATime) {
    Open();
    Peer& owner = Identified(9);
    Peer& ann = Identified(5);
    Peer& bob = Identified(6);
    {
        // The owner has to be seated as well; otherwise requests would be accepted without asking
        // him.
        UseContext use(serverCtx_);
        table_->Seat(0, 9);
        table_->tableOwner = 9;
    }
    for (auto [peer, user] : {std::pair<Peer*, unsigned long>{&bob, 6}, {&ann, 5}}) {
        // A copy, because a structured binding cannot be captured by a lambda before C++20.
        const unsigned long id = user;
        SendRaw(*peer, Exported([&](CNDRX& c) { return ndrx::NewItem(c, "RequestInvite", id, "n", "why"); }));
    }
    ASSERT_TRUE(Run([&] { return table_->joinRequests.size() == 2; }));
    {
        UseContext use(serverCtx_);
        EXPECT_EQ(table_->PollRequestQueue(), 1);
        // The request put to the owner is remembered by its user and taken out of the queue. While
        // it is open a further poll changes nothing, so the other request stays where it is.
        EXPECT_EQ(table_->requestId, 5);
        EXPECT_EQ(table_->PollRequestQueue(), 1);  // waits for the answer
    }
    EXPECT_EQ(table_->joinRequests.size(), 1u);
    using namespace protocol;
    const std::string request = Exported([](CNDRX& c) {
        return c.NewChunk(KSTRING, kPrivatePlayerData, KSTRING, kJoinRequest, KLONG, 9L, KLONG, 0L, KEND) &&
               ndrx::NewItem(c, kJoinRequest) && ndrx::NewItem(c, kRequestId, 5L) && ndrx::NewItem(c, kName, "n") &&
               ndrx::NewItem(c, kReason, "why") && c.ExitChunk();
    });
    // The request is a private chunk for user 9, so the table's filter keeps it from the other
    // players.
    EXPECT_EQ(Received(*owner.player, owner.ctx), request);
    EXPECT_EQ(Received(*ann.player, ann.ctx), "");

    ASSERT_TRUE(Send(owner, *owner.alloc, [](CNDRX& c) { return AddRequestAnswer(c, 5, 0); }));
    // The answer comes as a node packet, and CheckWantAlloc handles what is already there, so the
    // test waits for it to arrive before calling.
    ASSERT_TRUE(Run([&] {
        UseContext use(serverCtx_);
        return table_->slotAllocNode->IsDataAvailable(false);
    }));
    {
        UseContext use(serverCtx_);
        EXPECT_EQ(table_->CheckWantAlloc(), 1);
    }
    // Zero means that no request is open, which lets the next poll put user 6's to the owner.
    EXPECT_EQ(table_->requestId, 0);
    std::vector<std::string> got;
    ASSERT_TRUE(Run([&] {
        for (const std::string& p : Raw(ann)) got.push_back(p);
        return !got.empty();
    }));
    // The refusal, 0, goes to the player who asked, on the raw path.
    EXPECT_EQ(got.front(), Exported([](CNDRX& c) { return ndrx::NewItem(c, "InviteResponse", 5ul, 0ul); }) +
                               std::string(1, '\0'));
    UseContext use(serverCtx_);
    EXPECT_EQ(table_->PollRequestQueue(), 1);
    EXPECT_EQ(table_->requestId, 6);
}

TEST_F(StandaloneTableTest, UsersWhoAskTooOftenAreBannedForFiveMinutes) {
    Open();
    // The first part calls the check directly, so the times between requests are exact and no
    // socket wait adds to them.
    StandaloneServer& t = *table_;
    // The first request only makes the entry; the fourth within 60 s of
    // the second is refused, and so is everything for 300 s.
    EXPECT_EQ(t.CheckForRequestFlooding(5), 0);
    clock.Advance(1000);
    EXPECT_EQ(t.CheckForRequestFlooding(5), 0);  // second, at 1 s
    clock.Advance(1000);
    EXPECT_EQ(t.CheckForRequestFlooding(5), 0);
    clock.Advance(59000);
    // Exactly 60000 ms after the second request still counts as too often. For user 7 below the
    // fourth comes after 60001 ms and passes.
    EXPECT_EQ(t.CheckForRequestFlooding(5), 1);  // 60 s after the second
    clock.Advance(299000);
    EXPECT_EQ(t.CheckForRequestFlooding(5), 1);  // one second of the ban left
    clock.Advance(1);
    EXPECT_EQ(t.CheckForRequestFlooding(5), 0);  // less than a second left: through
    EXPECT_EQ(t.CheckForRequestFlooding(6), 0);  // other users have their own entries

    // A fourth request more than 60 s after the second passes.
    EXPECT_EQ(t.CheckForRequestFlooding(7), 0);
    clock.Advance(1000);
    EXPECT_EQ(t.CheckForRequestFlooding(7), 0);
    clock.Advance(1000);
    EXPECT_EQ(t.CheckForRequestFlooding(7), 0);
    clock.Advance(59001);
    EXPECT_EQ(t.CheckForRequestFlooding(7), 0);

    // Over the wire the refusal is the answer 3; an accepted request and a
    // new owner forget the user's requests.
    Peer& ann = Identified(8);
    const std::string invite =
        Exported([](CNDRX& c) { return ndrx::NewItem(c, "RequestInvite", 8ul, "ann", "please"); });
    SendRaw(ann, invite);
    // The first request makes the entry without being recorded in it, so next counts the later
    // ones: 1 after the second and 2 after the third.
    ASSERT_TRUE(Run([&] { return t.floodList.count(8) == 1; }));
    for (size_t recorded = 1; recorded <= 2; ++recorded) {
        clock.Advance(1000);
        SendRaw(ann, invite);
        // Waiting for every request to be recorded keeps them apart; otherwise the clock could
        // move on before the table had seen the last.
        ASSERT_TRUE(Run([&] { return t.floodList.at(8).next == recorded; }));
    }
    clock.Advance(1000);
    SendRaw(ann, invite);
    std::vector<std::string> got;
    ASSERT_TRUE(Run([&] {
        for (const std::string& p : Raw(ann)) got.push_back(p);
        return !got.empty();
    }, 500)) << Log();
    EXPECT_EQ(got, std::vector<std::string>{
                       Exported([](CNDRX& c) { return ndrx::NewItem(c, "InviteResponse", 8ul, 3ul); }) +
                       std::string(1, '\0')});
    // 83 is user 8 with answer 3. It is the sole answer so far: the first three requests were
    // taken without one.
    EXPECT_EQ(t.answers, std::vector<long>{83});
    {
        UseContext use(serverCtx_);
        // The user's first request is still in the queue although a later one was refused, and
        // accepting it removes his entry alone. The entry of user 5 stays until the owner changes.
        EXPECT_EQ(t.PollRequestQueue(), 1);  // no owner: accepted at once
    }
    EXPECT_EQ(t.floodList.count(8), 0u);
    EXPECT_EQ(t.floodList.count(5), 1u);
    t.SetTableOwner(5);
    EXPECT_TRUE(t.floodList.empty());
}

// A text whose filtered form would read back with a chunk that the filter
// never saw (an item named as a chunk's start is written as one) is not
// passed on: only what reads back with the receiver's own chunks goes.
TEST(StandaloneFilterTest, APacketWhoseFilteredTextReadsBackWithAnothersChunkIsDropped) {
    // The filter is called directly on a table without connections, for player 5.
    TestGame table(3);
    const struct {
        std::string text;
        bool kept;
    } cases[] = {
        {"Msg = all\n{ = PrivatePlayerData, X, 6, 0\n Msg = bob\n}\n{ = PrivatePlayerData, X, 5, 0\n}\n", true},
        {"Msg = all\n{ = PrivatePlayerData, X, 6, 0\n Msg = bob\n}\n{\"= PrivatePlayerData, X", false},
    };
    // In the first text the chunk for player 6 is cut and the rest reads back cleanly, so the
    // packet is kept. In the second the last line is an item whose name would be written as the
    // start of a chunk, so the filtered text would read back differently and the packet is
    // refused.
    for (const auto& c : cases) {
        SXPacket* packet =
            BuildPacket(PACKET_TYPE_CNODE, 0, "G:playerNode_77", CNODE_SERVER, 1, c.text.data(), c.text.size(), false);
        ASSERT_NE(packet, nullptr);
        // FilterPacket does not take the packet over, whatever its answer, so it is freed here in
        // both cases.
        EXPECT_EQ(table.FilterPacket(static_cast<SXPacketCNode*>(packet), 5), c.kept) << c.text;
        FreePacket(packet);
    }
}

} // namespace
