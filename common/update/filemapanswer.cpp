/*
 * Turns the server's parameter document into a FilemapAnswer and formats its proxies as one
 * configuration string. An error text is looked for first and ends the reading. Then a Reader
 * fetches the required parameters, stopping at the first one that fails, and after them the
 * optional flags and the checksum. The output is filled in as reading proceeds, so it is complete
 * only when the result is kOk.
 */
#include "common/update/filemapanswer.h"

#include <cstdio>

#include "common/update/filemaplog.h"
#include "xml/paramio.h"

namespace filemap {

ZR_MODULE_LOG(Logger, "common.filemapclient")

} // namespace filemap

namespace {

using filemap::Logger;

const char kPrefix[] = "APPMODFilemap.GetInfo:";

// A decimal number of at most 32 bits, nothing else.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value) {
    // Ten digits are enough for 32 bits and cannot overflow the 64-bit sum. "4294967296" passes
    // this length check and is refused by the comparison with a max of UINT32_MAX; eleven
    // characters are refused even when they are leading zeros.
    if (text.empty() || text.size() > 10) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= max;
}

// Looks up parameters by short name and leaves the name of the one that failed in missing_, which
// is the caller's detail string. Both references must outlive the reader.
class Reader {
public:
    Reader(zr::xml::ParamIO& answer, std::string& missing) : answer_(answer), missing_(missing) {}

    // Each parameter is looked up from the start: the server may send them in
    // any order.
    bool Text(const char* name, std::string& out) {
        answer_.Restart();
        if (answer_.read((std::string(kPrefix) + name).c_str(), out)) return true;
        missing_ = name;
        return false;
    }
    bool Number(const char* name, uint32_t& out) { return Parsed(name, UINT32_MAX, out); }
    // The limit is INT32_MAX because the value ends up in an int; values other than 0 and 1 are
    // accepted.
    bool Flag(const char* name, int& out) { return Parsed(name, INT32_MAX, out); }
    void OptionalFlag(const char* name, int defaultValue, int& out) {
        std::string text;
        uint64_t value = 0;
        answer_.Restart();
        // A value that is present but not a number takes the default too, with the same warning,
        // and does not fail the answer.
        if (answer_.read((std::string(kPrefix) + name).c_str(), text) && ParseNumber(text, INT32_MAX, value)) {
            out = static_cast<int>(value);
            return;
        }
        Logger().Warning("CFilemapClient::Request: Failed to read '%s', using default value '%d'.", name,
                         defaultValue);
        out = defaultValue;
    }

private:
    // A parameter that is absent and one that is malformed are reported alike, by name. The cast
    // cannot lose bits as long as max fits T.
    template <class T>
    bool Parsed(const char* name, uint64_t max, T& out) {
        std::string text;
        uint64_t value = 0;
        if (!Text(name, text)) return false;
        if (!ParseNumber(text, max, value)) {
            missing_ = name;
            return false;
        }
        out = static_cast<T>(value);
        return true;
    }

    zr::xml::ParamIO& answer_;
    std::string& missing_;
};

// Formats twice: the first call only measures, the second writes into a buffer with one extra byte
// for the terminator, which the resize then drops. For "UpProxy" with use 1, encrypted 0, host
// "p", port 80 and compressed 1 the result is "UpProxy=1,0,p,80,1;", 19 characters from a buffer
// of 20. If measuring fails, the entry is left out.
void AppendEntry(std::string& out, const char* name, const FilemapProxy& proxy) {
    const int n = std::snprintf(nullptr, 0, "%s=%d,%d,%s,%lu,%d;", name, proxy.use, proxy.encrypted,
                                proxy.host.c_str(), static_cast<unsigned long>(proxy.port), proxy.compressed);
    if (n <= 0) return;
    std::string entry(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&entry[0], entry.size(), "%s=%d,%d,%s,%lu,%d;", name, proxy.use, proxy.encrypted,
                  proxy.host.c_str(), static_cast<unsigned long>(proxy.port), proxy.compressed);
    entry.resize(static_cast<size_t>(n));
    out += entry;
}

} // namespace

FilemapAnswerResult ReadFilemapAnswer(zr::xml::ParamIO& answer, int defaultCompress, FilemapAnswer& out,
                                      std::string& detail) {
    if (answer.read((std::string(kPrefix) + "Error").c_str(), detail)) return FilemapAnswerResult::kRefused;
    Reader r(answer, detail);
    // The chain stops at the first failure, so detail names exactly that parameter. The proxy
    // values are required even when the connection's use flag is 0.
    const bool ok = r.Text("AH", out.appHost) && r.Number("AP", out.appPort) && r.Flag("AC", out.app.encrypted) &&
                    r.Flag("A-", out.app.use) && r.Text("A-H", out.app.host) && r.Number("A-P", out.app.port) &&
                    r.Text("MH", out.mainHost) && r.Number("MP", out.mainPort) && r.Flag("M-", out.main.use) &&
                    r.Flag("M-C", out.main.encrypted) && r.Text("M-H", out.main.host) &&
                    r.Number("M-P", out.main.port) && r.Flag("U-", out.user.use) &&
                    r.Flag("U-C", out.user.encrypted) && r.Text("U-H", out.user.host) &&
                    r.Number("U-P", out.user.port);
    if (!ok) return FilemapAnswerResult::kMissing;
    r.OptionalFlag("A-Z", defaultCompress, out.app.compressed);
    r.OptionalFlag("M-Z", defaultCompress, out.main.compressed);
    r.OptionalFlag("U-Z", defaultCompress, out.user.compressed);
    std::string crc;
    uint64_t value = 0;
    answer.Restart();
    out.hasCrc = answer.read((std::string(kPrefix) + "CRC").c_str(), crc);
    // The presence of the parameter alone sets hasCrc. An unreadable checksum becomes 0 but still
    // announces a list.
    out.crc = out.hasCrc && ParseNumber(crc, UINT32_MAX, value) ? static_cast<uint32_t>(value) : 0;
    return FilemapAnswerResult::kOk;
}

std::string FilemapProxyConfig(const FilemapAnswer& answer) {
    std::string out;
    AppendEntry(out, "ServerProxy", answer.main);
    AppendEntry(out, "UpProxy", answer.user);
    AppendEntry(out, "ASProxy", answer.app);
    return out;
}
