#pragma once
// A benchmark that runs in a temporary folder of its own (the file database
// writes into the working folder), removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

class Folder {
public:
    explicit Folder(const char* prefix = "bench") : old_(std::filesystem::current_path()) {
        std::string templ = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(templ.data())) std::abort();
        path_ = templ;
        std::filesystem::current_path(path_);
    }
    ~Folder() {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

private:
    std::filesystem::path old_, path_;
};

} // namespace bench
