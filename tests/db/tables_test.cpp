/*
 * Checks a file of fixed 196-byte table records through the connection and through the record's
 * own encoder and decoder. A deleted table leaves a marked slot that a later create reuses. Table
 * ids and owners have to be unique, so creating, updating and changing an owner are tried with
 * clashing values, and the log tells which check refused.
 */
#include <gtest/gtest.h>

#include "tests/db/dbtest.h"

namespace {

c2dbTable Table(long id, long owner) {
    c2dbTable t;
    t.gameLink = CGameLink(id, 4242, TABLETYPE_PRACTICE, 0);
    t.owner = static_cast<int32_t>(owner);
    return t;
}

} // namespace

class TableDbTest : public DbTest {
protected:
    // A failed call gives -1 and a completed call that refuses the table gives 0, as for an id
    // already in use. The link is handed out in either case.
    long Create(long id, long owner, CGameLink* out = nullptr) {
        c2dbTable t = Table(id, owner);
        CGameLink link;
        long result = -1;
        const long answer = db.CreateTable(&t, static_cast<unsigned long>(owner), link, result);
        if (out) *out = link;
        return answer == 1 ? result : -1;
    }
};

TEST_F(TableDbTest, DeletedTableLeavesAnErasedSlotThatTheNextCreateFills) {
    CGameLink link;
    ASSERT_EQ(Create(11, 1, &link), 1);
    EXPECT_EQ(link.tableId(), 11);
    EXPECT_LT(link.gameId(), 10000000);
    ASSERT_EQ(Create(12, 2), 1);
    long result = 0;
    ASSERT_EQ(db.DeleteTable(11, result), 1);

    // An erased slot has 0xFF in the four bytes of the table id and zeros in the other 192.
    Bytes erased(196, 0);
    erased[0] = erased[1] = erased[2] = erased[3] = 0xFF;
    const Bytes file = FileBytes("c2table.db");
    ASSERT_EQ(file.size(), 392u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 196), erased);

    ASSERT_EQ(Create(13, 3), 1);
    // Still 2 * 196 bytes: table 13 went into the first slot, which its id in byte 0 confirms
    // below.
    EXPECT_EQ(FileBytes("c2table.db").size(), 392u);
    c2dbTable read;
    ASSERT_EQ(db.GetTableInfo(13, &read, result), 1);
    EXPECT_EQ(read.gameLink.gameId(), 4242);  // the stored record keeps its own game id
    EXPECT_EQ(read.owner, 3);
    EXPECT_EQ(read.settings[1], 7);
    EXPECT_EQ(FileBytes("c2table.db")[0], 13);

    EXPECT_EQ(Create(12, 9), 0);
    EXPECT_TRUE(Logged("Tableid already exists"));
    EXPECT_EQ(db.DeleteTable(77, result), 0);
    EXPECT_TRUE(Logged("DeleteTable:Unable to find the table specified id=77"));
}

TEST_F(TableDbTest, RecordBytes) {
    c2dbTable t = Table(5, 6);
    t.amountA = xmoney("1.5");
    t.flag148 = 1;
    t.tournamentId = 0x01020304;
    std::strcpy(t.text, "hi");
    Bytes out(196);
    t.EncodeRecord(out.data());
    // Numbers are stored low byte first: the game id 4242 is 0x1092 and becomes 0x92, 0x10. The
    // owner 6 stands at offset 16, and the 7 at 24 is the default of settings[1].
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 28),
              (Bytes{5, 0, 0, 0, 0x92, 0x10, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}));
    EXPECT_EQ(out[109], 1);
    // The amount 1.5 is stored as one digit per byte, 1 and then 5, as plain values and not as
    // characters.
    EXPECT_EQ(out[110], 5);
    EXPECT_EQ(out[148], 1);
    EXPECT_EQ(Bytes(out.begin() + 156, out.begin() + 163), (Bytes{4, 3, 2, 1, 'h', 'i', 0}));
    c2dbTable back;
    back.DecodeRecord(out.data());
    EXPECT_EQ(back.gameLink, t.gameLink);
    EXPECT_EQ(Amount(back.amountA), "1.5");
    EXPECT_STREQ(back.text, "hi");
}

TEST_F(TableDbTest, OwnersStayUnique) {
    ASSERT_EQ(Create(1, 100), 1);
    ASSERT_EQ(Create(2, 200), 1);
    long result = -1;
    // Table 2 belongs to 200. An update must not change the owner as a side effect; that goes
    // through SetTableOwner, which looks for a clash with other tables.
    c2dbTable t = Table(2, 100);
    EXPECT_EQ(db.UpdateTableInfo(2, &t, result), 0);
    EXPECT_TRUE(Logged("UpdateTableInfo:The structures owner do not mach the existing owner"));
    EXPECT_EQ(db.SetTableOwner(2, 100, result), 0);
    EXPECT_TRUE(Logged("SetTableOwner: Another table has the same owner as this one: updateTableId=2 "
                       "updateTableOwner=100 collisionTableId=1 collisionTableOwner=100"));
    EXPECT_EQ(db.SetTableOwner(2, 300, result), 1);
    // With the stored owner 300 in the structure the same update now passes.
    t = Table(2, 300);
    t.settings[2] = 1;
    EXPECT_EQ(db.UpdateTableInfo(2, &t, result), 1);
    EXPECT_EQ(result, 1);
    c2dbTable read;
    db.GetTableInfo(2, &read, result);
    EXPECT_EQ(read.settings[2], 1);
    EXPECT_EQ(db.UpdateTableInfo(3, &t, result), 0);
    EXPECT_EQ(db.GetTableInfo(3, &read, result), 0);
    EXPECT_TRUE(Logged("GetTableInfo:Unable to find the table specified id=3"));

    CGameLink link;
    t = Table(0, 5);
    EXPECT_EQ(db.CreateTable(&t, 5, link, result), 0);
    EXPECT_TRUE(Logged("CreateTable:Tableid is set to zero"));
    // The structure still has id 0, but it is the owner, 5 against 6, that gets reported.
    EXPECT_EQ(db.CreateTable(&t, 6, link, result), 0);
    EXPECT_TRUE(Logged("CreateTable:Owner in structure not the same specified to function"));
}

TEST_F(TableDbTest, ShortLastTableRecordIsReadZeroFilled) {
    ASSERT_EQ(Create(1, 100), 1);
    Bytes file = FileBytes("c2table.db");
    // The cut falls right behind the owner at offsets 16 to 19. settings[1] then reads 0 and not
    // its usual 7, so the lost part is taken as zeros and not as defaults.
    file.resize(20);
    WriteBytes("c2table.db", file);
    c2dbTable read;
    long result = 0;
    ASSERT_EQ(db.GetTableInfo(1, &read, result), 1);
    EXPECT_EQ(read.owner, 100);
    EXPECT_EQ(read.settings[1], 0);
    EXPECT_TRUE(Logged("TblLoadTable:Unable to read from file (whole post couldn't be read)"));
    // The file is no multiple of 196 bytes, so the create fails as a whole (-1) and appends
    // nothing.
    EXPECT_EQ(Create(2, 200), -1);
    EXPECT_TRUE(Logged("TblFileAddTableData: Corrupt file error"));
    EXPECT_EQ(FileBytes("c2table.db"), file);
}
