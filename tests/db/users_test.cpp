/*
 * Checks the user side of the database: the bytes of a 2104-byte record, lookups, logins with
 * hashed passwords, and movements of cash and jackpot. Many calls report on two levels: the return
 * value says whether the operation could be carried out, and result says whether it was granted,
 * so a refusal can be 1 with result 0. Tests that expect a refusal compare the file's bytes or the
 * balances before and after. Amounts are compared as text or as decimal values, without floating
 * point.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "db/password.h"
#include "db/records/c2dbuser.h"
#include "tests/db/dbtest.h"

TEST_F(DbTest, CashIsStoredInItsMemoryFormAtOffsetFour) {
    const unsigned long id = AddUser("anna");
    long result = 0;
    ASSERT_EQ(db.SetUserCash(id, xmoney("12.5"), result), 1);
    const Bytes file = FileBytes("c2user.db");
    ASSERT_EQ(file.size(), 2104u);
    // The 22 bytes from offset 4 hold one digit per byte: for 12.5 the tens are in byte 8, the
    // units in byte 9 and the first decimal in byte 10.
    Bytes cash(22, 0);
    cash[8] = 1;
    cash[9] = 2;
    cash[10] = 5;
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 26), cash);
    // The id is put together from four bytes, low byte first.
    EXPECT_EQ(file[0] | file[1] << 8 | file[2] << 16 | file[3] << 24, static_cast<int>(id));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[32])), "anna");
}

// A new practice account's record carries the mark that its start money is
// still to come in its "extra" field (offset 2097); the start money is
// stored in the write that takes the mark away, and only to a user with it.
TEST_F(DbTest, TheStartMoneyIsStoredOnceWithItsMarkTakenAwayInTheSameRecord) {
    c2dbUser record;
    std::strcpy(record.userName, "anna");
    std::strcpy(record.password, "secret");
    // The mark is set before CreateUser, so it is stored together with the new record.
    userrecord::SetStartCashOwed(record, true);
    unsigned long unused = 0;
    long result = 0;
    ASSERT_EQ(db.CreateUser(&record, unused, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, result), 1);
    const unsigned long anna = record.id;
    const unsigned long bert = AddUser("bert");
    Bytes file = FileBytes("c2user.db");
    ASSERT_EQ(file.size(), 2 * 2104u);
    EXPECT_EQ(Bytes(file.begin() + 2097, file.begin() + 2104), (Bytes{'o', 'w', 'e', 'd', 0, 0, 0}));
    // The second user was made without the mark, so the seven bytes at the end of that record are
    // zero.
    EXPECT_EQ(Bytes(file.begin() + 2104 + 2097, file.end()), Bytes(7, 0));

    ASSERT_EQ(db.GiveStartCash(anna, xmoney("1000"), result), 1);
    EXPECT_EQ(result, 1);
    // Read again after the payment: the loop below compares with this state, in which the mark is
    // gone and the money is stored.
    file = FileBytes("c2user.db");
    ASSERT_EQ(file.size(), 2 * 2104u);
    EXPECT_EQ(Bytes(file.begin() + 2097, file.begin() + 2104), Bytes(7, 0));
    EXPECT_EQ(Cash(anna), xmoney(1000));

    // Never twice, and never to a user without the mark.
    for (const unsigned long id : {anna, bert}) {
        result = -1;
        EXPECT_EQ(db.GiveStartCash(id, xmoney("1000"), result), 1);
        // Being owed nothing is a completed call with result 0. An unknown id, tried last, makes
        // the call itself fail.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(FileBytes("c2user.db"), file);
    }
    EXPECT_TRUE(Logged("GiveStartCash: User " + std::to_string(bert) + " is owed no start money"));
    EXPECT_EQ(db.GiveStartCash(99999999, xmoney("1000"), result), 0);
}

TEST_F(DbTest, MissingFileIsCreatedAndUnknownNamesAreRefused) {
    unsigned long id = 0;
    long result = -1;
    // An unknown name is an ordinary answer: the call returns 1 and result is 0. A null name,
    // further down, is a failed call and returns 0.
    EXPECT_EQ(db.GetUserId(const_cast<char*>("nobody"), id, result), 1);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Logged("db.dbconnfile - ERROR User not found"));
    EXPECT_EQ(testenv::ReadFile("c2user.db"), "");
    EXPECT_EQ(db.GetUserId(nullptr, id, result), 0);
    EXPECT_TRUE(Logged("GetUserId: No user name specified"));
}

TEST_F(DbTest, UsersAreFoundByNameAndNickName) {
    const unsigned long anna = AddUser("anna", "pw", "Annie");
    const unsigned long bert = AddUser("bert", "pw", "Bertie");
    EXPECT_NE(anna, bert);
    EXPECT_GE(anna, 1u);
    unsigned long id = 0;
    long result = 0;
    EXPECT_EQ(db.GetUserId(const_cast<char*>("bert"), id, result), 1);
    EXPECT_EQ(id, bert);
    EXPECT_EQ(db.GetUserIdNick(const_cast<char*>("Annie"), id, result), 1);
    EXPECT_EQ(id, anna);
    EXPECT_EQ(db.GetUserIdNick(const_cast<char*>("annie"), id, result), 1);  // case counts
    EXPECT_EQ(result, 0);

    c2dbUser copy;
    EXPECT_EQ(db.GetUserInfo(bert, &copy, result, nullptr), 1);
    EXPECT_STREQ(copy.nickName, "Bertie");
    // A lookup by id fails when the id is unknown, unlike the lookup by name, which returns 1 with
    // result 0.
    EXPECT_EQ(db.GetUserInfo(99999999, &copy, result, nullptr), 0);
    EXPECT_TRUE(Logged("GetUserInfo:Unable to find the user specified id=99999999"));
    EXPECT_EQ(db.GetUserInfo(bert, nullptr, result, nullptr), 0);
}

TEST_F(DbTest, DuplicateNameLeavesTheFileUnchanged) {
    AddUser("anna");
    const Bytes before = FileBytes("c2user.db");
    c2dbUser user;
    std::strcpy(user.userName, "anna");
    unsigned long unused = 0;
    long result = -1;
    EXPECT_EQ(db.CreateUser(&user, unused, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, result), 1);
    // The name clash shows up in result alone, so a caller who looked just at the return value
    // would take the user for created.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Logged("Username is already used by another user"));
    EXPECT_EQ(FileBytes("c2user.db"), before);
}

TEST_F(DbTest, LoginChecksTheHashedPassword) {
    const unsigned long anna = AddUser("anna", "open sesame");
    c2dbUser stored;
    long result = 0;
    ASSERT_EQ(db.GetUserInfo(anna, &stored, result, nullptr), 1);
    // rfind with position 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(std::string(stored.password).rfind("$pbkdf2-sha256$", 0), 0u);
    EXPECT_EQ(testenv::ReadFile("c2user.db").find("open sesame"), std::string::npos);

    unsigned long id = 0;
    EXPECT_EQ(Login("anna", "open sesame", id), 1);
    EXPECT_EQ(id, anna);
    // One letter short of the password. A wrong password and an unknown user give the same 0.
    EXPECT_EQ(Login("anna", "open sesam", id), 0);
    EXPECT_TRUE(Logged("Incorrect password specified"));
    EXPECT_EQ(Login("nobody", "x", id), 0);
    // The shorter text is also the beginning of the right password, so one search covers both.
    EXPECT_EQ(Log().find("open sesam"), std::string::npos);  // no password in the log
}

TEST_F(DbTest, ClearPasswordOfAnOldRecordIsRehashedAtItsFirstLogin) {
    c2dbUser legacy;
    legacy.id = 7;
    std::strcpy(legacy.userName, "old");
    std::strcpy(legacy.password, "plain");
    Bytes record(2104);
    // The record is encoded and written directly, because CreateUser would store a hash in place
    // of the clear password.
    userrecord::Encode(legacy, record.data());
    WriteBytes("c2user.db", record);

    unsigned long id = 0;
    EXPECT_EQ(Login("old", "wrong", id), 0);
    // A failed login must leave the clear password in the file; the change comes with the first
    // successful one.
    EXPECT_NE(testenv::ReadFile("c2user.db").find("plain"), std::string::npos);
    EXPECT_EQ(Login("old", "plain", id), 1);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(testenv::ReadFile("c2user.db").find("plain"), std::string::npos);
    // The second login runs against the new hash and shows that it was made from the right
    // password.
    EXPECT_EQ(Login("old", "plain", id), 1);
}

TEST(PasswordTest, StoredFormAndDamagedHashes) {
    const std::string stored = db::password::Hash("pw");
    // The stored form may take at most 128 characters.
    EXPECT_LE(stored.size(), 128u);
    EXPECT_TRUE(db::password::IsHash(stored));
    EXPECT_NE(db::password::Hash("pw"), stored);  // salted
    EXPECT_TRUE(db::password::Matches(stored, "pw"));
    EXPECT_FALSE(db::password::Matches(stored, "pW"));
    // The marker chooses the check: a damaged hash matches nothing, not even itself.
    for (const std::string& bad : {std::string("$pbkdf2-sha256$0$AAAA$AAAA"), std::string("$pbkdf2-sha256$99999999999$a$b"),
                                  stored.substr(0, stored.size() - 4), std::string("$pbkdf2-sha256$")}) {
        EXPECT_FALSE(db::password::IsHash(bad)) << bad;
        // Each text is offered as its own password. If a damaged hash were compared as clear text,
        // whoever knew the stored text could log in with it.
        EXPECT_FALSE(db::password::Matches(bad, bad)) << bad;
    }
    // Text without the marker is compared as it stands, which keeps old records with clear
    // passwords usable.
    EXPECT_TRUE(db::password::Matches("clear", "clear"));
    EXPECT_FALSE(db::password::Matches("clear", "clea"));
}

TEST_F(DbTest, UpdateKeepsAStoredHashAndRefusesCashChanges) {
    const unsigned long anna = AddUser("anna", "first");
    AddUser("bert");
    c2dbUser record;
    long result = 0;
    ASSERT_EQ(db.GetUserInfo(anna, &record, result, nullptr), 1);
    std::strcpy(record.town, "Graz");
    // The record comes from GetUserInfo, so its password field already holds the hash. Hashing
    // that again would lock the user out, which the login below would show.
    EXPECT_EQ(db.UpdateUserInfo(anna, &record, nullptr, nullptr, nullptr, false, result), 1);
    EXPECT_EQ(result, 1);
    unsigned long id = 0;
    EXPECT_EQ(Login("anna", "first", id), 1);  // the hash was kept, not hashed again

    std::strcpy(record.password, "second");
    EXPECT_EQ(db.UpdateUserInfo(anna, &record, nullptr, nullptr, nullptr, false, result), 1);
    EXPECT_EQ(Login("anna", "second", id), 1);

    c2dbUser changed = record;
    // Cash may not be changed through this call: an amount that differs from the stored one makes
    // the whole update fail.
    changed.cash = xmoney(5);
    EXPECT_EQ(db.UpdateUserInfo(anna, &changed, nullptr, nullptr, nullptr, false, result), 0);
    EXPECT_TRUE(Logged("UpdateUserInfo:Cash amount do not match existing database value, userid ="));
    std::strcpy(changed.userName, "bert");
    // The cash is set back so that the taken name is what stops this update. That refusal is 1
    // with result 0, while the cash mismatch gave 0.
    changed.cash = record.cash;
    EXPECT_EQ(db.UpdateUserInfo(anna, &changed, nullptr, nullptr, nullptr, false, result), 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(db.UpdateUserInfo(anna + 1, &record, nullptr, nullptr, nullptr, false, result), 0);
    EXPECT_TRUE(Logged("UpdateUserInfo:The userid in the structure is not the same specified to the function"));
    c2dbUser check;
    // After the refused updates the record still has the earlier town and its own name.
    db.GetUserInfo(anna, &check, result, nullptr);
    EXPECT_STREQ(check.town, "Graz");
    EXPECT_STREQ(check.userName, "anna");
}

TEST_F(DbTest, CashMoves) {
    const unsigned long id = AddUser("anna");
    EXPECT_EQ(Amount(Cash(id)), "0");
    EXPECT_EQ(Inc(id, xmoney("10.25")), 1);
    // One hundredth more than the balance is refused, while exactly the balance is allowed and
    // leaves 0.
    EXPECT_EQ(Dec(id, xmoney("10.26")), 0);
    EXPECT_TRUE(Logged("DecUserCash:Not enough money to decrease cashamount"));
    EXPECT_EQ(Amount(Cash(id)), "10.25");
    EXPECT_EQ(Dec(id, xmoney("10.25")), 1);
    EXPECT_EQ(Amount(Cash(id)), "0");
    long result = 0;
    // The balance is 0, so the decrease of 3 alone could not be paid. Both amounts count together:
    // 0 - 3 + 5 = 2.
    EXPECT_EQ(db.DecIncUserCash(id, 0, 0, 0, xmoney(3), 0, xmoney(5), 0, 0, nullptr, nullptr, nullptr, nullptr,
                                result, "", false),
              1);
    EXPECT_EQ(Amount(Cash(id)), "2");
    // Here 2 - 5 + 2 would be -1, so neither half is carried out.
    EXPECT_EQ(db.DecIncUserCash(id, 0, 0, 0, xmoney(5), 0, xmoney(2), 0, 0, nullptr, nullptr, nullptr, nullptr,
                                result, "", false),
              0);
    EXPECT_EQ(Amount(Cash(id)), "2");
    xmoney cash;
    EXPECT_EQ(db.GetUserCash(id + 1, cash, result), 0);
}

TEST_F(DbTest, JackpotFeedsAndPays) {
    const unsigned long id = AddUser("anna");
    Inc(id, xmoney(1000));
    xmoney jackpot, paid;
    EXPECT_EQ(db.JPIncrease(id, 0, 0, 0, 0, xmoney(100), nullptr, nullptr, nullptr, 1, nullptr, false, false), 1);
    db.JPGetAmount(0, jackpot);
    // The pot starts at 5000 and gets a tenth of the stake: 5000 + 10. The full stake of 100 is
    // taken from the user, 1000 - 100 = 900.
    EXPECT_EQ(Amount(jackpot), "5010");
    EXPECT_EQ(Amount(Cash(id)), "900");
    // A failed debit keeps the increase.
    EXPECT_EQ(db.JPIncrease(id, 0, 0, 0, 0, xmoney(5000), nullptr, nullptr, nullptr, 1, nullptr, false, false), 0);
    db.JPGetAmount(0, jackpot);
    // The stake of 5000 was more than the 900 in cash, yet its tenth was added: 5010 + 500.
    EXPECT_EQ(Amount(jackpot), "5510");

    EXPECT_EQ(db.JPDecrease(id, 0, 0, 0, 0, xmoney(10), paid, nullptr, nullptr, nullptr, "", false, false), 1);
    EXPECT_EQ(Amount(paid), "10");
    // An amount of 0 asks for the whole pot. It holds 5510 - 10 = 5500 at this point.
    EXPECT_EQ(db.JPDecrease(id, 0, 0, 0, 0, xmoney(0), paid, nullptr, nullptr, nullptr, "", false, false), 1);
    EXPECT_EQ(Amount(paid), "5500");
    db.JPGetAmount(0, jackpot);
    // A pot that has been emptied starts again at 5000. The user has 900 + 10 + 5500 = 6410.
    EXPECT_EQ(Amount(jackpot), "5000");
    EXPECT_EQ(Amount(Cash(id)), "6410");
    // A failed credit puts the win back.
    EXPECT_EQ(db.JPDecrease(id + 1, 0, 0, 0, 0, xmoney(7), paid, nullptr, nullptr, nullptr, "", false, false), 0);
    // No user has the next id, so the credit fails, the paid amount is 0 and the 7 is back in the
    // pot.
    EXPECT_EQ(Amount(paid), "0");
    db.JPGetAmount(0, jackpot);
    EXPECT_EQ(Amount(jackpot), "5000");
}

TEST_F(DbTest, NothingWithoutInit) {
    // The started connection creates the user, so the lookup below fails because of the missing
    // Init and not for want of a record.
    AddUser("anna");
    CDBConn idle;
    unsigned long id = 0;
    long result = -1;
    xmoney cash;
    c2dbTable table;
    CGameLink link;
    EXPECT_EQ(idle.GetUserId(const_cast<char*>("anna"), id, result), 0);
    EXPECT_EQ(idle.GetUserCash(1, cash, result), 0);
    EXPECT_EQ(idle.CreateTable(&table, 0, link, result), 0);
    EXPECT_EQ(idle.GetTableInfo(1, &table, result), 0);
    // The refused calls do not touch result, and the log shows that no search for the name took
    // place.
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(Logged("User not found"));
    EXPECT_EQ(idle.Exit(), 1);
    EXPECT_EQ(idle.GetLastDBError(), nullptr);
}

// An invalid amount, stored or handed in, moves no money: the operation
// fails and the record keeps its bytes.
TEST_F(DbTest, InvalidAmountsMoveNoMoney) {
    const unsigned long id = AddUser("anna");
    ASSERT_EQ(Inc(id, xmoney(50)), 1);
    // Text that is no number makes an amount that IsValid rejects; it is not read as 0.
    const xmoney invalid("ten");
    ASSERT_FALSE(invalid.IsValid());
    long result = 0;
    xmoney jackpot, paid;
    auto decInc = [&](const xmoney& decrease, const xmoney& increase) {
        long r = 0;
        return db.DecIncUserCash(id, 0, 0, 0, decrease, 0, increase, 0, 0, nullptr, nullptr, nullptr, nullptr, r, "",
                                 false) *
               r;
    };
    auto jpIncrease = [&](const xmoney& stake) {
        return db.JPIncrease(id, 0, 0, 0, 0, stake, nullptr, nullptr, nullptr, 1, nullptr, false, false);
    };
    auto jpDecrease = [&](const xmoney& amount) {
        // Starts at 1 so that the 0 expected after a failure must have been written by the call.
        paid = xmoney(1);
        return db.JPDecrease(id, 0, 0, 0, 0, amount, paid, nullptr, nullptr, nullptr, "", false, false);
    };

    const Bytes before = FileBytes("c2user.db");
    EXPECT_EQ(Inc(id, invalid), 0);
    EXPECT_EQ(Dec(id, invalid), 0);
    EXPECT_EQ(decInc(invalid, xmoney(1)), 0);
    EXPECT_EQ(decInc(xmoney(1), invalid), 0);
    EXPECT_EQ(db.SetUserCash(id, invalid, result), 0);
    EXPECT_EQ(jpIncrease(invalid), 0);
    EXPECT_EQ(jpDecrease(invalid), 0);
    EXPECT_EQ(Amount(paid), "0");
    db.JPGetAmount(0, jackpot);
    EXPECT_TRUE(jackpot.IsValid());
    // The refused stake added nothing to the pot, and the refused win took nothing out.
    EXPECT_EQ(Amount(jackpot), "5000");
    EXPECT_EQ(FileBytes("c2user.db"), before);
    EXPECT_TRUE(Logged("IncUserCash: Invalid amount for user "));
    EXPECT_TRUE(Logged("CDBConn::JPIncrease: Invalid stake for user "));

    // A cash field with a digit above 9 reads as invalid: nothing is added
    // to it or taken from it, and nothing overwrites it.
    Bytes damaged = before;
    // Cash starts at offset 4 and its byte 9 is the units digit. For a balance of 50 that digit is
    // 0, and it becomes 10.
    damaged[4 + 9] = 10;
    WriteBytes("c2user.db", damaged);
    EXPECT_EQ(Inc(id, xmoney(1)), 0);
    EXPECT_EQ(Dec(id, xmoney(1)), 0);
    EXPECT_EQ(decInc(xmoney(1), xmoney(2)), 0);
    EXPECT_EQ(jpDecrease(xmoney(10)), 0);
    EXPECT_EQ(Amount(paid), "0");
    db.JPGetAmount(0, jackpot);
    EXPECT_EQ(Amount(jackpot), "5000");  // the win went back
    // The damaged field is neither repaired nor replaced by 0, so what was stored can still be
    // inspected.
    EXPECT_EQ(FileBytes("c2user.db"), damaged);
    EXPECT_TRUE(Logged("DecUserCash: The stored cash amount of user " + std::to_string(id) + " is invalid"));
}
