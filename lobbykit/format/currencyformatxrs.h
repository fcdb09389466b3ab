#pragma once
// common::CurrencyFormatXrs: the brand's currency style from
// "xrs/config_currency_format.xrs", and money amounts written in it.
//
//   { = CurrencyFormat
//    CURRENCY_FORMAT = "$%s"
//    LONG_CURRENCY_SIGN = FALSE
//    SEPARATOR_1000 = ","
//    SEPARATOR_FRACTION = "."
//    AMOUNT_FORMAT1 = "%d%s%02d"
//    AMOUNT_FORMAT2 = "%d%s%03d%s%02d"
//    AMOUNT_FORMAT3 = "%d%s%03d%s%03d%s%02d"
//    CREDIT_FORMAT1 = "%d%s%d"
//    CREDIT_FORMAT2 = "%d%s%03d%s%d"
//    INTEGER_AMOUNT_FORMAT1 = "%d"
//    INTEGER_AMOUNT_FORMAT2 = "%d%s%03d"
//    INTEGER_AMOUNT_FORMAT3 = "%d%s%03d%s%03d"
//   }
//
// LONG_CURRENCY_SIGN may be left out. The patterns take, in this order:
//   AMOUNT_FORMAT1          units, F, cents
//   AMOUNT_FORMAT2          thousands, S, units, F, cents
//   AMOUNT_FORMAT3          millions, S, thousands, S, units, F, cents (or tenths)
//   CREDIT_FORMAT1          units, F, tenths
//   CREDIT_FORMAT2          thousands, S, units, F, tenths
//   INTEGER_AMOUNT_FORMAT1  units
//   INTEGER_AMOUNT_FORMAT2  thousands, S, units
//   INTEGER_AMOUNT_FORMAT3  millions, S, thousands, S, units
//
// S is SEPARATOR_1000, F is SEPARATOR_FRACTION. Each pattern must take
// exactly the arguments shown (%d or %i for the numbers, %s for the texts,
// with flags, widths and precisions; "%%" for a percent sign), and
// CURRENCY_FORMAT exactly one %s: a pattern that does not is logged and
// counts as missing. A missing item ends the load there (the items before
// it keep their values, the rest stay empty, and an empty pattern writes an
// empty text); the next call tries again. Once loaded, the file is not read
// again. Errors go to the log "common.currencyformatxrs".
//
// Amounts are split into groups of three digits of their whole part (cut
// toward zero, 32 bits); a negative amount shows its minus sign on the
// leading group only. Texts are at most 255 bytes.
//
// Main thread only: neither the singleton nor its load is guarded.
#include <string>

#include "basekit/foundation/formats/xmoney.h"
#include "common/text/printfpattern.h"
#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API CurrencyFormatXrs {
public:
    static constexpr size_t kMaxText = 255;

    // Made on first use, destroyed at exit.
    static CurrencyFormatXrs& Instance();

    virtual ~CurrencyFormatXrs();
    CurrencyFormatXrs(const CurrencyFormatXrs&) = delete;
    CurrencyFormatXrs& operator=(const CurrencyFormatXrs&) = delete;

    // CURRENCY_FORMAT.
    std::string GetCurrencyFormatA();
    // CURRENCY_FORMAT without its first "%s" and without spaces.
    std::string GetCurrencySign();
    // True unless CURRENCY_FORMAT begins with "%s".
    bool IsCurrencyLeftSide();
    // LONG_CURRENCY_SIGN.
    bool LongCurrencySign();
    // SEPARATOR_FRACTION is exactly ",".
    bool IsSeparatorComma();
    // The text put into CURRENCY_FORMAT.
    std::string AddCurrencyFormat(const std::string& text);
    // The amount with the AMOUNT_FORMAT patterns (two decimals, cut) or the
    // INTEGER_AMOUNT_FORMAT patterns (whole part), then with the currency
    // when asked. Below one unit a negative amount with decimals gets a
    // leading "-" ("-0.50").
    std::string FormatAmountString(const xmoney& amount, bool withCurrency, bool withDecimals);
    // The amount with one decimal (cut): AMOUNT_FORMAT3 from a million on
    // (with the tenth as cents, the pattern's last number), then
    // CREDIT_FORMAT2 and CREDIT_FORMAT1 (with the tenth). No currency. A negative amount
    // is written as with FormatAmountString: the minus sign on its leading
    // group, or a leading "-" below one unit.
    std::string FormatCreditString(const xmoney& amount);

private:
    friend class CurrencyFormatXrsTestPeer;

    CurrencyFormatXrs();
    // Reads the file unless it has been read; false (logged) when it cannot
    // be read whole.
    bool Load();
    // The split amount with the pattern of its leading group: three(millions,
    // S, thousands, S, units[, F, fraction]), two(thousands, S, units[, F,
    // fraction]) or one(units[, F, fraction]); fraction -1: none.
    std::string FormatGroups(const xmoney& amount, const PrintfPattern& three, const PrintfPattern& two,
                             const PrintfPattern& one, int fraction);

    bool m_loaded = false;
    PrintfPattern m_currencyFormat;
    std::string m_currencySign;
    int32_t m_longCurrencySign = 0;
    bool m_currencyLeft = true;
    PrintfPattern m_amountFormat1;
    PrintfPattern m_amountFormat2;
    PrintfPattern m_amountFormat3;
    PrintfPattern m_creditFormat1;
    PrintfPattern m_creditFormat2;
    PrintfPattern m_integerAmountFormat1;
    PrintfPattern m_integerAmountFormat2;
    PrintfPattern m_integerAmountFormat3;
    std::string m_separator1000;
    std::string m_separatorFraction;
};

} // namespace common
