// The demo casino's client program "casinohost" (see casinohost.h); an
// installation names it "casino".
#include <string>
#include <vector>

#include "demo/host/casinohost.h"

// The release this program belongs to, set by the build of a release.
#ifndef CASINO_RELEASE
#define CASINO_RELEASE "1"
#endif

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // The name it was started under, which a restart starts again.
    std::string program = argc > 0 && argv[0] ? argv[0] : "";
    program = program.substr(program.rfind('/') + 1);
    if (program.empty()) program = "casinohost";
    return host::Main(arguments, CASINO_RELEASE, program);
}
