// The brand's currency style and the texts of money amounts.
#include "lobbykit/format/currencyformatxrs.h"

#include <algorithm>
#include <cstdlib>

#include "basekit/foundation/logging/log.h"
#include "basekit/resources/resdata.h"

namespace common {

namespace {

ZR_MODULE_LOG(Logger, "common.currencyformatxrs")

constexpr char kFileName[] = "xrs/config_currency_format.xrs";
constexpr char kChunk[] = "CurrencyFormat";

// The digits of the amount after its point, written with that many
// fraction digits and cut: 0 when there is no point.
int FractionOf(const xmoney& amount, long digits) {
    // 12.05 with two digits gives "12.05" and so 5; the pattern's "%02d" has to bring the zero
    // back. The sign is lost here, since it stands before the point: -3.45 gives 45.
    const std::string text = amount.ToString(-1, digits, xmoney::ROUND_NONE);
    const size_t point = text.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(std::strtol(text.c_str() + point + 1, nullptr, 10));
}

std::string Cut(std::string text) {
    if (text.size() > CurrencyFormatXrs::kMaxText) text.resize(CurrencyFormatXrs::kMaxText);
    return text;
}

// The first value of an item of the current chunk; false when the item is
// missing or has no value.
bool ReadText(CResData& data, const char* key, std::string& value) {
    // On failure value keeps what it held.
    if (!data.FindItem(key)) return false;
    const char* text = data.GetString(0);
    if (!text) return false;
    value = text;
    return true;
}

} // namespace

CurrencyFormatXrs& CurrencyFormatXrs::Instance() {
    static CurrencyFormatXrs instance;
    return instance;
}

CurrencyFormatXrs::CurrencyFormatXrs() = default;

CurrencyFormatXrs::~CurrencyFormatXrs() = default;

// The getters and formatters call this first and ignore its result. After a failed load they work
// with whatever the members hold, and each further call opens the file and logs again.
bool CurrencyFormatXrs::Load() {
    if (m_loaded) return true;
    CResData data;
    if (!data.Load(kFileName)) return Logger().Error("CurrencyFormatXrs::Load(): Failed to load (%s)", kFileName);
    if (!data.EnterChunk(kChunk, true)) {
        return Logger().Error("CurrencyFormatXrs::Load: unable to enter chunk (%s)", kChunk);
    }

    auto missing = [](const char* key) {
        return Logger().Error("CurrencyFormatXrs::Load: Unable to retrieve item(%s)", key);
    };
    // The text comes from a file and is later used as a printf pattern, so its placeholders are
    // checked here against the arguments the code will pass. kinds has one letter per argument: d
    // for an int, s for a text.
    auto readPattern = [&](const char* key, const char* kinds, PrintfPattern& pattern) {
        std::string text;
        if (!ReadText(data, key, text)) return missing(key);
        if (!pattern.Set(text, kinds)) {
            return Logger().Error("CurrencyFormatXrs::Load: Unable to retrieve item(%s): the pattern (%s) does not "
                                  "take its arguments",
                                  key, text.c_str());
        }
        return true;
    };

    if (!readPattern("CURRENCY_FORMAT", "s", m_currencyFormat)) return false;
    // Neither a missing item nor a value GetBool refuses ends the load; the flag then keeps its
    // earlier value, 0 at first.
    if (data.FindItem("LONG_CURRENCY_SIGN")) {
        bool flag = false;
        if (data.GetBool(0, &flag)) m_longCurrencySign = flag ? 1 : 0;
    }
    if (!ReadText(data, "SEPARATOR_1000", m_separator1000)) return missing("SEPARATOR_1000");
    if (!ReadText(data, "SEPARATOR_FRACTION", m_separatorFraction)) return missing("SEPARATOR_FRACTION");
    const struct {
        const char* key;
        const char* kinds;
        PrintfPattern& pattern;
    } patterns[] = {
        {"AMOUNT_FORMAT1", "dsd", m_amountFormat1},
        {"AMOUNT_FORMAT2", "dsdsd", m_amountFormat2},
        {"AMOUNT_FORMAT3", "dsdsdsd", m_amountFormat3},
        {"CREDIT_FORMAT1", "dsd", m_creditFormat1},
        {"CREDIT_FORMAT2", "dsdsd", m_creditFormat2},
        {"INTEGER_AMOUNT_FORMAT1", "d", m_integerAmountFormat1},
        {"INTEGER_AMOUNT_FORMAT2", "dsd", m_integerAmountFormat2},
        {"INTEGER_AMOUNT_FORMAT3", "dsdsd", m_integerAmountFormat3},
    };
    // Each kinds text must match the argument list FormatGroups passes for that pattern, so the
    // two have to change together. The table's order also decides which patterns are already set
    // when a load stops early.
    for (const auto& item : patterns) {
        if (!readPattern(item.key, item.kinds, item.pattern)) return false;
    }
    if (!data.ExitChunk()) return Logger().Error("CurrencyFormatXrs::Load: Unable to leave NDRX data chunk\n");

    const std::string& format = m_currencyFormat.Text();
    // "$%s" gives the left side and the sign "$"; "%s kr" gives the right side and, once the space
    // is gone, "kr". Side and sign are worked out only after the whole file was read, so until
    // then they keep their defaults even if CURRENCY_FORMAT itself was read.
    m_currencyLeft = format.compare(0, 2, "%s") != 0;
    m_currencySign = format;
    const size_t at = m_currencySign.find("%s");
    if (at != std::string::npos) m_currencySign.erase(at, 2);
    // Removes plain spaces only; other blank characters, such as a no-break space, stay in the
    // sign.
    m_currencySign.erase(std::remove(m_currencySign.begin(), m_currencySign.end(), ' '), m_currencySign.end());
    // Set last, so that every early return above leaves the file to be read again.
    m_loaded = true;
    return true;
}

std::string CurrencyFormatXrs::GetCurrencyFormatA() {
    Load();
    return m_currencyFormat.Text();
}

std::string CurrencyFormatXrs::GetCurrencySign() {
    Load();
    return m_currencySign;
}

bool CurrencyFormatXrs::IsCurrencyLeftSide() {
    Load();
    return m_currencyLeft;
}

bool CurrencyFormatXrs::LongCurrencySign() {
    Load();
    return m_longCurrencySign != 0;
}

bool CurrencyFormatXrs::IsSeparatorComma() {
    Load();
    return m_separatorFraction == ",";
}

std::string CurrencyFormatXrs::AddCurrencyFormat(const std::string& text) {
    Load();
    // The text goes in as an argument and not as part of the pattern, so a percent sign in it is
    // written as it is.
    return m_currencyFormat.Format(kMaxText, text.c_str());
}

std::string CurrencyFormatXrs::FormatGroups(const xmoney& amount, const PrintfPattern& three,
                                            const PrintfPattern& two, const PrintfPattern& one, int fraction) {
    // C division: every group of a negative amount is negative or zero.
    const long n = amount.ToLong();
    // -1234567.89 splits into -1, -234 and -567 with the fraction 89. The signs of the lower
    // groups are turned below, which gives "-1,234,567.89" with the sample patterns.
    const int millions = static_cast<int>(n / 1000000);
    const int thousands = static_cast<int>(n / 1000 % 1000);
    const int units = static_cast<int>(n % 1000);
    const char* s = m_separator1000.c_str();
    const char* f = m_separatorFraction.c_str();
    // A negative fraction selects the shorter argument lists, so it must come with the INTEGER
    // patterns and a fraction of 0 or more with the others.
    const bool decimals = fraction >= 0;
    if (millions != 0) {
        const int t = millions < 0 ? -thousands : thousands;
        const int u = millions < 0 ? -units : units;
        return decimals ? three.Format(kMaxText, millions, s, t, s, u, f, fraction)
                        : three.Format(kMaxText, millions, s, t, s, u);
    }
    if (thousands != 0) {
        const int u = thousands < 0 ? -units : units;
        return decimals ? two.Format(kMaxText, thousands, s, u, f, fraction) : two.Format(kMaxText, thousands, s, u);
    }
    // Without decimals an amount such as -0.50 reads "0", so it needs no sign.
    if (!decimals) return one.Format(kMaxText, units);
    std::string text = one.Format(kMaxText, units, f, fraction);
    // Below one unit the leading group is 0, which has no sign of its own.
    if (units == 0 && amount < 0) text = Cut("-" + text);
    return text;
}

std::string CurrencyFormatXrs::FormatAmountString(const xmoney& amount, bool withCurrency, bool withDecimals) {
    Load();
    const std::string text =
        withDecimals
            ? FormatGroups(amount, m_amountFormat3, m_amountFormat2, m_amountFormat1, FractionOf(amount, 2))
            : FormatGroups(amount, m_integerAmountFormat3, m_integerAmountFormat2, m_integerAmountFormat1, -1);
    // The currency is put around the finished number, sign included: -5 with "$%s" reads "$-5.00".
    return withCurrency ? AddCurrencyFormat(text) : text;
}

std::string CurrencyFormatXrs::FormatCreditString(const xmoney& amount) {
    Load();
    // Cut and not rounded: 12.39 gives 3 and reads "12.3".
    const int tenths = FractionOf(amount, 1);
    // From a million on the credits go through the amounts' pattern, whose
    // last number is the cents: the tenth goes in as cents, so that
    // 1234567.8 reads 1,234,567.80 and not 1,234,567.08.
    const bool millions = amount.ToLong() / 1000000 != 0;
    // The test for a million must stay the same as the one in FormatGroups. If they differed, a
    // tenth of 8 could reach a CREDIT pattern as 80.
    return FormatGroups(amount, m_amountFormat3, m_creditFormat2, m_creditFormat1, millions ? tenths * 10 : tenths);
}

} // namespace common
