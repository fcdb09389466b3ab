#include <gtest/gtest.h>

#include <cstring>

#include "tests/db/dbtest.h"

namespace {

// A record of an older layout, written at its own offsets: id, double cash,
// table id, user name, clear password, nick name, picture and region.
struct OldLayout {
    size_t size;
    size_t nickName, picture, region;  // region 0: none
};
constexpr OldLayout kV27{2088, 1604, 1704, 1964};
constexpr OldLayout kV26{1984, 1496, 1596, 1856};
constexpr OldLayout kOldest{1856, 1496, 1596, 0};

Bytes OldRecord(const OldLayout& l, uint32_t id, double cash, const char* name) {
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

            c2dbUser user;
            long result = 0;
            const uint32_t last = 100 + count - 1;
            ASSERT_EQ(db.GetUserInfo(last, &user, result, nullptr), 1);
            EXPECT_EQ(Amount(user.cash), std::to_string(1234567 + count - 1));  // not "1.23457e+06"
            EXPECT_TRUE(user.cash.IsValid());
            EXPECT_EQ(user.tableId, 9);
            EXPECT_STREQ(user.userName, ("user" + std::to_string(count - 1)).c_str());
            EXPECT_STREQ(user.nickName, "Nick");
            EXPECT_EQ(user.picture, 3);
            EXPECT_STREQ(user.region, l.region ? "North" : "");
            EXPECT_EQ(FileBytes("c2user.db").size(), 2104u * count);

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
    EXPECT_EQ(db.CreateUser(&carl, unused, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, result), 0);
    EXPECT_TRUE(Logged("UsrFileAddUserData: Corrupt file error"));
    EXPECT_EQ(FileBytes("c2user.db"), file);
}
