// Lists the shared objects loaded when main starts and fails on any that is
// not the C/C++ run-time, a sanitizer run-time, basekit or platform.
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "basekit/foundation/codecs/base64.h"
#include "platform/clock.h"

namespace {

const char* const kAllowed[] = {"libbasekit.so", "libplatform.so", "libstdc++.so", "libm.so",   "libgcc_s.so",
                                "libc.so",       "ld-linux",       "linux-vdso",   "libasan.so", "libubsan.so",
                                "libtsan.so"};

bool Allowed(const std::string& path) {
    const std::string file = path.substr(path.rfind('/') + 1);
    if (file.empty()) return true;  // the program itself
    for (const char* prefix : kAllowed)
        if (file.compare(0, std::strlen(prefix), prefix) == 0) return true;
    return false;
}

int Collect(dl_phdr_info* info, size_t, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name ? info->dlpi_name : "");
    return 0;
}

} // namespace

int main() {
    // One call into each library, so that both are really linked.
    std::string text;
    const unsigned char data[] = {'o', 'k'};
    if (Base64::Encode(data, sizeof data, text) != Base64::B64_OK || platform::UnixTime() <= 0) return 2;

    std::vector<std::string> loaded;
    dl_iterate_phdr(Collect, &loaded);
    int failures = 0;
    for (const std::string& path : loaded) {
        if (Allowed(path)) continue;
        std::fprintf(stderr, "loaded at start: %s\n", path.c_str());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
