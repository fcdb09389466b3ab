/*
 * Builds user files of three older record layouts byte by byte, lets an ordinary database call
 * open them, and compares the converted file, the kept copy and the values read. The conversion is
 * triggered by the first access and not by a call of its own, so the tests put the file in place
 * before they use the connection. Other tests cut a file short, kill a conversion in a child
 * process, or offer bytes that fit an old record size but hold no valid users.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include "tests/db/dbtest.h"
#include "tests/support/syscallfault.h"

namespace {

// A record of an older layout, written at its own offsets: id, double cash,
// table id, user name, clear password, nick name, picture and region.
struct OldLayout {
    size_t size;
    // Offsets from the start of a record. The fields in front of the nick name sit at the same
    // offsets in the three layouts, so just these three vary.
    size_t nickName, picture, region;  // region 0: none
};
// In the first two layouts the three offsets differ by the same 108 bytes (1604 - 1496, 1704 -
// 1596, 1964 - 1856). The oldest layout ends at 1856, exactly where the region of the second one
// begins.
constexpr OldLayout kV27{2088, 1604, 1704, 1964};
constexpr OldLayout kV26{1984, 1496, 1596, 1856};
constexpr OldLayout kOldest{1856, 1496, 1596, 0};

Bytes OldRecord(const OldLayout& l, uint32_t id, double cash, const char* name) {
    // The zero fill ends the strings, which are copied below without their terminators. A name may
    // take at most 80 bytes, because the password starts at 101 and the name at 20.
    Bytes r(l.size, 0);
    std::memcpy(&r[0], &id, 4);
    std::memcpy(&r[8], &cash, 8);
    r[16] = 9;  // table id
    std::memcpy(&r[20], name, std::strlen(name));
    std::memcpy(&r[101], "pw", 2);
    std::memcpy(&r[l.nickName], "Nick", 4);
    r[l.picture] = 3;
    if (l.region) std::memcpy(&r[l.region], "North", 5);
    return r;
}

} // namespace

TEST_F(DbTest, OlderLayoutsAreReadAndConvertedWhole) {
    for (const OldLayout& l : {kV27, kV26, kOldest}) {
        for (int count : {1, 3}) {
            SCOPED_TRACE(std::to_string(l.size) + " bytes, " + std::to_string(count) + " users");
            Bytes file;
            for (int i = 0; i < count; ++i) {
                const Bytes r = OldRecord(l, 100 + i, 1234567.0 + i, ("user" + std::to_string(i)).c_str());
                file.insert(file.end(), r.begin(), r.end());
            }
            WriteBytes("c2user.db", file);
            // A copy left by the previous round would be kept, and the comparison with this
            // round's file would then fail.
            std::remove("c2user.db.old");

            c2dbUser user;
            long result = 0;
            // With three users the ids run from 100 to 102. Asking for the last one proves that
            // the records after the first were converted too.
            const uint32_t last = 100 + count - 1;
            ASSERT_EQ(db.GetUserInfo(last, &user, result, nullptr), 1);
            EXPECT_EQ(FileBytes("c2user.db.old"), file);  // the original stays beside it
            EXPECT_EQ(Amount(user.cash), std::to_string(1234567 + count - 1));  // not "1.23457e+06"
            EXPECT_TRUE(user.cash.IsValid());
            EXPECT_EQ(user.tableId, 9);
            EXPECT_STREQ(user.userName, ("user" + std::to_string(count - 1)).c_str());
            EXPECT_STREQ(user.nickName, "Nick");
            EXPECT_EQ(user.picture, 3);
            EXPECT_STREQ(user.region, l.region ? "North" : "");
            EXPECT_EQ(FileBytes("c2user.db").size(), 2104u * count);

            // A write to the converted file must change one record in place. The unchanged size,
            // the login with the old clear password and the last user's nick name show that
            // nothing is converted twice or shifted.
            EXPECT_EQ(db.SetUserCash(100, xmoney(5), result), 1);
            EXPECT_EQ(FileBytes("c2user.db").size(), 2104u * count);
            unsigned long id = 0;
            EXPECT_EQ(Login("user0", "pw", id), 1);
            EXPECT_EQ(id, 100u);
            EXPECT_EQ(db.GetUserInfo(last, &user, result, nullptr), 1);
            EXPECT_STREQ(user.nickName, "Nick");
        }
    }
}

TEST_F(DbTest, CurrentFileCutShortIsReadZeroFilledAndNotAppendedTo) {
    const unsigned long anna = AddUser("anna");
    const unsigned long bert = AddUser("bert");
    Bytes file = FileBytes("c2user.db");
    // The second record keeps its first 200 bytes. The user name at offset 32 is among them, and
    // the town, which lies behind the cut, reads as empty.
    file.resize(2104 + 200);  // bert's record ends inside his user name... and more
    WriteBytes("c2user.db", file);

    c2dbUser user;
    long result = 0;
    ASSERT_EQ(db.GetUserInfo(bert, &user, result, nullptr), 1);
    EXPECT_STREQ(user.userName, "bert");
    EXPECT_STREQ(user.town, "");
    EXPECT_TRUE(Logged("UsrLoadUserInfo:Unable to read from file (whole post couldn't be read)"));
    EXPECT_EQ(db.GetUserInfo(anna, &user, result, nullptr), 1);

    c2dbUser carl;
    std::strcpy(carl.userName, "carl");
    unsigned long unused = 0;
    // The file now has 2304 bytes, which is no multiple of 2104. A record appended there would not
    // start on a record boundary, so the call fails and the bytes stay.
    EXPECT_EQ(db.CreateUser(&carl, unused, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, result), 0);
    EXPECT_TRUE(Logged("UsrFileAddUserData: Corrupt file error"));
    EXPECT_EQ(FileBytes("c2user.db"), file);
}

// A conversion killed while it keeps the copy of the old file or writes
// the new one leaves the old file whole and no cut copy (which a later
// conversion would take for the kept one); the next open converts.
TEST_F(DbTest, AConversionKilledHalfWayLeavesTheOldFileAndNoCutCopy) {
    const Bytes old = OldRecord(kOldest, 100, 5.0, "anna");
    const struct {
        const char* step;
        // The byte count picks the write at which the child is killed: 1856 bytes for the copy of
        // the single old record, 2104 for the converted one.
        uint32_t bytes;
    } writes[] = {{"keeping the copy", static_cast<uint32_t>(kOldest.size)}, {"writing the new file", 2104}};
    for (const auto& write : writes) {
        SCOPED_TRACE(std::string("killed ") + write.step);
        WriteBytes("c2user.db", old);
        std::remove("c2user.db.old");
        const syscallfault::Ended ended =
            syscallfault::InChild({{SYS_write, 2, write.bytes, true}}, syscallfault::kKill, [&] {
                c2dbUser user;
                long result = 0;
                db.GetUserInfo(100, &user, result, nullptr);
            });
        EXPECT_TRUE(ended.killed);
        EXPECT_EQ(FileBytes("c2user.db"), old);
        const Bytes copy = FileBytes("c2user.db.old");
        // Both outcomes are allowed because the kill may come before or after the copy is
        // complete. A partial copy is not.
        EXPECT_TRUE(copy.empty() || copy == old) << copy.size() << " bytes kept";
        unsigned long id = 0;
        long result = 0;
        // The parent's connection opens the file the child left behind, and this open has to
        // finish both steps: one 2104-byte record and a whole copy.
        ASSERT_EQ(db.GetUserId(const_cast<char*>("anna"), id, result), 1);
        EXPECT_EQ(id, 100u);
        EXPECT_EQ(FileBytes("c2user.db").size(), 2104u);
        EXPECT_EQ(FileBytes("c2user.db.old"), old);
    }
}

TEST_F(DbTest, AnEarlierCopyOfTheOldFileIsNotOverwritten) {
    testenv::WriteFile("c2user.db.old", "earlier");
    WriteBytes("c2user.db", OldRecord(kOldest, 100, 5.0, "anna"));
    unsigned long id = 0;
    long result = 0;
    // The conversion goes ahead although a copy exists: the file grows from 1856 to 2104 bytes and
    // the seven bytes of the copy stay.
    ASSERT_EQ(db.GetUserId(const_cast<char*>("anna"), id, result), 1);
    EXPECT_EQ(id, 100u);
    EXPECT_EQ(FileBytes("c2user.db").size(), 2104u);
    EXPECT_EQ(testenv::ReadFile("c2user.db.old"), "earlier");
}

// The size of a file alone does not make it one of an older layout: bytes
// that are no users of that layout leave the file as it is, and every
// operation on it fails.
TEST_F(DbTest, FilesThatOnlyLookOldAreRefusedUntouched) {
    AddUser("anna");
    AddUser("bert");
    Bytes twoUsersCut = FileBytes("c2user.db");
    // Two current records take 4208 bytes. Cut to 3712 they have the size of two records of 1856
    // bytes, so the size alone cannot tell the layouts apart.
    twoUsersCut.resize(2 * 1856);  // two current users cut to 3712 bytes

    // The damage goes into the second record while the first stays valid, so a check that looked
    // at the first record alone would accept the file.
    auto legacy = [](const std::function<void(Bytes&)>& damage) {
        Bytes file = OldRecord(kOldest, 100, 5.0, "anna");
        const Bytes second = OldRecord(kOldest, 101, 7.0, "bert");
        file.insert(file.end(), second.begin(), second.end());
        damage(file);
        return file;
    };
    auto putCash = [](Bytes& f, double cash) { std::memcpy(&f[1856 + 8], &cash, 8); };
    // The fills cover whole fields: 81 bytes from offset 20 reach up to the password at 101, and
    // 21 bytes from there run to 121, so no zero ends the text within its field. The value 1e10 is
    // the smallest whole number with eleven digits.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"current file cut to 2 x 1856", twoUsersCut},
        {"second id 0", legacy([](Bytes& f) { std::memset(&f[1856], 0, 4); })},
        {"user name without end", legacy([](Bytes& f) { std::memset(&f[1856 + 20], 'x', 81); })},
        {"short password without end", legacy([](Bytes& f) { std::memset(&f[1856 + 101], 'x', 21); })},
        {"cash not a number", legacy([&](Bytes& f) { putCash(f, std::numeric_limits<double>::quiet_NaN()); })},
        {"cash of eleven digits", legacy([&](Bytes& f) { putCash(f, 1e10); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("c2user.db", c.file);
        unsigned long id = 0;
        long result = -1;
        xmoney cash;
        c2dbUser user;
        EXPECT_EQ(db.GetUserId(const_cast<char*>("anna"), id, result), 0);
        EXPECT_EQ(db.GetUserInfo(100, &user, result, nullptr), 0);
        EXPECT_EQ(db.SetUserCash(100, xmoney(1), result), 0);
        // The three refused calls leave result at its start value.
        EXPECT_EQ(result, -1);
        EXPECT_EQ(FileBytes("c2user.db"), c.file);
        // The records are judged before a copy is made, so a refused file leaves no copy behind.
        EXPECT_FALSE(std::ifstream("c2user.db.old").good());
        EXPECT_TRUE(Logged("UsrFileOpenDbFile: c2user.db is damaged: its size (3712 bytes) fits 1856-byte records, "
                           "but record "))
            << Log();
    }
}
