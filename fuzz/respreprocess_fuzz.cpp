// The resource preprocessor over a small folder on tmpfs: the input, split
// at "\n@@\n", gives up to four files of the program folder ("main.xrs",
// "sub/a.xrs", "xrs/B.xrs", "sub/deep/c.xrs"). The first byte of each says
// how it is stored (bit 0: scrambled, bit 1: after a byte-order mark), the
// rest is its text. main.xrs is preprocessed with its includes. No
// expansion may reach the marker of a file beside the program folder, nor
// the first line of /etc/passwd.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/resources/resdata.h"
#include "fuzz/tempfolder.h"

namespace {

class Preprocessor : public CResData {
public:
    using CResData::PreprocessFile;
};

const char kOutside[] = "outside-the-program-folder-6f1c";
const char* const kNames[] = {"main.xrs", "sub/a.xrs", "xrs/B.xrs", "sub/deep/c.xrs"};

// Texts of files outside the program folder.
std::vector<std::string> Outside() {
    std::vector<std::string> texts = {kOutside};
    std::ifstream passwd("/etc/passwd");
    std::string line;
    if (std::getline(passwd, line) && line.size() > 8) texts.push_back(line);
    return texts;
}

void Enter() {
    struct stat st{};
    fuzzfiles::EnterTempFolder("respreprocess-fuzz", stat("/dev/shm", &st) == 0 ? "/dev/shm" : nullptr);
    fuzzfiles::WriteFile("outside.xrs", reinterpret_cast<const uint8_t*>(kOutside), sizeof kOutside - 1);
    if (mkdir("program", 0700) != 0 || chdir("program") != 0 || mkdir("sub", 0700) != 0 ||
        mkdir("sub/deep", 0700) != 0 || mkdir("xrs", 0700) != 0) {
        std::abort();
    }
}

void Store(const char* name, const std::string& piece) {
    const unsigned flags = piece.empty() ? 0 : static_cast<unsigned char>(piece[0]);
    std::string text = piece.empty() ? piece : piece.substr(1);
    if (flags & 2) text.insert(0, "\xEF\xBB\xBF");
    fuzzfiles::WriteFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if ((flags & 1) && !xCryptFile(name)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    static const bool entered = (Enter(), true);
    (void)entered;
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t begin = 0;
    for (const char* name : kNames) {
        if (begin == std::string::npos) {
            std::remove(name);
            continue;
        }
        const size_t end = input.find("\n@@\n", begin);
        Store(name, input.substr(begin, end == std::string::npos ? end : end - begin));
        begin = end == std::string::npos ? end : end + 4;
    }
    Preprocessor resources;
    std::string text;
    if (resources.PreprocessFile("main.xrs", text)) {
        if (text.size() > CResData::kMaxTextSize) std::abort();
        static const std::vector<std::string> outside = Outside();
        for (const std::string& o : outside) {
            if (text.find(o) != std::string::npos && input.find(o) == std::string::npos) std::abort();
        }
    }
    return 0;
}
