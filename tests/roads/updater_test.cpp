// The second road, its updater's part: release 1 installed and its lobby
// host running, fakecasino publishes release 2. Release 2's host reaches the
// installation as the mirror's delta patch (BSDIFF40, made by bsdiff)
// applied to the installed host under its pending name, as the host's
// update step leaves it; the updater waits until the player has left the
// lobby host, replaces the file, and the new host runs. A release 2 whose
// host cannot start gets the previous files back and the previous host runs
// again.
#include <gtest/gtest.h>

#include <string>

#include "basekit/foundation/files/fileutil.h"
#include "common/update/unpackfile.h"
#include "lobbykit/business/bdownload.h"
#include "tests/roads/road.h"
#include "wirekit/sockets/socketticker.h"
#include "wirekit/sockets/sslsocket.h"

namespace {

using namespace roads;

class UpdaterRoad : public RoadTest {
protected:
    void SetUp() override {
        RoadTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        SSLSocket::SetDefaultCAVerifyFile("");  // SSL_CERT_FILE: the demo authority
        InstallRelease("r1");
    }

    // Fetches one file of the release's server map from the mirror into the
    // installation's "download" folder, as the download engine does: the
    // delta patch from the installed file when the map has one, else the
    // packed file; then unpacks it under the pending name. The pending
    // file's contents, "" when anything failed.
    std::string FetchPending(const std::string& release, const std::string& name) {
        CFVModuleHandler map;
        EXPECT_TRUE(ReadModuleList(Dir() + "/" + ReleaseOf("mirror", release) + "/srvmap.lst", map));
        EXPECT_EQ(map.FindModule("Main"), 1);
        EXPECT_EQ(map.FindFile(name.c_str()), 1) << name;
        SFVersionDownloadItem item;
        item.SetNormalFileName(name.c_str());
        item.SetPackedFileName(map.NormalFile_GetPackedName());
        item.packedCRC = static_cast<long>(map.NormalFile_GetPackedCRC());
        item.packedSize = static_cast<long>(map.NormalFile_GetPackedFileSize());
        item.normalCRC = static_cast<long>(map.NormalFile_GetNormalCRC());
        item.normalSize = static_cast<long>(map.NormalFile_GetNormalFileSize());
        // In the installation's folder, as the host works.
        std::string folder = Dir() + "/casino";
        EXPECT_EQ(chdir(folder.c_str()), 0);
        unsigned long installedCrc = 0;
        EXPECT_TRUE(xCalcFileCrc(name.c_str(), installedCrc));
        int patched = 0;
        map.FindDeltaPatch(name.c_str(), installedCrc, &item, patched);
        if (patched) ++patches_;

        BDownLoad engine(&map);
        EXPECT_EQ(engine.AddDownloadItem(&item), 1);
        for (int step = 0; step < 200000 && engine.IsBusy(); ++step) {
            engine.Ticker();
            SocketTicker(5);
            clock.Advance(5);
        }
        EXPECT_FALSE(engine.IsBusy());
        EXPECT_EQ(engine.GetErrorCode(), 0);
        std::string packed = item.GetDestinationPackedFileName();
        std::string pending = name + "_";
        const bool unpacked = Callback_UnpackFile(&folder[0], &folder[0], &packed[0], pending, name.c_str()) == 1;
        EXPECT_EQ(chdir(Dir().c_str()), 0);
        EXPECT_TRUE(unpacked) << packed;
        return unpacked ? Installed(pending) : "";
    }

