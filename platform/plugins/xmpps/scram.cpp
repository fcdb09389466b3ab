// The header of gloox's SCRAM-SHA-1 log-in, set to what its proof says.
#include "platform/plugins/xmpps/scram.h"

#include <gloox/base64.h>

namespace xmpps {

std::string FixScramHeader(const std::string& xml) {
    static const std::string kStart = "mechanism='SCRAM-SHA-1'>";
    if (xml.compare(0, 5, "<auth") != 0) return xml;
    const size_t payload = xml.find(kStart);
    if (payload == std::string::npos) return xml;
    const size_t begin = payload + kStart.size();
    const size_t end = xml.find("</auth>", begin);
    if (end == std::string::npos) return xml;
    const std::string message = gloox::Base64::decode64(xml.substr(begin, end - begin));
    // Only the three header bytes change and the rest of the message is kept. Three bytes fill
    // exactly four base64 characters, so a payload starting "eSws" comes out starting "biws" at
    // the same length, matching the later "c=biws".
    if (message.compare(0, 3, "y,,") != 0) return xml;
    return xml.substr(0, begin) + gloox::Base64::encode64("n,," + message.substr(3)) + xml.substr(end);
}

} // namespace xmpps
