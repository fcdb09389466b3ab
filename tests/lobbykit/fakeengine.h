#pragma once
// The download engine's stand-in for the installer pipeline's tests and
// benchmark: it queues remote names and, once let go, copies each
// "server/<remote>" to "download/<remote>" (unless told not to copy) and
// ends with its error code. One by one, it copies a file a step, hands each
// out as checked, and lets only the first few come until told otherwise.
#include <cstddef>
#include <deque>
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
        if (!busy || hold) return;
        if (oneByOne && fetched < queued.size()) {
            if (fetched == allowed) return;
            Fetch(queued[fetched]);
            checked.push_back(queued[fetched++]);
            return;
        }
        for (size_t i = fetched; i < queued.size() && copy; ++i) Fetch(queued[i]);
        batches.push_back(queued);
        queued.clear();
        fetched = 0;
        busy = false;
    }
    int Stop() override {
        ++stops;
        busy = false;
        queued.clear();
        checked.clear();
        fetched = 0;
        return 1;
    }
    bool TakeCheckedFile(std::string& remote) override {
        if (checked.empty()) return false;
        remote = checked.front();
        checked.pop_front();
        return true;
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
    bool oneByOne = false;
    size_t allowed = static_cast<size_t>(-1);  // files that may come one by one
    std::deque<std::string> checked;
    int error = 0;
    int stops = 0;
    unsigned long done = 0;
    unsigned long total = 0;

private:
    static void Fetch(const std::string& remote) {
        namespace fs = std::filesystem;
        fs::create_directories(fs::path("download/" + remote).parent_path());
        fs::copy_file("server/" + remote, "download/" + remote, fs::copy_options::overwrite_existing);
    }
    size_t fetched = 0;
    int Queue(const std::string& remote) {
        queued.push_back(remote);
        busy = true;
        return 1;
    }
};
