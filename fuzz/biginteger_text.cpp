// Big integers from outside text: the first byte picks the alphabet and the
// base to convert to, the rest is the number. Converting to the text's own
// alphabet and back gives the same number.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "basekit/foundation/formats/biginteger.h"

namespace {

const char* const kAlphabets[] = {"01", "0123456789", "0123456789abcdef",
                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ.-"};

std::string Text(const CBigInteger& n, const CBigInteger::CRep& rep) {
    char* text = nullptr;
    if (!n.Convert(rep, text)) return std::string();
    std::unique_ptr<char[]> owned(text);
    return text ? std::string(text) : std::string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    CBigInteger::CRep from, to;
    from.Init(kAlphabets[data[0] % 5]);
    to.Init(kAlphabets[(data[0] / 5) % 5]);
    const unsigned long bases[] = {0, 1, 2, 10, 37, 65536, 4294967295ul, 4294967296ul};
    const unsigned long base = bases[(data[0] >> 5) & 7];

    CBigInteger n;
    if (!n.Init(base, from, text.c_str())) return 0;
    const std::string out = Text(n, to);
    CBigInteger back;
    if (!out.empty() && back.Init(base, to, out.c_str()) && Text(back, to) != out) std::abort();
    CBigInteger sum(n);
    sum += n;
    sum *= back;
    sum *= 4294967295ul;
    Text(sum, from);
    return 0;
}
