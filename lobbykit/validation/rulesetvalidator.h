#pragma once
// common::RulesetValidator: checks texts a user typed (a user name, a
// password, an e-mail address, a campaign code) against the named rulesets
// of one definition file. The installer's registration uses it:
//
//   common::RulesetValidator validator;
//   if (!validator.Init("xrs/config_playerinfovalidator.xrs", false)) ...
//   if (!validator.Validate("Username", name, true)) show(validator.GetErrorMessages());
//
// The definition file is a resource file (plain or scrambled) with a chunk
// "Rulesets" holding one sub-chunk per ruleset (see ruleset.h); plain items
// directly inside "Rulesets" are passed over. Ruleset names and types are
// exact and case-sensitive. Log: "common.rulesvalidator".
//
// Runs on the caller's thread; nothing is shared.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lobbykit/export.h"
#include "lobbykit/validation/ruleset.h"

namespace common {

class LOBBYKIT_API RulesetValidator {
public:
    RulesetValidator() = default;
    RulesetValidator(const RulesetValidator&) = delete;
    RulesetValidator& operator=(const RulesetValidator&) = delete;
    virtual ~RulesetValidator();

    // Reads every ruleset of the file, in place of those of an Init before.
    // unknownTypes: a ruleset of an unknown type is logged and passed over
    // instead of failing. After a failure the rulesets read before it stay.
    bool Init(const std::string& path, bool unknownTypes);
    // True when the value passes the named ruleset. A name the file does
    // not define fails with no error texts.
    bool Validate(const std::string& rulesetName, const std::string& value, bool stopAtFirstError);
    // The error texts of the last Validate: empty after a success.
    const std::vector<std::string>& GetErrorMessages() const { return errorMessages_; }
    // Destroys the rulesets and their factories.
    void Exit();

private:
    // Adds the factory of the string ruleset under the type name; false
    // (nothing logged) when the name has one.
    bool RegisterType(const std::string& type);
    void RemoveRulesets();
    void RemoveRulesetFactories();

    std::map<std::string, std::unique_ptr<Ruleset>> rulesets_;
    std::map<std::string, std::unique_ptr<RulesetFactory>> rulesetFactories_;
    std::vector<std::string> errorMessages_;
};

}  // namespace common
