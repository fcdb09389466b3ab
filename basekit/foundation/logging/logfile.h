#pragma once
// Appends text to a log file: either one file emptied when it reaches a
// size limit (truncation mode) or a new file every hour, named after the
// hour. Every write opens, appends and closes, so no handle stays open.
// Folders it creates are private to the user (0700), files 0600.
#include <cstdint>
#include <string>

#include "basekit/export.h"

class BASEKIT_API LogFile {
public:
    LogFile() = default;
    LogFile(const LogFile&) = default;
    LogFile& operator=(const LogFile&) = default;
    ~LogFile() = default;

    void SetName(const char* name, bool createFolders);
    void EnableTruncation(bool on) { truncation_ = on; }
    void SetTruncationSize(int bytes) { truncationSize_ = bytes; }
    void Write(const char* text, int length);
    // Appends to the named file as Write does, with the same modes.
    static void Append(const std::string& name, const char* text, int length, bool createFolders);

    const std::string& GetName() const { return fileName_; }
    // The file that the next write goes to.
    std::string CurrentFileName() { return GetFileName(); }

private:
    std::string GetFileName();
    long GetFileSize(const std::string& name) const;
    static std::string GetFolder(const std::string& name);

    std::string fileName_;
    std::string baseName_;
    std::string extension_;
    bool createFolders_ = false;
    bool truncation_ = false;
    int truncationSize_ = 0;
    std::string currentName_;
    int64_t nextChange_ = 0;
};
