/*
 * Checks the game descriptor as a value: how it sorts, when two of them count as equal, how a game
 * type text is read and which fields survive copying. A small builder makes descriptors from a
 * name, a mandatory flag and an order, and the tests set further fields on them. Copy construction
 * and assignment are checked one after the other on the same source, because they carry different
 * sets of fields.
 */
#include <gtest/gtest.h>

#include "common/update/gamedescriptor.h"
#include "tests/common/testtable.h"

namespace {

GamestxtCFVModule Game(const char* name, long mandatory, long order) {
    GamestxtCFVModule g;
    g.SetModName(name);
    g.SetModForceDownload(mandatory);
    g.SetOrder(order);
    return g;
}

TEST_F(CommonTest, DescriptorOrder) {
    // The mandatory flag outranks the order: an optional game with order 0 still sorts after a
    // mandatory one with order 5. With equal flags the smaller order wins, even against the name,
    // as with b at 1 and a at 3.
    const struct {
        GamestxtCFVModule a, b;
        bool less;
    } cases[] = {
        {Game("b", 1, 0), Game("a", 1, 3), true},   // order 0 first
        {Game("a", 1, 3), Game("b", 1, 0), false},
        {Game("b", 1, 1), Game("a", 1, 3), true},
        {Game("a", 1, 9), Game("b", 0, 1), true},   // mandatory before optional
        {Game("a", 0, 0), Game("b", 1, 5), false},
        {Game("a", 0, 2), Game("b", 0, 2), true},   // same order: by name
        {Game("b", 0, 2), Game("a", 0, 2), false},
        {Game("a", 0, 2), Game("a", 0, 2), true},   // not strict: a < a
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less) << c.a.GetModName() << c.a.GetOrder() << " " << c.b.GetModName() << c.b.GetOrder();
    }
}

TEST_F(CommonTest, DescriptorEqualityAndGameType) {
    GamestxtCFVModule a = Game("a", 0, 0), b = Game("b", 0, 0);
    a.SetTableType(static_cast<ETableType>(2));
    b.SetTableType(static_cast<ETableType>(2));
    // The names differ and the table types agree, so the id decides: two zeros do not match, two
    // sevens do.
    EXPECT_FALSE(a == b);  // game id 0
    a.SetGameid(7);
    b.SetGameid(7);
    EXPECT_TRUE(a == b);
    // The same name is enough even when flag and order differ, but its case counts.
    EXPECT_TRUE(Game("x", 0, 0) == Game("x", 1, 1));
    EXPECT_FALSE(Game("x", 0, 0) == Game("X", 0, 0));

    a.SetGameType("tablegame");
    EXPECT_EQ(a.GetGameType(), GamestxtCFVModule::GAMETYPE_TABLEGAME);
    // An unsupported text is logged and leaves the earlier type in place. Case does not matter for
    // the supported ones.
    a.SetGameType("SLOT");
    EXPECT_EQ(a.GetGameType(), GamestxtCFVModule::GAMETYPE_TABLEGAME);
    EXPECT_TRUE(Logged("GamestxtCFVModule::SetGameType() - Unsupported GameType!"));
    a.SetGameType("MachineGame");
    EXPECT_EQ(a.GetGameType(), GamestxtCFVModule::GAMETYPE_MACHINEGAME);

    GamestxtCFVModule::FlashGameInfo flash;
    EXPECT_EQ(flash.background, 0xFF000000u);
    // The fourth argument goes to the top byte and the first three follow in order.
    flash.SetBackground(1, 2, 3, 4);
    EXPECT_EQ(flash.background, 0x04010203u);
}

TEST_F(CommonTest, DescriptorCopies) {
    GamestxtCFVModule g = Game("Roulette", 1, 4);
    g.SetModPackedFileSize(10);
    g.SetGameid(12);
    g.SetSeats(6);
    g.SetCategory("table");
    g.SetSingleJoinRes("j1", "j2");
    g.SetPracticeJoinRes("p1", "p2");
    g.SetHistoryPath("h");
    g.SetGameIndex(3);
    // Even an empty flash info marks the descriptor as a flash game.
    g.SetFlashInfo({});
    g.SetMaxNumberOfRooms(5);
    g.GetJackpots().push_back({"x", "y"});
    g.SetModNewGameUntil("29991231");
    auto* item = new SFVersionDownloadItem;
    item->SetNormalFileName("r.dll");
    g.normalItems.InsertLast(item);

    const GamestxtCFVModule copy(g);
    // No show name was set, so the module name stands in for it.
    EXPECT_STREQ(copy.GetShowName(), "Roulette");
    EXPECT_EQ(copy.GetOrder(), 4);
    EXPECT_EQ(copy.GetModPackedFileSize(), 10);
    EXPECT_EQ(copy.GetGameid(), 12);
    EXPECT_EQ(copy.GetSeats(), 6);
    EXPECT_STREQ(copy.GetCategory(), "table");
    EXPECT_EQ(copy.GetSingleJoinRes().second, "j2");
    EXPECT_EQ(copy.GetJackpots().size(), 1u);
    // Left at their defaults.
    EXPECT_EQ(copy.GetPracticeJoinRes().first, "");
    EXPECT_STREQ(copy.GetHistoryPath(), "");
    EXPECT_EQ(copy.GetGameIndex(), 0);
    EXPECT_FALSE(copy.IsFlashGame());
    EXPECT_EQ(copy.GetMaxNumberOfRooms(), 0);
    EXPECT_EQ(copy.normalItems.GetCount(), 0);
    EXPECT_EQ(copy.GetModNewGameUntil(), 0);
    // The source does hold a date, so the 0 in the copy is not a failed parse.
    EXPECT_NE(g.GetModNewGameUntil(), 0);

    // Assignment also takes the history path, the flash info and the download items, which the
    // copy constructor leaves out.
    GamestxtCFVModule assigned;
    assigned = g;
    EXPECT_STREQ(assigned.GetShowName(), "Roulette");
    EXPECT_STREQ(assigned.GetHistoryPath(), "h");
    EXPECT_TRUE(assigned.IsFlashGame());
    ASSERT_EQ(assigned.normalItems.GetCount(), 1);
    // The item is duplicated, not shared: another pointer with the same file name.
    EXPECT_NE(assigned.normalItems.GetAt(0), item);
    EXPECT_STREQ(assigned.normalItems.GetAt(0)->GetNormalFileName(), "r.dll");
}

} // namespace
