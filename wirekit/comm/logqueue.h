#pragma once
// The configuration of the log-message queues: numbered queues, each a file
// in one log directory, read from the layer files of the name "log"
// ("./operations/log.operations", "./deployment/log.deployment", and
// "./serverglobals.cfg"). It is read on first use, kept in the process
// globals (glb->logQueueConfig) and lives until the process ends; a failed
// read leaves nothing behind and is tried again at the next use. The log
// writer of the library common opens, renews and writes the queue files.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "wirekit/export.h"

struct WIREKIT_API LogQueue {
    LogQueue() = default;
    explicit LogQueue(std::string name) : fileName(std::move(name)) {}
    ~LogQueue();
    LogQueue(const LogQueue&) = delete;
    LogQueue& operator=(const LogQueue&) = delete;

    std::string fileName;     // as configured
    std::string currentPath;  // of the file now open
    FILE* file = nullptr;     // closed with the record
    int64_t renewTime = 0;    // seconds; when the next day's file replaces it
};

struct WIREKIT_API LogQueueConfig {
    std::string logDir;  // always ends with "/"
    bool hidePasswords = false;
    LogQueue errorQueue;
    std::map<int32_t, std::unique_ptr<LogQueue>> queues;
};

// Reads the configuration and, on success, stores it in the process globals.
WIREKIT_API bool ReadConfig();

// The "HidePasswordInLogs" setting; false (with an error line) when the
// configuration cannot be read. Packet and frame texts are masked whatever
// it says (MaskPasswords): the setting never turns masking off.
WIREKIT_API bool HidePasswordInLogs();
