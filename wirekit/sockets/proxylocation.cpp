/*
 * Fills and reads the proxy record in place: SetLocation writes the two text fields, and
 * GetLocation parses them back once Valid has passed the magic and both terminators.
 */
#include "wirekit/sockets/proxylocation.h"

#include <cstdlib>
#include <cstring>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/formats/xstring.h"

namespace {

ZR_MODULE_LOG(Logger, "com.proxy")

} // namespace

ProxyLocation::ProxyLocation() {
    std::memset(m_bytes, 0, kSize);
    std::memcpy(m_bytes, "PLOC", 4);
}

bool ProxyLocation::Valid() const {
    return std::memcmp(m_bytes, "PLOC", 4) == 0 && m_bytes[kAddressOffset + kAddressSize - 1] == 0 &&
           m_bytes[kPortOffset + kPortSize - 1] == 0;
}

bool ProxyLocation::SetLocation(const std::string& address, unsigned short port) {
    if (address.size() >= kAddressSize) {
        return Logger().Error("ProxyLocation::SetLocation: IP address is too long (%s).", address.c_str());
    }
    xStrncpy(m_bytes + kAddressOffset, address.c_str(), kAddressSize);  // pads with zero bytes
    std::memset(m_bytes + kPortOffset, 0, kPortSize);
    // The longest port, 65535, takes five digits and the terminator, exactly kPortSize.
    xSnprintf(m_bytes + kPortOffset, kPortSize, "%u", static_cast<unsigned>(port));
    return true;
}

bool ProxyLocation::GetLocation(std::string& address, unsigned short& port) const {
    // Checked first because the two reads below run to a zero byte: with bytes 41 and 47 zero,
    // neither can leave its field.
    if (!Valid()) return Logger().Error("ProxyLocation::GetLocation: Object not valid.");
    address.assign(m_bytes + kAddressOffset);
    port = static_cast<unsigned short>(std::strtoul(m_bytes + kPortOffset, nullptr, 10));
    return true;
}
