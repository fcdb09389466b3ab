#pragma once
// The demo casino's book: its players and their money, in the file
// database of the current folder ("c2user.db", db/dbconn.h), so that a
// casino started again still knows them. Passwords are kept as the file
// database keeps them: salted PBKDF2 hashes, never in the clear. A new
// player's account holds kStartMoney; the casino's tables book every round
// on it.
#include <cstring>
#include <string>

#include "basekit/foundation/formats/xmoney.h"
#include "db/dbconn.h"
#include "db/records/c2dbuser.h"

namespace fakecasino {

// The money of a new player's account.
inline xmoney StartMoney() { return xmoney(1000L); }

// What a registration gives of the new player.
struct Registration {
    std::string login;
    std::string password;
    std::string nickname;
    std::string country;
    int32_t picture = 0;  // of the brand's avatars, as seated players show
};

class Book {
public:
    enum class Registered { kDone, kTaken, kFailed };

    Book() { db_.Init(); }
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;
    ~Book() { db_.Exit(); }

    // The player of that name; 0 when there is none.
    unsigned long Find(const std::string& login) {
        unsigned long id = 0;
        long found = 0;
        std::string name = login;
        if (name.empty() || !db_.GetUserId(&name[0], id, found) || !found) return 0;
        return id;
    }

    Registered Register(const Registration& r) {
        if (r.login.empty() || r.password.empty() || r.login.size() >= sizeof(c2dbUser::userName) ||
            r.password.size() >= sizeof(c2dbUser::password))
            return Registered::kFailed;
        if (Find(r.login)) return Registered::kTaken;
        c2dbUser user;
        Copy(user.userName, r.login);
        Copy(user.password, r.password);  // the database stores its hash
        Copy(user.nickName, r.nickname);
        Copy(user.country, r.country);
        user.picture = r.picture;
        unsigned long unused = 0;
        char none[5][1] = {};
        long result = 0;
        if (!db_.CreateUser(&user, unused, none[0], none[1], none[2], none[3], none[4], nullptr, "", result))
            return Registered::kFailed;
        if (!result) return Registered::kTaken;
        const unsigned long id = Find(r.login);
        long stored = 0;
        if (!id || !db_.SetUserCash(id, StartMoney(), stored) || !stored) return Registered::kFailed;
        return Registered::kDone;
    }

    // The player's record when the name and password are his; false
    // otherwise.
    bool LogIn(const std::string& login, const std::string& password, c2dbUser& user) {
        std::string name = login, secret = password;
        if (name.empty() || secret.empty()) return false;
        unsigned long id = 0, second = 2;
        long found = 0;
        bool flag = false;
        std::string message, text1, text2;
        if (!db_.UserLogin(&name[0], &secret[0], nullptr, nullptr, nullptr, nullptr, 0, id, second, nullptr, nullptr,
                           nullptr, nullptr, nullptr, 0, text1, found, flag, message, text2, false) ||
            !found)
            return false;
        return Record(id, user);
    }

    bool Record(unsigned long id, c2dbUser& user) {
        long read = 0;
        return db_.GetUserInfo(id, &user, read, nullptr) && read;
    }
    // The player's money as booked; false when he is unknown.
    bool Cash(unsigned long id, xmoney& cash) {
        long read = 0;
        return db_.GetUserCash(id, cash, read) && read;
    }

    CDBConn& Database() { return db_; }

private:
    template <size_t N>
    static void Copy(char (&field)[N], const std::string& text) {
        std::memset(field, 0, N);
        std::memcpy(field, text.data(), text.size() < N - 1 ? text.size() : N - 1);
    }

    CDBConn db_;
};

}  // namespace fakecasino
