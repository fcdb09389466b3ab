/*
 * Runs the server's handling of a stored table record: reading it from the database, erasing it
 * and passing it to the registered parse functions. The fixture stores one record for table 11,
 * and the host hands the creator that database, the table id and the mode. Parsers and the
 * settings reader note their calls in vectors, so the tests can compare both the order and the
 * values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "common/server/createtablehost.h"
#include "common/server/defaultgamevalues.h"
#include "common/server/servercreatetable.h"
#include "db/dbconn.h"
#include "tests/common/testtable.h"

namespace {

class Host : public CreateTableHost {
public:
    CDBConnBase* GetDatabase() override { return &db; }
    long GetTableId() override { return 11; }
    long GetMode() override { return mode; }
    CDBConn db;
    long mode = 0;
};

class Reader : public DefaultGameSettingsReader {
public:
    void ReadDefaults(CNDRX* chunk) override {
        long v = 0;
        // FindItem has to come first because it selects the item that GetLong then reads; a chunk
        // without a Bet gives "read ?" instead of a number.
        calls.push_back(chunk->FindItem("Bet") && chunk->GetLong(0, &v) ? "read " + std::to_string(v) : "read ?");
    }
    void ApplyDefaults(long options) override { calls.push_back("apply " + std::to_string(options)); }
    std::vector<std::string> calls;
};

std::vector<std::string> g_parsed;
// The context is a C string that serves as both label and verdict: "ok" with owner 500 notes
// "ok500" and returns 1, while another text is noted the same way but returns 0.
long Parser(void* context, c2dbTable* record) {
    g_parsed.push_back(static_cast<const char*>(context) + std::to_string(record->owner));
    return std::string(static_cast<const char*>(context)) == "ok" ? 1 : 0;
}

class CreateTableTest : public CommonTest {
protected:
    void SetUp() override {
        CommonTest::SetUp();
        host.db.Init();
        c2dbTable t;
        t.gameLink = CGameLink(11, 3, TABLETYPE_PRIVATE, 0);
        t.owner = 500;
        t.settings[4] = 9;  // the options value
        CGameLink link;
        long result = 0;
        ASSERT_EQ(host.db.CreateTable(&t, 500, link, result), 1);
        // The list is global and outlives a test, so entries from an earlier one must go before
        // the next compares it.
        g_parsed.clear();
    }
    bool Stored() {
        c2dbTable t;
        long result = 0;
        return host.db.GetTableInfo(11, &t, result) == 1;
    }
    Host host;
};

} // namespace

TEST_F(CreateTableTest, RecordIsReadErasedAndParsedInOrder) {
    CServerCreateTable creator(&host);
    EXPECT_EQ(creator.Init(nullptr), 1);
    creator.SetParseFunction(const_cast<char*>("ok"), Parser);
    creator.SetParseFunction(const_cast<char*>("ok"), Parser);
    long done = 0;
    EXPECT_EQ(creator.Handler(done), 1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(g_parsed, (std::vector<std::string>{"ok500", "ok500"}));
    EXPECT_FALSE(Stored());
    // The record is gone: a second opening fails.
    EXPECT_EQ(creator.Handler(done), 0);
}

TEST_F(CreateTableTest, StandaloneKeepsTheRecordAndAFailingParserStops) {
    // In mode 1 the handler leaves the record in the database, whereas mode 0 in the test above
    // erases it.
    host.mode = 1;
    CServerCreateTable creator(&host);
    creator.SetParseFunction(const_cast<char*>("no"), Parser);
    creator.SetParseFunction(const_cast<char*>("ok"), Parser);
    long done = 0;
    EXPECT_EQ(creator.Handler(done), 0);
    // The first parser returns 0, which ends the run, so the "ok" parser registered after it
    // leaves no entry.
    EXPECT_EQ(g_parsed, std::vector<std::string>{"no500"});
    EXPECT_TRUE(Logged("CServerCreateTable::Handler: Error parsing options"));
    EXPECT_TRUE(Stored());
}

TEST_F(CreateTableTest, DefaultValuesFromTheGamesChunk) {
    Reader reader;
    DefaultGameValues values;
    CServerCreateTable creator(&host);
    creator.SetParseFunction(&values, DefaultGameValues::ParseTableOptions);
    long done = 0;
    ASSERT_EQ(creator.Handler(done), 1);  // neither name nor reader: nothing happens
    EXPECT_TRUE(reader.calls.empty());

    std::filesystem::create_directories("xrs");
    // Another game's chunk stands first with a Bet of 1, so reading 5 shows that the chunk is
    // chosen by name and not by place.
    testenv::WriteFile("xrs/config_game_values.xrs", "{ = Other\n Bet = 1\n}\n{ = G\n Bet = 5\n}\n");
    values.SetReader("G", reader);
    c2dbTable record;
    record.settings[4] = 9;
    EXPECT_EQ(DefaultGameValues::ParseTableOptions(&values, &record), 1);
    // The 9 is settings[4] of the record, applied after the chunk's values have been read.
    EXPECT_EQ(reader.calls, (std::vector<std::string>{"read 5", "apply 9"}));

    reader.calls.clear();
    values.SetReader("H", reader);  // no chunk of its own
    EXPECT_EQ(DefaultGameValues::ParseTableOptions(&values, &record), 1);
    EXPECT_EQ(reader.calls, std::vector<std::string>{"apply 9"});
}
