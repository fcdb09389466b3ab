// The validator of the registration input and its definition file.
#include "lobbykit/validation/rulesetvalidator.h"

#include "basekit/foundation/logging/log.h"
#include "basekit/resources/resdata.h"

namespace common {

namespace {

ZR_MODULE_LOG(Logger, "common.rulesvalidator")

}  // namespace

RulesetValidator::~RulesetValidator() { Exit(); }

void RulesetValidator::Exit() {
    RemoveRulesets();
    RemoveRulesetFactories();
}

// Exit is called on each ruleset while it still exists; the factories are untouched, so Init can
// use this to start over.
void RulesetValidator::RemoveRulesets() {
    for (auto& ruleset : rulesets_) {
        if (ruleset.second) ruleset.second->Exit();
    }
    rulesets_.clear();
}

void RulesetValidator::RemoveRulesetFactories() { rulesetFactories_.clear(); }

bool RulesetValidator::RegisterType(const std::string& type) {
    return rulesetFactories_.emplace(type, std::unique_ptr<RulesetFactory>(new StringRuleset::Factory)).second;
}

bool RulesetValidator::Init(const std::string& path, bool unknownTypes) {
    // Reading starts from nothing: when the file then fails to load, no ruleset is left and
    // Validate fails for every name. A failure further down keeps the rulesets read before it.
    RemoveRulesets();
    RegisterType("String");
    CResData data;
    if (!data.Load(path.c_str())) return Logger().Error("Init: Failed to load definition file \"%s\"", path.c_str());
    data.FirstItem();
    if (!data.EnterChunk("Rulesets", true)) return Logger().Error("Init: Failed to enter chunk \"Rulesets\"");
    data.RestartMode(0);
    // NextItem steps past the sub-chunk just handled, so that the search does not find it again.
    // This relies on the ruleset's Init having left its own chunk. A chunk without sub-chunks
    // gives success with no rulesets.
    for (long found = data.FindSubChunk(nullptr); found; found = data.NextItem(0) && data.FindSubChunk(nullptr)) {
        // A sub-chunk without a type value is of the unknown type "".
        const char* value = data.GetString(0);
        const std::string type = value ? value : "";
        const auto factory = rulesetFactories_.find(type);
        if (factory == rulesetFactories_.end()) {
            Logger().Error("Init: Unknown type encountered: \"%s\"", type.c_str());
            // The error is logged either way; unknownTypes decides whether the sub-chunk is passed
            // over or the whole Init fails.
            if (!unknownTypes) return false;
            continue;
        }
        std::unique_ptr<Ruleset> ruleset = factory->second->Create();
        if (!ruleset) return Logger().Error("Init: Failed to create ruleset of type: \"%s\"", type.c_str());
        if (!ruleset->Init(data)) return Logger().Error("Init: Failed to initialize named type: \"%s\"", type.c_str());
        // Copied because the ruleset is moved away before the message may need its name. Names
        // must be unique across the whole file, whatever the type.
        const std::string name = ruleset->GetName();
        if (!rulesets_.emplace(name, std::move(ruleset)).second) {
            return Logger().Error("Init: A ruleset with the name \"%s\" already exists", name.c_str());
        }
    }
    if (!data.ExitChunk()) return Logger().Error("Init: Failed to exit chunk \"Rulesets\"");
    return true;
}

bool RulesetValidator::Validate(const std::string& rulesetName, const std::string& value, bool stopAtFirstError) {
    errorMessages_.clear();
    const auto found = rulesets_.find(rulesetName);
    // An unknown ruleset rejects the value and leaves the error texts empty, so a caller cannot
    // count on a text after false.
    if (found == rulesets_.end() || !found->second) {
        return Logger().Error("Validate: Ruleset \"%s\" not found", rulesetName.c_str());
    }
    if (found->second->Validate(value, stopAtFirstError)) return true;
    // Copied, so these texts stay as they are when the ruleset is later destroyed.
    errorMessages_ = found->second->GetErrorMessages();
    return false;
}

}  // namespace common
