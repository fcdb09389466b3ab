/*
 * Redirects xdg-open lookups made through PATH by changing the environment, and keeps the old PATH
 * for the destructor to put back.
 */
#include "tests/support/fakeopener.h"

#include <cstdlib>
#include <filesystem>

namespace testenv {

FakeOpener::FakeOpener(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::create_directory(dir + "/fakebin");
    // Throws when the link already exists, so a second object needs another dir.
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), dir + "/fakebin/xdg-open");
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir + "/fakebin:" + oldPath_).c_str(), 1);
    setenv("FAKE_PROGRAM_OUT", (dir + "/opened.txt").c_str(), 1);
}

FakeOpener::~FakeOpener() {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("FAKE_PROGRAM_OUT");
}

} // namespace testenv
