#pragma once
// The demo casino of the wheel's tests: its users with their cash in the
// file database, the record of a practice table, the resource files and
// the pictures drawn at build time copied into the working folder, and the
// client tables started on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/dbconn.h"
#include "demo/games/wheel/wheelclient.h"
#include "demo/games/wheel/wheelrules.h"
#include "tests/common/testtable.h"
#include "wirekit/comm/commremote.h"

namespace wheeltest {

namespace fs = std::filesystem;
using wheel::WheelClient;

constexpr long kTable = 77;
inline const xmoney kStartCash(1000);

// Users, the table's record and the resource files of a practice table.
struct Casino {
    // Fails the test (fatally) when the casino cannot be set up.
    void Open() {
        fs::create_directories("xrs");
        for (const char* file : {"demo/brand/xrs/game_common_message.xrs", "demo/brand/xrs/config_common_main.xrs",
                                 "demo/brand/xrs/config_currency_format.xrs", "demo/games/wheel/xrs/wheel.xrs",
                                 "demo/games/wheel/xrs/wheel_options.xrs"})
            fs::copy_file(std::string(CASINO_SOURCE_DIR) + "/" + file,
                          std::string("xrs/") + fs::path(file).filename().string(),
                          fs::copy_options::overwrite_existing);
        // The pictures drawn at build time.
        fs::create_directories("pictures");
        for (const char* file : {"wheelpockets.tga", "wheelspin.tga", "avatars.tga", "wheeloptions.tga"})
            fs::copy_file(std::string(CASINO_DEMO_PICTURES) + "/" + file, std::string("pictures/") + file,
                          fs::copy_options::overwrite_existing);
        db.Init();
        for (const char* name : {"anna", "bert", "cyd"}) {
            const unsigned long id = AddUser(db, name, name);
            ASSERT_NE(id, 0u);
            long result = 0;
            ASSERT_EQ(db.SetUserCash(id, kStartCash, result), 1);
            ids.push_back(static_cast<long>(id));
        }
        ASSERT_TRUE(wheel::CreatePracticeTable(db, kTable, static_cast<unsigned long>(ids[0])));
    }
    xmoney Cash(long player) {
        xmoney cash;
        long result = 0;
        EXPECT_EQ(db.GetUserCash(static_cast<unsigned long>(player), cash, result), 1);
        return cash;
    }
    // What the player's results of the wheel add up to.
    static xmoney Booked(const WheelClient& client) {
        xmoney sum = kStartCash;
        for (const WheelClient::Result& r : client.GetResults()) {
            sum += r.won;
            sum -= r.stake;
        }
        return sum;
    }
    CDBConn db;
    std::vector<long> ids;
};

inline std::unique_ptr<WheelClient> StartClient(long player, const char* name, long botColour, long flags = 0,
                                                CCommRemoteClient* comm = nullptr, long table = kTable) {
    auto client = std::make_unique<WheelClient>();
    if (botColour >= 0) {
        client->SetBotMode(1);
        client->SetBotParams(10, 10, botColour, -1);
    }
    TGameParameters parameters;
    parameters.playerId = player;
    parameters.tableLink = wheel::TableLink(table);
    parameters.userName = name;
    parameters.commObj = comm;
    EXPECT_EQ(client->InitializeCasinoClient(parameters, flags), 1);
    return client;
}

}  // namespace wheeltest
