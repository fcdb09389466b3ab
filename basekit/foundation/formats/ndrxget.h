#pragma once
// The typed reader beside ndrx::NewItem: value n of a container's current
// item into a typed target. Numbers are read through the long forms of
// CNDRX (which keep them inside 32 bits) and narrowed; a missing or
// unreadable value answers false and leaves the target as it was.
#include <cstdint>
#include <string>

#include "basekit/export.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/xmoney.h"

namespace ndrx {
BASEKIT_API inline bool Get(CNDRX& ndrx, long n, int32_t& out) {
    long value = 0;
    if (!ndrx.GetLong(n, &value)) return false;
    out = static_cast<int32_t>(value);
    return true;
}
BASEKIT_API inline bool Get(CNDRX& ndrx, long n, uint32_t& out) {
    unsigned long value = 0;
    if (!ndrx.GetULong(n, &value)) return false;
    out = static_cast<uint32_t>(value);
    return true;
}
BASEKIT_API inline bool Get(CNDRX& ndrx, long n, bool& out) { return ndrx.GetBool(n, &out) != 0; }
BASEKIT_API inline bool Get(CNDRX& ndrx, long n, double& out) { return ndrx.GetDouble(n, &out) != 0; }
BASEKIT_API inline bool Get(CNDRX& ndrx, long n, xmoney& out) { return ndrx.GetMoney(n, &out) != 0; }
BASEKIT_API inline bool Get(CNDRX& ndrx, long n, std::string& out) {
    const char* value = ndrx.GetString(n);
    if (!value) return false;
    out = value;
    return true;
}

}  // namespace ndrx
