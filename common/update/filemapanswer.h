#pragma once
// The answer of an application server to "APPMODFilemap.GetInfo": where the
// main server and the application server are, the proxies of the three
// connections, and whether a new server module list comes with it.
#include <cstdint>
#include <string>

#include "common/export.h"

namespace zr {
namespace xml {
class ParamIO;
}
} // namespace zr

// One connection's proxy: use it, encrypted, host, port, compressed.
struct COMMON_API FilemapProxy {
    int use = 0;
    int encrypted = 0;
    std::string host;
    uint32_t port = 0;
    int compressed = 0;
};

struct COMMON_API FilemapAnswer {
    std::string appHost;  // the application server's host list
    uint32_t appPort = 0;
    FilemapProxy app;     // "encrypted" is the application server's own flag
    std::string mainHost;
    uint32_t mainPort = 0;
    FilemapProxy main;
    FilemapProxy user;    // the user-process server
    bool hasCrc = false;  // a new server module list comes with the answer
    uint32_t crc = 0;
};

enum class FilemapAnswerResult {
    kOk,
    kRefused,  // the server sent an error text
    kMissing,  // a required parameter is missing or not a number
};

// Reads the answer's parameters in their order. kRefused gives the error
// text in detail, kMissing the short name of the parameter ("AH", "M-P").
// Compressed flags that are absent take defaultCompress, each with a warning
// line.
COMMON_API FilemapAnswerResult ReadFilemapAnswer(zr::xml::ParamIO& answer, int defaultCompress, FilemapAnswer& out,
                                      std::string& detail);

// "ServerProxy=...;UpProxy=...;ASProxy=...;", each "%s=%d,%d,%s,%lu,%d;".
COMMON_API std::string FilemapProxyConfig(const FilemapAnswer& answer);
