// Arbitrary printf patterns of the brand's currency style and arbitrary
// amounts. The input is lines: the amount, then the patterns in the order
// of the file (CURRENCY_FORMAT, the separators, the amount, credit and whole
// patterns). Each pattern is checked against every argument list and
// formatted where it is taken; then the lines are written as the currency
// file and every amount text is made from it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "common/text/printfpattern.h"
#include "fuzz/lines.h"
#include "fuzz/tempfolder.h"
#include "lobbykit/format/currencyformatxrs.h"
#include "tests/lobbykit/currencypeer.h"

namespace {

const char* const kKeys[] = {"CURRENCY_FORMAT",        "SEPARATOR_1000",         "SEPARATOR_FRACTION",
                             "AMOUNT_FORMAT1",         "AMOUNT_FORMAT2",         "AMOUNT_FORMAT3",
                             "CREDIT_FORMAT1",         "CREDIT_FORMAT2",         "INTEGER_AMOUNT_FORMAT1",
                             "INTEGER_AMOUNT_FORMAT2", "INTEGER_AMOUNT_FORMAT3", "LONG_CURRENCY_SIGN"};

void Check(const std::string& text, size_t limit) {
    if (text.size() > limit) __builtin_trap();
}

// Formats the pattern with each argument list it may be taken for.
void FormatEveryWay(const std::string& text) {
    common::PrintfPattern pattern;
    const size_t limit = 255;
    if (pattern.Set(text, "")) Check(pattern.Format(limit), limit);
    if (pattern.Set(text, "s")) Check(pattern.Format(limit, "text"), limit);
    if (pattern.Set(text, "f")) Check(pattern.Format(limit, -1e300), limit);
    if (pattern.Set(text, "d")) Check(pattern.Format(limit, -2147483647 - 1), limit);
    if (pattern.Set(text, "dsd")) Check(pattern.Format(limit, 1, ",", -2), limit);
    if (pattern.Set(text, "dsdsd")) Check(pattern.Format(limit, 1, ",", 2, ".", 3), limit);
    if (pattern.Set(text, "dsdsdsd")) Check(pattern.Format(limit, 1, ",", 2, ",", 3, ".", 99), limit);
    // Whatever is taken, other arguments format nothing.
    if (!pattern.Kinds().empty() && !pattern.Format(limit).empty()) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("currency-patterns-fuzz");
    static const bool folder = std::filesystem::create_directories("xrs");
    (void)folder;
    std::vector<std::string> lines = fuzzlines::Split(data, size);
    for (size_t i = 1; i < lines.size(); ++i) FormatEveryWay(lines[i]);

    CNDRX file;
    if (!file.NewChunk(KSTRING, "CurrencyFormat", KEND)) return 0;
    for (size_t i = 1; i < lines.size() && i <= sizeof kKeys / sizeof kKeys[0]; ++i) {
        ndrx::NewItem(file, kKeys[i - 1], lines[i].c_str());
    }
    file.ExitChunk();
    if (!file.Save("xrs/config_currency_format.xrs")) return 0;

    common::CurrencyFormatXrsTestPeer::Reset();
    common::CurrencyFormatXrs& format = common::CurrencyFormatXrs::Instance();
    const xmoney amount(lines[0].c_str());
    const xmoney negative = -amount;
    for (const xmoney& value : {amount, negative}) {
        for (bool currency : {false, true}) {
            for (bool decimals : {false, true}) Check(format.FormatAmountString(value, currency, decimals), 255);
        }
        Check(format.FormatCreditString(value), 255);
    }
    Check(format.AddCurrencyFormat(lines[0]), 255);
    format.GetCurrencySign();
    format.IsCurrencyLeftSide();
    format.IsSeparatorComma();
    format.LongCurrencySign();
    return 0;
}
