// NDRX text from outside (packets, downloaded resource files): Import,
// every typed read of every item, Export and a second Import of what was
// written. Export writes exactly what it measured.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/xmoney.h"

namespace {

void ReadItem(CNDRX& n) {
    {
        const long values = n.GetNumStrings();
        for (long i = 0; i < values && i < 8; ++i) {
            long l;
            unsigned long u;
            double d;
            int b;
            n.GetLong(i, &l);
            n.GetULong(i, &u);
            n.GetDouble(i, &d);
            n.GetBool(i, &b);
            n.GetDataType(i);
            long count = 0;
            if (n.GetNumArrayItems(i, &count)) {
                std::vector<long> longs(static_cast<size_t>(count) + 1);
                n.GetLongArray(i, longs.data(), count);
                std::vector<xmoney> money(static_cast<size_t>(count) + 1);
                n.GetMoneyArray(i, money.data(), count);
            }
        }
        char buffer[16];
        n.GetItem(nullptr, KSTRING, 15L, buffer, KEND);
        n.IsComment();
    }
}

// Every item of the tree, depth first.
void ReadAll(CNDRX& n) {
    n.MainChunk();
    n.FirstItem();
    for (long steps = 0; steps < 1000000; ++steps) {
        if (n.ItemExists()) ReadItem(n);
        if (n.NextItem(1) || n.ItemExists()) continue;
        if (!n.ExitChunk()) break;
        n.NextItem(0);
    }
}

std::string Export(CNDRX& n) {
    long size = 0;
    // A '[' item without ASCIIDATA (only quoting gets one past the reader)
    // cannot be written.
    std::string onePass;
    const bool exported = n.ExportText(onePass) != 0;
    if (!n.ExportSize(&size)) {
        if (size != -1 || exported || !onePass.empty()) std::abort();
        return std::string();
    }
    std::string text(static_cast<size_t>(size) + 1, '\x55');
    long written = 0;
    if (!n.Export(&text[0], size + 1, &written, false) || written != size) std::abort();
    if (text[static_cast<size_t>(size)] != 0) std::abort();
    text.resize(static_cast<size_t>(size));
    if (!exported || onePass != text) std::abort();  // the one-pass export writes the same bytes
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CNDRX n;
    n.SetMaxLineLength(static_cast<long>(size % 64) + 8);
    n.Import(text.c_str());
    ReadAll(n);
    const std::string written = Export(n);
    if (std::memchr(written.data(), 0, written.size())) std::abort();

    CNDRX again;
    again.Import(written.c_str());
    ReadAll(again);
    Export(again);
    n.FindItem("K", "a");
    n.EnterChunk("Data", false);
    return 0;
}
