/*
 * Searches a file's bytes for signatures that are kept scrambled in memory. IsSpecificVirus reads
 * the whole file and tries the table's entries in order until one matches;
 * IsSpecificVirus_SearchMatch decodes an entry just for its search. Encoding and decoding share
 * one helper, which shifts by opposite amounts.
 */
#include "common/update/viruscheck.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/fs.h"

namespace {

constexpr unsigned char kScramble = 0x2B;
constexpr size_t kMaxFileSize = 0x7FFFFFFF;

struct Signature {
    const char* bytes;  // scrambled
    const char* name;   // scrambled
};

// No signatures are known.
const std::vector<Signature>& Signatures() {
    static const std::vector<Signature> table;
    return table;
}

// The sum is cut back to one byte, so it wraps: 0xF0 plus 0x2B gives 0x1B, and taking 0x2B away
// gives 0xF0 again.
char* Shifted(const char* text, int amount) {
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (!copy) return nullptr;
    for (size_t i = 0; i < length; ++i) copy[i] = static_cast<char>(static_cast<unsigned char>(text[i]) + amount);
    copy[length] = '\0';
    return copy;
}

}  // namespace

char* IsSpecificVirus_EncodeString(char* text) { return Shifted(text, kScramble); }

char* IsSpecificVirus_DecodeString(char* text) { return Shifted(text, -kScramble); }

long IsSpecificVirus_SearchMatch(char* data, unsigned long size, char* signature, char* name, char*& virusName) {
    std::unique_ptr<char[]> decoded(IsSpecificVirus_DecodeString(signature));
    if (!data || !decoded) return 0;
    const size_t length = std::strlen(decoded.get());
    // An empty pattern would match at offset 0 of everything, so it counts as no match.
    if (length == 0 || length > size) return 0;
    const char* end = data + size;
    if (std::search(static_cast<const char*>(data), end, decoded.get(), decoded.get() + length) == end) return 0;
    // The name is decoded only on a match. It is null when name is null or memory runs out, yet
    // the result is still 1.
    virusName = IsSpecificVirus_DecodeString(name);
    return 1;
}

long IsSpecificVirus(char const* fileName, char*& virusName) {
    // Cleared first so that each early return leaves null.
    virusName = nullptr;
    if (!fileName || Signatures().empty()) return 0;
    std::vector<unsigned char> data;
    if (platform::ReadWholeFile(fileName, kMaxFileSize, data) != platform::ReadResult::kOk) return 0;
    for (const Signature& signature : Signatures()) {
        if (IsSpecificVirus_SearchMatch(reinterpret_cast<char*>(data.data()), static_cast<unsigned long>(data.size()),
                                        const_cast<char*>(signature.bytes), const_cast<char*>(signature.name),
                                        virusName)) {
            return 1;
        }
    }
    return 0;
}
