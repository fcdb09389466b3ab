#pragma once
// CTranslate: the text of a money amount in a game's window, in the
// casino's currency: a currency amount with two decimals ("$12.34"), or,
// for amounts from 0.01 to below one unit, a number of cents (" 5c").
//
//   CTranslate translate;
//   translate.SetCurrency("$%s", "%sc");
//   char text[100] = "Bet: ";
//   translate.CreateCentCurrStr(text, "%.2f", xmoney("0.05"));   // "Bet:  5c"
//
// The text is input and output: what it holds is kept at the start of the
// result. It is a printf format too, so a percent sign in it is doubled
// ("50%%" writes "50%"); any other '%' in it is refused. The currency and
// cent formats hold exactly one "%s", where the number goes; the number
// format exactly one floating conversion ("%.2f"). A format that does not
// fit is refused with an error line on "game.general.translate" and the
// text is left as it was. Results are cut at 99 characters, so a text
// buffer of 100 characters always holds them.
#include <string>

#include "basekit/foundation/formats/xmoney.h"
#include "common/export.h"

class COMMON_API CTranslate {
public:
    // The longest result, in characters (a buffer of kTextSize holds it).
    static constexpr size_t kTextSize = 100;

    CTranslate() = default;
    CTranslate(const CTranslate&) = default;
    CTranslate& operator=(const CTranslate&) = default;

    // Replaces both formats; a null format is empty.
    void SetCurrency(const char* currencyFormat, const char* centFormat);
    void SetUseCent(bool useCent) { m_useCent = useCent; }

    // The text followed by the amount, cut (not rounded) to two decimals,
    // written with the number format inside the currency format. false
    // (logged, text unchanged) when a format or the text is refused; a null
    // text or number format is refused.
    bool CreateCurrStr(char* text, const char* numberFormat, const xmoney& amount) const;
    bool CreateCurrStr(std::string& text, const std::string& numberFormat, const xmoney& amount) const;

    // With cents on and an amount from 0.01 to below 1: the text followed by
    // the whole cents written "%2d" (blank-padded) inside the cent format.
    // Otherwise exactly CreateCurrStr.
    bool CreateCentCurrStr(char* text, const char* numberFormat, const xmoney& amount) const;
    bool CreateCentCurrStr(std::string& text, const std::string& numberFormat, const xmoney& amount) const;

private:
    std::string m_currencyFormat;
    std::string m_centFormat;
    bool m_useCent = true;
};
