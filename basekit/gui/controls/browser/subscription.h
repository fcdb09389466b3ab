#pragma once
// A page event subscription: URL patterns that an event must pass and the
// named message posted when it does. Matching is exact and case-sensitive;
// an empty pattern always passes.
#include <string>
#include <vector>

#include "basekit/export.h"

namespace browser {

struct BASEKIT_API Subscription {
    std::string urlPrefix;   // the URL begins with it
    std::string urlPart;     // the URL contains it
    std::string postedPart;  // a non-empty element of the posted data contains it
    std::string message;

    // posted is null for events without posted data.
    bool Matches(const std::string& url, const std::vector<std::string>* posted) const;
};

} // namespace browser
