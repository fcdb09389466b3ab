// Several connections on the same files: no update is lost, and a write
// that the system refuses leaves the file as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "tests/db/dbtest.h"
#include "tests/support/fulldisk.h"

namespace {

// Runs body in a child process; answers its exit code.
template <typename Body>
int InChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A new connection's CreateUser of a user with only a name; its answer,
// with the result in result.
long CreateNamedUser(const char* name, long& result) {
    CDBConn conn;
    conn.Init();
    c2dbUser user;
    std::strcpy(user.userName, name);
    unsigned long unused = 0;
    return conn.CreateUser(&user, unused, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, result);
}

} // namespace

TEST_F(DbTest, TwoProcessesLoseNoCashUpdate) {
    const unsigned long id = AddUser("anna");
    platform::SetClock(nullptr);  // the waits for the file really wait
    const auto work = [id] {
        CDBConn conn;
        conn.Init();
        int failures = 0;
        for (int i = 0; i < 500; ++i) {
            long result = 0;
            if (!conn.IncUserCash(id, 0, 0, xmoney(1), 0, result, nullptr, nullptr, nullptr, "", false, false)) {
                ++failures;
            }
        }
        return failures;
    };
    const pid_t other = fork();
    if (other == 0) _exit(work());
    const int mine = work();
    int status = 0;
    waitpid(other, &status, 0);
    platform::SetClock(&clock);
    EXPECT_EQ(mine, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Amount(Cash(id)), "1000");
}

TEST_F(DbTest, RefusedWritesLeaveTheFilesAsTheyWere) {
    AddUser("anna");
    constexpr unsigned long limit = 4000;  // the second user record does not fit
    EXPECT_EQ(InChild([] {
                  signal(SIGXFSZ, SIG_IGN);
                  rlimit r{limit, limit};
                  setrlimit(RLIMIT_FSIZE, &r);
                  long result = -1;
                  const long created = CreateNamedUser("bert", result);
                  CDBConn conn;
                  conn.Init();
                  std::string blob(200, 'b');
                  long written = conn.WriteRaw(1, 0, const_cast<char*>("a"), 0, blob.data(), 200, result);
                  // The first raw entry fits; the one after it is cut short.
                  std::string big(4000, 'c');
                  written += conn.WriteRaw(1, 0, const_cast<char*>("a"), 1, big.data(), big.size(), result);
                  return created == 0 && written == 1 ? 0 : 1;
              }),
              0);
    EXPECT_EQ(FileBytes("c2user.db").size(), 2104u);
    EXPECT_EQ(FileBytes("c2dbraw.db").size(), 240u);
    EXPECT_TRUE(Logged("UsrFileAddUserData: Unable to write data"));
    EXPECT_TRUE(Logged("Unable to create user"));
    EXPECT_TRUE(Logged("WriteRaw: Unable to write all data"));
    unsigned long id = 0;
    long result = -1;
    EXPECT_EQ(db.GetUserId(const_cast<char*>("bert"), id, result), 1);
    EXPECT_EQ(result, 0);
}

// On a full disk the first user cannot be stored: the user file that the
// attempt opened (and so made) goes again, so that the next start finds no
// user file, as before the attempt.
TEST_F(DbTest, AFirstUserThatAFullDiskRefusesLeavesNoUserFile) {
    ASSERT_TRUE(std::filesystem::create_directory("disk"));
    fulldisk::OnAFullDisk(
        "disk", "64k", [] { return true; },
        [] {
            ASSERT_EQ(chdir("disk"), 0);
            long result = -1;
            EXPECT_EQ(CreateNamedUser("anna", result), 0);
            EXPECT_EQ(result, 0);
            EXPECT_FALSE(std::filesystem::exists("c2user.db"));
        });
}
