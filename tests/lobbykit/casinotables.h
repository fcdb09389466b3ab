#pragma once
// The demo casino's tables: the game modules it hosts, loaded by their
// catalogue names ("wheel.dll" is libwheel.so of the program folder) with
// the contract of demo/games/wheel/gamemodule.h, and one standalone table
// server per table opened, each in a comm context of its own (a table
// process of the casino), on a port of its own that only the casino's user
// processes connect to. A table's record goes into the file database of
// the current folder ("c2table.db") for its creator and goes again when
// the table ends; its rounds are booked on the players' accounts there.
//
// The folder also holds what a table server reads: "games.cfg" (0600) with
// the key of the tokens that prove a player's identity to the table (made
// at random once, kept for later runs) and the address the tables listen on
// (127.0.0.1), and the log-queue configuration of
// the tables' packet log ("queues/tables.log<date>").
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/server/tabletoken.h"
#include "db/dbconn.h"
#include "db/records/c2dbtable.h"
#include "demo/games/wheel/gamemodule.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/fileidentity.h"
#include "platform/random.h"
#include "tests/support/testenv.h"
#include "tests/wirekit/testremote.h"

namespace fakecasino {

class Tables {
public:
    // The log queue of the tables' packets.
    static constexpr long kLogQueue = 1;

    Tables() { db_.Init(); }
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;
    ~Tables() {
        while (!tables_.empty()) Close(tables_.front().id);
        for (Module& module : modules_) platform::FreeLibrary(module.library);
        db_.Exit();
    }

    // Loads the modules and makes the table servers' files of the current
    // folder; false with the reason when a module does not load or a file
    // cannot be made.
    bool Init(const std::vector<std::string>& moduleNames, std::string& error) {
        if (!WriteServerFiles(error)) return false;
        TableTokenConfig config;
        if (!ReadTableTokenConfig(config, error)) return false;
        tokenKey_ = config.keyHex;
        tokenLifetime_ = config.lifetime;
        for (const std::string& name : moduleNames) {
            void* library = platform::LoadLibrary(name);
            auto entry = library ? reinterpret_cast<demo::GetGameModuleFunction>(
                                       platform::GetProcAddress(library, demo::kGameModuleEntry))
                                 : nullptr;
            demo::GameModule* module = entry ? entry() : nullptr;
            if (!module || module->GetVersion() != demo::kGameModuleVersion) {
                if (library) platform::FreeLibrary(library);
                error = "the game module " + name + " cannot be loaded";
                return false;
            }
            modules_.push_back(Module{library, module});
        }
        return true;
    }

    // The module of the game; null when the casino does not host it.
    demo::GameModule* Game(long gameId) const {
        for (const Module& module : modules_) {
            if (module.module->GetGameId() == gameId) return module.module;
        }
        return nullptr;
    }

    // Opens a table of the game for its creator: its id, 0 when the casino
    // does not host the game or the table cannot be opened.
    long Open(long gameId, unsigned long owner) {
        demo::GameModule* game = Game(gameId);
        if (!game || owner == 0) return 0;
        long id = 0;
        for (int tries = 0; tries < 1000 && !id; ++tries, ++nextId_) {
            c2dbTable record;
            record.ClearRecord();
            record.gameLink = game->GetTableLink(nextId_);
            record.owner = static_cast<int32_t>(owner);
            record.settings[1] = 0;  // real money: the players' accounts
            CGameLink link;
            long result = 0;
            if (!db_.CreateTable(&record, owner, link, result)) return 0;
            if (result) id = nextId_;
        }
        if (!id) return 0;
        tables_.emplace_back();
        Table& table = tables_.back();
        table.id = id;
        table.game = game;
        table.context = std::make_unique<xCommCtx>();
        {
            testremote::UseContext use(*table.context);
            table.server = game->OpenTableServer(id, static_cast<long>(owner), kLogQueue);
        }
        if (!table.server) {
            Close(id);
            return 0;
        }
        return id;
    }

    // One frame of every table; a table that ended is closed.
    void Step() {
        for (auto it = tables_.begin(); it != tables_.end();) {
            bool goOn = false;
            {
                testremote::UseContext use(*it->context);
                goOn = it->server->Poll();
            }
            if (goOn) {
                ++it;
                continue;
            }
            const long id = (it++)->id;
            Close(id);
        }
    }

