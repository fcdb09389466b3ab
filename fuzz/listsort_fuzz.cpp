// Arbitrary cell texts (lists show what servers send) compared by the
// integer and amount sort functions. The first byte splits the input into
// the two texts. Each comparison is -1, 0 or 1, and swapping the cells
// flips its sign.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/controls/listsort.h"

namespace {

void CheckPair(ListSortFunction f, CControlBase* a, CControlBase* b) {
    const int r = f(a, b);
    if (r < -1 || r > 1) std::abort();
    if (f(b, a) != -r) std::abort();
    if (f(a, a) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t split = rest.empty() ? 0 : data[0] % (rest.size() + 1);
    static CControlBase* const a = new CControlBase;
    static CControlBase* const b = new CControlBase;
    a->SetText(rest.substr(0, split));
    b->SetText(rest.substr(split));
    CheckPair(StaticIntegerSort, a, b);
    CheckPair(StaticDecimalAmountSort, a, b);
    CheckPair(StaticIntegerSort, a, nullptr);
    CheckPair(StaticDecimalAmountSort, nullptr, b);
    return 0;
}
