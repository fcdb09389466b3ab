// The kinds of web backend and the choice among them.
#include "platform/browser/webbackend.h"

#include "platform/browser/chromiumbackend.h"

#include <algorithm>
#include <cstdlib>

namespace platform {
namespace web {
namespace {

// The kinds in the order they are tried: the built-in ones first.
std::vector<BackendKind>& Kinds() {
    // Made on the first call, so a kind can be registered even during static initialisation, and
    // never deleted, so it stays usable during program exit.
    static std::vector<BackendKind>* kinds = new std::vector<BackendKind>{ChromiumKind()};
    return *kinds;
}

// The iterator is good only until the list next grows or shrinks.
std::vector<BackendKind>::iterator Find(const std::string& name) {
    auto& kinds = Kinds();
    return std::find_if(kinds.begin(), kinds.end(), [&name](const BackendKind& k) { return k.name == name; });
}

} // namespace

void RegisterBackend(const BackendKind& kind) {
    auto it = Find(kind.name);
    // Replacing in place keeps the kind's position in the order of trying.
    if (it != Kinds().end())
        *it = kind;
    else
        Kinds().push_back(kind);
}

void UnregisterBackend(const std::string& name) {
    auto it = Find(name);
    if (it != Kinds().end()) Kinds().erase(it);
}

bool ChooseBackend(BackendKind& chosen, std::string& missing) {
    missing.clear();
    const char* wanted = std::getenv(kBackendVariable);
    if (wanted && *wanted) {
        // Here missing is already cleared, which is how the caller tells this case from a failure.
        if (std::string(wanted) == kStandInName) return false;
        auto it = Find(wanted);
        if (it == Kinds().end()) {
            missing = wanted;
            return false;
        }
        // A kind without a probe counts as able to run. When a named kind lacks something the
        // choice fails; no other kind is tried in its place.
        missing = it->probe ? it->probe() : std::string();
        if (!missing.empty()) return false;
        chosen = *it;
        return true;
    }
    for (const BackendKind& kind : Kinds()) {
        std::string lacks = kind.probe ? kind.probe() : std::string();
        if (lacks.empty()) {
            chosen = kind;
            return true;
        }
        // The first lack is kept, so the message speaks of the kind that comes earliest in the
        // order.
        if (missing.empty()) missing = lacks;
    }
    // Reached with missing still empty only when no kind is registered.
    if (missing.empty()) missing = "a web backend";
    return false;
}

} // namespace web
} // namespace platform
