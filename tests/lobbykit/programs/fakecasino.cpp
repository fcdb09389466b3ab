// fakecasino: the demo casino's servers on 127.0.0.1 as a program of its
// own (tests/lobbykit/fakecasino.h), for the demo and the tests that run
// the installer and the client as programs.
//
//     fakecasino --mirror <www> --control <file> --certificate <pem> --key <pem>
//                [--log <file>] [--port <n>] [--license-url <address>]
//
// Prints "fakecasino: application server on 127.0.0.1:<port>" once it
// listens, and runs until SIGTERM or SIGINT. Ends with 0 then, 2 on a bad
// command line, 1 when it cannot listen.
#include <poll.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/lobbykit/fakecasino.h"
#include "tests/support/threadrecord.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

int Usage(const std::string& text) {
    std::fprintf(stderr, "fakecasino: %s\n", text.c_str());
    std::fprintf(stderr,
                 "usage: fakecasino --mirror <www> --control <file> --certificate <pem> --key <pem> [--log <file>]"
                 " [--port <n>] [--license-url <address>]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fakecasino::Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage("a value is missing after " + option);
        const std::string value = argv[++i];
        if (option == "--mirror") {
            settings.mirror = value;
        } else if (option == "--control") {
            settings.control = value;
        } else if (option == "--certificate") {
            settings.certificate = value;
        } else if (option == "--key") {
            settings.key = value;
        } else if (option == "--log") {
            settings.log = value;
        } else if (option == "--port") {
            char* end = nullptr;
            const unsigned long port = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end || port > 65535) return Usage("a port is a number up to 65535");
            settings.port = static_cast<unsigned short>(port);
        } else if (option == "--license-url") {
            settings.licenseUrl = value;
        } else {
            return Usage("unknown option " + option);
        }
    }
    if (settings.mirror.empty() || settings.control.empty() || settings.certificate.empty() || settings.key.empty()) {
        return Usage("--mirror, --control, --certificate and --key are needed");
    }
    signal(SIGTERM, Stop);
    signal(SIGINT, Stop);
    signal(SIGPIPE, SIG_IGN);
    testenv::GlobalsScope globals;
    fakecasino::Casino casino(settings);
    if (casino.Port() == 0) {
        std::fprintf(stderr, "fakecasino: cannot listen\n");
        return 1;
    }
    std::printf("fakecasino: application server on 127.0.0.1:%u\n", static_cast<unsigned>(casino.Port()));
    std::fflush(stdout);
    while (!g_stop) {
        casino.Step();
        poll(nullptr, 0, 2);
    }
    return 0;
}
