#pragma once
// Rulesets of the input validation: a named set of rules for one type of
// value (only strings exist). A ruleset is read from a sub-chunk of the
// definition file whose first value is its type and whose second is its
// name, one rule per item (comments are passed over):
//
//   { = String, Username
//    MaxLength = 16, "At most sixteen characters"
//    MinLength = 3, "At least three characters"
//    RegExp = "^[A-Za-z0-9]+$", "Letters and digits only"
//   }
//
// Each kind of rule stands at most once in a ruleset, and the rules run in
// the byte order of their names: "MaxLength", "MinLength", "RegExp". Log:
// "common.rule".
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lobbykit/export.h"
#include "lobbykit/validation/rule.h"

class CNDRX;

namespace common {

class LOBBYKIT_API Ruleset {
public:
    Ruleset() = default;
    Ruleset(const Ruleset&) = delete;
    Ruleset& operator=(const Ruleset&) = delete;
    // Destroys the rules and the rule factories.
    virtual ~Ruleset();

    virtual const std::string& GetName() const { return name_; }
    // Reads the ruleset's name and rules; the container stands on the
    // item that opens the ruleset's sub-chunk. After a failure the
    // container's position is undefined.
    virtual bool Init(CNDRX& container);
    // Destroys the rules and the rule factories.
    virtual bool Exit();
    // True when the value passes every rule. The error texts of the rules
    // that failed (those that have one) are kept, in rule order; with
    // stopAtFirstError the first failing rule ends the check.
    virtual bool Validate(const std::string& value, bool stopAtFirstError);
    virtual const std::vector<std::string>& GetErrorMessages() const { return errorMessages_; }

protected:
    // Adds the factory of the rules of that keyword; false (nothing
    // logged) when the keyword has one.
    bool RegisterRule(const std::string& keyword, std::unique_ptr<RuleFactory> factory);

private:
    void DestroyRules();

    std::string name_;
    std::vector<std::string> errorMessages_;
    std::map<std::string, std::unique_ptr<Rule>> rules_;
    std::map<std::string, std::unique_ptr<RuleFactory>> ruleFactories_;
};

class LOBBYKIT_API RulesetFactory {
public:
    virtual ~RulesetFactory() = default;
    // A new, empty ruleset.
    virtual std::unique_ptr<Ruleset> Create() = 0;
};

// The ruleset of text values: "MinLength", "MaxLength" and "RegExp".
class LOBBYKIT_API StringRuleset : public Ruleset {
public:
    class Factory : public RulesetFactory {
    public:
        std::unique_ptr<Ruleset> Create() override;
    };
    // Checks that the type is exactly "String", then reads the ruleset.
    bool Init(CNDRX& container) override;
    bool Exit() override { return true; }
};

}  // namespace common
