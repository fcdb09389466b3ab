#pragma once
// The download engine's stand-in for the installer pipeline's tests and
// benchmark: it queues remote names and, once let go, copies each
// "server/<remote>" to "download/<remote>" (unless told not to copy) and
// ends with its error code.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lobbykit/business/downloads/bdownload.h"

class FakeEngine : public BDownLoad {
public:
    FakeEngine() : BDownLoad(nullptr) {}

    int AddDownloadItem(const SFVersionDownloadItem* item) override {
        return Queue(item->GetRemotePackedFileName());
    }
    int AddDownloadModule(const char* name) override { return Queue(modules[name]); }
    void Ticker() override {
        namespace fs = std::filesystem;
        if (!busy || hold) return;
        for (const std::string& remote : queued) {
            if (!copy) break;
            fs::create_directories(fs::path("download/" + remote).parent_path());
            fs::copy_file("server/" + remote, "download/" + remote, fs::copy_options::overwrite_existing);
        }
        batches.push_back(queued);
        queued.clear();
        busy = false;
    }
    int Stop() override {
        ++stops;
        busy = false;
        queued.clear();
        return 1;
    }
    bool IsBusy() const override { return busy; }
    unsigned long GetDownloadedBytes() const override { return done; }
    unsigned long GetTotalBytes() const override { return total; }
    int GetErrorCode() const override { return error; }

    std::map<std::string, std::string> modules;  // module name -> packed file
    std::vector<std::string> queued;
    std::vector<std::vector<std::string>> batches;
    bool busy = false;
    bool hold = false;
    bool copy = true;
    int error = 0;
    int stops = 0;
    unsigned long done = 0;
    unsigned long total = 0;

private:
    int Queue(const std::string& remote) {
        queued.push_back(remote);
        busy = true;
        return 1;
    }
};
