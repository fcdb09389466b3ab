#pragma once
// Rules of the input validation: each checks one property of a text a user
// typed and carries the error text to report when the check fails. A rule
// is made by its factory and read from one item of a definition file
// (keyword, value 0, value 1):
//
//   MinLength = 3, "At least three characters"       common::StringMinLength
//   MaxLength = 16, "At most sixteen characters"      common::StringMaxLength
//   RegExp = "^[A-Za-z0-9]+$", "Letters and digits"   common::RegExpRule
//
// The keyword is the rule's name; the error text is optional (empty when the
// item has none). Lengths count characters, not bytes (CountCharacters);
// patterns are Perl-compatible and match anywhere in the value unless
// anchored. Log: "common.rule".
#include <cstdint>
#include <memory>
#include <string>

#include "lobbykit/export.h"

class CNDRX;

namespace common {

// The characters of a UTF-8 text: each byte that begins no valid sequence
// counts as one character, so a bad byte cannot hide what follows it.
LOBBYKIT_API long CountCharacters(const std::string& value);

class LOBBYKIT_API Rule {
public:
    Rule() = default;
    Rule(const Rule&) = delete;
    Rule& operator=(const Rule&) = delete;
    virtual ~Rule() = default;

    // Reads the rule from the container's current item.
    virtual bool Init(CNDRX& container) = 0;
    virtual bool Exit() { return true; }
    virtual const std::string& GetName() const { return name_; }
    // True when the value passes.
    virtual bool Validate(const std::string& value) = 0;
    virtual const std::string& GetErrorMessage() const { return errorMessage_; }

protected:
    // The item's keyword as the name and its value 1, when it has one, as
    // the error text.
    void ReadNameAndMessage(CNDRX& container);

private:
    std::string errorMessage_;
    std::string name_;
};

class LOBBYKIT_API RuleFactory {
public:
    virtual ~RuleFactory() = default;
    // A new, empty rule.
    virtual std::unique_ptr<Rule> Create() = 0;
};

// The factory of the rules of one class.
template <class R>
class LOBBYKIT_API RuleFactoryOf : public RuleFactory {
public:
    std::unique_ptr<Rule> Create() override { return std::unique_ptr<Rule>(new R); }
};

// Passes a value of at least the minimum of characters.
class LOBBYKIT_API StringMinLength : public Rule {
public:
    using Factory = RuleFactoryOf<StringMinLength>;
    bool Init(CNDRX& container) override;
    bool Validate(const std::string& value) override;

private:
    int32_t minimum_ = 0;
};

// Passes a value of at most the maximum of characters.
class LOBBYKIT_API StringMaxLength : public Rule {
public:
    using Factory = RuleFactoryOf<StringMaxLength>;
    bool Init(CNDRX& container) override;
    bool Validate(const std::string& value) override;

private:
    int32_t maximum_ = 0;
};

// Passes a value in which the pattern matches; a pattern that does not
// compile passes nothing.
class LOBBYKIT_API RegExpRule : public Rule {
public:
    using Factory = RuleFactoryOf<RegExpRule>;
    bool Init(CNDRX& container) override;
    bool Validate(const std::string& value) override;

private:
    std::string pattern_;
};

}  // namespace common
