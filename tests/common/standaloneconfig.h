#pragma once
// The files a standalone table reads when it opens, for tests: the server's
// globals, the log queue 12 (daily files "queues/table.log<date>") and
// "games.cfg" with the table-token key; and the log-queue configuration
// that the table's first log line reads, dropped again.
#include <filesystem>
#include <string>

#include "basekit/foundation/process/globals.h"
#include "tests/support/testenv.h"
#include "wirekit/comm/logqueue.h"

namespace standalone {

constexpr long kQueue = 12;

inline void WriteGamesConfig(const std::string& content, unsigned mode) {
    testenv::WriteFile("games.cfg", content);
    std::filesystem::permissions("games.cfg", static_cast<std::filesystem::perms>(mode));
}

inline void WriteConfig(const std::string& keyHex) {
    std::filesystem::create_directories("operations");
    std::filesystem::create_directories("deployment");
    testenv::WriteFile("serverglobals.cfg", "monitorinterval = 60\n");
    testenv::WriteFile("operations/log.operations", "logdir = queues\nHidePasswordInLogs = yes\n");
    testenv::WriteFile("deployment/log.deployment",
                       "errorlog = \"errors.log\"\n{ = queues\n{ = 12\nfile = \"table.log\"\n}\n}\n");
    WriteGamesConfig("TableTokenKey = " + keyHex + "\n", 0600);
}

inline void ForgetLogQueueConfig() {
    delete static_cast<LogQueueConfig*>(glb->logQueueConfig);
    glb->logQueueConfig = nullptr;
}

} // namespace standalone
