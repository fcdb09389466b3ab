// Arbitrary text as the client's command line: the three typed lookups of
// the first values of the entries the client reads (and, when the text has
// a line break, of the name before it in the command line after it), then
// the proxy and player-message entries parsed. A text value never holds a
// separator, a number stays in 32 bits, and no port beyond 16 bits is taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/tempfolder.h"
#include "lobbykit/config/cmdlineparser.h"
#include "lobbykit/config/membernoteconfig.h"
#include "lobbykit/config/proxyconfig.h"

namespace {

// The configuration that a missing compress flag asks: read once, from a
// folder of our own.
void Prepare() {
    static const bool ready = [] {
        fuzzfiles::EnterTempFolder("cmdline-fuzz");
        std::filesystem::create_directories("xrs");
        const std::string config = "{ = Config\nDEFAULT_PROXY_COMPRESS = TRUE\n}\n";
        fuzzfiles::WriteFile("xrs/config_common_main.xrs", reinterpret_cast<const uint8_t*>(config.data()),
                             config.size());
        return true;
    }();
    (void)ready;
}

void Lookups(const char* commandLine, const char* name) {
    const common::CmdLineParser parser;
    for (int index = -1; index <= 5; ++index) {
        std::string text;
        if (parser.ConfigGetString(commandLine, name, index, text) &&
            text.find_first_of(",;") != std::string::npos) {
            std::abort();
        }
        long number = 0;
        if (parser.ConfigGetLong(commandLine, name, index, number) && (number < INT32_MIN || number > INT32_MAX)) {
            std::abort();
        }
        bool flag = false;
        parser.ConfigGetBool(commandLine, name, index, flag);
    }
}

void CheckPort(long port) {
    if (port < 0 || port > 65535) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    Prepare();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* commandLine = input.c_str();
    for (const char* name : {"ServerProxy", "UpProxy", "ASProxy", "PmServer", ""}) Lookups(commandLine, name);
    const size_t lineBreak = input.find('\n');
    if (lineBreak != std::string::npos) {
        const std::string name = input.substr(0, lineBreak);
        Lookups(commandLine + lineBreak + 1, name.c_str());
    }

    common::ProxyConfig proxy;
    if (!proxy.Parse(commandLine)) std::abort();
    CheckPort(proxy.GetMainServerConfig().port);
    CheckPort(proxy.GetUserProcessConfig().port);
    CheckPort(proxy.GetAppServerConfig().port);
    common::MemberNoteConfig memberNote;
    memberNote.Parse(commandLine);
    CheckPort(memberNote.GetPort());
    return 0;
}
