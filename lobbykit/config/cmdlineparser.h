#pragma once
// common::CmdLineParser: reads single values out of the settings block of
// the client's command line. The block may stand anywhere in the command
// line; it opens with "([" and closes with "])" and holds at least two
// characters:
//
//   casino.exe ([ServerProxy=1,0,proxy.example,8080,1;PmServer=pm.example,5222,1,example])
//
// Entries are separated by ';', an entry is a name, '=' and values
// separated by ','. There is no quoting: ';', ',' and "])" cannot occur in
// a value, and blanks belong to names and values. Names match exactly.
//
// The rules in detail, as the client program has always read the block:
// - Finding the block: the character after a '(' or a ']' is never looked
//   at as a bracket itself, so "(([" opens nothing; a later "([" moves the
//   start; nothing after the first "])" that follows a start is looked at.
// - Finding the entry: a '=' in the content never agrees with a character
//   of the name; on a difference the search goes on after the next ';'.
//   An entry whose name reaches the content's last character is not found.
// - Picking value n: n commas are counted from the '='; a ';' or the
//   content's last character before the n-th comma fails. The value runs up
//   to the next ',' or ';' or the end of the content; it may be empty.
//
// The parser holds nothing; ProxyConfig and MemberNoteConfig derive from it.
// Every failure is a plain false, logged by nobody here.
#include <string>

#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API CmdLineParser {
public:
    // Appends value `index` (from 0) of the entry `name` to `value`; false,
    // `value` unchanged, when the block, the entry or the value is missing.
    bool ConfigGetString(const char* commandLine, const char* name, int index, std::string& value) const;
    // The value read as "%ld" reads it (blanks skipped, trailing characters
    // ignored, 32 bits): true for a number other than 0. "true" is not a
    // number and fails; "1abc" is true.
    bool ConfigGetBool(const char* commandLine, const char* name, int index, bool& value) const;
    // The value read as "%ld" reads it; an empty value or one outside 32
    // bits fails.
    bool ConfigGetLong(const char* commandLine, const char* name, int index, long& value) const;
};

} // namespace common
