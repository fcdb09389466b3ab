// The third road: practice play of the demo game. Release 1 installed with
// every package, its host "casino" starts in practice mode: it creates the
// practice account, logs in, plays five rounds of the wheel by itself and
// ends; the account's money changed by exactly the rounds it logged. The
// next start logs in with the remembered account. A picture of the lobby is
// kept.
#include <gtest/gtest.h>

#include <string>

#include "tests/demo/played.h"
#include "tests/roads/road.h"

namespace {

using namespace roads;
using hosttest::kCreated;
using hosttest::kLoggedIn;
using hosttest::LastUser;
using hosttest::Played;
using hosttest::ReadPlayed;

class PracticeRoad : public RoadTest {
protected:
    // The host's exit code; its window's picture kept as its game starts.
    int Play(const std::string& rounds, const std::string& picture) {
        auto host = Start("casino", {"--autoplay", rounds});
        const size_t started = testenv::Count(Installed("logs/log.txt"), "GameExecuter.GameStarted");
        int code = -1;
        bool kept = false;
        EXPECT_TRUE(Until([&] {
            if (!kept && testenv::Count(Installed("logs/log.txt"), "GameExecuter.GameStarted") > started) {
                const std::string found =
                    Run("xdotool search --onlyvisible --pid " + std::to_string(host->Pid()));
                if (found.find("failed") != 0) {
                    Keep(found.substr(0, found.find('\n')), picture);
                    kept = true;
                }
            }
            return (code = host->Ended()) != -1;
        })) << host->Output();
        EXPECT_TRUE(kept) << picture;
        return code;
    }
    // The user's practice money in the installation's "c2user.db".
    static xmoney Cash(unsigned long user) { return hosttest::CashIn("casino", user); }
};

TEST_F(PracticeRoad, TheInstalledHostPlaysFiveRoundsOfTheWheelAndTheNextStartLogsIn) {
    ASSERT_NO_FATAL_FAILURE(InstallRelease("r1"));
    EXPECT_EQ(Play("5", "1-lobby"), 0) << Installed("logs/log.txt");
    std::string log = Installed("logs/log.txt");
    EXPECT_EQ(testenv::Count(log, kCreated), 1u) << log;
    EXPECT_EQ(testenv::Count(log, kLoggedIn), 1u) << log;
    EXPECT_NE(log.find("Started: game 31 runs at table 1"), std::string::npos) << log;
    const Played first = ReadPlayed(log);
    EXPECT_EQ(first.rounds, 5) << log;
    const unsigned long user = LastUser(log);
    ASSERT_NE(user, 0u);
    EXPECT_GT(first.before, xmoney(0));
    EXPECT_EQ(Cash(user), first.before + first.net);
    EXPECT_TRUE(fs::exists("casino/c2user.db"));
    EXPECT_TRUE(fs::exists("casino/c2table.db"));

    // The next start logs in with the remembered account.
    EXPECT_EQ(Play("1", "2-lobby-again"), 0) << Installed("logs/log.txt");
    log = Installed("logs/log.txt");
    EXPECT_EQ(testenv::Count(log, kCreated), 1u) << log;
    EXPECT_EQ(testenv::Count(log, kLoggedIn), 2u) << log;
    EXPECT_EQ(LastUser(log), user);
    const Played second = ReadPlayed(log);
    EXPECT_EQ(second.rounds, 1) << log;
    EXPECT_EQ(second.before, first.before + first.net);
    EXPECT_EQ(Cash(user), second.before + second.net);
}

}  // namespace
