// fakecasino: the demo casino's servers on 127.0.0.1 as a program of its
// own (tests/lobbykit/fakecasino.h), for the demo and the tests that run
// the installer and the client as programs.
//
//     fakecasino --mirror <www> --control <file> --certificate <pem> --key <pem>
//                [--log <file>] [--port <n>] [--license-url <address>]
//                [--state <folder>] [--games <module>,...]
//
// The casino keeps its book (the players and their money), its tables'
// files and the ports of its servers ("ports") in the state folder (made
// when missing; the current folder unless given), so that it knows its
// players when it starts again and a client that knows it from its file map
// finds it where it was (started again without --port, or on the same
// one). It hosts the
// tables of the game modules of its program folder that --games names
// ("wheel.dll" unless given; an empty list hosts none).
//
// Prints "fakecasino: application server on 127.0.0.1:<port>" once it
// listens, and runs until SIGTERM or SIGINT. Ends with 0 then, 2 on a bad
// command line, 1 when it cannot listen or set up its state folder or its
// games.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/fileidentity.h"
#include "tests/lobbykit/fakecasino.h"
#include "tests/support/threadrecord.h"
#include "wirekit/comm/logqueue.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

int Usage(const std::string& text) {
    std::fprintf(stderr, "fakecasino: %s\n", text.c_str());
    std::fprintf(stderr,
                 "usage: fakecasino --mirror <www> --control <file> --certificate <pem> --key <pem> [--log <file>]"
                 " [--port <n>] [--license-url <address>] [--state <folder>] [--games <module>,...]\n");
    return 2;
}

// The ports of the servers, as the casino last ran in the state folder:
// the main server's, its proxy's and the plain application server's, which
// the file map's answer names, and the application server's, which the
// installation's file map names (a file of an older run may lack it).
constexpr char kPortsFile[] = "ports";

void ReadPorts(fakecasino::Settings& settings) {
    std::ifstream in(kPortsFile);
    unsigned long ports[4] = {};
    if (!(in >> ports[0] >> ports[1] >> ports[2])) return;
    in >> ports[3];
    if (std::any_of(std::begin(ports), std::end(ports), [](unsigned long port) { return port > 65535; })) return;
    settings.commPort = static_cast<unsigned short>(ports[0]);
    settings.proxyPort = static_cast<unsigned short>(ports[1]);
    settings.plainPort = static_cast<unsigned short>(ports[2]);
    // --port, when given, wins.
    if (!settings.port) settings.port = static_cast<unsigned short>(ports[3]);
}

bool Listening(const fakecasino::Casino& casino) {
    const fakecluster::Cluster& cluster = casino.office.cluster;
    return casino.Port() && cluster.ProxyPort() && cluster.PlainAppServerPort();
}

// The casino on the ports it had before, or on free ones when those are
// taken; null when it cannot listen.
std::unique_ptr<fakecasino::Casino> Open(fakecasino::Settings settings) {
    const unsigned short asked = settings.port;
    ReadPorts(settings);
    auto casino = std::make_unique<fakecasino::Casino>(settings);
    if (Listening(*casino)) return casino;
    if (!settings.commPort && !settings.proxyPort && !settings.plainPort && settings.port == asked) return nullptr;
    std::fprintf(stderr, "fakecasino: the ports of the last run are taken; the servers listen on others\n");
    casino.reset();
    settings.commPort = settings.proxyPort = settings.plainPort = 0;
    settings.port = asked;
    casino = std::make_unique<fakecasino::Casino>(settings);
    return Listening(*casino) ? std::move(casino) : nullptr;
}

// Runs the casino until it is asked to stop; the exit code.
int Serve(const fakecasino::Settings& settings) {
    const std::unique_ptr<fakecasino::Casino> opened = Open(settings);
    if (!opened) {
        std::fprintf(stderr, "fakecasino: cannot listen\n");
        return 1;
    }
    fakecasino::Casino& casino = *opened;
    const fakecluster::Cluster& cluster = casino.office.cluster;
    // Saved whole: a casino killed while it writes them keeps the ports of
    // the run before, never an empty file.
    const std::string ports = std::to_string(cluster.CommPort()) + " " + std::to_string(cluster.ProxyPort()) + " " +
                              std::to_string(cluster.PlainAppServerPort()) + " " + std::to_string(casino.Port()) + "\n";
    if (!platform::ReplaceFileWhole(kPortsFile, ports.data(), ports.size(), 0666)) {
        std::fprintf(stderr, "fakecasino: the ports cannot be kept in the state folder\n");
    }
    std::string error;
    if (!casino.Init(error)) {
        std::fprintf(stderr, "fakecasino: %s\n", error.c_str());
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

// The path as seen from the folder the program started in.
std::string Absolute(const std::string& path) { return path.empty() ? path : std::filesystem::absolute(path).string(); }

}  // namespace

int main(int argc, char** argv) {
    fakecasino::Settings settings;
    std::string state;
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
        } else if (option == "--state") {
            state = value;
        } else if (option == "--games") {
            settings.gameModules.clear();
            for (size_t start = 0; start < value.size();) {
                const size_t end = std::min(value.find(',', start), value.size());
                if (end > start) settings.gameModules.push_back(value.substr(start, end - start));
                start = end + 1;
            }
        } else {
            return Usage("unknown option " + option);
        }
    }
    if (settings.mirror.empty() || settings.control.empty() || settings.certificate.empty() || settings.key.empty()) {
        return Usage("--mirror, --control, --certificate and --key are needed");
    }
    for (std::string* path : {&settings.mirror, &settings.control, &settings.log, &settings.certificate, &settings.key})
        *path = Absolute(*path);
    if (!state.empty()) {
        std::error_code failed;
        std::filesystem::create_directories(state, failed);
        if (failed || chdir(state.c_str()) != 0) {
            std::fprintf(stderr, "fakecasino: cannot use the state folder %s\n", state.c_str());
            return 1;
        }
    }
    signal(SIGTERM, Stop);
    signal(SIGINT, Stop);
    signal(SIGPIPE, SIG_IGN);
    testenv::GlobalsScope globals;
    const int code = Serve(settings);
    // The tables' log-queue settings live as long as the process globals.
    delete static_cast<LogQueueConfig*>(glb->logQueueConfig);
    glb->logQueueConfig = nullptr;
    return code;
}
