// Downloaded lists and module files. An even first byte: the rest, from the
// third byte, is a compressed list expanded within a limit the second byte
// picks. An odd one: a packed module file unpacked by the installer's
// callback, its kind ("wpk", "zpk", "rpk", "bsd" or another) picked by the
// first byte; with bit 0 of the second byte set, the names come from the
// input too (three lines: packed file, unpacked name, old name), as the
// servers' lists give them. Nothing may be written outside the program
// folder, and an expanded list keeps to its limit.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/files/containedpath.h"
#include "basekit/foundation/files/xdirs.h"
#include "common/update/listcache.h"
#include "common/update/unpackfile.h"
#include "fuzz/tempfolder.h"

namespace {

namespace fs = std::filesystem;

const char* const kKinds[] = {"wpk", "zpk", "rpk", "bsd", "txt"};

void Enter() {
    struct stat st{};
    fuzzfiles::EnterTempFolder("listcache-unpack-fuzz", stat("/dev/shm", &st) == 0 ? "/dev/shm" : nullptr);
    if (mkdir("program", 0700) != 0 || chdir("program") != 0) std::abort();
}

void ExpandList(const uint8_t* data, size_t size, uint8_t limit) {
    const unsigned long maxSize = limit == 255 ? listcache::kDefaultMaxExpandedSize : (limit + 1ul) * 4096;
    std::unique_ptr<unsigned char[]> list;
    unsigned long listSize = 0;
    switch (listcache::Expand(data, static_cast<unsigned long>(size), maxSize, list, listSize)) {
    case listcache::ExpandResult::kOk:
        if (!list || listSize == 0 || listSize > maxSize) std::abort();
        break;
    case listcache::ExpandResult::kTooLarge:
        if (list || listSize <= maxSize) std::abort();
        break;
    default:
        if (list) std::abort();
    }
}

// The next line of the input (at most 128 bytes of it); pos moves past it.
std::string Line(const std::string& input, size_t& pos) {
    const size_t end = input.find('\n', pos);
    const size_t stop = end == std::string::npos ? input.size() : end;
    std::string line = input.substr(pos, std::min<size_t>(stop - pos, 128));
    pos = end == std::string::npos ? input.size() : end + 1;
    return line;
}

void Unpack(const uint8_t* data, size_t size, const char* kind, bool namesGiven) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    std::string packed = std::string("download\\x.dll.") + kind, unpacked, old = "old.bin";
    if (namesGiven) {
        packed = Line(input, pos);
        unpacked = Line(input, pos);
        old = Line(input, pos);
    }
    fs::create_directories("src");
    fs::create_directories("dst");
    const std::string oldBytes(4096, 'o');
    fuzzfiles::WriteFile("src/old.bin", reinterpret_cast<const uint8_t*>(oldBytes.data()), oldBytes.size());
    // The packed file is put where the callback looks for it, when it may be.
    std::string packedPath;
    if (xContainedPath("src", packed, packedPath) && xCreateDirsForFile(packedPath) && !fs::is_directory(packedPath)) {
        fuzzfiles::WriteFile(packedPath.c_str(), data + pos, size - pos);
    }
    std::vector<char> src(std::begin("src"), std::end("src")), dst(std::begin("dst"), std::end("dst"));
    std::vector<char> packedName(packed.begin(), packed.end());
    packedName.push_back('\0');
    Callback_UnpackFile(src.data(), dst.data(), packedName.data(), unpacked, old.c_str());

    // Only the program folder stands beside what the run made.
    for (const auto& entry : fs::directory_iterator("..")) {
        if (entry.path().filename() != "program") std::abort();
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path(), ec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    static const bool entered = (Enter(), true);
    (void)entered;
    if (size < 2) return 0;
    if (data[0] % 2 == 0) {
        ExpandList(data + 2, size - 2, data[1]);
    } else {
        Unpack(data + 2, size - 2, kKinds[(data[0] / 2) % 5], data[1] & 1);
    }
    return 0;
}
