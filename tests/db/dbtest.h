/*
 * Drives a live connection through thin helpers that mostly fold a call's return value and its
 * result argument into one number, so that a test can compare a single value. Files are read and
 * written as raw bytes past the connection, and searches of the log tell which failure path ran.
 */
#pragma once
// Shared set-up of the database tests: a started connection in a private
// folder with logging on, and helpers for users and file bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/dbconn.h"
#include "tests/support/testenv.h"

using Bytes = std::vector<unsigned char>;

class DbTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        db.Init();
    }
    std::string Log() const { return testenv::ReadFile("logs/log.txt"); }
    // Searches the whole log for a substring, so a line written by an earlier step of the same
    // test also counts.
    bool Logged(const std::string& line) const { return Log().find(line) != std::string::npos; }
    static Bytes FileBytes(const std::string& name) {
        const std::string text = testenv::ReadFile(name);
        return Bytes(text.begin(), text.end());
    }
    static void WriteBytes(const std::string& name, const Bytes& bytes) {
        testenv::WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }

    // Creates a user with that name and password; answers the new id.
    unsigned long AddUser(const char* name, const char* password = "secret", const char* nick = "") {
        // The texts are copied without a length check and must fit the record's fields.
        c2dbUser user;
        std::strcpy(user.userName, name);
        std::strcpy(user.password, password);
        std::strcpy(user.nickName, nick);
        unsigned long unused = 0;
        // Starts at -1 so that a result the call leaves untouched fails the check below.
        long result = -1;
        EXPECT_EQ(db.CreateUser(&user, unused, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, result),
                  1);
        EXPECT_EQ(result, 1);
        return user.id;
    }
    // A call that fails as a whole gives -1, while a completed call that refuses the login gives
    // 0. The two stay distinguishable, and id is filled by the call.
    long Login(const char* name, const char* password, unsigned long& id) {
        unsigned long a = 0;
        std::string s1, s2, s3;
        long result = -1;
        bool flag = true;
        const long answer = db.UserLogin(const_cast<char*>(name), const_cast<char*>(password), nullptr, nullptr,
                                         nullptr, nullptr, 0, id, a, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                         s1, result, flag, s2, s3, false);
        EXPECT_FALSE(flag);
        return answer == 1 ? result : -1;
    }
    xmoney Cash(unsigned long id) {
        xmoney cash;
        long result = 0;
        EXPECT_EQ(db.GetUserCash(id, cash, result), 1);
        return cash;
    }
    long Inc(unsigned long id, const xmoney& amount) {
        long result = 0;
        // Answer and result are multiplied: 1 * 1 gives 1, and a 0 in either place gives 0.
        return db.IncUserCash(id, 0, 0, amount, 0, result, nullptr, nullptr, nullptr, "", false, false) * result;
    }
    long Dec(unsigned long id, const xmoney& amount) {
        long result = 0;
        return db.DecUserCash(id, 0, 0, amount, 0, result, nullptr, nullptr, nullptr, 0, "", false) * result;
    }

    CDBConn db;
};

inline std::string Amount(const xmoney& m) { return m.ToStringRemoveTrailingZerosAndDecimal(-1, -1, xmoney::ROUND_NONE); }
