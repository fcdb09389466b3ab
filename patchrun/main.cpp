// The updater "patchrun": its arguments are one command line, as the
// installer and the client pass it ("updateconf=restart=1,restart_app=casino.exe").
#include <string>
#include <vector>

#include "patchrun/updater.h"
#include "platform/cmdline.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    patchrun::Updater updater(platform::JoinCommandLine(arguments));
    return updater.Run();
}
