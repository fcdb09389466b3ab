#include "lobbykit/browser/messageallowlist.h"

#include "basekit/foundation/logging/log.h"

namespace common {
namespace {

ZR_MODULE_LOG(Logger, "common.messageallowlist")

constexpr const char* kMouse = "Mouse.";
// Refusals remembered for logging once; beyond that many names the
// refusals go unlogged, so that a flood of names cannot fill the memory.
constexpr size_t kMaxRefusalsLogged = 1024;
// What a log line shows of a name.
constexpr size_t kMaxNameShown = 200;

// "Duruvi.SaveScreen" writes a file wherever its argument points: only the
// client's own parts may send it.
constexpr const char* kSaveScreen = "Duruvi.SaveScreen";

bool IsNeverAllowed(const std::string& name) { return name.compare(0, 6, kMouse) == 0 || name == kSaveScreen; }

} // namespace

MessageAllowList& MessageAllowList::Instance() {
    static MessageAllowList* list = new MessageAllowList;
    return *list;
}

bool MessageAllowList::Allow(const std::string& name) {
    if (name.empty() || IsNeverAllowed(name)) {
        Logger().Warning("MessageAllowList: '%s' cannot be allowed.", name.c_str());
        return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    names_.insert(name);
    return true;
}

bool MessageAllowList::AllowPrefix(const std::string& prefix) {
    if (prefix.empty()) {
        Logger().Warning("MessageAllowList: an empty prefix cannot be allowed.");
        return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    prefixes_.insert(prefix);
    return true;
}

void MessageAllowList::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    names_.clear();
    prefixes_.clear();
    refused_.clear();
}

bool MessageAllowList::IsAllowed(const std::string& name) const {
    if (name.empty() || IsNeverAllowed(name)) return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (names_.count(name)) return true;
    for (const std::string& prefix : prefixes_) {
        if (name.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

bool MessageAllowList::Admit(const std::string& name, const char* sender) {
    if (IsAllowed(name)) return true;
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (refused_.size() < kMaxRefusalsLogged) first = refused_.insert(name).second;
    }
    if (first) {
        // The name comes from outside: control characters are not logged.
        std::string shown = name.substr(0, kMaxNameShown);
        for (char& c : shown) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        }
        Logger().Warning("MessageAllowList: message '%s' from %s refused: it is not allowed.", shown.c_str(),
                         sender ? sender : "outside");
    }
    return false;
}

} // namespace common
