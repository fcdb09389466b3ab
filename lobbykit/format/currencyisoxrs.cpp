// The ISO code of the brand's currency.
#include "lobbykit/format/currencyisoxrs.h"

#include "basekit/foundation/logging/log.h"
#include "basekit/resources/resdata.h"

namespace common {

namespace {

ZR_MODULE_LOG(Logger, "common.currencyisoxrs")

constexpr char kFileName[] = "xrs/config_currency_iso.xrs";
constexpr char kChunk[] = "CurrencyIso";
constexpr char kItem[] = "CURRENCY_ISO";

} // namespace

CurrencyIsoXrs& CurrencyIsoXrs::Instance() {
    static CurrencyIsoXrs instance;
    return instance;
}

CurrencyIsoXrs::~CurrencyIsoXrs() = default;

bool CurrencyIsoXrs::Load() {
    if (m_loaded) return true;
    CResData data;
    if (!data.Load(kFileName)) return Logger().Error("CurrencyIsoXrs::Load(): Failed to load (%s)", kFileName);
    if (!data.EnterChunk(kChunk, true)) return Logger().Error("CurrencyIsoXrs::Load: unable to enter chunk (%s)", kChunk);
    // A missing item and an item without a value end in the same error.
    const char* code = data.FindItem(kItem) ? data.GetString(0) : nullptr;
    if (!code) return Logger().Error("CurrencyIsoXrs::Load: Unable to retrieve item(%s)", kItem);
    // Copied before the chunk is left, so the code does not depend on how long the pointer from
    // GetString stays valid.
    const std::string read = code;
    if (!data.ExitChunk()) return Logger().Error("CurrencyIsoXrs::Load: Unable to leave NDRX data chunk\n");
    // Stored only after every step succeeded: a failed load leaves the member empty, and the next
    // call reads the file again.
    m_currencyIso = read;
    m_loaded = true;
    return true;
}

// Load's result is ignored, as its failure already shows in the empty code.
std::string CurrencyIsoXrs::GetCurrencyIso() {
    Load();
    return m_currencyIso;
}

} // namespace common