    // The updater as the host starts it when it ends for an update: it
    // waits while the host runs, until the player leaves the lobby host
    // (lobbyHost: its process) or the stand-in is asked to end; its box is
    // confirmed.
    void Update(pid_t lobbyHost = 0) {
        const size_t ended = testenv::Count(Installed("casino.log"), " ends");
        auto updater = Start("patchrun", {"updateconf=restart=1,restart_app=casino.exe"});
        ASSERT_TRUE(Until([] {
            return testenv::ReadFile("patchrun.out").find("Waiting for the client") != std::string::npos;
        })) << testenv::ReadFile("patchrun.out");
        if (lobbyHost) {
            ASSERT_NO_FATAL_FAILURE(LeaveHost(lobbyHost, "lobby-" + std::to_string(updates_ + 1)));
        } else {
            testenv::WriteFile("casino/casino.stop", "");
            ASSERT_TRUE(Until([&] { return testenv::Count(Installed("casino.log"), " ends") > ended; }));
            fs::remove("casino/casino.stop");  // before the updater's 2 s are over
        }
        const size_t runs = testenv::Count(Installed("casino.log"), " runs ");
        const size_t failed = testenv::Count(Installed("casino.log"), " cannot start ");
        ASSERT_NO_FATAL_FAILURE(ConfirmRestart("patchrun.out", "updater-" + std::to_string(++updates_), [&] {
            const std::string log = Installed("casino.log");
            return testenv::Count(log, " runs ") > runs || testenv::Count(log, " cannot start ") > failed;
        }));
        int code = -1;
        ASSERT_TRUE(Until([&] { return (code = updater->Ended()) != -1; })) << testenv::ReadFile("patchrun.out");
        EXPECT_EQ(code, 1);
    }
    static size_t Runs(const std::string& release) {
        return testenv::Count(Installed("casino.log"), "casino: release " + release + " runs");
    }

    int patches_ = 0;
    int updates_ = 0;
};

TEST_F(UpdaterRoad, ReleaseTwoComesAsADeltaPatchAndABrokenHostIsRolledBack) {
    // Release 1's lobby host runs.
    auto host = Start("casino");
    ASSERT_TRUE(Until([] { return LatestHost() != 0; })) << testenv::ReadFile("casino.out");
    EXPECT_EQ(LatestHost(), host->Pid());

    // Release 2: the host's delta patch makes release 2's host.
    Publish("r2");
    const std::string release2 = FetchPending("r2", "casino");
    EXPECT_EQ(patches_, 1);
    EXPECT_TRUE(!release2.empty() && release2 == testenv::ReadFile(std::string(ROADS_STANDIN) + "/r2/casinohost"));
    ASSERT_NO_FATAL_FAILURE(Update(host->Pid()));
    int code = -1;
    EXPECT_TRUE(Until([&] { return (code = host->Ended()) != -1; }));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(Installed("casino") == release2);
    EXPECT_FALSE(fs::exists("casino/casino_"));
    // The new host holds the client's mutex: the previous file goes.
    ASSERT_TRUE(Until([] { return Runs("2") == 1; })) << testenv::ReadFile("patchrun.out");
    ASSERT_TRUE(Until([] { return !fs::exists("casino/casino.prev"); })) << testenv::ReadFile("patchrun.out");
    EXPECT_NE(testenv::ReadFile("patchrun.out").find("The updated casino.exe runs; the previous files are removed"),
              std::string::npos)
        << testenv::ReadFile("patchrun.out");

    // A release whose host ends at once: the previous files come back and
    // the previous host runs again.
    Publish("r2b");
    EXPECT_FALSE(FetchPending("r2b", "casino").empty());
    EXPECT_EQ(patches_, 1);  // release 2b ships its host whole
    ASSERT_NO_FATAL_FAILURE(Update());
    ASSERT_TRUE(Until([] { return Runs("2") == 2; })) << testenv::ReadFile("patchrun.out");
    const std::string log = Installed("casino.log");
    EXPECT_NE(log.find("casino: release 2 cannot start [updateconf=restart=1,restart_app=casino.exe]"),
              std::string::npos)
        << log;
    EXPECT_NE(testenv::ReadFile("patchrun.out").find("the previous files go back"), std::string::npos)
        << testenv::ReadFile("patchrun.out");
    EXPECT_TRUE(Installed("casino") == release2);
    EXPECT_FALSE(fs::exists("casino/casino.prev"));
    testenv::WriteFile("casino/casino.stop", "");
    ASSERT_TRUE(Until([] { return testenv::Count(Installed("casino.log"), " ends") == 2; })) << log;
}

}  // namespace
