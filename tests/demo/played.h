#pragma once
// What a host's log says of its play: the rounds of its last autoplay, the
// money before them, and the user of its last log-in; and the user's money
// in the working folder's "c2user.db" (the practice account's, or in the
// casino's folder its book).
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "db/dbconn.h"
#include "db/records/c2dbuser.h"
#include "tests/support/testenv.h"

namespace hosttest {

// A log-in and the practice account's creation in the host's log.
constexpr char kLoggedIn[] = "INFO Player.Login.Success: user ";
constexpr char kCreated[] = "CreateAccount(): creating the practice account";

// The rounds the log reports for its last game, and the practice money (or
// online the casino balance) it started with.
struct Played {
    int rounds = 0;
    xmoney net{0};  // won minus staked
    xmoney before{0};
};

inline Played ReadPlayed(const std::string& log) {
    Played played;
    std::string money = "practice money ";
    size_t at = log.rfind(money);
    const size_t online = log.rfind("casino balance ");
    if (online != std::string::npos && (at == std::string::npos || online > at)) {
        money = "casino balance ";
        at = online;
    }
    if (at != std::string::npos) played.before = xmoney(log.substr(at + money.size(), log.find('\n', at) -
                                                                                          at - money.size()).c_str());
    for (size_t line = log.find("Round ", at); line != std::string::npos; line = log.find("Round ", line + 1)) {
        const size_t stake = log.find("stake ", line), won = log.find("won ", line), end = log.find('\n', line);
        if (stake > end || won > end) continue;
        ++played.rounds;
        played.net += xmoney(log.substr(won + 4, end - won - 4).c_str());
        played.net -= xmoney(log.substr(stake + 6, log.find(',', stake) - stake - 6).c_str());
    }
    return played;
}

// The user of the last log-in in the log; 0 when none.
inline unsigned long LastUser(const std::string& log) {
    const size_t at = log.rfind(kLoggedIn);
    return at == std::string::npos ? 0 : std::stoul(log.substr(at + std::strlen(kLoggedIn)));
}

// The user's practice money in the working folder's "c2user.db"; -1 when
// it cannot be read.
inline xmoney Cash(unsigned long user) {
    CDBConn db;
    xmoney money(-1);
    long result = 0;
    if (!db.Init() || db.GetUserCash(user, money, result) != 1) return xmoney(-1);
    return money;
}

// The users of the working folder's "c2user.db", in their order.
inline std::vector<c2dbUser> StoredUsers() {
    const std::string bytes = testenv::ReadFile("c2user.db");
    std::vector<c2dbUser> users;
    for (size_t at = 0; at + c2dbUser::kSize <= bytes.size(); at += c2dbUser::kSize) {
        const auto* record = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        users.emplace_back();
        userrecord::Decode(record, userrecord::Layout::kCurrent, users.back());
    }
    return users;
}

// The user's money in the folder's "c2user.db".
inline xmoney CashIn(const std::string& folder, unsigned long user) {
    char back[4096];
    if (!getcwd(back, sizeof back) || chdir(folder.c_str()) != 0) return xmoney(-1);
    const xmoney money = Cash(user);
    return chdir(back) == 0 ? money : xmoney(-1);
}

}  // namespace hosttest
