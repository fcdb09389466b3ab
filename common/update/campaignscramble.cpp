// Campaign codes of the older form: the escapes, the shape and check letter,
// and the unscrambling with the key file.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xstring.h"
#include "common/update/campaignalphabets.h"
#include "common/update/campaigncode.h"
#include "common/update/campaignlog.h"
#include "platform/fs.h"

namespace {

using namespace campaign;

// The code with its escapes undone; false for an escape letter that is not
// followed by a selector.
bool Unescape(const char* code, std::string& out) {
    for (const char* p = code; *p; ++p) {
        if (*p != kEscape) {
            out += *p;
            continue;
        }
        // An escape letter at the very end has no selector; without the test, strchr would match
        // the terminator of the selector list and a null character would be added. QB gives the
        // digit 0, a final Q fails.
        const char* selector = p[1] ? std::strchr(kEscapeSelectors, p[1]) : nullptr;
        if (!selector) return false;
        out += kEscaped[selector - kEscapeSelectors];
        ++p;
    }
    return true;
}

// head "-" type "-" block ["-" block] "-" check letter.
bool HasOldShape(const std::string& text) {
    if (text.size() < 3) return false;
    std::vector<size_t> hyphens;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '-') hyphens.push_back(i);
    }
    if (hyphens.size() != 3 && hyphens.size() != 4) return false;
    // Measured between hyphens, the type is one character and each block four. AB-1-CDEF-G has its
    // hyphens at 2, 4 and 9; the codes before the last one add up to 544, which mod 256 is 32 and
    // mod 26 is 6, so the letter is G.
    if (hyphens[1] != hyphens[0] + 2 || hyphens[2] != hyphens[1] + 5) return false;
    if (hyphens.size() == 4 && hyphens[3] != hyphens[2] + 5) return false;
    if (hyphens.back() != text.size() - 2) return false;
    unsigned long sum = 0;
    for (size_t i = 0; i < hyphens.back(); ++i) sum += static_cast<unsigned char>(text[i]);
    return text.back() == static_cast<char>('A' + (sum % 256) % 26);
}

} // namespace

int ValidCampaignCode1(const char* code, const char* fixedCode, char*& plain) {
    plain = nullptr;
    if (!code) return 0;
    // A caller that passes a fixed code must test plain, as this match gives no text to
    // unscramble.
    if (fixedCode && xStricmp(code, fixedCode) == 0) return 1;
    std::string text;
    if (!Unescape(code, text) || !HasOldShape(text)) return 0;
    plain = new char[text.size() + 1];
    std::memcpy(plain, text.c_str(), text.size() + 1);
    return 1;
}

int Unscramble1(char* keyFile, char* text) {
    if (!keyFile || !text) return Logger().Error("Unscramble1: Missing parameters.");
    std::vector<unsigned char> key;
    switch (platform::ReadWholeFile(keyFile, kKeyFileSize, key)) {
    case platform::ReadResult::kOk: break;
    case platform::ReadResult::kNotFound: return Logger().Error("Unscramble1: Unable to open file.");
    case platform::ReadResult::kFailed: return Logger().Error("Unscramble1: Wrong file size.");
    }
    if (key.size() != kKeyFileSize) return Logger().Error("Unscramble1: Wrong file size.");
    if (kKeyStartOffset > key.size()) return Logger().Error("Unscramble1: Seek to prime offset failed.");
    const size_t length = std::strlen(text);
    if (length == 0) return Logger().Error("Unscramble1: No data to unscramble.");
    // The result is built aside and reaches text only when every character has been undone.
    std::unique_ptr<char[]> work(new (std::nothrow) char[length]);
    if (!work) return Logger().Error("Unscramble1: Out of mem.");

    const long base = static_cast<long>(sizeof kScrambleAlphabet - 1);
    size_t position = kKeyStartOffset;
    size_t step = 0;  // the code of the previous character that was not a hyphen
    auto fail = [&](const char* message) {
        text[0] = '\0';
        return Logger().Error("%s", message);
    };
    // The walk starts at the end because each symbol's key position depends on the scrambled code
    // of the symbol after it. A final A takes the key byte at 256, the symbol before it the one at
    // 257 + 65 = 322. Hyphens use no key byte and leave the step alone.
    for (size_t i = length; i-- > 0;) {
        const char c = text[i];
        if (c == '-') {
            work[i] = '-';
            continue;
        }
        const char* symbol = std::strchr(kScrambleAlphabet, c);
        if (!symbol) return fail("Unscramble1: No symbol.");
        position += step;
        if (position > key.size()) return fail("Unscramble1: Prime seek failed.");
        // A symbol moves the position by at most 91 (Z is 90, plus the byte read), so 43 symbols
        // always fit in the key; a longer text may run past it.
        if (position == key.size()) return fail("Unscramble1: Failed to read prime pos.");
        const long shift = static_cast<long>(key[position++]) - '0';
        // The second modulo brings a negative difference back into 0 to 35: symbol 2 with shift 5
        // gives -3, then 33, which is X.
        const long plainIndex = (((symbol - kScrambleAlphabet) - shift) % base + base) % base;
        work[i] = kScrambleAlphabet[plainIndex];
        step = static_cast<unsigned char>(c);
    }
    std::memcpy(text, work.get(), length);
    return 1;
}
