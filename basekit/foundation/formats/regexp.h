#pragma once
// Matching of a subject against a Perl-compatible regular expression, with
// the captured substrings handed out by number or by group name. Each match
// compiles its pattern afresh; nothing is cached.
#include <string>

#include "basekit/export.h"

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

class BASEKIT_API RegExp {
public:
    RegExp();
    ~RegExp();
    RegExp(const RegExp&) = delete;
    RegExp& operator=(const RegExp&) = delete;

    // Clears the previous match, compiles the pattern (no options) and
    // matches the whole subject from its start. False when the pattern does
    // not compile or does not match, also when the match would take more
    // than a million steps (catastrophic backtracking).
    bool Match(const std::string& subject, const std::string& pattern);

    // The match result when it is not 0 (the number of groups set plus one
    // after a match, negative after a failed one), else the size of the
    // capture vector divided by 3.
    int GetCaptureCount() const;

    // The text of a group (0 = the whole match); empty for a group that is
    // unknown or not set, and after a failed match.
    std::string GetCapturedSubstring(int number) const;
    std::string GetCapturedSubstring(const std::string& name) const;

private:
    bool Compile(const std::string& pattern);
    void Cleanup();

    // The offsets of the whole match and of every group: PCRE2 keeps two
    // numbers per group where PCRE1 took three, of which the capture vector
    // size still counts three, as callers of GetCaptureCount expect.
    pcre2_real_match_data_8* m_captureVector = nullptr;
    int m_captureVectorSize = 0;
    int m_matchResult = 0;
    pcre2_real_code_8* m_compiled = nullptr;
    std::string m_subject;
};
