// The answer of an application server to the file-map request: arbitrary
// XML read as the answer's parameters, and the proxy configuration built
// from what was read. Input: the answer's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/update/filemapanswer.h"
#include "tests/support/threadrecord.h"
#include "xml/paramio.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnsureThreadRecord();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zr::xml::ParamIO answer(":");
    answer.readString(std::string(reinterpret_cast<const char*>(data), size));
    FilemapAnswer read;
    std::string detail;
    const FilemapAnswerResult result = ReadFilemapAnswer(answer, static_cast<int>(size & 1), read, detail);
    if (result == FilemapAnswerResult::kOk) {
        const std::string config = FilemapProxyConfig(read);
        if (config.find("ServerProxy=") != 0 || config.back() != ';') std::abort();
    } else if (result == FilemapAnswerResult::kMissing && detail.empty()) {
        std::abort();
    }
    return 0;
}
