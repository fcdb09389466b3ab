#include "setupwiz/startup/commandline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "basekit/foundation/codecs/uucode.h"
#include "basekit/foundation/codecs/zzip.h"
#include "basekit/foundation/containers/memory.h"
#include "platform/cmdline.h"

namespace installer {

namespace {

constexpr size_t kHeader = 5;  // 'Z' and four digits

struct FreeMem {
    void operator()(unsigned char* block) const { xFreeMem(block); }
};

}  // namespace

std::string CommandLineOf(const std::vector<std::string>& arguments) {
    // A packed line holds blanks and quotes of its own: quoting it would
    // hide its 'Z'.
    if (arguments.size() == 1 && !arguments[0].empty() && arguments[0][0] == 'Z') return arguments[0];
    return platform::JoinCommandLine(arguments);
}

void SplitCommandLine(const std::string& text, std::vector<std::string>& arguments) {
    size_t at = 0;
    while (at < text.size()) {
        const bool quoted = text[at] == '"';
        if (quoted || text[at] == ' ') ++at;
        const size_t start = at;
        while (at < text.size()) {
            const char c = text[at];
            if (quoted ? c == '"' : c == ' ' || c == '"') break;
            ++at;
        }
        const size_t length = at - start;
        // A closing quote and the blank after an argument are consumed; a
        // quote after an unquoted argument opens the next one.
        if (at < text.size() && (quoted || text[at] == ' ')) ++at;
        if (length > 0) arguments.push_back(text.substr(start, length));
    }
}

Unpacked UnpackCommandLine(const std::string& text, std::string& out) {
    if (text.empty() || text[0] != 'Z') return Unpacked::kPlain;
    char digits[5] = {};
    std::memcpy(digits, text.data() + 1, std::min<size_t>(4, text.size() - 1));
    unsigned long expanded = 0;
    // Four digits say at most 9999; anything above came from a sign.
    if (std::sscanf(digits, "%lu", &expanded) != 1 || expanded > 9999) expanded = 0;

    // Four characters give three bytes, so the block is at most three
    // quarters of the text's length.
    const unsigned long encoded = text.size() > kHeader ? static_cast<unsigned long>(text.size() - kHeader) : 0;
    const unsigned long room = encoded / 4 * 3 + 3;
    std::unique_ptr<unsigned char, FreeMem> buffer(static_cast<unsigned char*>(xAllocMem(room)));
    if (!buffer) return Unpacked::kFailed;
    unsigned long size =
        UUDecode(encoded ? text.c_str() + kHeader : "", reinterpret_cast<char*>(buffer.get()), encoded, room);
    unsigned char* block = buffer.release();
    CZZip zip;
    const int ok = size > 0 ? zip.ExpandBuffer(&block, &size, expanded) : 0;
    buffer.reset(block);
    if (!ok) return Unpacked::kFailed;
    const char* chars = reinterpret_cast<const char*>(buffer.get());
    out.assign(chars, strnlen(chars, size));
    return Unpacked::kDone;
}

}  // namespace installer
