// Linked into every test and benchmark program: the program runs in folders
// of its own. Before main it makes a temporary root, points HOME, the XDG
// folders (settings, data, cache, state, named objects) and TMPDIR below it
// and works in its "work" folder; when the program ends the root is removed.
// So a run writes nothing into the folder it was started from, into the
// user's home or settings, and runs side by side share no settings, named
// objects or temporary files.
//
// A program started by such a run (a test program run again for a death
// test or a child, a peer) inherits CASINO_OWN_FOLDERS, the root, and keeps
// the folders and the working folder it was given.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char* kRootVariable = "CASINO_OWN_FOLDERS";

// Plain storage: the removal runs after the static objects are gone.
char root[4096];
pid_t owner = 0;

// Only the process that made the root removes it: a forked child that
// exits (a death test, a test in a child process) leaves it to the parent.
void RemoveRoot() {
    if (getpid() != owner) return;
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(root, ec);
}

struct OwnFolders {
    OwnFolders() {
        const char* inherited = getenv(kRootVariable);
        if (inherited && *inherited) return;
        const char* tmp = getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/casino-run-XXXXXX";
        if (templ.size() >= sizeof root || !mkdtemp(templ.data())) {
            perror("own folders: mkdtemp");
            return;
        }
        templ.copy(root, templ.size());
        owner = getpid();
        atexit(RemoveRoot);
        const struct {
            const char* variable;
            const char* folder;
        } folders[] = {{"HOME", "home"},
                       {"XDG_CONFIG_HOME", "config"},
                       {"XDG_DATA_HOME", "data"},
                       {"XDG_CACHE_HOME", "cache"},
                       {"XDG_STATE_HOME", "state"},
                       {"XDG_RUNTIME_DIR", "run"},
                       {"TMPDIR", "tmp"},
                       {nullptr, "work"}};
        for (const auto& f : folders) {
            const std::string path = templ + "/" + f.folder;
            if (mkdir(path.c_str(), 0700) != 0) perror("own folders: mkdir");
            if (f.variable) setenv(f.variable, path.c_str(), 1);
        }
        if (chdir((templ + "/work").c_str()) != 0) perror("own folders: chdir");
        setenv(kRootVariable, templ.c_str(), 1);
    }
};

const OwnFolders ownFolders;

}  // namespace
