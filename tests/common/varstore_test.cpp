/*
 * Checks the byte layout of VarStore and the way PacketLog thins its stored messages for one
 * player. A VarStore writes values one after another without type marks, so they have to be read
 * with the matching calls in the order in which they were added. The PacketLog tests start from
 * four messages that SetUp stores, erase for or except for a player, and search the exported text
 * of what is left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/server/packetlog.h"
#include "common/server/varstore.h"
#include "common/table/tableprotocol.h"
#include "tests/common/testtable.h"

using namespace protocol;

namespace {
// Logging on, as for every user of the server table's log.
class VarStoreTest : public CommonTest {};
} // namespace

TEST_F(VarStoreTest, ValuesInTheirByteFormsAndBackInOrder) {
    VarStore store;
    // Provides the buffer. Without it the Add calls write nothing and the store counts as failed.
    ASSERT_TRUE(store.Init());
    // A long takes 4 bytes with the lowest first, whatever size the platform gives it: -1 becomes
    // four times FF, and 0x01020304 becomes 04 03 02 01.
    store.AddLong(static_cast<unsigned long>(-1L));
    store.AddLong(0x01020304);
    store.AddString("ab");
    store.AddString("");
    store.AddDouble(1.0);
    store.AddMoney(xmoney("-2.5"));
    // After 'a' and 'b' come eight zeros: one ends "ab", one is the empty string, and six are the
    // low bytes of the double 1.0, which closes with F0 3F.
    std::vector<unsigned char> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 'a',  'b',
                                           0,    0,    0,    0,    0,    0,    0,    0,    0xF0, 0x3F};
    // Money travels as text with ten decimals and a closing zero byte, not as a binary number.
    for (char c : std::string("-2.5000000000")) expected.push_back(static_cast<unsigned char>(c));
    expected.push_back(0);
    ASSERT_EQ(store.Size(), expected.size());
    EXPECT_EQ(std::vector<unsigned char>(store.Data(), store.Data() + store.Size()), expected);

    VarStore read;
    read.Load(expected);
    EXPECT_EQ(static_cast<int32_t>(read.GetLong()), -1);  // a signed field comes back negative
    EXPECT_EQ(read.GetLong(), 0x01020304u);
    EXPECT_STREQ(read.GetString(), "ab");
    EXPECT_STREQ(read.GetString(), "");
    EXPECT_EQ(read.GetDouble(), 1.0);
    EXPECT_EQ(read.GetMoney(), xmoney("-2.5"));
    // Reading uses the bytes up, so Size() now counts what is left and not what was loaded.
    EXPECT_EQ(read.Size(), 0u);
    // Past the end.
    EXPECT_EQ(read.GetLong(), 0u);
    EXPECT_EQ(read.GetDouble(), 0.0);
    // Null and not "", so that the end of the data can be told from an empty string that was
    // stored.
    EXPECT_EQ(read.GetString(), nullptr);
    EXPECT_FALSE(read.GetMoney().IsValid());

    VarStore unterminated;
    unterminated.Load({'a', 'b', 'c'});
    EXPECT_EQ(unterminated.GetString(), nullptr);
    EXPECT_EQ(unterminated.GetLong(), 0u);  // 3 bytes left: not a long
}

TEST_F(VarStoreTest, GrowsInSteps) {
    VarStore store;
    ASSERT_TRUE(store.Init());
    const std::string text(19998, 'x');  // with its zero byte: 19999 bytes
    store.AddString(text.c_str());
    EXPECT_EQ(store.Capacity(), 20000u);
    // One more byte fills the 20000 exactly, and the store already grows by another 20000: it does
    // not wait until a value no longer fits.
    store.AddString("");  // exactly 20000
    EXPECT_EQ(store.Capacity(), 40000u);
    EXPECT_EQ(store.Size(), 20000u);
    EXPECT_FALSE(store.Failed());

    VarStore none;  // no buffer: nothing is written
    EXPECT_FALSE(none.Grow(4));
    none.AddLong(1);
    EXPECT_TRUE(none.Failed());
    EXPECT_EQ(none.Size(), 0u);
}

namespace {

// A message of the table node, exported.
std::string NodeMessage(const std::function<void(CNDRX&)>& build) {
    CNDRX out;
    build(out);
    return Text(out);
}

// Writes a chunk that belongs to one player, with a single item whose name the tests search for.
// In the header each value follows its type tag, so the 0 has to be a long to match KLONG, and
// KEND closes the list.
void Chunk(CNDRX& out, const char* kind, long player, const char* item) {
    out.NewChunk(KSTRING, kind, KSTRING, "L", KLONG, player, KLONG, 0L, KEND);
    ndrx::NewItem(out, item, player);
    out.ExitChunk();
}

// Joins the packets with a bar between them, so one search covers the whole log.
std::string All(const PacketLog& log) {
    std::string all;
    for (const std::string& p : log.Packets()) all += p + "|";
    return all;
}

class PacketLogTest : public CommonTest {
protected:
    void SetUp() override {
        CommonTest::SetUp();
        log.Add(NodeMessage([](CNDRX& out) {
            // Stands outside the player chunks and so belongs to nobody. It has to survive each of
            // the erase calls below.
            ndrx::NewItem(out, "Command", "NewRound");
            Chunk(out, kPlayerData, 5, "PublicFive");
            Chunk(out, kPlayerData, 6, "PublicSix");
            Chunk(out, kPrivatePlayerData, 6, "PrivateSix");
        }));
        log.Add(NodeMessage([](CNDRX& out) { Chunk(out, kPrivatePlayerData, 6, "OnlySix"); }));
        log.Add(NodeMessage([](CNDRX& out) {
            AddHello(out, 5);
            Chunk(out, kPrivatePlayerData, 5, "PrivateFive");
        }));
        log.Add(NodeMessage([](CNDRX& out) {  // no readable player
            // The player's place holds a string instead of a long, so no id can be read from this
            // chunk.
            out.NewChunk(KSTRING, kPlayerData, KSTRING, "L", KSTRING, "x", KEND);
            ndrx::NewItem(out, "Item", 1L);
            out.ExitChunk();
        }));
    }
    PacketLog log;
};

} // namespace

TEST_F(PacketLogTest, ANonSharedTableKeepsOnlyThePlayersOwnChunks) {
    // The second argument chooses the stricter form: true drops the other players' public chunks
    // too, false drops just their private ones.
    log.EraseExceptForPlayer(5, true, true);
    const std::string kept = All(log);
    ASSERT_EQ(log.Count(), 2u) << kept;  // the message of only 6's chunk and the unreadable one are gone
    EXPECT_NE(kept.find("NewRound"), std::string::npos);
    EXPECT_NE(kept.find("PublicFive"), std::string::npos);
    EXPECT_NE(kept.find("PrivateFive"), std::string::npos);
    EXPECT_NE(kept.find("Hello"), std::string::npos);
    // One search is enough, as PublicSix, PrivateSix and OnlySix all contain "Six".
    EXPECT_EQ(kept.find("Six"), std::string::npos);
    EXPECT_TRUE(Logged("CServerTableBase::ErasePacketsExceptForPlayer: Unable to get player ID, removing item."));
}

TEST_F(PacketLogTest, ASharedTableKeepsTheOthersPublicChunks) {
    log.EraseExceptForPlayer(5, false, true);
    const std::string kept = All(log);
    EXPECT_NE(kept.find("PublicSix"), std::string::npos);
    EXPECT_EQ(kept.find("PrivateSix"), std::string::npos);
    EXPECT_EQ(kept.find("OnlySix"), std::string::npos);
}

TEST_F(PacketLogTest, ForPlayerDropsHisChunksAndEveryHello) {
    log.EraseForPlayer(5, true, true);
    const std::string kept = All(log);
    // The first message and the one with OnlySix remain. The one without a readable player is gone
    // here too.
    ASSERT_EQ(log.Count(), 2u) << kept;  // the Hello message held only his things
    EXPECT_EQ(kept.find("Five"), std::string::npos);
    EXPECT_EQ(kept.find("Hello"), std::string::npos);
    EXPECT_NE(kept.find("PublicSix"), std::string::npos);
    EXPECT_NE(kept.find("OnlySix"), std::string::npos);

    // These bytes can't be read as a message, so the next erase drops the whole packet.
    log.Add(std::string("\x01\x02 not a message"));
    log.EraseForPlayer(6, true, true);
    // After 5 and then 6 are erased, the first message has to equal one that never had any chunks,
    // with no empty remains of them.
    EXPECT_EQ(All(log), NodeMessage([](CNDRX& out) { ndrx::NewItem(out, "Command", "NewRound"); }) + "|");
}
