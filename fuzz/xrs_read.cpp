// Values read back from containers of outside text: the text is imported,
// then every item of the main chunk and of the chunk "Data" is read as each
// value type in turn, and the container is written out as text. Whatever
// the text, reading fails cleanly or gives a value, and writing ends.
#include <cstdint>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xrsserialization.h"

namespace {

// One value of each type at every item of the current chunk: each read
// moves on only when it succeeds, so the same item is offered to the next
// type otherwise.
void ReadEveryType(CNDRX& n) {
    n.FirstItem();
    for (int steps = 0; steps < 4096 && n.ItemExists(); ++steps) {
        long l = 0;
        unsigned long u = 0;
        double d = 0;
        bool b = false;
        std::string s;
        std::vector<bool> bools;
        std::vector<long> longs;
        std::vector<unsigned long> ulongs;
        std::vector<double> doubles;
        XrsInputStream in(n);
        in.Read(l).Read(u).Read(d).Read(b).Read(s).Read(bools).Read(longs).Read(ulongs).Read(doubles);
        if (!in.Success()) n.NextItem(0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CNDRX container;
    container.Import(text.c_str());
    container.MainChunk();
    ReadEveryType(container);
    ConvertNDRXToString(container);
    container.MainChunk();
    if (container.EnterChunk("Data", false)) ReadEveryType(container);
    return 0;
}
