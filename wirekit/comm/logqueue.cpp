/*
 * Loads the log queue settings from layered configuration into the process globals. Read either
 * builds a complete LogQueueConfig or throws, with Fail throwing a plain string. ReadConfig turns
 * those exceptions into log lines and replaces the stored configuration only after Read has
 * succeeded.
 */
#include "wirekit/comm/logqueue.h"

#include <new>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "wirekit/config/config.h"

namespace {

ZR_MODULE_LOG(Logger, "log")

using zr2::config::CConfigLayers;
using zr2::config::IChunk;

// Errors with a message; the store error is an empty one.
[[noreturn]] void Fail(const std::string& message) { throw message; }

std::unique_ptr<LogQueueConfig> Read() {
    auto config = std::make_unique<LogQueueConfig>();
    std::unique_ptr<CConfigLayers> layers = CConfigLayers::Create("log");

    IChunk* operations = layers->GetOperations().GetMainChunk();
    operations->GetString(config->logDir, "logdir", 0);
    if (config->logDir.empty()) Fail("logdir is an empty string");
    config->hidePasswords = operations->GetBool("HidePasswordInLogs", 0);
    // back() needs a non-empty string, which the check above ensures.
    if (config->logDir.back() != '/') config->logDir += '/';

    IChunk* deployment = layers->GetDeployment().GetMainChunk();
    deployment->GetString(config->errorQueue.fileName, "errorlog", 0);
    if (config->errorQueue.fileName.empty()) Fail("errorlog is an empty string");

    IChunk* queues = deployment->GetChunk("queues");
    while (queues->HasNextChunk()) {
        IChunk* queue = queues->GetNextChunk();
        std::string name;
        queue->GetName(name);
        long id = 0;
        char after = 0;
        // The extra %c catches trailing text: "12" converts one item and passes, "12x" converts
        // two and is refused. The range test keeps the later cast to int32_t from changing the
        // number.
        if (std::sscanf(name.c_str(), "%ld%c", &id, &after) != 1 || id < INT32_MIN || id > INT32_MAX)
            Fail("Invalid queue ID: " + name);
        std::string file;
        queue->GetString(file, "file", 0);
        if (file.empty()) Fail("file is an empty string for queue " + name);
        auto record = std::make_unique<LogQueue>(file);
        // The key is the parsed number, not the name, so "7" and "07" count as duplicates.
        if (!config->queues.emplace(static_cast<int32_t>(id), std::move(record)).second)
            Fail("Duplicate queue ID: " + name);
    }
    return config;
}

} // namespace

LogQueue::~LogQueue() {
    if (file) std::fclose(file);
}

bool ReadConfig() {
    if (!glb) return Logger().Error("ReadConfig: no process globals");
    std::unique_ptr<LogQueueConfig> config;
    try {
        config = Read();
    } catch (const std::string& message) {
        return Logger().Error("%s", message.c_str());
    } catch (const std::bad_alloc&) {
        return Logger().Error("ReadConfig: out of memory");
    }
    // Deleting through the real type runs the LogQueue destructors, which close open files.
    // Pointers into the old configuration are invalid from here on.
    delete static_cast<LogQueueConfig*>(glb->logQueueConfig);
    glb->logQueueConfig = config.release();
    return true;
}

bool HidePasswordInLogs() {
    if (!glb || !glb->logQueueConfig) {
        if (!ReadConfig()) return Logger().Error("LogMessage: Unable to read configuration, aborting");
    }
    return static_cast<const LogQueueConfig*>(glb->logQueueConfig)->hidePasswords;
}
