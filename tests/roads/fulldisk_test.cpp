// The fifth road: a full disk at the host's start. Release 1 installed as
// the installer leaves it (its server map, every module installed) on a
// tmpfs filled to its last byte, its log on a small tmpfs of its own: the
// host checks the installation with the casino's file map, cannot save
// what it would save and ends with the code of a start-up that failed,
// naming the full disk; every file of the installation is as it was, byte
// for byte, and no file is left that was not there. With room again the
// next start validates the installation and plays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/update/modstatusfile.h"
#include "tests/roads/road.h"
#include "tests/support/fulldisk.h"
#include "tests/support/releasefolder.h"

namespace {

using namespace roads;

// Every file below a folder: its path from there and its bytes.
using Files = std::map<std::string, std::string>;

// The room the files take on a tmpfs: whole pages, and one for each.
uint64_t RoomOf(const Files& files) {
    uint64_t bytes = 0;
    for (const auto& file : files) bytes += (file.second.size() / 4096 + 2) * 4096;
    return bytes;
}

class FullDiskRoad : public RoadTest {
protected:
    // The installed host, without a display (a start that fails ends with
    // its exit code then), run to its end; its exit code.
    int RunHost(const std::vector<std::string>& args) {
        std::vector<std::string> environment = Environment();
        for (const std::string& more : HostEnvironment()) environment.push_back(more);
        environment.push_back("DISPLAY");
        Program host(Dir() + "/casino", Dir() + "/casino/casino", args, environment, Dir() + "/casino.out");
        EXPECT_GT(host.Pid(), 0);
        int code = -1;
        EXPECT_TRUE(Until([&] { return (code = host.Ended()) != -1; })) << Installed("logs/log.txt");
        return code;
    }
    // The installation's log from the latest start of the host on.
    static std::string LatestStart() {
        const std::string log = Installed("logs/log.txt");
        const size_t start = log.rfind("Main: the casino host starts");
        return start == std::string::npos ? std::string() : log.substr(start);
    }
};

TEST_F(FullDiskRoad, AStartOnAFullDiskKeepsEveryFileWholeAndTheNextStartWithRoomValidates) {
    ASSERT_NO_FATAL_FAILURE(InstallRelease("r1"));
    fs::copy_file(ReleaseOf("mirror", "r1") + "/srvmap.lst", "casino/srvmap.lst", fs::copy_options::overwrite_existing);
    ModStatusTable installed;
    for (const char* module : {"Main", "Installer", "Lang_en", "Wheel", "Chromium"}) installed[module] = 1;
    ASSERT_TRUE(WriteModStatusFile("casino/modstatus.lst", installed));
    const Files before = testenv::FilesBelow("casino");
    ASSERT_GT(before.count("filemap.lst"), 0u);

    // The installation moves onto the full disk, which leaves room for
    // the next start once its filler is gone.
    fs::rename("casino", "installed");
    ASSERT_TRUE(fs::create_directory("casino"));
    const uint64_t size = RoomOf(before) + (32u << 20);
    fulldisk::OnAFullDisk(
        "casino", std::to_string(size / 1024) + "k",
        [] {
            fs::copy("installed", "casino", fs::copy_options::recursive);
            return fs::create_directory("casino/logs") && fulldisk::MountTmpfs("casino/logs", "size=4m");
        },
        [&] {
            EXPECT_EQ(RunHost({"--practice", "--autoplay", "1"}), 5) << LatestStart();
            std::string log = LatestStart();
            EXPECT_NE(log.find("Update: the file map came; the installed modules are checked"), std::string::npos)
                << log;
            EXPECT_NE(log.find("ERROR Startup: Practice play could not start: the disk is full."), std::string::npos)
                << log;
            Files after = testenv::FilesBelow("casino");
            after.erase("filler");
            for (auto file = after.begin(); file != after.end();) {
                file = file->first.rfind("logs/", 0) == 0 ? after.erase(file) : std::next(file);
            }
            for (const auto& file : before) {
                const auto found = after.find(file.first);
                if (found == after.end()) {
                    ADD_FAILURE() << file.first << " is gone";
                } else if (found->second != file.second) {
                    ADD_FAILURE() << file.first << " changed: " << file.second.size() << " bytes before, "
                                  << found->second.size() << " after";
                }
            }
            for (const auto& file : after) {
                if (before.count(file.first) == 0) {
                    ADD_FAILURE() << file.first << " was made (" << file.second.size() << " bytes)";
                }
            }

            // Room again: the next start checks the installation with its
            // lists, finds it whole and plays.
            ASSERT_TRUE(fs::remove("casino/filler"));
            EXPECT_EQ(RunHost({"--practice", "--autoplay", "1"}), 0) << LatestStart();
            log = LatestStart();
            EXPECT_NE(log.find("WaitingForFileValidation(): Validation successful"), std::string::npos) << log;
            for (const char* fault : {"Validation failed", "NormCRC string is invalid", "Could not ReadModuleList"}) {
                EXPECT_EQ(log.find(fault), std::string::npos) << fault << "\n" << log;
            }
            EXPECT_NE(log.find("Round 1: outcome"), std::string::npos) << log;
            // The parent cannot read the log on this child's disk.
            if (HasFailure()) std::printf("installation log:\n%s\n", Installed("logs/log.txt").c_str());
        },
        600000);
}

}  // namespace
