/*
 * Tests an event against each pattern that is set, and all of them must hold.
 */
#include "basekit/gui/controls/browser/subscription.h"

namespace browser {

bool Subscription::Matches(const std::string& url, const std::vector<std::string>* posted) const {
    // A URL shorter than the prefix compares unequal, so it fails without a length check.
    if (!urlPrefix.empty() && url.compare(0, urlPrefix.size(), urlPrefix) != 0) return false;
    if (!urlPart.empty() && url.find(urlPart) == std::string::npos) return false;
    // Null skips the posted pattern, whereas an empty list fails it, as no element can contain the
    // text.
    if (posted && !postedPart.empty()) {
        for (const std::string& element : *posted) {
            if (!element.empty() && element.find(postedPart) != std::string::npos) return true;
        }
        return false;
    }
    return true;
}

} // namespace browser