    // Ends the table and removes its record.
    void Close(long tableId) {
        for (auto it = tables_.begin(); it != tables_.end(); ++it) {
            if (it->id != tableId) continue;
            {
                testremote::UseContext use(*it->context);
                it->server.reset();
            }
            tables_.erase(it);
            long result = 0;
            db_.DeleteTable(static_cast<unsigned long>(tableId), result);
            return;
        }
    }

    bool IsOpen(long tableId) const { return Find(tableId) != nullptr; }
    size_t Count() const { return tables_.size(); }
    // The port a table's server listens on; 0 when the table is not open.
    unsigned short Port(long tableId) const {
        const Table* table = Find(tableId);
        return table ? table->server->GetPort() : 0;
    }
    // The name of the table's seat node, which the table announces on
    // every connection.
    std::string SeatNodeName(long tableId) const {
        const Table* table = Find(tableId);
        return table ? std::string(table->game->GetGameName()) + ":slotAllocNode_" + std::to_string(tableId) : "";
    }
    // The token with which a player's process proves to the table that it
    // acts for the user.
    std::string Token(unsigned long user, long tableId) const {
        return MakeTableToken(tokenKey_, user, static_cast<unsigned long>(tableId),
                              platform::UnixTime() + tokenLifetime_);
    }

private:
    struct Module {
        void* library = nullptr;
        demo::GameModule* module = nullptr;
    };
    struct Table {
        long id = 0;
        demo::GameModule* game = nullptr;
        // The context goes after the server that uses it.
        std::unique_ptr<xCommCtx> context;
        std::unique_ptr<demo::TableServer> server;
    };

    const Table* Find(long tableId) const {
        for (const Table& table : tables_) {
            if (table.id == tableId) return &table;
        }
        return nullptr;
    }

    // The tables take connections from this machine only.
    static constexpr char kListenLine[] = "ListenAddress = 127.0.0.1\n";

    // The tables' files of the state folder, each saved whole (a casino
    // killed while it writes one finds it whole or missing at its next
    // start, never cut).
    static bool WriteServerFiles(std::string& error) {
        namespace fs = std::filesystem;
        std::error_code failed;
        if (!fs::exists("games.cfg")) {
            unsigned char key[32];
            if (!platform::RandomBytes(key, sizeof key)) {
                error = "no random bytes for the table-token key";
                return false;
            }
            std::string hex;
            char digits[3];
            for (unsigned char byte : key) {
                std::snprintf(digits, sizeof digits, "%02x", byte);
                hex += digits;
            }
            // Readable by its owner alone from the start.
            const std::string text = "TableTokenKey = " + hex + "\n" + kListenLine;
            if (!platform::ReplaceFileWhole("games.cfg", text.data(), text.size(), 0600, 0600)) {
                error = "games.cfg cannot be written";
                return false;
            }
        } else if (testenv::ReadFile("games.cfg").find("ListenAddress") == std::string::npos) {
            // Kept from a run before the tables listened on 127.0.0.1 only.
            const std::string text = testenv::ReadFile("games.cfg") + kListenLine;
            if (!platform::ReplaceFileWhole("games.cfg", text.data(), text.size(), 0600)) {
                error = "games.cfg cannot be written";
                return false;
            }
        }
        const struct {
            const char* path;
            const char* text;
        } files[] = {
            {"serverglobals.cfg", "monitorinterval = 60\n"},
            {"operations/log.operations", "logdir = queues\nHidePasswordInLogs = yes\n"},
            {"deployment/log.deployment",
             "errorlog = \"errors.log\"\n{ = queues\n{ = 1\nfile = \"tables.log\"\n}\n}\n"},
        };
        for (const auto& file : files) {
            if (fs::exists(file.path)) continue;
            fs::create_directories(fs::path(file.path).parent_path(), failed);
            if (!platform::ReplaceFileWhole(file.path, file.text, std::strlen(file.text), 0666)) {
                error = std::string(file.path) + " cannot be written";
                return false;
            }
        }
        return true;
    }

    CDBConn db_;
    std::list<Table> tables_;
    std::vector<Module> modules_;
    long nextId_ = 1;
    std::string tokenKey_;
    int64_t tokenLifetime_ = kDefaultTableTokenLifetime;
};

}  // namespace fakecasino
