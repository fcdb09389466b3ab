// Mirror site lists from a download server: every line, cut as the
// download manager cuts it, is parsed as a site address; and the text as a
// list of addresses and address ranges.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "wirekit/http/downloadmanager.h"
#include "wirekit/http/httpmessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, std::min<size_t>(end - start, 255));
        line.resize(std::strcspn(line.c_str(), "\r"));
        DownloadManager::SSite site;
        site.ParseURL(line.c_str());
        DownloadManager::SSite given(line.c_str(), "login", "password", "/path/", 1, 2);
        start = end + 1;
    }
    std::vector<std::string> addresses;
    MakeIpList(text.c_str(), addresses);
    return 0;
}
