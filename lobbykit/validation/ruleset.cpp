// The rulesets of the input validation.
#include "lobbykit/validation/ruleset.h"

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/logging/log.h"

namespace common {

namespace {

ZR_MODULE_LOG(Logger, "common.rule")

}  // namespace

// StringRuleset overrides Exit without destroying anything, so its rules live until this
// destructor runs.
Ruleset::~Ruleset() { DestroyRules(); }

bool Ruleset::Exit() {
    DestroyRules();
    return true;
}

// Each rule gets its Exit call before it is freed. Both maps end up empty, so a second call, as
// from the destructor after Exit, does nothing.
void Ruleset::DestroyRules() {
    for (auto& rule : rules_) {
        if (rule.second) rule.second->Exit();
    }
    rules_.clear();
    ruleFactories_.clear();
}

bool Ruleset::RegisterRule(const std::string& keyword, std::unique_ptr<RuleFactory> factory) {
    // emplace leaves an existing entry alone, so the first factory of a keyword stays in use.
    return ruleFactories_.emplace(keyword, std::move(factory)).second;
}

// The factories must be registered before this runs, as each item's keyword is looked up among
// them. The name is read before the chunk is entered because it belongs to the item that opens it.
// Rules read before a failure stay in rules_ until DestroyRules.
bool Ruleset::Init(CNDRX& container) {
    const char* name = container.GetString(1);
    if (!name) return Logger().Error("Ruleset::Init(): The ruleset has no name");
    name_ = name;
    if (!container.EnterChunk()) return Logger().Error("Ruleset::Init():  Failed to enter chunk");
    container.RestartMode(0);
    // An empty chunk skips the loop and gives a ruleset without rules, which passes every value.
    for (bool more = container.ItemExists() != 0; more; more = container.NextItem() != 0) {
        if (container.IsComment()) continue;
        const char* item = container.GetKeyword();
        const std::string keyword = item ? item : "";
        const auto factory = ruleFactories_.find(keyword);
        if (factory == ruleFactories_.end() || !factory->second) {
            return Logger().Error("Ruleset::Init(): Unknown rule encountered: \"%s\"", keyword.c_str());
        }
        std::unique_ptr<Rule> rule = factory->second->Create();
        if (!rule) return Logger().Error("Ruleset::Init(): Failed to create rule: \"%s\"", keyword.c_str());
        if (!rule->Init(container)) {
            return Logger().Error("Ruleset::Init(): Failed to initialize rule: \"%s\"", keyword.c_str());
        }
        // Copied first, because the rule is moved into the call below and the error message still
        // needs the name. The name is the keyword, so a second "MinLength" item ends here with an
        // error.
        const std::string ruleName = rule->GetName();
        if (!rules_.emplace(ruleName, std::move(rule)).second) {
            return Logger().Error("Ruleset::Init(): A rule with the name \"%s\" already exists", ruleName.c_str());
        }
    }
    if (!container.ExitChunk()) return Logger().Error("Ruleset::Init(): Failed to exit chunk");
    return true;
}

// Every failing rule makes the value invalid, also one without an error
// text (a check that failed is never reported as passed).
bool Ruleset::Validate(const std::string& value, bool stopAtFirstError) {
    // The texts describe the latest call only.
    errorMessages_.clear();
    bool valid = true;
    for (auto& entry : rules_) {
        Rule* rule = entry.second.get();
        if (!rule || rule->Validate(value)) continue;
        valid = false;
        if (!rule->GetErrorMessage().empty()) errorMessages_.push_back(rule->GetErrorMessage());
        // Tested after the text is stored, so the caller still gets the reason. With a maximum of
        // 16, a minimum of 3 and a letters-and-digits pattern, "a!" yields two texts, or just the
        // one of "MinLength" when stopping early.
        if (stopAtFirstError) return false;
    }
    return valid;
}

std::unique_ptr<Ruleset> StringRuleset::Factory::Create() { return std::unique_ptr<Ruleset>(new StringRuleset); }

bool StringRuleset::Init(CNDRX& container) {
    const char* type = container.GetString(0);
    if (!type || std::string(type) != "String") {
        return Logger().Error("StringRuleset::Init(): Type \"String\" expected, found: \"%s\"", type ? type : "");
    }
    // These come before the base Init, which refuses a keyword without a factory. On a repeated
    // Init they return false, and the earlier factories serve again.
    RegisterRule("MinLength", std::unique_ptr<RuleFactory>(new StringMinLength::Factory));
    RegisterRule("MaxLength", std::unique_ptr<RuleFactory>(new StringMaxLength::Factory));
    RegisterRule("RegExp", std::unique_ptr<RuleFactory>(new RegExpRule::Factory));
    if (!Ruleset::Init(container)) return Logger().Error("StringRuleset::Init(): Base class initialization failed");
    return true;
}

}  // namespace common
