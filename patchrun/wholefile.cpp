/*
 * Loads a whole file into a string and, on request, undoes its scrambling. The marker is checked
 * before any byte changes, so data without it stays as it was.
 */
#include "patchrun/wholefile.h"

#include "platform/file.h"

namespace patchrun {
namespace {

constexpr unsigned char kScrambleByte = 0xA7;
constexpr char kMarker[] = "XICRYPTEDFILE";
constexpr size_t kMarkerLength = sizeof kMarker - 1;
static_assert(kMarkerLength == 13, "the marker has 13 bytes");
constexpr uint64_t kMaxFileSize = 64ull << 20;

} // namespace

bool Unscramble(std::string& data) {
    if (data.size() < kMarkerLength) return false;
    const size_t content = data.size() - kMarkerLength;
    // The marker is stored scrambled too: its first letter X, 0x58, stands in the file as 0xFF.
    for (size_t i = 0; i < kMarkerLength; ++i) {
        if ((static_cast<unsigned char>(data[content + i]) ^ kScrambleByte) != static_cast<unsigned char>(kMarker[i])) {
            return false;
        }
    }
    data.resize(content);
    for (char& c : data) c = static_cast<char>(static_cast<unsigned char>(c) ^ kScrambleByte);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& data, bool unscramble) {
    data.clear();
    if (!platform::ReadWholeFile(path, data, kMaxFileSize)) return false;
    // A file without the marker still counts as read.
    if (unscramble) Unscramble(data);
    return true;
}

} // namespace patchrun
