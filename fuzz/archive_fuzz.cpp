// Opens arbitrary bytes as a packed archive: builds the search table, looks
// up and unpacks every entry, and extracts the whole archive into a
// temporary folder, which nothing may leave. The input's length picks the
// extraction flags.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "basekit/foundation/files/archive.h"
#include "platform/soundmem.h"

namespace {

namespace fs = std::filesystem;

// Made once and removed at exit (kept alive until then).
const std::string& Folder() {
    static const std::string* folder = [] {
        std::string templ = (fs::temp_directory_path() / "archive-fuzz-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Folder(), ec);
        });
        return new std::string(templ);
    }();
    return *folder;
}

// The entry names, read the plain way (at most 64).
std::vector<std::string> Names(const uint8_t* data, size_t size) {
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos + SChunkHdr::kSize <= size && names.size() < 64) {
        SChunkHdr header = SChunkHdr::Load(data + pos);
        pos += SChunkHdr::kSize;
        if (header.nameLength > size - pos) break;
        names.emplace_back(reinterpret_cast<const char*>(data + pos), header.nameLength);
        pos += header.nameLength;
        if (header.compressedSize > size - pos) break;
        pos += header.compressedSize;
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/in.wpk";
    const std::string target = Folder() + "/out";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();

    {
        CArchive archive;
        archive.CreateSearchTable(path.c_str());
        for (const std::string& name : Names(data, size)) {
            archive.FileExists(name.c_str());
            char* buffer = nullptr;
            long length = 0;
            if (archive.GetFile(name.c_str(), &buffer, &length, (size & 4) != 0)) {
                if (length < 0) std::abort();
                if (size & 4) {
                    platform::AIL_mem_free_lock(buffer);
                } else {
                    delete[] buffer;
                }
            }
        }
        archive.ExtractArchive(path.c_str(), target.c_str(), 0, size & 2, size & 1);
    }

    // Only the archive and the target folder may be there.
    for (const auto& entry : fs::directory_iterator(Folder())) {
        std::string name = entry.path().filename().string();
        if (name != "in.wpk" && name != "out") std::abort();
    }
    std::error_code ec;
    fs::remove_all(target, ec);
    return 0;
}
