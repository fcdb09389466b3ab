// Currency and cent texts of money amounts for the game modules.
#include "common/text/translate.h"

#include <cstring>

#include "basekit/foundation/logging/log.h"
#include "common/text/printfpattern.h"

namespace {

// Writes a money amount in two printf passes: the number format is first put into the currency or
// cent format, and that, joined to the caller's text, is the pattern the amount is then written
// with. The buffer overloads work on a std::string copy and write back only on success.
// SetCurrency has to come first, because an empty format has no "%s" and is refused.
ZR_MODULE_LOG(Logger, "game.general.translate")

constexpr size_t kLimit = CTranslate::kTextSize - 1;

// The text followed by `format` with `argument` put in for its "%s": a
// pattern that takes one value of `kind`. false (logged) when the text,
// the format or the joined pattern is refused.
bool JoinPattern(const char* function, const std::string& text, const char* which, const std::string& format,
                 const char* argument, const char* kind, common::PrintfPattern& joined) {
    common::PrintfPattern check;
    // The empty kinds string allows no conversion at all: "50%%" passes, "50%d" does not.
    if (!check.Set(text, "")) {
        return Logger().Error("CTranslate::%s: refused text (%s): a percent sign must be doubled", function,
                              text.c_str());
    }
    if (!check.Set(format, "s")) {
        return Logger().Error("CTranslate::%s: refused %s format (%s): it takes exactly one %%s", function, which,
                              format.c_str());
    }
    // "Bet: " with "$%s" and "%.2f" joins to "Bet: $%.2f", kinds "f". The join is checked again
    // because this first pass has already turned each "%%" of the format into a single "%".
    if (!joined.Set(text + check.Format(std::string::npos, argument), kind)) {
        return Logger().Error("CTranslate::%s: refused %s format (%s) with (%s)", function, which, format.c_str(),
                              argument);
    }
    return true;
}

bool IsCentAmount(const xmoney& amount) { return amount >= "0.01" && amount < 1; }

// Copies a result of at most kLimit characters into the caller's text.
bool Put(char* text, const std::string& result) {
    // The extra byte is the terminating zero, so at most 99 + 1 bytes are written.
    std::memcpy(text, result.c_str(), result.size() + 1);
    return true;
}

} // namespace

void CTranslate::SetCurrency(const char* currencyFormat, const char* centFormat) {
    m_currencyFormat = currencyFormat ? currencyFormat : "";
    m_centFormat = centFormat ? centFormat : "";
}

bool CTranslate::CreateCurrStr(std::string& text, const std::string& numberFormat, const xmoney& amount) const {
    common::PrintfPattern number;
    if (!number.Set(numberFormat, "f")) {
        return Logger().Error("CTranslate::CreateCurrStr: refused number format (%s): it takes exactly one floating "
                              "conversion",
                              numberFormat.c_str());
    }
    common::PrintfPattern joined;
    if (!JoinPattern("CreateCurrStr", text, "currency", m_currencyFormat, number.Text().c_str(), "f", joined)) {
        return false;
    }
    xmoney cut = amount;
    // Cut first, or printf would round: 12.349 with "%.2f" would give 12.35 instead of 12.34.
    cut.Truncate(2, xmoney::ROUND_NONE);
    text = joined.Format(kLimit, cut.ToDouble());
    return true;
}

bool CTranslate::CreateCentCurrStr(std::string& text, const std::string& numberFormat, const xmoney& amount) const {
    // Zero, negative amounts and amounts from 1 up take the currency format. On the cent path the
    // number format is not used.
    if (!m_useCent || !IsCentAmount(amount)) return CreateCurrStr(text, numberFormat, amount);
    common::PrintfPattern joined;
    if (!JoinPattern("CreateCentCurrStr", text, "cent", m_centFormat, "%2d", "d", joined)) return false;
    // 0.05 becomes 5, which "%2dc" writes as " 5c".
    text = joined.Format(kLimit, static_cast<int>((amount * 100).ToLong()));
    return true;
}

bool CTranslate::CreateCurrStr(char* text, const char* numberFormat, const xmoney& amount) const {
    if (!text || !numberFormat) return Logger().Error("CTranslate::CreateCurrStr: no text or number format");
    // The copy keeps the caller's buffer untouched when the call is refused.
    std::string result = text;
    return CreateCurrStr(result, numberFormat, amount) && Put(text, result);
}

bool CTranslate::CreateCentCurrStr(char* text, const char* numberFormat, const xmoney& amount) const {
    if (!text || !numberFormat) return Logger().Error("CTranslate::CreateCentCurrStr: no text or number format");
    std::string result = text;
    return CreateCentCurrStr(result, numberFormat, amount) && Put(text, result);
}
