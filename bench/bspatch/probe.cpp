// ApplyBsdiffPatch as a program of its own ("probe old new patch"), so that
// its wall time and peak memory can be measured like those of bspatch.
#include <cstdio>

#include "common/update/bspatch.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const char* text = nullptr;
    if (ApplyBsdiffPatch(argv[1], argv[2], argv[3], &text)) return 0;
    std::fprintf(stderr, "%s\n", text);
    return 1;
}
