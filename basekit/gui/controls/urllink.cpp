/*
 * Sorts a link into mail or web by looking for "://", a leading "mailto:" in any letter case, and
 * "@", in that order.
 */
#include "basekit/gui/controls/urllink.h"

#include <cctype>

namespace {

bool StartsWithMailto(const std::string& link) {
    static const char kScheme[] = "mailto:";
    // The array's size includes the terminating zero, hence the 1 taken off here and in the loop.
    if (link.size() < sizeof kScheme - 1) return false;
    for (size_t i = 0; i + 1 < sizeof kScheme; ++i) {
        if (std::tolower(static_cast<unsigned char>(link[i])) != kScheme[i]) return false;
    }
    return true;
}

} // namespace

LinkTarget ChooseLinkTarget(const std::string& link, bool useWicket) {
    if (link.find("://") == std::string::npos) {
        if (StartsWithMailto(link)) return {LinkOpener::Mail, link};
        if (link.find('@') != std::string::npos) return {LinkOpener::Mail, "mailto:" + link};
    }
    return {useWicket ? LinkOpener::Wicket : LinkOpener::Browser, link};
}
