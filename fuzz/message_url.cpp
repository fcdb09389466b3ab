// Arbitrary addresses as a page would navigate to them: unescaped, split
// and, for allowed names, sent as internal messages.
#include <cstddef>
#include <cstdint>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/browser/messageallowlist.h"
#include "lobbykit/browser/urltomessageconverter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool allowed = [] {
        common::MessageAllowList::Instance().Allow("Name");
        common::MessageAllowList::Instance().AllowPrefix("A");
        return true;
    }();
    static_cast<void>(allowed);
    const std::string url(reinterpret_cast<const char*>(data), size);
    common::URLToMessageConverter::ConvertAndDispatch(url);
    common::URLToMessageConverter::ConvertAndDispatch("message://" + url);
    msgcoord::Coordinator::Instance().ProcessQueue();
    return 0;
}
