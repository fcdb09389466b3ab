// The load-error page and the certificate page of arbitrary records: the
// input gives the address, the error code and text, and every field of the
// certificate (names, serial, status, both times, both chains).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lobbykit/browser/errorpages.h"

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t Number() {
        uint32_t value = 0;
        const size_t n = size_ < 4 ? size_ : 4;
        std::memcpy(&value, data_, n);
        data_ += n;
        size_ -= n;
        return value;
    }
    std::vector<uint8_t> Bytes() {
        size_t n = Number() % 64;
        if (n > size_) n = size_;
        std::vector<uint8_t> out(data_, data_ + n);
        data_ += n;
        size_ -= n;
        return out;
    }
    std::string Text() {
        const std::vector<uint8_t> b = Bytes();
        return std::string(b.begin(), b.end());
    }
    platform::web::WebTime Time() {
        platform::web::WebTime t;
        for (int32_t* field : {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second})
            *field = static_cast<int32_t>(Number());
        return t;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    const std::string url = in.Text();
    const int code = static_cast<int>(in.Number());
    const std::string errorText = in.Text();
    platform::web::CertificateRecord c;
    c.subject = in.Text();
    c.issuer = in.Text();
    if (in.Number() & 1) c.serial = in.Bytes();
    c.status = in.Number();
    c.validStart = in.Time();
    c.validExpiry = in.Time();
    for (uint32_t n = in.Number() % 4; n > 0; --n) c.derChain.push_back(in.Bytes());
    for (uint32_t n = in.Number() % 4; n > 0; --n) c.pemChain.push_back(in.Bytes());

    const std::string page = browser::LoadErrorPage(url, errorText, code);
    const std::string address = browser::ErrorPageUrl(url, code, browser::CertificateTable(c));
    // The address holds only URI-encoded base64; nothing from the record
    // becomes markup of the load-error page.
    const std::string kUriCharacters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!'()*-._~%";
    if (address.compare(0, 22, "data:text/html;base64,") != 0 ||
        address.find_first_not_of(kUriCharacters, 22) != std::string::npos)
        __builtin_trap();
    if (page.find('<', 33) != page.find("</h2>")) __builtin_trap();
    return 0;
}
