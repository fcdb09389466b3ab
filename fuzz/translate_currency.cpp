// Arbitrary texts and formats for the currency texts of the game modules:
// the input is lines (the text, the currency format, the cent format, the
// number format, the amount). Nothing may be read or written beyond the
// game's buffer of 100 characters, and results fit it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/text/translate.h"
#include "fuzz/lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines = fuzzlines::Split(data, size);
    lines.resize(5);
    CTranslate translate;
    translate.SetCurrency(lines[1].c_str(), lines[2].c_str());
    translate.SetUseCent(!lines[4].empty() && lines[4][0] != 'x');
    const xmoney amount(lines[4].c_str());

    std::string text = lines[0];
    if (translate.CreateCentCurrStr(text, lines[3], amount) && text.size() >= CTranslate::kTextSize) __builtin_trap();
    text = lines[0];
    if (translate.CreateCurrStr(text, lines[3], amount) && text.size() >= CTranslate::kTextSize) __builtin_trap();

    // The game's buffer, exactly as large as the results may be.
    std::vector<char> buffer(CTranslate::kTextSize);
    std::strncpy(buffer.data(), lines[0].c_str(), buffer.size() - 1);
    translate.CreateCentCurrStr(buffer.data(), lines[3].c_str(), amount);
    translate.CreateCurrStr(buffer.data(), lines[3].c_str(), amount);
    return 0;
}
