#pragma once
// The internal messages that web pages and outside processes may send:
// names and name prefixes that the client's parts register for them. It
// is empty at start, so nothing from outside is sent until a part allows
// it; names beginning "Mouse." (simulated mouse input) and
// "Duruvi.SaveScreen" (it writes a file at the path it is given) are never
// allowed.
#include <mutex>
#include <set>
#include <string>

#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API MessageAllowList {
public:
    static MessageAllowList& Instance();

    // Allows the name exactly; false (and nothing allowed) for an empty
    // name or one that is never allowed.
    bool Allow(const std::string& name);
    // Allows every name that begins with the prefix, the names that are
    // never allowed still excepted; false for an empty prefix.
    bool AllowPrefix(const std::string& prefix);
    // Forgets every name and prefix, and which refusals were logged.
    void Clear();

    bool IsAllowed(const std::string& name) const;
    // IsAllowed; a refusal is logged the first time the name is refused.
    // sender says who sent it ("a page").
    bool Admit(const std::string& name, const char* sender);

private:
    MessageAllowList() = default;

    mutable std::mutex lock_;
    std::set<std::string> names_;
    std::set<std::string> prefixes_;
    std::set<std::string> refused_;  // logged already
};

} // namespace common
